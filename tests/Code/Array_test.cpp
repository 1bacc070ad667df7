#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "support/LeakCheck.h"

namespace {

constexpr int32_t At(int32_t row, int32_t column) { return row * ARRAY_ROW_STRIDE + column; }

ScriptValue Real(double d) {
  ScriptValue v = {};
  Value_SetReal(&v, d);
  return v;
}

void Set(ScriptValue* v, int32_t index, double d) {
  ScriptValue e = Real(d);
  Value_SetElement(v, &e, index);
}

double Get(ScriptValue* v, int32_t index) {
  ScriptValue out = {};
  EXPECT_TRUE(Value_ArrayGet(&out, v, index)) << index;
  EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL));
  return out.real;
}

std::string Text(const ScriptValue& v) {
  TextBuffer tb;
  Value_ToText(&tb, &v);
  std::string out = tb.start ? tb.start : "";
  TextBuffer_Free(&tb);
  return out;
}

class ArrayTest : public LeakCheckedTest {
 protected:
  void SetUp() override { g_ArrayIndexError = ArrayIndexError{}; }
  void TearDown() override {
    g_ErrorCapture = false;
    g_ErrorPending = false;
    LeakCheckedTest::TearDown();
  }
};

TEST_F(ArrayTest, FirstWriteMakesAnOwnedArray) {
  ScriptValue a = {};
  Value_SetUndefined(&a);
  Set(&a, 0, 1);
  ASSERT_EQ(a.Kind(), uint32_t(VALUE_ARRAY));
  ASSERT_NE(a.arr, nullptr);
  EXPECT_EQ(a.arr->owner, &a);
  EXPECT_EQ(a.arr->refCount, 1);
  EXPECT_EQ(a.arr->rowCount, 1);
  EXPECT_EQ(a.arr->rows[0].length, 1);
  EXPECT_EQ(Get(&a, 0), 1.0);
  Value_Free(&a);
}

TEST_F(ArrayTest, OwnerWritesInPlaceOtherHoldersCopy) {
  ScriptValue a = {}, b = {};
  Set(&a, 0, 1);
  Value_SetElement(&b, &a, ARRAY_NO_INDEX);  // b = a
  ScriptArray* shared = a.arr;
  ASSERT_EQ(b.arr, shared);
  EXPECT_EQ(shared->refCount, 2);
  EXPECT_EQ(shared->owner, &a);

  Set(&a, 1, 5);  // the owner writes in place, b sees it
  EXPECT_EQ(a.arr, shared);
  EXPECT_EQ(Get(&b, 1), 5.0);

  Set(&b, 0, 9);  // b is neither owner nor only holder: private copy
  ASSERT_NE(b.arr, shared);
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(b.arr->refCount, 1);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(Get(&a, 0), 1.0);
  EXPECT_EQ(Get(&b, 0), 9.0);
  EXPECT_EQ(Get(&b, 1), 5.0);
  Value_Free(&a);
  Value_Free(&b);
}

TEST_F(ArrayTest, WriteAfterOwnerFreedIsInPlaceAndTakesOwnership) {
  ScriptValue a = {}, b = {};
  Set(&a, 0, 1);
  Value_SetElement(&b, &a, ARRAY_NO_INDEX);
  ScriptArray* shared = a.arr;
  Value_Free(&a);
  EXPECT_EQ(shared->owner, nullptr);
  EXPECT_EQ(shared->refCount, 1);
  Set(&b, 0, 2);
  EXPECT_EQ(b.arr, shared);
  EXPECT_EQ(shared->owner, &b);
  EXPECT_EQ(Get(&b, 0), 2.0);
  Value_Free(&b);
}

TEST_F(ArrayTest, NonOwnerSharingWithoutOwnerStillCopies) {
  // Owner gone, two holders left: a write through either copies.
  ScriptValue a = {}, b = {}, c = {};
  Set(&a, 0, 1);
  Value_Copy(&b, &a);
  Value_Copy(&c, &a);
  ScriptArray* shared = a.arr;
  Value_Free(&a);
  Set(&b, 0, 7);
  EXPECT_NE(b.arr, shared);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(Get(&c, 0), 1.0);
  Value_Free(&b);
  Value_Free(&c);
}

