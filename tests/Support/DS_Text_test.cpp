/*
 * Pins the text that the containers write and checks what their read routines accept. Golden tests
 * compare written text with records spelled out by hand, and round trips write, read into a second
 * container and write again. The remaining tests feed in arrays nested too deep, an older value
 * layout and malformed texts, where a refused text must leave the container as it was. Tests may
 * leave containers behind, because the fixture destroys them by walking the slot tables.
 */
#include "Files/Support/DS_Text.h"

#include <cctype>
#include <string>
#include <vector>

#include "Files/Function/Function_DS.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "support/DsTest.h"

namespace {

// Little-endian hex of an int32, as the records hold it.
std::string I32(uint32_t v) {
  // Eight digits and the terminating null.
  char buf[9];
  // The lowest byte goes first: 601 is 0x259 and gives "59020000". The parameter is unsigned so
  // that v >> 24 yields two digits even for 0xFFFFFFFF.
  snprintf(buf, sizeof buf, "%02X%02X%02X%02X", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
  return buf;
}

class DsTextTest : public DsGridsTest {
 protected:
  // Destroys what a test left in these five tables before the base teardown runs. Grids are not
  // handled here.
  void TearDown() override {
    DestroyAll(g_DsStacks, F_DsStackDestroy);
    DestroyAll(g_DsQueues, F_DsQueueDestroy);
    DestroyAll(g_DsLists, F_DsListDestroy);
    DestroyAll(g_DsMaps, F_DsMapDestroy);
    DestroyAll(g_DsPriorities, F_DsPriorityDestroy);
    DsGridsTest::TearDown();
  }
  template <typename T>
  void DestroyAll(const TDsSlotTable<T>& table, BuiltinRoutine destroy) {
    // Valid is asked again for each id, since a test may have destroyed some containers itself and
    // destroying an owner also destroys the containers it owns. Destroying a missing id would be
    // reported.
    for (int32_t i = 0; i < table.count; ++i)
      if (table.Valid(i)) Call(destroy, {i});
  }
};

TEST_F(DsTextTest, RecordGoldens) {
  Val stack = Call(F_DsStackCreate, {});
  // The header word 101 (0x65), then a count of 0.
  EXPECT_EQ(Call(F_DsStackWrite, {stack}).Str(), "6500000000000000");

  Val list = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {list, 1, "ab"});
  // Header 301, count 2, then the values: kind 0 with the eight bytes of 1.0, lowest byte first,
  // and kind 1 with length 2 and the bytes 61 62.
  EXPECT_EQ(Call(F_DsListWrite, {list}).Str(), "2D0100000200000000000000000000000000F03F01000000020000006162");

  Val wide = Call(F_DsGridCreate, {2, 1});
  Call(F_DsGridSet, {wide, 0, 0, 5});
  Call(F_DsGridSet, {wide, 1, 0, 6});
  // A real as a record holds it: kind 0, then the double's bytes. 5.0 is 0x4014000000000000, so
  // its text ends in 1440.
  const std::string five = I32(0) + "0000000000001440", six = I32(0) + "0000000000001840";
  EXPECT_EQ(Call(F_DsGridWrite, {wide}).Str(), I32(601) + I32(2) + I32(1) + five + six);
  Val tall = Call(F_DsGridCreate, {1, 2});
  Call(F_DsGridSet, {tall, 0, 0, 5});
  Call(F_DsGridSet, {tall, 0, 1, 6});
  // Same values as the wide grid, with only the two size words swapped, which fixes width before
  // height.
  EXPECT_EQ(Call(F_DsGridWrite, {tall}).Str(), I32(601) + I32(1) + I32(2) + five + six);

  Val pq = Call(F_DsPriorityCreate, {});
  Call(F_DsPriorityAdd, {pq, "v", 5});
  // Priorities and values are two separate lists, each with its own count: one real 5, then one
  // string of length 1.
  EXPECT_EQ(Call(F_DsPriorityWrite, {pq}).Str(), I32(501) + I32(1) + five + I32(1) + I32(1) + "76");

  Val queue = Call(F_DsQueueCreate, {});
  Call(F_DsQueueEnqueue, {queue, 5});
  Call(F_DsQueueDequeue, {queue});
  std::string q = Call(F_DsQueueWrite, {queue}).Str();
  // After the header come tail, head and capacity. One enqueue and one dequeue leave tail and head
  // both at 1, with 16 slots allocated.
  EXPECT_EQ(q.substr(0, 32), I32(201) + I32(1) + I32(1) + I32(16));
  // The consumed slot is still written, so the dequeued 5 appears first.
  EXPECT_EQ(q.substr(32, 24), five);
}

TEST_F(DsTextTest, MapGoldens) {
  Val m = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {m, "a", 1});
  // A map entry is kinds:key:value. Here 1 means a string key with a real value. Reals are written
  // highest byte first without their trailing zero bytes, so 1.0, 3FF0000000000000, shrinks to
  // 3FF0.
  EXPECT_EQ(Call(F_DsMapWrite, {m}).Str(), "1:61:3FF0");
  Val n = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {n, 0, "x"});
  // Kind 2 is a real key with a string value. Every byte of 0 is zero, so the key has no digits at
  // all.
  EXPECT_EQ(Call(F_DsMapWrite, {n}).Str(), "2::78");
  Val z = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {z, -0.0, ""});
  // The sign bit of -0.0 leaves one byte, 80, so it stays distinct from 0 in the text.
  EXPECT_EQ(Call(F_DsMapWrite, {z}).Str(), "2:80:");
  Val e = Call(F_DsMapCreate, {});
  EXPECT_EQ(Call(F_DsMapWrite, {e}).Str(), "");

  // A repeated key is kept as a second entry, and the lookup finds the first.
  Call(F_DsMapRead, {e, "1:61:3FF0,1:61:4000"});
  EXPECT_EQ(Call(F_DsMapSize, {e}).Real(), 2);
  EXPECT_EQ(Call(F_DsMapFindValue, {e, "a"}).Real(), 1);
  // Reading replaces the old entries: the size is 2, not 4. Kind 3 is two strings and kind 0 two
  // reals, with 4000 for 2 and C000 for -2.
  Call(F_DsMapRead, {e, "3:6162:6364,0:4000:C000"});
  EXPECT_EQ(Call(F_DsMapSize, {e}).Real(), 2);
  EXPECT_EQ(Call(F_DsMapFindValue, {e, "ab"}).Str(), "cd");
  EXPECT_EQ(Call(F_DsMapFindValue, {e, 2}).Real(), -2);
}

