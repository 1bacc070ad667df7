#include "Files/Variable/Variable_List.h"

#include "Files/Code/Code_Variable.h"
#include "support/LeakCheck.h"

namespace {

class VariableListTest : public LeakCheckedTest {
 protected:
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
  ScriptValue out = Real(5);
  EXPECT_TRUE(list.Get(100000, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 0.0);
  Variable_SetUninitialisedError(true);
  EXPECT_FALSE(list.Get(100000, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 12345678.9);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(VariableListTest, IdsSharingABucketStayApart) {
  CVariableList list;
  ScriptValue a = Real(1), b = Real(2), out;
  list.Set(100000, ARRAY_NO_INDEX, &a);
  list.Set(100064, ARRAY_NO_INDEX, &b);
  EXPECT_EQ(list.buckets[32]->id, 100064);  // newest first in the chain
  EXPECT_EQ(list.buckets[32]->bucketNext->id, 100000);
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
  ASSERT_EQ(n->value.arr->rows[0].length, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n->value.arr->rows[0].elements[i].real, 0.0) << i;
  EXPECT_EQ(n->value.arr->rows[0].elements[5].real, 7.0);

  CVariableList copy;
  copy.CopyFrom(&list);
  ScriptValue w = Real(9);
  copy.Set(100001, 5, &w);
  ASSERT_TRUE(list.Get(100001, 5, &out));
  EXPECT_EQ(out.real, 7.0);
  ASSERT_TRUE(copy.Get(100001, 5, &out));
  EXPECT_EQ(out.real, 9.0);
}

TEST_F(VariableListTest, ClearedListReusesPooledNodes) {
  CVariableList list;
  ScriptValue v = Real(1);
  for (int i = 0; i < 10; ++i) list.Set(100000 + i, ARRAY_NO_INDEX, &v);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_GE(VariableList_PoolCount(), 10);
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
  EXPECT_STREQ(Variable_GetName(99999), "<unknown built-in variable>");
}

}  // namespace
