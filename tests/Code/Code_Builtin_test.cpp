// The shared built-in helpers: one rounding rule (ties to even), one
// truncation rule, strict and lenient readers, counts, and result setters
// that let go of what the result held.
#include "Files/Code/Code_Builtin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Code/Code_Error.h"
#include "support/LeakCheck.h"
#include "support/FatalCapture.h"

namespace {

class CodeBuiltinTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    Error_ResetState();
    Error_SetDisplay(false);
  }
  void TearDown() override {
    for (ScriptValue& v : args_) Value_Free(&v);
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }
  ScriptValue* Real(double d) {
    Value_Free(&args_[0]);
    Value_SetReal(&args_[0], d);
    return args_;
  }
  ScriptValue* Text(const char* text) {
    Value_Free(&args_[0]);
    Value_SetString(&args_[0], text);
    return args_;
  }
  // A strict reader on a non-number: the fatal error is captured, the fallback answered.
  template <typename Fn>
  bool Fatal(Fn fn) {
    return FatalCaptured(fn);
  }
  ScriptValue args_[2] = {};
};

TEST_F(CodeBuiltinTest, RoundingTiesToEvenAndTruncationTowardZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    int32_t round, trunc;
  } cases[] = {{0.5, 0, 0},          {1.5, 2, 1},         {2.5, 2, 2},           {-0.5, 0, 0},
               {-1.5, -2, -1},       {-2.7, -3, -2},      {2147483647.0, 2147483647, 2147483647},
               {3e9, INT32_MIN, INT32_MIN}, {-3e9, INT32_MIN, INT32_MIN}, {nan, INT32_MIN, INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Argument_GetRound(Real(c.in), 0), c.round);
    EXPECT_EQ(Argument_GetNumberRound(Real(c.in), 0), c.round);
    EXPECT_EQ(Argument_GetTrunc(Real(c.in), 0), c.trunc);
    EXPECT_EQ(Argument_GetNumberTrunc(Real(c.in), 0), c.trunc);
  }
  EXPECT_TRUE(Argument_GetFlag(Real(0.5), 0));
  EXPECT_FALSE(Argument_GetFlag(Real(0.4999), 0));
  EXPECT_TRUE(Argument_GetNumberFlag(Real(0.5), 0));
}

TEST_F(CodeBuiltinTest, IntegerKindsReadAsTheirNumbers) {
  args_[0].i32 = -7;
  args_[0].kind = VALUE_INT32;
  args_[1].i64 = 5000000000LL;
  args_[1].kind = VALUE_INT64;
  EXPECT_EQ(Argument_GetRound(args_, 0), -7);
  EXPECT_TRUE(Argument_IsNumber(args_, 1));
  EXPECT_DOUBLE_EQ(Argument_GetNumber(args_, 1), 5e9);
  EXPECT_EQ(Argument_GetRound(args_, 1), INT32_MIN);  // beyond 32 bits
}

TEST_F(CodeBuiltinTest, StringsAndUndefinedWhereNumbersAreExpected) {
  // Lenient readers: any other kind is 0.
  EXPECT_FALSE(Argument_IsNumber(Text("12"), 0));
  EXPECT_EQ(Argument_GetNumber(Text("12"), 0), 0.0);
  EXPECT_EQ(Argument_GetNumberRound(Text("12"), 0), 0);
  Value_Free(&args_[0]);
  Value_SetUndefined(&args_[0]);
  EXPECT_EQ(Argument_GetNumber(args_, 0), 0.0);
  EXPECT_FALSE(Argument_GetNumberFlag(args_, 0));
  // Strict readers: the argument message, naming the built-in and the argument.
  g_CurrentBuiltinName = "motion_set";
  int32_t r = 1;
  EXPECT_TRUE(Fatal([&] { r = Argument_GetRound(Text("12"), 0); }));
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(Fatal([&] { r = Argument_GetTrunc(args_, 0); }));
  EXPECT_FALSE(Fatal([&] { r = Argument_GetRound(Real(3), 0); }));
  g_CurrentBuiltinName = nullptr;
  // Texts: null for any other kind, no report.
  EXPECT_EQ(Argument_GetStringOrNull(Real(1), 0), nullptr);
  EXPECT_STREQ(Argument_GetStringOrNull(Text("abc"), 0), "abc");
}

TEST_F(CodeBuiltinTest, CountsSilentOrReported) {
  ScriptValue one[1] = {};
  EXPECT_TRUE(Argument_Have(0, nullptr, 0));
  EXPECT_FALSE(Argument_Have(1, nullptr, 1));  // no argument array
  EXPECT_TRUE(Argument_Have(2, one, 1));
  EXPECT_FALSE(Argument_Have(1, one, 2));
  EXPECT_TRUE(Argument_HaveOrReport(3, 3, "Illegal argument count"));
  EXPECT_FALSE(Error_GetOccurred());
  EXPECT_FALSE(Argument_HaveOrReport(2, 3, "Illegal argument count"));
  ASSERT_NE(Error_GetLastMessage(), nullptr);
  EXPECT_NE(std::strstr(Error_GetLastMessage(), "Illegal argument count"), nullptr);
}

TEST_F(CodeBuiltinTest, SettersLetGoOfTheOldValue) {
  // The leak check at tear-down fails if any setter keeps the old text.
  ScriptValue r = {};
  Value_SetString(&r, "old");
  Result_SetReal(&r, 4);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(r.real, 4.0);
  Result_SetString(&r, "text");
  Result_SetString(&r, "again");
  EXPECT_STREQ(r.str, "again");
  Result_SetOwnedString(&r, String_Dup("owned"));
  EXPECT_STREQ(r.str, "owned");
  Result_SetUndefined(&r);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED));
  Value_SetString(&r, "held");
  ScriptValue src = {};
  Value_SetString(&src, "copied");
  Result_Copy(&r, &src);
  EXPECT_STREQ(r.str, "copied");
  Value_Free(&src);
  Value_Free(&r);
}

}  // namespace