// Write, read into a fresh container, write again: the texts agree.
TEST_F(DsTextTest, EveryContainerRoundTrips) {
  ScriptValue arr;
  Value_SetReal(&arr, 0);
  Val elem("deep");
  // Row 1, column 2, so the array also has an empty row and unset elements to carry through the
  // text.
  Value_ArraySet(&arr, elem.get(), 1 * ARRAY_ROW_STRIDE + 2);
  Val array;
  Value_Free(array.get());
  Value_Copy(array.get(), &arr);
  Value_Free(&arr);

  struct Kind {
    const char* name;
    BuiltinRoutine create, write, read;
    std::vector<std::vector<Val>> fill;  // calls of the add routine
    BuiltinRoutine add;
  };
  std::vector<Kind> kinds = {
      {"stack", F_DsStackCreate, F_DsStackWrite, F_DsStackRead, {{1.5, "s", ""}, {array}}, F_DsStackPush},
      {"queue", F_DsQueueCreate, F_DsQueueWrite, F_DsQueueRead, {{1.5, "s"}, {array, -3}}, F_DsQueueEnqueue},
      {"list", F_DsListCreate, F_DsListWrite, F_DsListRead, {{1.5, "s", ""}, {array}}, F_DsListAdd},
      {"priority", F_DsPriorityCreate, F_DsPriorityWrite, F_DsPriorityRead, {{"a", 2}, {array, "p"}},
       F_DsPriorityAdd},
  };
  for (Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Val a = Call(k.create, {}), b = Call(k.create, {});
    for (auto& args : k.fill) {
      // The fill lists leave out the container id, which must come first in the call.
      std::vector<Val> withTarget{a};
      withTarget.insert(withTarget.end(), args.begin(), args.end());
      CallRoutine(k.add, withTarget);
    }
    Val text = Call(k.write, {a});
    Call(k.read, {b, text});
    EXPECT_EQ(Call(k.write, {b}).Str(), text.Str());
    // Lower-case digits read the same.
    std::string lower = text.Str();
    for (char& c : lower) c = char(std::tolower(c));
    Val c = Call(k.create, {});
    Call(k.read, {c, lower.c_str()});
    EXPECT_EQ(Call(k.write, {c}).Str(), text.Str());
  }

  Val g = Call(F_DsGridCreate, {3, 2});
  Call(F_DsGridSet, {g, 2, 1, array});
  Call(F_DsGridSet, {g, 1, 0, "x"});
  Val gt = Call(F_DsGridWrite, {g});
  // Starts smaller than the record, so the read has to resize it to 3 by 2.
  Val h = Call(F_DsGridCreate, {1, 1});
  Call(F_DsGridRead, {h, gt});
  EXPECT_EQ(Call(F_DsGridWidth, {h}).Real(), 3);
  EXPECT_EQ(Call(F_DsGridGet, {h, 1, 0}).Str(), "x");
  EXPECT_EQ(Call(F_DsGridWrite, {h}).Str(), gt.Str());

  Val m = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {m, "k", "v"});
  Call(F_DsMapAdd, {m, 3.25, -1});
  Call(F_DsMapAdd, {m, "", 0});
  Val mt = Call(F_DsMapWrite, {m});
  Val m2 = Call(F_DsMapCreate, {});
  Call(F_DsMapRead, {m2, mt});
  EXPECT_EQ(Call(F_DsMapWrite, {m2}).Str(), mt.Str());
  EXPECT_EQ(Call(F_DsMapFindValue, {m2, 3.25}).Real(), -1);
}

