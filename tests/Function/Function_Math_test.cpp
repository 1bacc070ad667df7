/*
 * Pins down the exact results of the math, random, epsilon and array built-ins by calling them by
 * name, much as a script would. MathBuiltins registers the functions for each test and afterwards
 * puts the comparison epsilon and the random seed back, because tests change both globals.
 * ArrayBuiltins adds a small jagged array that the built-ins reach through a second holder.
 * Doubles are compared with EXPECT_EQ, so a result that is off by one bit fails.
 */
#include "Files/Function/Function_Math.h"

#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Run/Run_Timing.h"
#include "support/BuiltinCall.h"

namespace {

const double kPiF = double(float(M_PI));

class MathBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitMathFunctions();
  }
  void TearDown() override {
    g_ValueEpsilon = 1e-10;
    Random_SetSeed(0);
    BuiltinTest::TearDown();
  }
};

// Ids are positions in the order of registration, so a function added in the middle shifts each
// later id. The last one here, angle_difference at 102, matches the count of 103. An argument
// count of -1 marks a function such as min that takes a varying number.
TEST_F(MathBuiltins, RegistrationOrderFixesIds) {
  EXPECT_EQ(g_BuiltinFunctionCount, 103);
  struct {
    const char* name;
    int32_t id, argCount;
  } cases[] = {
      {"is_real", 0, 1},         {"is_undefined", 3, 1},    {"array_set_2D_post", 20, 4},
      {"randomize", 27, 0},      {"abs", 28, 1},            {"darctan2", 53, 2},
      {"min", 58, -1},           {"lerp", 66, 3},           {"real", 67, 1},
      {"string_format", 69, 3},  {"string_count", 91, 2},   {"point_distance", 92, 4},
      {"math_set_epsilon", 101, 1}, {"angle_difference", 102, 2},
  };
  for (const auto& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(Function_GetArgCount(id), c.argCount) << c.name;
  }
}

// round sends ties to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. NaN comes
// back as the lowest int32, yet 3e9, which fits no int32, passes unchanged. frac keeps the sign of
// its argument, so -1.25 gives -0.25 and not 0.75.
TEST_F(MathBuiltins, Rounding) {
  struct {
    const char* name;
    double x, expected;
  } cases[] = {
      {"round", 0.5, 0},     {"round", 1.5, 2},     {"round", 2.5, 2},   {"round", 3.5, 4},
      {"round", -2.5, -2},   {"round", -0.6, -1},   {"round", NAN, -2147483648.0},
      {"round", 3e9, 3e9},                          {"floor", -1.5, -2}, {"ceil", 1.2, 2},
      {"frac", -1.25, -0.25}, {"frac", 7.75, 0.75}, {"sign", -0.0, 0},   {"sign", -3, -1},
      {"sign", NAN, -1},     {"sign", 0.1, 1},      {"abs", -1.1, double(1.1f)},
      {"sqr", -3, 9},        {"log2", 8, 3},        {"degtorad", 180, kPiF},
      {"radtodeg", kPiF, 180},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Real(c.name, {c.x}), c.expected) << c.name << "(" << c.x << ")";
  EXPECT_EQ(Real("logn", {2, 1024}), 10);
  EXPECT_EQ(Real("power", {2, 10}), 1024);
  EXPECT_EQ(Math_Abs(-1.1), 1.1);  // compiled code's abs stays in double
  EXPECT_EQ(Value_RoundInt32(-1.5), -2);
}