TEST_F(ArrayTest, WholeValueStoreMakesAnUnownedSourceTheOwner) {
  ScriptValue a = {}, b = {}, c = {};
  Set(&a, 0, 1);
  Value_Copy(&b, &a);
  Value_Free(&a);  // b holds an array without owner
  Value_SetElement(&c, &b, ARRAY_NO_INDEX);
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(c.arr, b.arr);
  EXPECT_EQ(b.arr->refCount, 2);
  Value_SetElement(&c, &c, ARRAY_NO_INDEX);  // onto itself: nothing changes
  EXPECT_EQ(b.arr->refCount, 2);
  Value_Free(&b);
  Value_Free(&c);
}

TEST_F(ArrayTest, ReadingMakesAnUnownedSourceTheOwner) {
  ScriptValue a = {}, b = {}, out = {};
  Set(&a, 0, 1);
  Value_Copy(&b, &a);
  Value_Free(&a);
  EXPECT_TRUE(Value_ArrayGet(&out, &b, ARRAY_NO_INDEX));
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(out.arr, b.arr);
  EXPECT_EQ(b.arr->refCount, 2);
  Value_Free(&out);
  Value_Free(&b);
}

TEST_F(ArrayTest, PackedIndexGrowsRowsAndColumns) {
  ScriptValue a = {};
  Set(&a, At(3, 7), 42);
  ASSERT_EQ(a.arr->rowCount, 4);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(a.arr->rows[r].length, 0) << r;
    EXPECT_EQ(a.arr->rows[r].elements, nullptr) << r;
  }
  ASSERT_EQ(a.arr->rows[3].length, 8);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(Get(&a, At(3, c)), 0.0) << c;
  EXPECT_EQ(Get(&a, At(3, 7)), 42.0);
  Set(&a, At(0, 999), 1);  // rows grow to exactly the index written
  EXPECT_EQ(a.arr->rows[0].length, 1000);
  Value_Free(&a);
}

TEST_F(ArrayTest, NegativeIndexesStoreNothing) {
  struct Case {
    const char* name;
    int32_t index;
    int32_t row, column;
    int32_t rowsAfter;  // rows of a fresh array after the write
  } cases[] = {
      {"-1", -1, 0, -1, 1},  // the row array still grows for row 0
      {"-32000", -32000, -1, 0, 0},
      {"-32001", -32001, -1, -1, 0},
      {"row 2, column -5", At(2, 0) - 5, 1, 31995, 2},  // decodes to a valid (1, 31995)
  };
  for (const Case& c : cases) {
    ScriptValue a = {};
    g_ArrayIndexError = ArrayIndexError{};
    Set(&a, c.index, 3);
    ASSERT_NE(a.arr, nullptr) << c.name;
    EXPECT_EQ(a.arr->rowCount, c.rowsAfter) << c.name;
    bool negative = c.row < 0 || c.column < 0;
    EXPECT_EQ(g_ArrayIndexError.flag, negative ? 1 : 0) << c.name;
    if (negative) {
      EXPECT_EQ(g_ArrayIndexError.row, c.row) << c.name;
      EXPECT_EQ(g_ArrayIndexError.column, c.column) << c.name;
      for (int r = 0; r < a.arr->rowCount; ++r) EXPECT_EQ(a.arr->rows[r].length, 0) << c.name;
    } else {
      EXPECT_EQ(a.arr->rows[c.row].length, c.column + 1) << c.name;
    }
    Value_Free(&a);
  }
}