// An array `levels` deep: [[...[5]...]].
Val NestedArray(int32_t levels) {
  Val top;
  Val five(5);
  Value_SetElement(top.get(), five.get(), 0);
  // Works from the inside out: [5] exists already and each pass wraps it once more. Being a loop,
  // it can build 300000 levels without using call stack for each.
  for (int32_t i = 1; i < levels; ++i) {
    Val wrap;
    Value_SetElement(wrap.get(), top.get(), 0);
    top = wrap;
  }
  return top;
}

TEST_F(DsTextTest, ArraysPastTheDepthLimitAreWrittenEmpty) {
  const std::string cutLine = "arrays nested deeper than 32 levels were written empty";
  struct Case {
    int32_t levels;
    bool cut;
  } cases[] = {{DS_TEXT_MAX_DEPTH, false}, {DS_TEXT_MAX_DEPTH + 1, true}, {300000, true}};
  // Exactly at the limit, one past it, and far past it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    Val list = Call(F_DsListCreate, {});
    Call(F_DsListAdd, {list, NestedArray(c.levels), "after"});
    // Earlier console text must not count towards the reports of this write.
    ConsoleText().clear();
    Val text = Call(F_DsListWrite, {list});
    EXPECT_EQ(TakeReports(cutLine), c.cut ? 1 : 0);
    // What was written reads back whole and writes the same text again.
    Val back = Call(F_DsListCreate, {});
    Call(F_DsListRead, {back, text});
    EXPECT_EQ(Call(F_DsListSize, {back}).Real(), 2);
    EXPECT_EQ(Call(F_DsListFindValue, {back, 1}).Str(), "after");
    EXPECT_EQ(Call(F_DsListWrite, {back}).Str(), text.Str());
    // The text just read has an empty array where the cut was made. Writing that again loses
    // nothing, so nothing is reported.
    EXPECT_EQ(TakeReports(cutLine), 0);
    const ScriptValue* v = DsList_Get(int32_t(back.Real()))->Get(0);
    int32_t depth = 0;
    // Follows the first element downwards and counts arrays that have rows. An array without rows
    // ends the walk uncounted.
    while (v->Kind() == VALUE_ARRAY && v->arr && v->arr->rowCount > 0) {
      v = &v->arr->rows[0].elements[0];
      ++depth;
    }
    if (c.cut) {
      // With 33 levels the innermost [5] is written without rows, so the walk takes 32 steps and
      // stops on an empty array instead of the 5.
      EXPECT_EQ(depth, DS_TEXT_MAX_DEPTH);
      EXPECT_EQ(v->Kind(), uint32_t(VALUE_ARRAY));
    } else {
      EXPECT_EQ(depth, c.levels);
      EXPECT_EQ(v->real, 5);
    }
    Call(F_DsListDestroy, {list});
    Call(F_DsListDestroy, {back});
  }
}

