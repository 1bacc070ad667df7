/*
 * Exercises script values: their text forms, copying and freeing, equality, string joining and the
 * readers that fetch arguments by index. Small makers at the top build a value of one kind each,
 * and Text runs a value through Value_ToText with a fresh buffer. Strings and arrays hold heap
 * memory, so a test that makes one has to free it before the fixture's teardown. The fixture also
 * resets the global epsilon, error flags and builtin name that tests change. The death tests at
 * the end run fatal errors in a child process and match the message it prints.
 */
#include <sys/wait.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "support/LeakCheck.h"

namespace {

// The text is copied out before the buffer is freed, so the result outlives it. A null `start`
// reads as an empty string, because building a std::string from a null pointer is undefined.
std::string Text(const ScriptValue& v) {
  TextBuffer tb;
  Value_ToText(&tb, &v);
  std::string out = tb.start ? std::string(tb.start) : std::string();
  TextBuffer_Free(&tb);
  return out;
}

// The value is zeroed first, so a field the setter leaves alone holds 0 and not stack garbage.
ScriptValue Real(double d) {
  ScriptValue v = {};
  Value_SetReal(&v, d);
  return v;
}
// The caller owns the string and passes the value to Value_Free once. A plain C++ copy of the
// struct shares the same pointer and must not be freed as well.
ScriptValue Str(const char* s) {
  ScriptValue v = {};
  Value_SetString(&v, s);
  return v;
}
// Kind and payload are written by hand here and must agree.
ScriptValue Int32(int32_t i) {
  ScriptValue v = {};
  v.kind = VALUE_INT32;
  v.i32 = i;
  return v;
}
ScriptValue Int64(int64_t i) {
  ScriptValue v = {};
  v.kind = VALUE_INT64;
  v.i64 = i;
  return v;
}
ScriptValue Undefined() {
  ScriptValue v = {};
  Value_SetUndefined(&v);
  return v;
}

// Fills `v` with an array of the given rows of reals.
void MakeRows(ScriptValue* v, std::initializer_list<std::initializer_list<double>> rows) {
  int r = 0;
  for (auto& row : rows) {
    int c = 0;
    for (double d : row) {
      ScriptValue e = Real(d);
      // One flat index carries both coordinates. In {{1, 2}, {3, 4}} the 4 sits at row 1, column
      // 1, so it is stored at ARRAY_ROW_STRIDE + 1. The first store turns a zeroed `v` into an
      // array.
      Value_SetElement(v, &e, r * ARRAY_ROW_STRIDE + c++);
    }
    ++r;
  }
}

class ValueTest : public LeakCheckedTest {
 protected:
  // This runs even when an ASSERT leaves a test early, so changed globals do not reach the next
  // test.
  void TearDown() override {
    g_ValueEpsilon = 1e-10;
    g_ErrorCapture = false;
    g_ErrorPending = false;
    g_CurrentBuiltinName = nullptr;
    LeakCheckedTest::TearDown();
  }
};

// A real that is whole and fits a signed 64-bit integer prints without decimals; other finite
// reals get two. So 3.0 gives "3", 2.5 gives "2.50", and 1e19, whole but too large, ends in ".00".
// The double nearest to 1.005 lies just below it and therefore rounds down to 1.00.
TEST_F(ValueTest, RealTextForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},
      {-7.0, "-7"},
      {2.5, "2.50"},
      {0.25, "0.25"},
      {std::nan(""), "NaN"},
      {-0.0, "0"},
      {0.0, "0"},
      {1e15, "1000000000000000"},
      {-9223372036854775808.0, "-9223372036854775808"},  // the lowest 64-bit integer is still whole
      {9223372036854775808.0, "9223372036854775808.00"},  // just past the 64-bit range
      {1e19, "10000000000000000000.00"},
      {1.005, "1.00"},
      {INFINITY, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Real(c.value)), c.text) << c.value;
}

