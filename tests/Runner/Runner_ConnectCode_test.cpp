#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/Code_Services.h"
#include "Files/Runner/Runner_Connect.h"

namespace {

// Start-up fills every service of the script runtime's table: a field added
// to the table and left out of Runner_ConnectCode shows here by its offset.
TEST(RunnerConnectCodeTest, FillsEveryService) {
  const SCodeServices saved = Code_Services();
  Code_ResetServices();
  Runner_ConnectCode();
  // Every field is a function pointer (the resource lookups an array of them).
  static_assert(sizeof(SCodeServices) % sizeof(void (*)()) == 0, "the table holds only function pointers");
  const SCodeServices filled = Code_Services();
  const size_t count = sizeof(SCodeServices) / sizeof(void (*)());
  for (size_t k = 0; k < count; ++k) {
    void (*fn)() = nullptr;
    std::memcpy(&fn, reinterpret_cast<const unsigned char*>(&filled) + k * sizeof(fn), sizeof(fn));
    EXPECT_NE(fn, nullptr) << "service at byte " << k * sizeof(fn) << " is not connected";
  }
  Code_Services() = saved;
}

}  // namespace
