// Unit tests run the script runtime without the whole start-up: its
// services (consoles, profiler, debugger, the world's with targets, the error
// report's view of the machine) are connected once for the process the way
// start-up connects them.
#include <gtest/gtest.h>

#include "Files/Runner/Runner_Connect.h"

namespace {

class CCodeServicesConnected : public testing::Environment {
 public:
  // No game runs here; the start-up tests connect the rest themselves and put
  // the table back.
  void SetUp() override { Runner_ConnectCodeWithoutGame(); }
};

testing::Environment* const g_codeServices = testing::AddGlobalTestEnvironment(new CCodeServicesConnected);

}  // namespace
