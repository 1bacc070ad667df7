/*
 * Checks the list that stores script variables by id: reading and replacing values, array
 * elements, copying, dumping and the reuse of nodes. It also covers how user variable names are
 * numbered from 100000 upwards. The order in which a list is walked is part of what is tested,
 * since dumps and copies depend on it. The node pool, the name table and the
 * uninitialised-variable option are shared by all lists, so the fixture resets them after each
 * test.
 */
#include "Files/Variable/Variable_List.h"

#include "Files/Code/Code_Variable.h"
#include "support/CaptureConsole.h"
#include "support/LeakCheck.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class VariableListTest : public LeakCheckedTest {
 protected:
  // The lists are locals of the test bodies and are destroyed before this runs, so the pool can be
  // freed here. Freeing the names lets numbering start again at 100000.
  void TearDown() override {
    Variable_SetUninitialisedError(false);
    Code_Variable_FreeAll();
    VariableList_FreePool();
    LeakCheckedTest::TearDown();
  }
  static ScriptValue Real(double d) {
    ScriptValue v;
    Value_SetReal(&v, d);
    return v;
  }
};

TEST_F(VariableListTest, MissingVariableReadsZeroOrFailsWithOption) {
  CVariableList list;
  // Starts at 5 so that the 0 read for a missing variable must have been written by Get.
  ScriptValue out = Real(5);
  EXPECT_TRUE(list.Get(100000, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 0.0);
  Variable_SetUninitialisedError(true);
  EXPECT_FALSE(list.Get(100000, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 12345678.9);
  // Reading a missing variable must not create it.
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(VariableListTest, IdsSharingABucketStayApart) {
  CVariableList list;
  ScriptValue a = Real(1), b = Real(2), out;
  list.Set(100000, ARRAY_NO_INDEX, &a);
  // 100000 is 1562 * 64 + 32, and 100064 is 64 more, so both fall into bucket 32.
  list.Set(100064, ARRAY_NO_INDEX, &b);
  std::vector<int32_t> order;
  list.ForEach([&order](const SVariableNode* n) { order.push_back(n->id); });
  EXPECT_EQ(order, (std::vector<int32_t>{100064, 100000}));  // bucket 32, newest first
  ASSERT_TRUE(list.Get(100000, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 1.0);
  ASSERT_TRUE(list.Get(100064, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 2.0);
  EXPECT_EQ(list.Count(), 2);
  list.Set(100000, ARRAY_NO_INDEX, &b);  // replacing adds no node
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(VariableListTest, ElementWriteMakesArrayAndCopiesAreIndependent) {
  CVariableList list;
  ScriptValue v = Real(7), out;
  list.Set(100001, 5, &v);
  SVariableNode* n = list.Find(100001);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->value.Kind(), VALUE_ARRAY);
  // Writing element 5 of a variable that did not exist creates one row of six elements, with 0 to
  // 4 filled with zeros.
  ASSERT_EQ(n->value.arr->rows[0].length, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n->value.arr->rows[0].elements[i].real, 0.0) << i;
  EXPECT_EQ(n->value.arr->rows[0].elements[5].real, 7.0);

  CVariableList copy;
  copy.CopyFrom(&list);
  ScriptValue w = Real(9);
  // Changes the same element in the copy only. If the two lists shared the array, the original
  // would read 9 instead of 7.
  copy.Set(100001, 5, &w);
  ASSERT_TRUE(list.Get(100001, 5, &out));
  EXPECT_EQ(out.real, 7.0);
  ASSERT_TRUE(copy.Get(100001, 5, &out));
  EXPECT_EQ(out.real, 9.0);
}

// The ids a dump printed, in its order.
std::vector<int32_t> DumpedIds(const CVariableList& list) {
  CaptureConsole console;
  list.Dump(&console);
  std::vector<int32_t> ids;
  // Takes the number after each opening bracket as an id. This works because the dumped values are
  // plain numbers, which print no bracket of their own.
  for (size_t at = console.text.find('('); at != std::string::npos; at = console.text.find('(', at + 1))
    ids.push_back(int32_t(strtol(console.text.c_str() + at + 1, nullptr, 10)));
  return ids;
}

// An error report dumps the variables: a nest far deeper than the native
// stack could walk prints its first levels, then "...".
TEST_F(VariableListTest, DumpCutsDeepNests) {
  ScriptValue top = Real(1);
  for (int32_t i = 0; i < 300000; ++i) {  // top = [top]
    ScriptValue wrap = {};
    // wrap becomes an array holding the current top, then top takes over that array. Freeing wrap
    // leaves top as the holder, one level deeper each time.
    Value_SetElement(&wrap, &top, 0);
    Value_SetElement(&top, &wrap, ARRAY_NO_INDEX);
    Value_Free(&wrap);
  }
  CVariableList list;
  list.Set(100002, ARRAY_NO_INDEX, &top);
  Value_Free(&top);
  CaptureConsole console;
  list.Dump(&console);
  std::string levels = "(100002) = ";
  // Each level prints two opening braces, so the 32 levels shown make 64 before the cut.
  for (int i = 0; i < 32; ++i) levels += "{ { ";
  EXPECT_NE(console.text.find(levels + "{ ... }},  "), std::string::npos) << console.text.substr(0, 400);
}

// However few chains a list has, and as it grows past 64 of them, dumps (and saves
// and copies, which walk it the same way) go by bucket id & 63, newest first.
TEST_F(VariableListTest, WalkOrderIsThatOf64BucketsAtEverySize) {
  ScriptValue v = Real(1);
  for (int32_t size : {1, 3, 5, 16, 17, 40, 64, 65, 200, 2000}) {
    CVariableList list;
    std::vector<int32_t> added;
    for (int32_t i = 0; i < size; ++i) {
      const int32_t id = 100000 + (i * 37) % 251 + (i % 3) * 64;  // scattered, many sharing buckets
      // The ids lie between 100000 and 100378, so the larger sizes produce repeats. These are
      // skipped because setting an existing id adds no node, and added must name each id once.
      if (std::find(added.begin(), added.end(), id) != added.end()) continue;
      list.Set(id, ARRAY_NO_INDEX, &v);
      added.push_back(id);
    }
    std::vector<int32_t> expected;
    for (int32_t b = 0; b < 64; ++b)
      for (auto it = added.rbegin(); it != added.rend(); ++it)
        if ((*it & 63) == b) expected.push_back(*it);
    EXPECT_EQ(DumpedIds(list), expected) << size;
    for (int32_t id : added) EXPECT_NE(list.Find(id), nullptr) << size << " " << id;
    EXPECT_EQ(list.Find(99999), nullptr);

    // A copy inserts in that order, so each of its buckets comes out reversed.
    CVariableList copy;
    copy.CopyFrom(&list);
    std::vector<int32_t> reversed;
    // Oldest first within a bucket: a list that walks 100064, 100000 has a copy that walks 100000,
    // 100064.
    for (int32_t b = 0; b < 64; ++b)
      for (int32_t id : added)
        if ((id & 63) == b) reversed.push_back(id);
    EXPECT_EQ(DumpedIds(copy), reversed) << size;
  }
}

TEST_F(VariableListTest, ClearedListReusesPooledNodes) {
  CVariableList list;
  ScriptValue v = Real(1);
  for (int i = 0; i < 10; ++i) list.Set(100000 + i, ARRAY_NO_INDEX, &v);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_GE(VariableList_PoolCount(), 10);
  // Created after Clear, so it measures the refill alone. The new ids differ from the old ones,
  // which shows that a pooled node can serve any variable.
  AllocatorTotals t;
  for (int i = 0; i < 10; ++i) list.Set(200000 + i, ARRAY_NO_INDEX, &v);
  EXPECT_EQ(t.BlockDelta(), 0);
  EXPECT_EQ(list.Count(), 10);
}

TEST_F(VariableListTest, UserNamesAreNumberedFromTheBase) {
  EXPECT_EQ(Code_Variable_FindOrAdd("alpha"), 100000);
  EXPECT_EQ(Code_Variable_FindOrAdd("beta"), 100001);
  EXPECT_EQ(Code_Variable_FindOrAdd("alpha"), 100000);
  EXPECT_EQ(Code_Variable_Find("Alpha"), -1);
  EXPECT_STREQ(Variable_GetName(100001), "beta");
  EXPECT_STREQ(Variable_GetName(100002), "<unknown variable>");
  // Ids below 100000 are looked up among the built-in variables, hence the different placeholder.
  EXPECT_STREQ(Variable_GetName(99999), "<unknown built-in variable>");
}

}  // namespace
