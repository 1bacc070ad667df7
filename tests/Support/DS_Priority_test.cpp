/*
 * Checks which entry a priority queue picks and how entries move in storage, by calling the script
 * routines and comparing results. Entries keep the order they were added in until a removal moves
 * the last one into the gap, and ties are settled by position, so the order of calls in a test
 * decides its expected answers. Later cases cover string priorities, searches by value, copying
 * and clearing.
 */
#include <string>

#include "Files/Support/DS_Priority.h"
#include "support/DsTest.h"

namespace {

class DsPriorityTest : public DsTest {};

TEST_F(DsPriorityTest, TiesGoToTheLowestStoragePosition) {
  Val p = Call(F_DsPriorityCreate, {});
  Call(F_DsPriorityAdd, {p, "a", 5});
  Call(F_DsPriorityAdd, {p, "b", 5});
  Call(F_DsPriorityAdd, {p, "c", 5});
  // Each removal moves the last entry into the freed position.
  EXPECT_EQ(Call(F_DsPriorityDeleteMin, {p}).Str(), "a");
  // When a left, c moved from position 2 to 0, so it comes out before b, which stayed at 1.
  EXPECT_EQ(Call(F_DsPriorityDeleteMin, {p}).Str(), "c");
  EXPECT_EQ(Call(F_DsPriorityDeleteMin, {p}).Str(), "b");
  // On an empty queue the delete routines return a real 0 but the find routines return undefined,
  // so only find can tell an empty queue from a stored 0.
  Val none = Call(F_DsPriorityDeleteMin, {p});
  EXPECT_EQ(none.Kind(), VALUE_REAL);
  EXPECT_EQ(none.Real(), 0);
  EXPECT_EQ(Call(F_DsPriorityDeleteMax, {p}).Real(), 0);
  EXPECT_TRUE(Call(F_DsPriorityFindMin, {p}).IsUndefined());
  EXPECT_TRUE(Call(F_DsPriorityFindMax, {p}).IsUndefined());

  // Priorities equal within the precision: x is first for both ends.
  Call(F_DsPriorityAdd, {p, "x", 1});
  Call(F_DsPriorityAdd, {p, "y", 1.000000001});
  EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).Str(), "x");
  EXPECT_EQ(Call(F_DsPriorityFindMax, {p}).Str(), "x");
  // A string priority sorts after every real one.
  Call(F_DsPriorityAdd, {p, "s", "priority"});
  Call(F_DsPriorityAdd, {p, "low", -3});
  EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).Str(), "low");
  EXPECT_EQ(Call(F_DsPriorityFindMax, {p}).Str(), "s");
  EXPECT_EQ(Call(F_DsPriorityDeleteMax, {p}).Str(), "s");
  EXPECT_EQ(Call(F_DsPrioritySize, {p}).Real(), 3);
  Call(F_DsPriorityDestroy, {p});
  // The queue is already gone here, which accounts for the one report expected below.
  Call(F_DsPriorityDestroy, {p});
  EXPECT_EQ(TakeMissingReports(), 1);
}

TEST_F(DsPriorityTest, SearchesByValue) {
  Val p = Call(F_DsPriorityCreate, {});
  Call(F_DsPriorityAdd, {p, "first", 1});
  Call(F_DsPriorityAdd, {p, "second", 2});
  Call(F_DsPriorityAdd, {p, "third", 3});
  // Values that are not stored change nothing.
  Call(F_DsPriorityChangePriority, {p, "missing", 0});
  Call(F_DsPriorityDeleteValue, {p, "missing"});
  EXPECT_TRUE(Call(F_DsPriorityFindPriority, {p, "missing"}).IsUndefined());
  EXPECT_EQ(Call(F_DsPrioritySize, {p}).Real(), 3);

  Call(F_DsPriorityChangePriority, {p, "second", "top"});
  EXPECT_EQ(Call(F_DsPriorityFindPriority, {p, "second"}).Str(), "top");
  // Deleting the first entry moves the last one to position 0.
  Call(F_DsPriorityDeleteValue, {p, "first"});
  CDS_Priority* raw = DsPriority_Get(int32_t(p.Real()));
  EXPECT_EQ(std::string(raw->m_values[0].str), "third");
  Call(F_DsPriorityChangePriority, {p, "third", "top"});
  EXPECT_EQ(Call(F_DsPriorityFindMax, {p}).Str(), "third");  // equal strings: position 0 wins

  Val copy = Call(F_DsPriorityCreate, {});
  Call(F_DsPriorityAdd, {copy, "old", 0});
  Call(F_DsPriorityCopy, {copy, p});
  Call(F_DsPriorityCopy, {p, p});
  // Two entries and no "old": a copy replaces what the target held.
  EXPECT_EQ(Call(F_DsPrioritySize, {copy}).Real(), 2);
  EXPECT_EQ(Call(F_DsPriorityDeleteMax, {copy}).Str(), "third");
  Call(F_DsPriorityClear, {p});
  EXPECT_EQ(Call(F_DsPriorityEmpty, {p}).Real(), 1);
  // Priorities run from 40 down to 1, so the last value added, v39 with 40 - 39 = 1, is the
  // minimum.
  for (int i = 0; i < 40; ++i) Call(F_DsPriorityAdd, {p, ("v" + std::to_string(i)).c_str(), 40 - i});
  EXPECT_EQ(Call(F_DsPriorityFindMin, {p}).Str(), "v39");
  Call(F_DsPriorityDestroy, {p});
  Call(F_DsPriorityDestroy, {copy});
  EXPECT_EQ(TakeMissingReports(), 0);
}

}  // namespace