// The expected values are float results widened to double: sin(1) is 0.84147095680, where double
// precision would give 0.84147098481. Results very close to zero snap to exactly 0; the float sine
// of pi would otherwise be about -8.7e-8.
TEST_F(MathBuiltins, TrigonometryInSinglePrecisionWithSnap) {
  struct {
    const char* name;
    double x, expected;
  } cases[] = {
      {"sin", M_PI, 0},          {"sin", 1, 0.8414709568023682}, {"cos", M_PI / 2, 0},
      {"dcos", 90, 0},           {"dsin", 30, 0.5},              {"dsin", 90, 1},
      {"dtan", 45, double(float(std::tan(float(45 * kPiF / 180))))},
      {"darcsin", 1, 90},        {"darccos", 0, 90},             {"darctan", 1, 45},
      {"arcsin", 0, 0},          {"arctan", 1, double(float(std::atan(1.0)))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Real(c.name, {c.x}), c.expected) << c.name << "(" << c.x << ")";
  EXPECT_EQ(Real("darctan2", {1, 1}), 45);
  EXPECT_EQ(Real("darctan2", {-1, 0}), -90);
  EXPECT_EQ(Real("arctan2", {0, 1}), 0);
}

// The degree variants report under the names of the radian ones, so darcsin(2) names arcsin().
// These reports do not abort: the call just gives 0.
TEST_F(MathBuiltins, DomainErrorsReportAndLeaveZero) {
  struct {
    const char* name;
    double x;
    const char* message;
  } cases[] = {
      {"sqrt", -1, "Cannot apply sqrt to negative number."},
      {"arcsin", 1.5, "Error in function arcsin()."},
      {"arccos", -2, "Error in function arccos()."},
      {"darcsin", 2, "Error in function arcsin()."},
      {"darccos", 2, "Error in function arccos()."},
  };
  for (const auto& c : cases) {
    Error_ResetState();
    Error_SetDisplay(false);
    EXPECT_EQ(Real(c.name, {c.x}), 0) << c.name;
    EXPECT_TRUE(Reported(c.message)) << c.name << ": " << LastReport();
    EXPECT_FALSE(Error_IsAborting()) << c.name;
  }
  EXPECT_EQ(Real("sqrt", {16}), 4);
}

// The y axis points down while angles grow counter-clockwise, so the point (1, 1) lies at 315
// degrees and lengthdir_y(10, 90) is -10. angle_difference wraps first minus second into the range
// from -180 up to, but not including, 180: 10 - 350 = -340 becomes 20, and 180 - 0 becomes -180.
TEST_F(MathBuiltins, Geometry) {
  struct {
    const char* name;
    std::initializer_list<Arg> args;
    double expected;
  } cases[] = {
      {"point_direction", {0, 0, 1, 1}, 315},
      {"point_direction", {0, 0, 1, -1}, 45},
      {"point_direction", {0, 0, 0, -5}, 90},
      {"point_direction", {0, 0, 0, 5}, 270},
      {"point_direction", {0, 0, 0, 0}, 0},
      {"point_direction", {0, 0, -3, 0}, 180},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance", {0, 0, 1, 1}, double(float(std::sqrt(2.0)))},
      {"point_distance_3d", {1, 1, 1, 3, 4, 7}, 7},
      {"lengthdir_x", {10, 90}, 0},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {10, 0}, 10},
      {"lengthdir_x", {10, 180}, -10},
      {"lengthdir_y", {2, 270}, 2},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_normalised", {2, 0, 0, 5}, 0},
      {"dot_product_normalised", {3, 0, -2, 0}, -1},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, 9}, 1},
      {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {180, 0}, -180},
      {"angle_difference", {720, 90}, -90},
  };
  for (const auto& c : cases) {
    Result r = Call(c.name, c.args);
    EXPECT_EQ(r.real, c.expected) << c.name;
  }
}

// With swapped bounds, clamp(1, 3, 0) gives 0: the upper bound wins. lerp does not limit its
// factor, so 10 + (0 - 10) * 2 = -10. median takes the upper middle of an even count: 5, 1, 3, 2
// sorts to 1, 2, 3, 5 and gives 3.
TEST_F(MathBuiltins, ClampLerpAndAggregates) {
  struct {
    const char* name;
    std::initializer_list<Arg> args;
    double expected;
  } cases[] = {
      {"clamp", {5, 0, 3}, 3},     {"clamp", {-1, 0, 3}, 0}, {"clamp", {2, 0, 3}, 2},
      {"clamp", {1, 3, 0}, 0},     {"clamp", {}, 0},         {"lerp", {0, 10, 0.25}, 2.5},
      {"lerp", {10, 0, 2}, -10},   {"lerp", {0, 10}, 0},     {"min", {2, 1, 1}, 1},
      {"max", {2, 7, -1}, 7},      {"min", {}, 0},           {"min3", {4, 5, 3}, 3},
      {"max3", {4, 5, 3}, 5},      {"mean", {1, 2, 3, 4}, 2.5}, {"mean", {}, 0},
      {"median", {5, 1, 3, 2}, 3}, {"median", {9}, 9},       {"median", {}, 0},
      {"median", {4, 4, 1}, 4},    {"choose", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, c.args).real, c.expected) << c.name;

  // One string among the arguments spoils the whole call: it is reported and the result is 0, not
  // the minimum of the rest.
  Result r = Call("min", {1, "a"});
  EXPECT_EQ(r.real, 0);
  EXPECT_TRUE(Reported("Error min(): illegal argument; strings not permitted")) << LastReport();
  Call("max", {"b"});
  EXPECT_TRUE(Reported("Error max(): illegal argument; strings not permitted")) << LastReport();
  EXPECT_EQ(Call("max", {"x", 3}).real, 0);
}

