// The priority queue's value index follows every way a value is written,
// including the debugger's write into a live queue.
#include <string>

#include "Files/Debug/Debug_Dump.h"
#include "Files/Support/DS_Priority.h"
#include "support/DsTest.h"

namespace {

class DsPriorityIndexTest : public DsTest {};

TEST_F(DsPriorityIndexTest, ADebuggerWriteIsFoundByValue) {
  Val p = Call(F_DsPriorityCreate, {});
  for (int i = 0; i < 40; ++i) Call(F_DsPriorityAdd, {p, ("k" + std::to_string(i)).c_str(), i});
  Val fresh("new");
  ASSERT_TRUE(Debug_SetDSValue(4, uint32_t(p.Real()), 7, 0, fresh.get()));
  EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, "new"}).Real(), 7);
  EXPECT_TRUE(Call(F_DsPriorityFindPriority, {p, "k7"}).IsUndefined());
  Call(F_DsPriorityDeleteValue, {p, "new"});
  EXPECT_EQ(Call(F_DsPrioritySize, {p}).Real(), 39);
  EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, "k39"}).Real(), 39);
  Call(F_DsPriorityDestroy, {p});
}

}  // namespace