TEST_F(ValueTest, HugeRealsPrintWhole) {
  // Wider than any fixed scratch space short of 512 bytes: every digit must arrive.
  for (double d : {1e300, DBL_MAX, -DBL_MAX}) {
    // The longest text is that of -DBL_MAX: a sign, 309 digits, the point and two decimals make
    // 313 characters, so 400 leaves room for the terminator.
    char expect[400];
    std::snprintf(expect, sizeof(expect), "%.2f", d);
    std::string got = Text(Real(d));
    EXPECT_EQ(got, expect);
    // The shortest of the three, 1e300, has 301 digits before the point and 304 characters in all.
    EXPECT_GT(got.size(), 300u);
  }
}

TEST_F(ValueTest, OtherKindTextForms) {
  ScriptValue ptr = {};
  ptr.kind = VALUE_PTR;
  ptr.ptr = reinterpret_cast<void*>(0x1234);
  ScriptValue vec = {};
  vec.kind = VALUE_VEC3;
  // The kind says string while the pointer is still null from the zeroing; the text must come out
  // empty without reading through it.
  ScriptValue nullString = {};
  nullString.kind = VALUE_STRING;
  ScriptValue marked = Real(12);
  // Marks are extra bits in `kind`, so the printer has to mask them off before it chooses a form.
  marked.kind |= VALUE_MARK_MAP;
  // The two escaped bytes form one UTF-8 character and must pass through unchanged.
  ScriptValue s = Str("h\xC3\xA9llo");
  struct Case {
    const char* name;
    ScriptValue v;
    const char* text;
  } cases[] = {
      {"int32", Int32(-42), "-42"},
      {"int64", Int64(-1234567890123LL), "-1234567890123"},
      {"undefined", Undefined(), "undefined"},
      {"pointer", ptr, "0x1234"},
      {"vector", vec, ""},
      {"null string", nullString, ""},
      {"string", s, "h\xC3\xA9llo"},
      {"marked real", marked, "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.v), c.text) << c.name;
  // The table holds a plain copy of `s` with the same pointer, so one free covers both.
  Value_Free(&s);
}

TEST_F(ValueTest, ArrayTextForms) {
  ScriptValue square = {}, line = {}, empty = {}, nested = {};
  MakeRows(&square, {{1, 2}, {3, 4}});
  MakeRows(&line, {{1, 2, 3}});
  empty.kind = VALUE_ARRAY;  // an array value with no array yet
  Value_SetElement(&nested, &line, 0);
  ScriptValue s = Str("x");
  Value_SetElement(&nested, &s, 1);
  EXPECT_EQ(Text(square), "{ 1,23,4 }");  // rows run together
  EXPECT_EQ(Text(line), "{ 1,2,3 }");
  EXPECT_EQ(Text(empty), "{  }");
  EXPECT_EQ(Text(nested), "{ { 1,2,3 },x }");
  // Storing into `nested` took a reference on the line array and a copy of the string, so `line`
  // and `s` still have to be freed themselves.
  for (ScriptValue* v : {&square, &line, &empty, &nested, &s}) Value_Free(v);
}

TEST_F(ValueTest, ArrayHoldingItselfPrintsWithoutEndlessRecursion) {
  ScriptValue a = {};
  MakeRows(&a, {{1}});
  Value_SetElement(&a, &a, 0);  // the element now shares the array it lives in
  std::string t = Text(a);
  // These eight characters are four opened levels, which shows that the printer does descend
  // before it gives up and writes dots.
  EXPECT_EQ(t.compare(0, 8, "{ { { { "), 0) << t;
  EXPECT_NE(t.find("..."), std::string::npos);
  // Break the cycle so the array can go.
  Value_Free(&a.arr->rows[0].elements[0]);
  // The array had two holders, `a` and its own element. With the element freed the count is 1, and
  // this drops it to 0. In the other order the array would keep itself alive.
  Value_Free(&a);
}

TEST_F(ValueTest, TextBufferGrowsAndAppendsAfterExistingText) {
  TextBuffer tb;
  TextBuffer_Append(&tb, "abc");
  // Three characters and the terminator need 4 bytes.
  EXPECT_GE(tb.capacity, 4);
  ScriptValue v = Real(2.5);
  Value_ToText(&tb, &v);
  EXPECT_STREQ(tb.start, "abc2.50");
  // `cursor` rests on the terminator, so its distance from `start` is the text length: 3 for "abc"
  // and 4 for "2.50".
  EXPECT_EQ(tb.cursor - tb.start, 7);
  std::string expect = "abc2.50";
  for (int i = 0; i < 1000; ++i) {
    TextBuffer_Append(&tb, "0123456789");
    expect += "0123456789";
  }
  EXPECT_EQ(std::string(tb.start), expect);
  // Growth may move the block, so the length is taken from the current pointers: 7 + 1000 * 10 =
  // 10007.
  EXPECT_EQ(size_t(tb.cursor - tb.start), expect.size());
  EXPECT_LE(expect.size() + 1, size_t(tb.capacity));
  TextBuffer_Free(&tb);
}

TEST_F(ValueTest, CopiedStringIsIndependent) {
  ScriptValue src = Str("hello"), dst = Str("old text is freed on copy");
  dst.flags = 7;
  Value_Copy(&dst, &src);
  // With a shared pointer, `dst` would dangle once `src` is freed below.
  EXPECT_NE(dst.str, src.str);
  EXPECT_EQ(dst.flags, 7u);  // flags are not a value's content
  Value_Free(&src);
  EXPECT_EQ(src.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_STREQ(dst.str, "hello");
  Value_Copy(&dst, &dst);  // onto itself: unchanged, no use after free
  EXPECT_STREQ(dst.str, "hello");
  Value_Free(&dst);
}

TEST_F(ValueTest, CopiedArrayIsShared) {
  ScriptValue a = {}, b = {};
  MakeRows(&a, {{1, 2}});
  Value_Copy(&b, &a);
  ASSERT_EQ(b.arr, a.arr);
  EXPECT_EQ(a.arr->refCount, 2);
  EXPECT_EQ(a.arr->owner, &a);  // copying does not move ownership
  EXPECT_EQ(Text(a), Text(b));
  // `a` is the owner and one of two holders. Freeing it lowers the count to 1 and clears `owner`,
  // which would otherwise point at a value that no longer holds the array.
  Value_Free(&a);
  EXPECT_EQ(b.arr->refCount, 1);
  EXPECT_EQ(b.arr->owner, nullptr);
  Value_Free(&b);
}

TEST_F(ValueTest, CopyKeepsMarksAndFreeClearsThem) {
  ScriptValue src = Real(5), dst = {};
  src.kind |= VALUE_MARK_LIST;
  Value_Copy(&dst, &src);
  EXPECT_EQ(dst.kind, VALUE_MARK_LIST | VALUE_REAL);
  EXPECT_EQ(dst.real, 5.0);
  Value_Free(&dst);
  // The whole `kind` is compared, so a mark left behind would fail here.
  EXPECT_EQ(dst.kind, uint32_t(VALUE_UNDEFINED));
}

// The tolerance comes from g_ValueEpsilon: at 1e-10, 1.0 equals 1.0 + 1e-11 but not 1.0 + 1e-9. A
// real 1 and an int32 1 differ by kind, while mark bits do not count.
TEST_F(ValueTest, Equality) {
  ScriptValue arr = {};
  MakeRows(&arr, {{1}});
  ScriptValue nullA = {}, nullB = {};
  nullA.kind = nullB.kind = VALUE_STRING;
  ScriptValue s1 = Str("abc"), s2 = Str("abc"), s3 = Str("abd");
  ScriptValue marked = Real(1);
  marked.kind |= VALUE_MARK_MAP;
  struct Case {
    const char* name;
    const ScriptValue* a;
    ScriptValue b;
    double epsilon;
    bool equal;
  } cases[] = {
      {"within default epsilon", nullptr, Real(1.0 + 1e-11), 1e-10, true},
      {"outside epsilon 0", nullptr, Real(1.0 + 1e-11), 0.0, false},
      {"outside default epsilon", nullptr, Real(1.0 + 1e-9), 1e-10, false},
      {"identical reals with epsilon 0", nullptr, Real(1.0), 0.0, true},
      {"real vs int32", nullptr, Int32(1), 1e-10, false},
      {"marks are ignored", nullptr, marked, 1e-10, true},
  };
  ScriptValue one = Real(1.0);
  for (const Case& c : cases) {
    g_ValueEpsilon = c.epsilon;
    EXPECT_EQ(Value_Equal(&one, &c.b), c.equal) << c.name;
    // Both orders are tried, since the comparison must be symmetric.
    EXPECT_EQ(Value_Equal(&c.b, &one), c.equal) << c.name;
  }
  g_ValueEpsilon = 1e-10;
  ScriptValue u1 = Undefined(), u2 = Undefined();
  // Any comparison with NaN is false, so a difference test can never find it within the epsilon.
  ScriptValue nan = Real(std::nan(""));
  EXPECT_TRUE(Value_Equal(&u1, &u2));
  EXPECT_FALSE(Value_Equal(&arr, &arr));  // arrays are never equal, not even to themselves
  EXPECT_FALSE(Value_Equal(&nan, &nan));
  EXPECT_TRUE(Value_Equal(&s1, &s2));
  EXPECT_FALSE(Value_Equal(&s1, &s3));
  EXPECT_TRUE(Value_Equal(&nullA, &nullB));
  EXPECT_FALSE(Value_Equal(&nullA, &s1));
  EXPECT_FALSE(Value_Equal(&s1, &nullA));
  // `big1` and `big3` share the low word 1 and differ only in the high word, so a comparison cut
  // to 32 bits would call them equal.
  ScriptValue big1 = Int64(0x100000001LL), big2 = Int64(0x100000001LL), big3 = Int64(0x200000001LL);
  EXPECT_TRUE(Value_Equal(&big1, &big2));
  EXPECT_FALSE(Value_Equal(&big1, &big3));
  for (ScriptValue* v : {&arr, &s1, &s2, &s3}) Value_Free(v);
}

TEST_F(ValueTest, StringConcat) {
  struct Case {
    const char* a;
    const char* b;
    const char* result;
  } cases[] = {
      {nullptr, nullptr, nullptr}, {nullptr, "ab", "ab"}, {"ab", nullptr, "ab"},
      {"ab", "cd", "abcd"},        {"", "", ""},          {"x", "", "x"},
  };
  for (const Case& c : cases) {
    char* r = String_Concat(c.a, c.b);
    if (!c.result) {
      EXPECT_EQ(r, nullptr);
      // Two nulls allocate nothing, so there is no block to free.
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.result);
    EXPECT_NE(r, c.a);  // always a new block
    EXPECT_NE(r, c.b);
    EXPECT_TRUE(MemoryManager::IsManaged(r));
    MEM_FREE(r);
  }
  EXPECT_EQ(String_Dup(nullptr), nullptr);
}

TEST_F(ValueTest, NumberReaders) {
  ScriptValue marked = Real(7.9);
  marked.kind |= VALUE_MARK_LIST;
  struct Case {
    const char* name;
    ScriptValue v;
    double real;
    int32_t i;
    // The pointer reader keeps the full width: 0x100000005 stays 4294967301 here, while the int
    // reader gives its low word, 5.
    intptr_t ptr;
  } cases[] = {
      {"real", Real(2.9), 2.9, 2, 2},
      {"negative real truncates toward zero", Real(-2.9), -2.9, -2, -2},
      {"int32", Int32(-5), -5.0, -5, -5},
      {"int64 keeps its low word for ints", Int64(0x100000005LL), 4294967301.0, 5, intptr_t(0x100000005LL)},
      {"marked real", marked, 7.9, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Argument_GetReal(&c.v, 0), c.real) << c.name;
    EXPECT_EQ(Argument_GetInt(&c.v, 0), c.i) << c.name;
    EXPECT_EQ(Argument_GetPointer(&c.v, 0), c.ptr) << c.name;
  }
  // Reals with no integer counterpart read as the lowest integer, never as undefined behaviour.
  for (double d : {std::nan(""), 1e20, -1e20, 2147483648.0}) {
    // 2147483648 is one above the highest int32, so it checks the exact edge of the range; 1e20 is
    // past 64 bits as well.
    ScriptValue v = Real(d);
    EXPECT_EQ(Argument_GetInt(&v, 0), INT32_MIN) << d;
  }
  ScriptValue p = {};
  p.kind = VALUE_PTR;
  p.ptr = &p;
  EXPECT_EQ(Argument_GetPointer(&p, 0), reinterpret_cast<intptr_t>(&p));
}

TEST_F(ValueTest, StringReaderAndIndex) {
  ScriptValue args[2] = {Real(1), Str("second")};
  // The reader hands out the argument's own pointer, so the text lasts only until that argument is
  // freed or changed.
  EXPECT_EQ(Argument_GetString(args, 1), args[1].str);  // not a copy
  Value_Free(&args[1]);
}

TEST_F(ValueTest, CapturedErrorsReturnFallbacks) {
  // With capture on, an error sets g_ErrorPending and returns instead of ending the process, and
  // the reader gives its fallback: 0 for numbers, -1 for a pointer, null for a string.
  g_ErrorCapture = true;
  ScriptValue s = Str("x"), n = Real(1), u = Undefined();
  EXPECT_EQ(Argument_GetReal(&s, 0), 0.0);
  EXPECT_TRUE(g_ErrorPending);
  // Cleared by hand so that the next check proves its own error and not this one.
  g_ErrorPending = false;
  EXPECT_EQ(Argument_GetInt(&u, 0), 0);
  EXPECT_TRUE(g_ErrorPending);
  EXPECT_EQ(Argument_GetPointer(&s, 0), -1);
  EXPECT_EQ(Argument_GetString(&n, 0), nullptr);
  g_ErrorPending = false;
  Error_Fatal("captured %d", 1);
  EXPECT_TRUE(g_ErrorPending);
  Value_Free(&s);
}

TEST_F(ValueTest, ArgumentsFreeAllReleasesEverything) {
  Value_SetString(&g_ScriptArguments[0], "text");
  // Slots 1 and 2 are left unset, so the release has to go past empty slots to reach this one.
  MakeRows(&g_ScriptArguments[3], {{1, 2}});
  Arguments_FreeAll();
  for (int32_t k = 0; k < SCRIPT_ARG_COUNT; ++k) EXPECT_EQ(g_ScriptArguments[k].kind, uint32_t(VALUE_UNDEFINED));
}

// Death tests: the message reaches stderr through the console capture.
void ToStderr(const char* text) { std::fputs(text, stderr); }

// EXPECT_EXIT passes the raw wait status. A child killed by a signal fails WIFEXITED, so a crash
// does not pass for an orderly exit.
bool ExitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

class ValueDeathTest : public ValueTest {
 protected:
  // The threadsafe style starts the test binary again for the child and repeats the test up to the
  // death statement, so the lines before it run there too.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ValueDeathTest, FatalErrorEndsWithFailureStatus) {
  // The capture is set inside the statement, so it takes effect in the child and leaves the
  // parent's console alone.
  EXPECT_EXIT(
      {
        Console_SetCapture(ToStderr);
        Error_Fatal("broken %s", "thing");
      },
      ExitedWithFailure, "broken thing");
}

TEST_F(ValueDeathTest, WrongArgumentKindsAreFatal) {
  ScriptValue args[2] = {Real(1), Str("text")};
  // Readers count arguments from 0 and messages from 1: `&args[1]` with index 0 is reported as
  // argument 1, and `args` with index 1 as argument 2.
  EXPECT_EXIT(
      {
        Console_SetCapture(ToStderr);
        g_CurrentBuiltinName = "sqrt";
        Argument_GetReal(&args[1], 0);
      },
      ExitedWithFailure, "sqrt argument 1 incorrect type expecting a Number");
  EXPECT_EXIT(
      {
        Console_SetCapture(ToStderr);
        g_CurrentBuiltinName = "floor";
        Argument_GetInt(args, 1);
      },
      ExitedWithFailure, "floor argument 2 incorrect type expecting a Number");
  EXPECT_EXIT(
      {
        Console_SetCapture(ToStderr);
        g_CurrentBuiltinName = "buffer_peek";
        Argument_GetPointer(args, 1);
      },
      ExitedWithFailure, "buffer_peek argument 2 incorrect type expecting a Number or Pointer");
  EXPECT_EXIT(
      {
        Console_SetCapture(ToStderr);
        g_CurrentBuiltinName = "string_length";
        Argument_GetString(args, 0);
      },
      ExitedWithFailure, "string_length argument 1 incorrect type expecting a String");
  Value_Free(&args[1]);
}

}  // namespace