TEST_F(MathBuiltins, KindTestsReadTheWholeKindWord) {
  EXPECT_EQ(Real("is_real", {1.5}), 1);
  EXPECT_EQ(Real("is_string", {"x"}), 1);
  EXPECT_EQ(Real("is_string", {nullptr}), 1);  // the null string is still a string
  EXPECT_EQ(Real("is_real", {"x"}), 0);
  EXPECT_EQ(Real("is_undefined", {Arg::Raw(VALUE_UNDEFINED)}), 1);
  EXPECT_EQ(Real("is_vec4", {Arg::Raw(VALUE_VEC3)}), 1);
  EXPECT_EQ(Real("is_matrix", {Arg::Raw(VALUE_MATRIX)}), 1);
  EXPECT_EQ(Real("is_real", {Arg::Raw(VALUE_REAL | VALUE_MARK_LIST)}), 0);
}

TEST_F(MathBuiltins, RandomFunctionsDrawFromTheEngineGenerator) {
  Call("random_set_seed", {12345});
  EXPECT_EQ(Real("random_get_seed"), 12345);
  double a = Real("random", {10});
  Call("random_set_seed", {12345});
  EXPECT_EQ(Real("random", {10}), a);
  // The seed is held as 32 unsigned bits, so -1 reads back as 2^32 - 1.
  Call("random_set_seed", {-1});
  EXPECT_EQ(Real("random_get_seed"), 4294967295.0);

  bool seen[7] = {};
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(Real("irandom", {0}), 0);
    double n = Real("irandom", {-3});
    EXPECT_TRUE(n >= -3 && n <= 0 && n == std::floor(n)) << n;
    double d = Real("irandom_range", {6, 1});
    // An ASSERT, because d indexes seen just below and a value outside 1 to 6 has to stop the test
    // first. The bounds are given high to low, and both ends can be drawn.
    ASSERT_TRUE(d >= 1 && d <= 6 && d == std::floor(d)) << d;
    seen[int(d)] = true;
    double r = Real("random_range", {5, -5});
    EXPECT_TRUE(r >= -5 && r < 5) << r;
    double c = Real("choose", {7, 8, 9});
    EXPECT_TRUE(c == 7 || c == 8 || c == 9) << c;
  }
  // The chance that 300 draws miss a given one of six values is (5/6)^300, about 2e-24, and the
  // seed set above fixes the sequence.
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(seen[k]) << k;
}

TEST_F(MathBuiltins, RandomizeSeedsFromTheClock) {
  static uint64_t counter;
  counter = 0x0000000500000000ull;
  Timing_SetCounter([] { return counter; }, 1000000);
  Timing_Init();
  counter += 0x12345678;  // microseconds after the start
  uint64_t v = 0x12345678ull + 0x0000000500000000ull;
  uint32_t hi = uint32_t(v >> 32), lo = uint32_t(v);
  // v is the full counter, 0x512345678. hi + lo is 0x1234567D, xor 0x1234 gives 0x12344449, and
  // xor 0x56780000 gives the seed 0x444C4449.
  uint32_t seed = (hi + lo) ^ uint32_t((v >> 16) & 0xFFFF) ^ (lo << 16);
  EXPECT_EQ(Real("randomize"), double(int32_t(seed)));
  EXPECT_EQ(Random_GetSeed(), seed);
  Timing_SetCounter(nullptr, 0);
  Timing_Init();
}

TEST_F(MathBuiltins, ComparisonEpsilon) {
  Call("math_set_epsilon", {0});
  EXPECT_EQ(g_ValueEpsilon, 0);
  Call("math_set_epsilon", {0.5});
  EXPECT_EQ(g_ValueEpsilon, 0.5);
  Call("math_set_epsilon", {"0.1"});  // wrong kind: nothing
  EXPECT_EQ(g_ValueEpsilon, 0.5);
  EXPECT_FALSE(Error_IsAborting());
  // 1 itself is out of range, while 0 was accepted above. The refused value leaves the old epsilon
  // in place and, unlike the wrong kind, aborts.
  Call("math_set_epsilon", {1});
  EXPECT_EQ(g_ValueEpsilon, 0.5);
  EXPECT_TRUE(Reported("math_set_epsilon :: value should be between 0 and 1")) << LastReport();
  EXPECT_TRUE(Error_IsAborting());
}

TEST_F(MathBuiltins, AngleDifferenceNeedsTwoReals) {
  EXPECT_EQ(Call("angle_difference", {10, "x"}).real, 0);
  EXPECT_TRUE(Reported("angle_difference: illegal argument or argument count")) << LastReport();
  EXPECT_TRUE(Error_IsAborting());
}