TEST_F(DsTextTest, EmptyStringsAndForeignHeaders) {
  Val list = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {list, ""});
  Val text = Call(F_DsListWrite, {list});
  Val back = Call(F_DsListCreate, {});
  Call(F_DsListRead, {back, text});
  ScriptValue* v = DsList_Get(int32_t(back.Real()))->Get(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, VALUE_STRING);
  // An empty string reads back as a null pointer with the string kind, so code that uses str
  // directly has to allow for null.
  EXPECT_EQ(v->str, nullptr);

  Val stack = Call(F_DsStackCreate, {});
  Call(F_DsStackPush, {stack, 9});
  Call(F_DsStackRead, {stack, text});  // a list record
  EXPECT_EQ(Call(F_DsStackTop, {stack}).Real(), 9);
  EXPECT_EQ(Call(F_DsStackSize, {stack}).Real(), 1);
}

TEST_F(DsTextTest, LegacyValueLayout) {
  // Each value: kind, a real and a string, whatever the kind.
  std::string rec = I32(301) + I32(2) + I32(0) + "0000000000001440" + I32(0) + I32(1) + "0000000000000000" +
                    I32(2) + "6869";
  Val list = Call(F_DsListCreate, {});
  // The third argument selects the older layout. The first value is kind 0, real 5, string length
  // 0; the second is kind 1, an unused real 0, length 2 and the bytes of "hi".
  Call(F_DsListRead, {list, rec.c_str(), 1});
  EXPECT_EQ(Call(F_DsListFindValue, {list, 0}).Real(), 5);
  EXPECT_EQ(Call(F_DsListFindValue, {list, 1}).Str(), "hi");
}

