#include <algorithm>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Queue.h"
#include "support/DsTest.h"

namespace {

class DsSequenceTest : public DsTest {
 protected:
  // The list's live values as text: reals as numbers, strings quoted.
  std::string ListText(const Val& id) {
    std::string out;
    int n = int(Call(F_DsListSize, {id}).Real());
    for (int i = 0; i < n; ++i) {
      Val v = Call(F_DsListFindValue, {id, i});
      if (!out.empty()) out += ",";
      if (v.Kind() == VALUE_STRING) out += v.Str();
      else if (v.Kind() == VALUE_REAL) out += std::to_string(v.Real()).substr(0, 11);
      else out += "?";
    }
    return out;
  }
};

TEST_F(DsSequenceTest, StackIsLastInFirstOut) {
  Val s = Call(F_DsStackCreate, {});
  Call(F_DsStackPush, {s, 1, "two", 3});
  EXPECT_EQ(Call(F_DsStackSize, {s}).Real(), 3);
  EXPECT_EQ(Call(F_DsStackTop, {s}).Real(), 3);
  EXPECT_EQ(Call(F_DsStackPop, {s}).Real(), 3);
  EXPECT_EQ(Call(F_DsStackPop, {s}).Str(), "two");
  EXPECT_EQ(Call(F_DsStackPop, {s}).Real(), 1);
  Val empty = Call(F_DsStackPop, {s});
  EXPECT_EQ(empty.Kind(), VALUE_REAL);
  EXPECT_EQ(empty.Real(), 0);
  EXPECT_EQ(Call(F_DsStackEmpty, {s}).Real(), 1);
  // Popped slots still hold their old strings; pushing over them must free them once.
  Call(F_DsStackPush, {s, "again", "and again"});
  // The id of push is truncated: 0.9 names stack 0.
  Call(F_DsStackPush, {0.9, "x"});
  EXPECT_EQ(Call(F_DsStackSize, {s}).Real(), 3);
  EXPECT_EQ(TakeMissingReports(), 0);
  // The id alone is reported even though the stack exists.
  Call(F_DsStackPush, {s});
  EXPECT_EQ(TakeMissingReports(), 1);

  Val copy = Call(F_DsStackCreate, {});
  Call(F_DsStackCopy, {copy, s});
  Call(F_DsStackCopy, {s, s});  // onto itself: nothing changes
  EXPECT_EQ(Call(F_DsStackPop, {copy}).Str(), "x");
  EXPECT_EQ(Call(F_DsStackSize, {s}).Real(), 3);
  Call(F_DsStackClear, {s});
  EXPECT_EQ(Call(F_DsStackSize, {s}).Real(), 0);
  Call(F_DsStackPush, {s, "after clear"});
  EXPECT_EQ(Call(F_DsStackTop, {s}).Str(), "after clear");
  Call(F_DsStackDestroy, {s});
  Call(F_DsStackDestroy, {copy});
}

TEST_F(DsSequenceTest, QueueIsFirstInFirstOut) {
  Val q = Call(F_DsQueueCreate, {});
  Call(F_DsQueueEnqueue, {q, 1, 2, 3});
  EXPECT_EQ(Call(F_DsQueueHead, {q}).Real(), 1);
  EXPECT_EQ(Call(F_DsQueueTail, {q}).Real(), 3);
  EXPECT_EQ(Call(F_DsQueueSize, {q}).Real(), 3);
  EXPECT_EQ(Call(F_DsQueueDequeue, {q}).Real(), 1);
  EXPECT_EQ(Call(F_DsQueueSize, {q}).Real(), 2);
  // The id alone does nothing and reports nothing.
  Call(F_DsQueueEnqueue, {q});
  EXPECT_EQ(TakeMissingReports(), 0);
  Call(F_DsQueueDequeue, {q});
  Call(F_DsQueueDequeue, {q});
  EXPECT_EQ(Call(F_DsQueueDequeue, {q}).Real(), 0);
  EXPECT_EQ(Call(F_DsQueueHead, {q}).Real(), 0);
  Call(F_DsQueueDestroy, {q});
}

TEST_F(DsSequenceTest, QueueCompactsWhenMoreThanHalfConsumed) {
  Val q = Call(F_DsQueueCreate, {});
  for (int i = 1; i <= 40; ++i) Call(F_DsQueueEnqueue, {q, ("v" + std::to_string(i)).c_str()});
  CDS_Queue* raw = DsQueue_Get(int32_t(q.Real()));
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(Call(F_DsQueueDequeue, {q}).Str(), "v" + std::to_string(i));
  EXPECT_EQ(raw->m_head, 20);  // 20 is not above 40 / 2
  // The 21st dequeue compacts, and still hands out the value it took.
  EXPECT_EQ(Call(F_DsQueueDequeue, {q}).Str(), "v21");
  EXPECT_EQ(raw->m_head, 0);
  EXPECT_EQ(raw->m_tail, 19);
  EXPECT_EQ(Call(F_DsQueueSize, {q}).Real(), 19);
  EXPECT_EQ(Call(F_DsQueueDequeue, {q}).Str(), "v22");
  // Enqueueing over the moved-from slots must not free the moved strings.
  for (int i = 41; i <= 60; ++i) Call(F_DsQueueEnqueue, {q, ("v" + std::to_string(i)).c_str()});
  for (int i = 23; i <= 60; ++i) ASSERT_EQ(Call(F_DsQueueDequeue, {q}).Str(), "v" + std::to_string(i));
  EXPECT_EQ(Call(F_DsQueueEmpty, {q}).Real(), 1);
  Call(F_DsQueueDestroy, {q});
}

TEST_F(DsSequenceTest, QueueCopyAndEngineEntryPoints) {
  int32_t src = DsQueue_Create();
  for (int i = 1; i <= 16; ++i) DsQueue_EnqueueValues(src, 1, double(i), i == 16 ? "sixteen" : nullptr);
  DsQueue_EnqueueValues(src, 0, 1.0, nullptr);  // n < 1 does nothing
  DsQueue_EnqueueValues(-1, 1, 1.0, nullptr);   // negative id does nothing
  EXPECT_EQ(DsQueue_Size(src), 16);
  EXPECT_EQ(DsQueue_Size(-3), 0);
  EXPECT_EQ(TakeMissingReports(), 0);

  Val dst = Call(F_DsQueueCreate, {});
  Call(F_DsQueueCopy, {dst, src});
  Call(F_DsQueueCopy, {dst, dst});
  EXPECT_EQ(Call(F_DsQueueTail, {dst}).Str(), "sixteen");
  Val out;
  DsQueue_Dequeue(src, out.get());
  EXPECT_EQ(out.Real(), 1);
  DsQueue_Clear(src);
  EXPECT_EQ(DsQueue_Size(src), 0);
  // A non-negative invalid id goes through the built-ins and is reported.
  EXPECT_EQ(DsQueue_Size(999), 0);
  EXPECT_EQ(TakeMissingReports(), 1);
  Call(F_DsQueueDestroy, {src});
  Call(F_DsQueueDestroy, {dst});
}

TEST_F(DsSequenceTest, ListPositionsInsertSetAndDelete) {
  Val l = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {l, "a", "b"});
  Call(F_DsListInsert, {l, 2, "end"});  // at count: appends
  Call(F_DsListInsert, {l, 4, "x"});    // count + 1: nothing
  Call(F_DsListInsert, {l, -1, "x"});   // negative: nothing
  Call(F_DsListInsert, {l, 0, "first"});
  EXPECT_EQ(ListText(l), "first,a,b,end");
  Call(F_DsListDelete, {l, 1});
  Call(F_DsListDelete, {l, 9});
  EXPECT_EQ(ListText(l), "first,b,end");
  // Slots vacated by delete must not be freed again by later inserts and adds.
  Call(F_DsListInsert, {l, 1, "mid"});
  Call(F_DsListAdd, {l, "tail"});
  Call(F_DsListReplace, {l, 0, "new first"});
  Call(F_DsListReplace, {l, 5, "nothing"});
  EXPECT_EQ(ListText(l), "new first,mid,b,end,tail");
  EXPECT_TRUE(Call(F_DsListFindValue, {l, 5}).IsUndefined());
  EXPECT_TRUE(Call(F_DsListFindValue, {l, -1}).IsUndefined());
  EXPECT_EQ(Call(F_DsListSetPre, {l, -1, "v"}).Str(), "v");
  EXPECT_EQ(Call(F_DsListSetPost, {l, 1, "m2"}).Str(), "mid");
  Call(F_DsListDestroy, {l});