TEST_F(ArrayTest, OutOfRangeReadFillsTheErrorRecord) {
  ScriptValue a = {};
  Set(&a, At(0, 0), 1);
  Set(&a, At(2, 1), 1);  // 3 rows; row 1 empty; row 2 of length 2
  struct Case {
    const char* name;
    int32_t index;
    int32_t row, column, rowLength;
  } cases[] = {
      {"row past the end", At(5, 1), 5, 1, -1},
      {"empty row", At(1, 0), 1, 0, 0},
      {"column past the row", At(2, 2), 2, 2, 2},
      {"negative column", -1, 0, -1, 1},
      {"negative row", -32000, -1, 0, -1},
  };
  for (const Case& c : cases) {
    g_ArrayIndexError = ArrayIndexError{};
    ScriptValue out = {};
    Value_SetString(&out, "replaced by the real 0");
    EXPECT_FALSE(Value_ArrayGet(&out, &a, c.index)) << c.name;
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL)) << c.name;
    EXPECT_EQ(out.real, 0.0) << c.name;
    EXPECT_EQ(g_ArrayIndexError.flag, 1) << c.name;
    EXPECT_EQ(g_ArrayIndexError.row, c.row) << c.name;
    EXPECT_EQ(g_ArrayIndexError.column, c.column) << c.name;
    EXPECT_EQ(g_ArrayIndexError.rowCount, 3) << c.name;
    EXPECT_EQ(g_ArrayIndexError.rowLength, c.rowLength) << c.name;
  }
  // An array value without an array yet has no rows.
  ScriptValue bare = {}, out = {};
  bare.kind = VALUE_ARRAY;
  EXPECT_FALSE(Value_ArrayGet(&out, &bare, 0));
  EXPECT_EQ(g_ArrayIndexError.rowCount, 0);
  EXPECT_EQ(g_ArrayIndexError.rowLength, -1);
  Value_Free(&a);
}

TEST_F(ArrayTest, ReadingANonArray) {
  ScriptValue s = {}, out = {};
  Value_SetString(&s, "text");
  EXPECT_TRUE(Value_ArrayGet(&out, &s, ARRAY_NO_INDEX));
  EXPECT_STREQ(out.str, "text");
  Value_Free(&out);
  g_ErrorCapture = true;  // with the error captured the whole value is read
  EXPECT_TRUE(Value_ArrayGet(&out, &s, 0));
  EXPECT_TRUE(g_ErrorPending);
  EXPECT_STREQ(out.str, "text");
  Value_Free(&out);
  Value_Free(&s);
}

TEST_F(ArrayTest, ElementsReleaseWithTheArray) {
  ScriptValue inner = {}, outer = {}, s = {};
  Set(&inner, 0, 1);
  Value_SetString(&s, "kept by the element");
  Value_SetElement(&outer, &s, At(1, 2));
  Value_SetElement(&outer, &inner, 0);
  EXPECT_EQ(inner.arr->refCount, 2);
  EXPECT_EQ(Text(outer), "{ { 1 }0,0,kept by the element }");
  Value_Free(&s);
  Value_Free(&outer);  // releases the string and the nested array's share
  EXPECT_EQ(inner.arr->refCount, 1);
  Value_Free(&inner);
}

// Wraps `top` in a new one-element array `levels` times: top = [top].
void Nest(ScriptValue* top, int32_t levels) {
  for (int32_t i = 0; i < levels; ++i) {
    ScriptValue wrap = {};
    Value_SetElement(&wrap, top, 0);
    Value_SetElement(top, &wrap, ARRAY_NO_INDEX);
    Value_Free(&wrap);
  }
}

// Deep enough to overflow the native stack if each level were freed one call deeper.
constexpr int32_t kDeepNest = 300000;