class ArrayBuiltins : public MathBuiltins {
 protected:
  // a[0] = {10, 11}, a[1] = {20, 21, 22}
  void SetUp() override {
    MathBuiltins::SetUp();
    array_ = {};
    double values[2][3] = {{10, 11, 0}, {20, 21, 22}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < (r ? 3 : 2); ++c)
        Value_SetReal(Value_ArraySlotForWrite(&array_, r * ARRAY_ROW_STRIDE + c), values[r][c]);
  }
  void TearDown() override {
    Value_Free(&array_);
    MathBuiltins::TearDown();
  }
  // Calls with a second holder of the array as first argument, like a script passing it.
  double CallOnArray(const char* name, std::initializer_list<double> rest, ScriptValue* out = nullptr) {
    std::vector<ScriptValue> args(1 + rest.size());
    Value_Copy(&args[0], &array_);
    size_t i = 1;
    for (double d : rest) Value_SetReal(&args[i++], d);
    ScriptValue result = {};
    CallRaw(name, &result, int32_t(args.size()), args.data());
    for (ScriptValue& v : args) Value_Free(&v);
    // The number is read before result is freed or handed over. When out is given, the caller owns
    // the value.
    double real = result.real;
    if (out)
      *out = result;
    else
      Value_Free(&result);
    return real;
  }
  // Reads through array_, not through the holder passed to the built-in, so it shows whether a
  // write reached the shared storage.
  double Element(int32_t index) {
    ScriptValue v = {};
    Value_ArrayGet(&v, &array_, index);
    return v.real;
  }
  ScriptValue array_;
};

// Flat indices are row * 32000 + column, so 32002 is a[1][2]. Rows and elements outside the array
// read as 0, and so does the length of something that is no array.
TEST_F(ArrayBuiltins, LengthsAndReads) {
  EXPECT_EQ(CallOnArray("array_length_1d", {}), 2);
  EXPECT_EQ(CallOnArray("array_height_2d", {}), 2);
  EXPECT_EQ(CallOnArray("array_length_2d", {1}), 3);
  EXPECT_EQ(CallOnArray("array_length_2d", {1.9}), 3);  // truncated
  EXPECT_EQ(CallOnArray("array_length_2d", {2}), 0);
  EXPECT_EQ(CallOnArray("array_get", {1}), 11);
  EXPECT_EQ(CallOnArray("array_get", {32002}), 22);
  EXPECT_EQ(CallOnArray("array_get", {5}), 0);
  EXPECT_EQ(CallOnArray("array_get_2D", {1, 2}), 22);
  EXPECT_EQ(CallOnArray("array_get_2D", {1}), 0);  // the getter needs three arguments
  EXPECT_EQ(Real("array_length_1d", {4}), 0);
  EXPECT_EQ(Real("array_height_2d", {"x"}), 0);
}

// The plain setters return 0, the _pre ones the new value and the _post ones the value they
// replace. The checks build on each other: element 1 goes 11, 55, 56 and a[1][0] goes 20, 7, 8, 9,
// so their order matters.
TEST_F(ArrayBuiltins, WritesGoIntoTheSharedArrayInPlace) {
  EXPECT_EQ(CallOnArray("array_set", {0, 99}), 0);
  EXPECT_EQ(Element(0), 99);  // the holder that passed it sees the write
  ScriptValue pre = {};
  CallOnArray("array_set_pre", {1, 55}, &pre);
  EXPECT_EQ(pre.real, 55);
  EXPECT_EQ(Element(1), 55);
  EXPECT_EQ(CallOnArray("array_set_post", {1, 56}), 55);  // the old value
  EXPECT_EQ(Element(1), 56);
  EXPECT_EQ(CallOnArray("array_set_2D", {1, 0, 7}), 0);
  EXPECT_EQ(Element(ARRAY_ROW_STRIDE), 7);
  EXPECT_EQ(CallOnArray("array_set_2D_post", {1, 0, 8}), 7);
  EXPECT_EQ(CallOnArray("array_set_2D_pre", {1, 0, 9}), 9);
  EXPECT_EQ(Element(ARRAY_ROW_STRIDE), 9);
  EXPECT_EQ(CallOnArray("array_set", {0}), 0);  // wrong count: nothing
  EXPECT_EQ(Element(0), 99);
}

// EXPECT_EXIT runs the block in a child process, so the exit does not end the test run. It matches
// its pattern against stderr only, which is why ConsoleToStderr comes first.
TEST_F(ArrayBuiltins, WrongIndexKindEndsTheGame) {
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        ScriptValue args[2] = {};
        Value_Copy(&args[0], &array_);
        Value_SetString(&args[1], "one");
        ScriptValue result = {};
        CallRaw("array_get", &result, 2, args);
      },
      ExitedWithFailure, "array_get argument 2 incorrect type expecting a Number");
}

}  // namespace