  // Set past the end of an empty list: fresh storage reads as real 0.
  Val e = Call(F_DsListCreate, {});
  Call(F_DsListSet, {e, 5, "five"});
  EXPECT_EQ(Call(F_DsListSize, {e}).Real(), 6);
  for (int i = 0; i < 5; ++i) {
    Val v = Call(F_DsListFindValue, {e, i});
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.Real(), 0);
  }
  EXPECT_EQ(Call(F_DsListSetPost, {e, 7, 1}).Real(), 0);
  EXPECT_EQ(Call(F_DsListSize, {e}).Real(), 8);
  // A position beyond what storage can hold is ignored.
  Call(F_DsListSet, {e, 2147483000.0, 1});
  EXPECT_EQ(Call(F_DsListSize, {e}).Real(), 8);
  Call(F_DsListDestroy, {e});
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsSequenceTest, ListSortOrdersAndStability) {
  Val l = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {l, 3, "b", 1, "a", 2});
  Call(F_DsListSort, {l, 1});
  EXPECT_EQ(ListText(l), "1.000000,2.000000,3.000000,a,b");
  Call(F_DsListSort, {l, 0});
  EXPECT_EQ(ListText(l), "b,a,3.000000,2.000000,1.000000");
  Call(F_DsListClear, {l});

  // Equal within the precision: ascending keeps their order, descending reverses it.
  Call(F_DsListAdd, {l, 2, 1.000000001, 1});
  Call(F_DsListSort, {l, 0.5});
  EXPECT_EQ(Call(F_DsListFindValue, {l, 0}).Real(), 1.000000001);
  EXPECT_EQ(Call(F_DsListFindValue, {l, 1}).Real(), 1);
  Call(F_DsListSort, {l, 0.49});
  EXPECT_EQ(Call(F_DsListFindValue, {l, 0}).Real(), 2);
  EXPECT_EQ(Call(F_DsListFindValue, {l, 1}).Real(), 1);
  EXPECT_EQ(Call(F_DsListFindValue, {l, 2}).Real(), 1.000000001);
  Call(F_DsListDestroy, {l});
}