TEST_F(DsTextTest, HostileRecordsAreRefused) {
  const std::string deep = [] {
    std::string s = I32(301) + I32(1);
    // One array with one row of one element per pass. The record is complete and ends in a real,
    // so its 40 levels are the only reason to refuse it.
    for (int i = 0; i < 40; ++i) s += I32(2) + I32(1) + I32(1);
    return s + I32(0) + "0000000000000000";
  }();
  struct Case {
    const char* name;
    BuiltinRoutine create, read, size;
    std::string text;
  } cases[] = {
      {"count past the data", F_DsStackCreate, F_DsStackRead, F_DsStackSize, I32(101) + I32(0x7FFFFFFF)},
      {"negative count", F_DsListCreate, F_DsListRead, F_DsListSize, I32(301) + I32(0xFFFFFFFF)},
      {"short value", F_DsListCreate, F_DsListRead, F_DsListSize, I32(301) + I32(1) + I32(0) + "0000"},
      {"string past the data", F_DsListCreate, F_DsListRead, F_DsListSize,
       I32(301) + I32(1) + I32(1) + I32(1000) + "41"},
      {"second value missing", F_DsListCreate, F_DsListRead, F_DsListSize,
       I32(301) + I32(2) + I32(0) + "0000000000000000" + I32(0)},
      {"rows past the data", F_DsListCreate, F_DsListRead, F_DsListSize,
       I32(301) + I32(1) + I32(2) + I32(0x10000000)},
      {"arrays nested too deep", F_DsListCreate, F_DsListRead, F_DsListSize, deep},
      {"head after tail", F_DsQueueCreate, F_DsQueueRead, F_DsQueueSize,
       I32(201) + I32(0) + I32(1) + I32(1) + I32(5)},
      {"tail past capacity", F_DsQueueCreate, F_DsQueueRead, F_DsQueueSize,
       I32(201) + I32(3) + I32(0) + I32(1) + I32(5)},
      {"priorities without values", F_DsPriorityCreate, F_DsPriorityRead, F_DsPrioritySize,
       I32(501) + I32(2) + I32(5) + I32(5)},
      {"grid larger than its data", F_DsGridCreate, F_DsGridRead, F_DsGridWidth,
       I32(601) + I32(1000) + I32(1000) + I32(5)},
      {"grid beyond any size", F_DsGridCreate, F_DsGridRead, F_DsGridWidth,
       I32(601) + I32(0x7FFFFFFF) + I32(0x7FFFFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Grids start at 2 by 2, so a refused record must leave the width at 2. The other containers
    // start empty and must stay so, even when the first value of the record was readable.
    Val id = c.create == F_DsGridCreate ? Call(c.create, {2, 2}) : Call(c.create, {});
    Val before = Call(c.size, {id});
    Call(c.read, {id, c.text.c_str()});
    EXPECT_EQ(Call(c.size, {id}).Real(), before.Real());
  }
  EXPECT_EQ(TakeMissingReports(), 0);

  // A marked kind word names no container: it reads as a plain 0.
  Val owned = Call(F_DsMapCreate, {});
  Val list = Call(F_DsListCreate, {});
  // Nothing follows the kind word and the record is still accepted, so such a value takes no
  // further bytes.
  std::string marked = I32(301) + I32(1) + I32(0x80000000);
  Call(F_DsListRead, {list, marked.c_str()});
  EXPECT_EQ(DsList_Get(int32_t(list.Real()))->Get(0)->kind, VALUE_REAL);
  Call(F_DsListDestroy, {list});
  // Had the mark survived the read, destroying the list would have destroyed the map that its
  // value 0 names.
  EXPECT_EQ(Call(F_DsExists, {owned, 1}).Real(), 1);
}

TEST_F(DsTextTest, HostileMapTextsAreRefused) {
  const char* refused[] = {
      "0:3FF0000000000000FF:00",  // a real of 18 digits
      "1:6:00",                   // odd digits
      "1:61:3FF0,",               // trailing separator
      "1:61",                     // no value
      "4:61:00",                  // no such piece kinds
      "1:zz:00",                  // not hexadecimal
      "1:61;3FF0",
      ":",
  };
  Val m = Call(F_DsMapCreate, {});
  // This entry must survive each refused text, which shows that a text is checked before the old
  // content is dropped.
  Call(F_DsMapAdd, {m, "keep", 1});
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    Call(F_DsMapRead, {m, text});
    EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 1);
    EXPECT_EQ(Call(F_DsMapFindValue, {m, "keep"}).Real(), 1);
  }
  // Sixteen digits fill the eight bytes exactly.
  Call(F_DsMapRead, {m, "0:BFF0000000000001:3FF0"});
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 1);
  EXPECT_EQ(Call(F_DsMapWrite, {m}).Str(), "0:BFF0000000000001:3FF0");
  // An empty text is not refused: it is what an empty map writes, so reading it clears the map.
  Call(F_DsMapRead, {m, ""});
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 0);
}

}  // namespace