TEST_F(ArrayTest, DeepNestsAreFreedWithoutRecursion) {
  // One chain, with text and a second row at every level on the way down.
  ScriptValue top = {}, s = {};
  Value_SetString(&s, "leaf");
  Value_SetElement(&top, &s, At(1, 3));
  for (int32_t i = 0; i < kDeepNest; ++i) {
    ScriptValue wrap = {};
    Value_SetElement(&wrap, &s, At(1, 0));
    Value_SetElement(&wrap, &top, 0);
    Value_SetElement(&top, &wrap, ARRAY_NO_INDEX);
    Value_Free(&wrap);
  }
  Value_Free(&top);

  // A level half way down still held elsewhere stops the release there; its
  // own holder frees the rest later.
  ScriptValue middle = {};
  Set(&middle, 0, 1);
  Nest(&middle, kDeepNest / 2);
  ScriptValue held = {};
  Value_Copy(&held, &middle);
  Nest(&middle, kDeepNest / 2);
  Value_Free(&middle);
  EXPECT_EQ(held.arr->refCount, 1);
  EXPECT_EQ(held.arr->rows[0].elements[0].Kind(), uint32_t(VALUE_ARRAY));

  // Releases nested in a release (a freed array whose elements hold more
  // deep nests) all drain before the outermost one returns.
  ScriptValue wide = {};
  for (int32_t c = 0; c < 3; ++c) {
    ScriptValue branch = {};
    Set(&branch, 0, c);
    Nest(&branch, kDeepNest / 3);
    Value_SetElement(&wide, &branch, c);
    Value_Free(&branch);
  }
  Value_SetElement(&wide, &held, 3);
  Value_Free(&held);
  Value_Free(&wide);
  Value_Free(&s);
}

TEST_F(ArrayTest, StoringAnElementOfTheSameRow) {
  // The source lives in the row that grows: it must survive the move.
  ScriptValue a = {}, s = {};
  Value_SetString(&s, "moved");
  Value_SetElement(&a, &s, 0);
  Value_SetElement(&a, &a.arr->rows[0].elements[0], 100);
  Value_SetElement(&a, &a.arr->rows[0].elements[0], 0);  // onto itself
  ScriptValue out = {};
  ASSERT_TRUE(Value_ArrayGet(&out, &a, 100));
  EXPECT_STREQ(out.str, "moved");
  Value_Free(&out);
  ASSERT_TRUE(Value_ArrayGet(&out, &a, 0));
  EXPECT_STREQ(out.str, "moved");
  Value_Free(&out);
  Value_Free(&s);
  Value_Free(&a);
}

TEST_F(ArrayTest, StoringAValueIntoItself) {
  ScriptValue s = {};
  Value_SetString(&s, "text");
  Value_SetElement(&s, &s, 1);  // s[1] = s: the old text ends up in the new array
  EXPECT_EQ(Text(s), "{ 0,text }");
  Value_Free(&s);
}

TEST_F(ArrayTest, CopyOnWriteCopiesRowsAndDropsTheWritersShare) {
  EXPECT_EQ(Array_CopyOnWrite(nullptr, nullptr), nullptr);
  ScriptValue a = {}, b = {}, nested = {}, s = {};
  Set(&nested, 0, 1);
  Value_SetString(&s, "dup");
  Value_SetElement(&a, &s, At(0, 0));
  Value_SetElement(&a, &nested, At(2, 1));
  Value_Copy(&b, &a);
  ScriptArray* copy = Array_CopyOnWrite(a.arr, &b);
  EXPECT_EQ(a.arr->refCount, 1);  // b's share given up, array kept
  EXPECT_EQ(copy->refCount, 1);
  EXPECT_EQ(copy->owner, &b);
  ASSERT_EQ(copy->rowCount, 3);
  EXPECT_EQ(copy->rows[1].length, 0);
  EXPECT_EQ(copy->rows[1].elements, nullptr);
  EXPECT_NE(copy->rows[0].elements[0].str, a.arr->rows[0].elements[0].str);
  EXPECT_STREQ(copy->rows[0].elements[0].str, "dup");
  EXPECT_EQ(copy->rows[2].elements[1].arr, nested.arr);  // nested arrays shared
  EXPECT_EQ(nested.arr->refCount, 3);
  b.arr = copy;
  Value_Free(&a);
  Value_Free(&b);
  Value_Free(&s);
  EXPECT_EQ(nested.arr->refCount, 1);
  Value_Free(&nested);
}