TEST_F(DsSequenceTest, ListSortSurvivesAComparisonThatIsNotAnOrder) {
  // Arrays, undefined and null strings are each greater than the other; with
  // precision 0 no real equals itself. The sort must end with every value kept.
  CDS_List list;
  ScriptValue arr;
  Value_SetReal(&arr, 0);
  arr.kind = VALUE_ARRAY;
  arr.arr = Array_Create(&arr);
  ScriptValue nullStr;
  nullStr.str = nullptr;
  nullStr.flags = 0;
  nullStr.kind = VALUE_STRING;
  Val undef = Val::Undefined();
  DsValue_SetPrecision(0);
  for (int round = 0; round < 5; ++round) {
    list.Add(&arr);
    list.Add(Val(round).get());
    list.Add(undef.get());
    list.Add(&nullStr);
    list.Add(Val("s").get());
    list.Add(Val(round).get());
  }
  for (int k = 0; k < 4; ++k) list.Sort(k % 2 == 0);
  ASSERT_EQ(list.Size(), 30);
  int reals = 0, arrays = 0, strings = 0, undefs = 0;
  for (int i = 0; i < list.Size(); ++i) {
    switch (list.Get(i)->Kind()) {
      case VALUE_REAL: ++reals; break;
      case VALUE_ARRAY: ++arrays; break;
      case VALUE_STRING: ++strings; break;
      case VALUE_UNDEFINED: ++undefs; break;
    }
  }
  EXPECT_EQ(reals, 10);
  EXPECT_EQ(arrays, 5);
  EXPECT_EQ(strings, 10);
  EXPECT_EQ(undefs, 5);
  EXPECT_EQ(arr.arr->refCount, 6);
  list.Clear();
  Value_Free(&arr);
}

TEST_F(DsSequenceTest, ListSearchAndIdRounding) {
  Val l0 = Call(F_DsListCreate, {});
  Val l1 = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {l0, "zero"});
  Call(F_DsListAdd, {l1, 0.1 + 0.2, "a"});
  EXPECT_EQ(Call(F_DsListFindIndex, {l1, 0.3}).Real(), 0);
  EXPECT_EQ(Call(F_DsListFindIndex, {l1, "a"}).Real(), 1);
  EXPECT_EQ(Call(F_DsListFindIndex, {l1, "A"}).Real(), -1);
  // find_index truncates its id (1.9 is list 1); find_value rounds (0.5 is list 0).
  EXPECT_EQ(Call(F_DsListFindIndex, {1.9, "a"}).Real(), 1);
  EXPECT_EQ(Call(F_DsListFindValue, {0.5, 0}).Str(), "zero");
  Call(F_DsListDestroy, {l0});
  Call(F_DsListDestroy, {l1});
}

TEST_F(DsSequenceTest, ListShuffleKeepsTheValues) {
  Val l = Call(F_DsListCreate, {});
  for (int i = 0; i < 20; ++i) Call(F_DsListAdd, {l, ("s" + std::to_string(i)).c_str()});
  std::string before = ListText(l);
  Random_SetSeed(7);
  Call(F_DsListShuffle, {l});
  std::string first = ListText(l);
  EXPECT_NE(first, before);
  std::vector<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.push_back(Call(F_DsListFindValue, {l, i}).Str());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 20);
  // The same seed gives the same order.
  Val again = Call(F_DsListCreate, {});
  for (int i = 0; i < 20; ++i) Call(F_DsListAdd, {again, ("s" + std::to_string(i)).c_str()});
  Random_SetSeed(7);
  Call(F_DsListShuffle, {again});
  EXPECT_EQ(ListText(again), first);
  Call(F_DsListClear, {l});
  Call(F_DsListShuffle, {l});  // empty: draws nothing
  Call(F_DsListDestroy, {l});
  Call(F_DsListDestroy, {again});
}

TEST_F(DsSequenceTest, ListCopyOntoItselfAndIntoAnother) {
  Val a = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {a, "x", 2, "y"});
  Call(F_DsListCopy, {a, a});
  EXPECT_EQ(ListText(a), "x,2.000000,y");
  Val b = Call(F_DsListCreate, {});
  for (int i = 0; i < 40; ++i) Call(F_DsListAdd, {b, "old"});
  Call(F_DsListCopy, {b, a});
  EXPECT_EQ(ListText(b), "x,2.000000,y");
  Call(F_DsListAdd, {b, "z"});
  Call(F_DsListDestroy, {a});
  EXPECT_EQ(ListText(b), "x,2.000000,y,z");
  Call(F_DsListDestroy, {b});
}

}  // namespace