TEST_F(ArrayTest, DeepCopyDuplicatesTheArray) {
  ScriptValue a = {}, s = {};
  Set(&a, 0, 1);
  Value_SetString(&s, "text");
  Value_SetElement(&a, &s, 1);
  ScriptValue d = {};
  Value_DeepCopy(&d, &a);
  ASSERT_NE(d.arr, a.arr);
  EXPECT_EQ(a.arr->refCount, 1);  // the source keeps its share
  EXPECT_EQ(d.arr->owner, &d);
  EXPECT_EQ(Text(d), "{ 1,text }");
  Set(&d, 0, 2);
  EXPECT_EQ(Get(&a, 0), 1.0);

  struct Case {
    const char* name;
    ScriptValue v;
  } cases[] = {{"real", Real(2.5)}, {"string", s}, {"undefined", {}}};
  cases[2].v.kind = VALUE_UNDEFINED | VALUE_MARK_MAP;
  for (const Case& c : cases) {
    ScriptValue out = {};
    Value_DeepCopy(&out, &c.v);
    EXPECT_EQ(out.kind, c.v.kind) << c.name;
    EXPECT_EQ(Text(out), Text(c.v)) << c.name;
    if (c.v.Kind() == VALUE_STRING) {
      EXPECT_NE(out.str, c.v.str);
    }
    Value_Free(&out);
  }
  ScriptValue nullString = {}, out = {};
  nullString.kind = VALUE_STRING;
  Value_DeepCopy(&out, &nullString);
  EXPECT_EQ(out.str, nullptr);
  for (ScriptValue* v : {&a, &d, &s}) Value_Free(v);
}

TEST_F(ArrayTest, SlotForWrite) {
  ScriptValue v = Real(4);
  ScriptValue* slot = Value_ArraySlotForWrite(&v, At(1, 2));
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(v.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(v.arr->owner, &v);
  EXPECT_EQ(slot, &v.arr->rows[1].elements[2]);
  EXPECT_EQ(slot->Kind(), uint32_t(VALUE_REAL));
  Value_SetReal(slot, 8);
  EXPECT_EQ(Get(&v, At(1, 2)), 8.0);

  // A holder that is not the owner gets a private copy before the slot is handed out.
  ScriptValue b = {};
  Value_Copy(&b, &v);
  ScriptArray* shared = v.arr;
  slot = Value_ArraySlotForWrite(&b, At(1, 2));
  ASSERT_NE(b.arr, shared);
  Value_SetReal(slot, 9);
  EXPECT_EQ(Get(&v, At(1, 2)), 8.0);
  EXPECT_EQ(shared->refCount, 1);
  // The owner writes in place even while shared.
  Value_Free(&b);
  Value_Copy(&b, &v);
  slot = Value_ArraySlotForWrite(&v, 0);
  EXPECT_EQ(slot, &shared->rows[0].elements[0]);
  EXPECT_EQ(v.arr, shared);
  EXPECT_EQ(shared->refCount, 2);
  Value_Free(&b);

  // Negative parts give no slot, but the row array is grown first.
  ScriptValue m = {};
  EXPECT_EQ(Value_ArraySlotForWrite(&m, -1), nullptr);
  EXPECT_EQ(m.arr->rowCount, 1);
  EXPECT_EQ(m.arr->rows[0].length, 0);
  EXPECT_EQ(Value_ArraySlotForWrite(&m, -32000), nullptr);
  EXPECT_EQ(m.arr->rowCount, 1);
  Value_Free(&m);
  Value_Free(&v);
}

bool ExitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
void ToStderr(const char* text) { std::fputs(text, stderr); }

class ArrayDeathTest : public ArrayTest {
 protected:
  void SetUp() override {
    ArrayTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ArrayDeathTest, IndexingANonArrayIsFatal) {
  ScriptValue r = Real(1), out = {};
  EXPECT_EXIT(
      {
        Console_SetCapture(ToStderr);
        Value_ArrayGet(&out, &r, At(0, 1));
      },
      ExitedWithFailure, "trying to index variable that is not an array");
}

}  // namespace
