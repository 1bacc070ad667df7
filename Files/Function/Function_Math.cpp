/*
 * Implements and registers the script functions for kind tests, array elements, random draws,
 * arithmetic, trigonometry and geometry. Numeric routines mostly read their arguments through
 * RealAt or FloatAt, compute, and write one value into result; a routine that returns early leaves
 * result as its caller prepared it. The random functions share one generator state, so the number
 * and order of draws decide what a seeded script sees next. Many results are deliberately narrowed
 * to float and snapped near zero, so precision is part of the behaviour. InitMathFunctions enters
 * the names in two tables with the string functions registered between them.
 */
#include "Files/Function/Function_Math.h"

#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_String.h"
#include "Files/Run/Run_Timing.h"
#include "Platform/MemoryManager.h"

namespace {

// Pi is rounded to a float and then widened, and the degree conversions use this value, so
// degtorad(180) is 3.1415927410125732. Putting the full double here would change script results in
// the last digits.
const double kPiF = double(float(M_PI));  // 3.1415927410125732
const float kTrigSnap = 0.00001f;
const float kLengthSnap = 0.0001f;

// A number argument: a real, or a whole number converted; undefined reads as
// 0, and any other kind (a string, an array) is the argument reader's error,
// never the payload's bits read as a real. An argument the call does not
// have reads as 0 rather than past the array.
double RealAt(int32_t argc, const ScriptValue* args, int32_t i) {
  if (i >= argc) return 0.0;
  const uint32_t kind = args[i].Kind();
  if (kind == VALUE_REAL) return args[i].real;
  if (kind == VALUE_UNDEFINED) return 0.0;
  return Argument_GetReal(args, i);
}
// Narrowing to float loses whole numbers past 16777216: an argument of 16777217 arrives as
// 16777216.
float FloatAt(int32_t argc, const ScriptValue* args, int32_t i) { return float(RealAt(argc, args, i)); }
bool IsReal(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_REAL; }

// Hides the residue that a rounded pi leaves: the sine of the float nearest pi is about
// -0.00000009 and comes back as 0. NaN fails the comparison and passes through unchanged.
double Snap(float f) { return std::fabs(f) < kTrigSnap ? 0.0 : double(f); }

// --- Kind tests: the whole kind word, flag bits included.

template <uint32_t K>
void IsKind(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Compares the raw kind field where the argument readers use Kind(), so the two are not
  // interchangeable here. A call without arguments answers 0.
  Result_SetReal(result, argc >= 1 && args[0].kind == K ? 1.0 : 0.0);
}

// --- Arrays

bool HoldsArray(int32_t argc, const ScriptValue* args, int32_t i) {
  // The pointer is tested as well because a value can be of array kind with no storage behind it;
  // callers may dereference arr once this returns true.
  return i < argc && args[i].Kind() == VALUE_ARRAY && args[i].arr;
}

// row * 32000 + column, wrapping like the 32-bit original instead of overflowing.
int32_t PackIndex(int32_t row, int32_t column) {
  // Row 2, column 5 packs to 2 * 32000 + 5 = 64005. The sum is made in unsigned arithmetic because
  // overflow of signed integers is undefined in C++.
  return int32_t(uint32_t(row) * uint32_t(ARRAY_ROW_STRIDE) + uint32_t(column));
}

// Both a script's own index and a packed one can equal the marker, so the test sits in this helper
// and its writing twin instead of in their callers. On the marker, result stays untouched.
void ArrayGetAt(ScriptValue* result, ScriptValue* array, int32_t index) {
  // The whole-value marker is no element: reading it would hand back the array itself.
  if (index == ARRAY_NO_INDEX) return;
  Value_ArrayGet(result, array, index);
}

void ArraySetAt(ScriptValue* array, const ScriptValue* value, int32_t index) {
  if (index == ARRAY_NO_INDEX) return;
  // In place, into the array object the argument shares.
  Value_ArraySet(array, value, index);
}

static BUILTIN(F_ArrayLength1D) {
  // The one-dimensional length is the length of row 0, so an array without rows has nothing to
  // report and leaves result alone.
  if (!HoldsArray(argc, args, 0) || args[0].arr->rowCount <= 0) return;
  Result_SetReal(result, args[0].arr->rows[0].length);
}

static BUILTIN(F_ArrayLength2D) {
  if (argc != 2 || !HoldsArray(argc, args, 0) || args[1].Kind() != VALUE_REAL) return;
  int32_t row = Value_TruncInt32(args[1].real);
  const ScriptArray* arr = args[0].arr;
  // A row outside 0..rowCount-1 leaves result untouched instead of reading past the row table.
  if (row >= 0 && row < arr->rowCount) Result_SetReal(result, arr->rows[row].length);
}

static BUILTIN(F_ArrayHeight2D) {
  if (argc != 1 || args[0].Kind() != VALUE_ARRAY) return;
  // Unlike the length queries, an array value without storage gets a real answer here: height 0.
  Result_SetReal(result, args[0].arr ? args[0].arr->rowCount : 0);
}

static BUILTIN(F_ArrayGet) {
  if (argc != 2 || !HoldsArray(argc, args, 0)) return;
  ArrayGetAt(result, &args[0], Argument_GetInt(args, 1));
}

static BUILTIN(F_ArraySet) {
  if (argc != 3 || !HoldsArray(argc, args, 0)) return;
  ArraySetAt(&args[0], &args[2], Argument_GetInt(args, 1));
}

static BUILTIN(F_ArraySetPre) {
  if (argc != 3 || !HoldsArray(argc, args, 0)) return;
  ArraySetAt(&args[0], &args[2], Argument_GetInt(args, 1));
  // The pre form yields the new value, taken from the argument itself, so it does not depend on
  // reading the element back.
  Value_Copy(result, &args[2]);
}

static BUILTIN(F_ArraySetPost) {
  if (argc < 3) return;
  int32_t index = Argument_GetInt(args, 1);
  // The old element must be read before the write below, since the post form yields the value from
  // before the store. In the other order it would return the new one.
  ArrayGetAt(result, &args[0], index);
  if (HoldsArray(argc, args, 0)) ArraySetAt(&args[0], &args[2], index);
}

static BUILTIN(F_ArrayGet2D) {
  if (argc != 3 || !HoldsArray(argc, args, 0)) return;
  ArrayGetAt(result, &args[0], PackIndex(Argument_GetInt(args, 1), Argument_GetInt(args, 2)));
}

static BUILTIN(F_ArraySet2D) {
  if (argc != 4 || !HoldsArray(argc, args, 0)) return;
  ArraySetAt(&args[0], &args[3], PackIndex(Argument_GetInt(args, 1), Argument_GetInt(args, 2)));
}

static BUILTIN(F_ArraySet2DPre) {
  if (argc != 4 || !HoldsArray(argc, args, 0)) return;
  ArraySetAt(&args[0], &args[3], PackIndex(Argument_GetInt(args, 1), Argument_GetInt(args, 2)));
  Value_Copy(result, &args[3]);
}

static BUILTIN(F_ArraySet2DPost) {
  if (argc != 4 || !HoldsArray(argc, args, 0)) return;
  // The packed index is worked out once so that the read and the write are sure to address the
  // same element.
  int32_t index = PackIndex(Argument_GetInt(args, 1), Argument_GetInt(args, 2));
  ArrayGetAt(result, &args[0], index);
  ArraySetAt(&args[0], &args[3], index);
}

// --- Random numbers

// Two raw steps make a 63-bit value v; the result is v modulo |n| with the
// sign of n, a whole number: a draw of 0 is 0, never the -0 that negating
// the real would give (a map would take it for another key).
double RandomInt64(int64_t n) {
  // Both draws happen before n is looked at, so a call moves the generator on by two steps even
  // when n is 0. The low half comes first; swapping the halves would change the results of a given
  // seed.
  uint64_t low = Random_Next();
  uint64_t high = Random_Next() & 0x7FFFFFFFu;
  uint64_t v = (high << 32) | low;
  // Negating as unsigned also covers the lowest 64-bit value, whose magnitude 2^63 does not fit in
  // a signed integer.
  uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
  if (magnitude == 0) return 0.0;
  uint64_t r = v % magnitude;
  if (r == 0) return 0.0;
  return n < 0 ? -double(r) : double(r);
}

static BUILTIN(F_Random) { Result_SetReal(result, Random_Real(1.0) * RealAt(argc, args, 0)); }

static BUILTIN(F_RandomRange) {
  Result_SetReal(result, Math_RandomRange(RealAt(argc, args, 0), RealAt(argc, args, 1)));
}

// The 64-bit integer part, held at the ends of the range: the plain
// conversion gives the lowest value for any real beyond it, which made
// irandom(1e30) negative and irandom_range(0, 1e19) fall below 0. NaN is 0.
int64_t SaturatedInt64(double d) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(d)) return 0;
  // As a double this limit rounds up to 2^63, the first value that does not fit, so the test must
  // be >= and not >.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(d);
}

static BUILTIN(F_IRandom) {
  double x = RealAt(argc, args, 0);
  // Widening by one away from zero makes the bound itself drawable: irandom(3) draws modulo 4 and
  // gives 0..3, irandom(-3) gives 0..-3, and irandom(0) draws modulo 1, which is 0.
  Result_SetReal(result, RandomInt64(SaturatedInt64(x >= 0 ? x + 1 : x - 1)));
}

static BUILTIN(F_IRandomRange) {
  double a = RealAt(argc, args, 0), b = RealAt(argc, args, 1);
  // The bounds may come in either order: for 5 and 2, lo is 2 and the span is 5 - 2 + 1 = 4,
  // giving 2 + 0..3, both ends included.
  double lo = a < b ? a : b, hi = a < b ? b : a;
  Result_SetReal(result, std::trunc(lo) + RandomInt64(SaturatedInt64(hi - lo + 1)));
}

// The seed keeps the low 32 bits of the whole number, so seeds that differ by a multiple of 2^32
// start the same sequence.
static BUILTIN(F_RandomSetSeed) { Random_SetSeed(uint32_t(uint64_t(Value_TruncInt64(RealAt(argc, args, 0))))); }

static BUILTIN(F_RandomGetSeed) { Result_SetReal(result, double(Random_GetSeed())); }

static BUILTIN(F_Randomize) {
  uint64_t v = Timing_Time() + Timing_BaseCounter();
  uint32_t hi = uint32_t(v >> 32), lo = uint32_t(v);
  // Folds the 64-bit clock value into 32 bits, shifting the fast-changing low bits into the upper
  // half too.
  uint32_t seed = (hi + lo) ^ uint32_t((v >> 16) & 0xFFFF) ^ (lo << 16);
  Random_SetSeed(seed);
  // The seed is returned as a signed number, so one above 2147483647 reads as negative. Passing it
  // to random_set_seed still restores it, because the low 32 bits are the same.
  Result_SetReal(result, double(int32_t(seed)));
}

// --- Arithmetic

static BUILTIN(F_Abs) { Result_SetReal(result, double(std::fabs(FloatAt(argc, args, 0)))); }
// Any finite size rounds (halves to even): a 32-bit conversion would turn
// numbers past it into -2147483648. NaN gives what the conversion gives.
static BUILTIN(F_Round) {
  double x = RealAt(argc, args, 0);
  double r = std::isnan(x) ? double(Value_RoundInt32(x)) : std::nearbyint(x);
  Result_SetReal(result, r == 0 ? 0.0 : r);  // a whole number: round(-0.4) is 0, not -0
}
static BUILTIN(F_Floor) { Result_SetReal(result, std::floor(RealAt(argc, args, 0))); }
static BUILTIN(F_Ceil) { Result_SetReal(result, std::ceil(RealAt(argc, args, 0))); }

static BUILTIN(F_Sign) {
  double x = RealAt(argc, args, 0);
  // NaN needs its own test: it is neither below nor equal to 0 and would otherwise fall through to
  // 1. Negative zero compares equal to 0 and gives plain 0.
  Result_SetReal(result, (x < 0 || std::isnan(x)) ? -1.0 : x == 0 ? 0.0 : 1.0);
}

static BUILTIN(F_Frac) {
  double x = RealAt(argc, args, 0);
  // The fraction keeps the sign of the argument: frac(-1.25) is -0.25.
  Result_SetReal(result, x - std::trunc(x));
}

static BUILTIN(F_Sqrt) {
  double x = RealAt(argc, args, 0);
  // NaN fails this comparison too, so it takes the error path, where result is not written.
  if (x >= 0)
    Result_SetReal(result, std::sqrt(x));
  else
    Error_Report("Cannot apply sqrt to negative number.", false);
}

static BUILTIN(F_Sqr) {
  double x = RealAt(argc, args, 0);
  Result_SetReal(result, x * x);
}
static BUILTIN(F_Exp) { Result_SetReal(result, std::exp(RealAt(argc, args, 0))); }
static BUILTIN(F_Ln) { Result_SetReal(result, std::log(RealAt(argc, args, 0))); }
static BUILTIN(F_Log2) { Result_SetReal(result, std::log(RealAt(argc, args, 0)) / std::log(2.0)); }
static BUILTIN(F_Log10) { Result_SetReal(result, std::log10(RealAt(argc, args, 0))); }
// The base is the first argument: logn(2, 8) is ln 8 / ln 2, that is 3.
static BUILTIN(F_LogN) { Result_SetReal(result, std::log(RealAt(argc, args, 1)) / std::log(RealAt(argc, args, 0))); }
static BUILTIN(F_Power) { Result_SetReal(result, std::pow(RealAt(argc, args, 0), RealAt(argc, args, 1))); }
static BUILTIN(F_DegToRad) { Result_SetReal(result, RealAt(argc, args, 0) * kPiF / 180.0); }
static BUILTIN(F_RadToDeg) { Result_SetReal(result, RealAt(argc, args, 0) * 180.0 / kPiF); }

// The smallest (or largest) argument, the first on ties; any non-real refuses.
void Extreme(ScriptValue* result, int32_t argc, ScriptValue* args, bool largest) {
  if (argc <= 0) return;
  // Kinds are checked across the whole list before any comparison, because the loop below reads
  // the real field directly. Even undefined, which RealAt would take as 0, ends the call here.
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i].Kind() != VALUE_REAL) {
      Error_Report(largest ? "Error max(): illegal argument; strings not permitted"
                           : "Error min(): illegal argument; strings not permitted",
                   false);
      return;
    }
  }
  int32_t best = 0;
  for (int32_t i = 1; i < argc; ++i) {
    if (largest ? args[i].real > args[best].real : args[i].real < args[best].real) best = i;
  }
  Value_Copy(result, &args[best]);
}

static BUILTIN(F_Min) { Extreme(result, argc, args, false); }
static BUILTIN(F_Max) { Extreme(result, argc, args, true); }

static BUILTIN(F_Mean) {
  if (argc <= 0) return;
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += RealAt(argc, args, i);
  // An undefined argument adds 0 but still counts in the divisor: mean(4, undefined) is 2.
  Result_SetReal(result, sum / argc);
}

static BUILTIN(F_Median) {
  if (argc <= 0) return;
  double* values = MemoryManager::AllocArray<double>(size_t(argc));
  for (int32_t i = 0; i < argc; ++i) values[i] = RealAt(argc, args, i);
  // Selection by repeated minimum; a taken value is replaced by 2147483647.
  double picked = 0;
  // Runs argc / 2 + 1 rounds and keeps the last minimum found. Three values take two rounds and
  // give the middle one; for 1, 2, 3, 4 three rounds give 3, the upper of the two middle values,
  // with no averaging.
  for (int32_t step = 0; step <= argc / 2; ++step) {
    int32_t best = 0;
    for (int32_t i = 1; i < argc; ++i)
      if (values[i] < values[best]) best = i;
    picked = values[best];
    values[best] = 2147483647.0;
  }
  MEM_FREE(values);
  Result_SetReal(result, picked);
}

// Going through float can round a large draw up to count itself: a draw of 16777219 becomes
// 16777220. Callers therefore have to cap the index before using it.
int32_t ChooseIndex(int32_t count) { return int32_t(std::floor(float(Random_Int(count)))); }

static BUILTIN(F_Choose) {
  if (argc <= 0) return;
  int32_t k = ChooseIndex(argc);
  if (k >= argc) k = argc - 1;
  // The argument is copied whole, so strings and arrays can be chosen as well as numbers.
  Value_Copy(result, &args[k]);
}

static BUILTIN(F_Clamp) {
  if (argc <= 0) return;
  double x = RealAt(argc, args, 0), lo = RealAt(argc, args, 1), hi = RealAt(argc, args, 2);
  // The lower bound is applied first, so with crossed bounds the upper one wins: clamp(5, 10, 3)
  // goes to 10 and then to 3.
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  Result_SetReal(result, x);
}

static BUILTIN(F_Lerp) {
  if (argc != 3) return;
  double a = RealAt(argc, args, 0), b = RealAt(argc, args, 1), t = RealAt(argc, args, 2);
  // The amount is not limited to 0..1, so values outside it extrapolate: lerp(10, 20, 1.5) is 25.
  Result_SetReal(result, (b - a) * t + a);
}

// --- Trigonometry: the argument as a float, the library function in double
// precision (the float overloads are not correctly rounded and miss the rule's
// float for a few percent of arguments), the result rounded to a float.

// A float held in a double, so the double library function is the one called.
double FloatArg(int32_t argc, const ScriptValue* args, int32_t i) { return double(FloatAt(argc, args, i)); }
double SnapF(double r) { return Snap(float(r)); }
// The radians are rounded to float before the library call. For 180 that gives the float nearest
// pi, whose sine SnapF then turns into exactly 0.
double DegreesToRadiansF(double degrees) { return double(float(degrees * kPiF / 180.0)); }
// Rounding the radians to float first matches the rounding in kPiF, so the errors cancel: for pi/4
// the quotient comes out as exactly 45.
double RadiansToDegreesSnapped(double radians) { return Snap(float(double(float(radians)) * 180.0 / kPiF)); }

static BUILTIN(F_Sin) { Result_SetReal(result, SnapF(std::sin(FloatArg(argc, args, 0)))); }
static BUILTIN(F_Cos) { Result_SetReal(result, SnapF(std::cos(FloatArg(argc, args, 0)))); }
static BUILTIN(F_Tan) { Result_SetReal(result, SnapF(std::tan(FloatArg(argc, args, 0)))); }
static BUILTIN(F_ArcTan) { Result_SetReal(result, SnapF(std::atan(FloatArg(argc, args, 0)))); }
// The vertical part comes first, as in the library's atan2.
static BUILTIN(F_ArcTan2) {
  Result_SetReal(result, SnapF(std::atan2(FloatArg(argc, args, 0), FloatArg(argc, args, 1))));
}
static BUILTIN(F_DSin) { Result_SetReal(result, SnapF(std::sin(DegreesToRadiansF(FloatArg(argc, args, 0))))); }
static BUILTIN(F_DCos) { Result_SetReal(result, SnapF(std::cos(DegreesToRadiansF(FloatArg(argc, args, 0))))); }
static BUILTIN(F_DTan) { Result_SetReal(result, SnapF(std::tan(DegreesToRadiansF(FloatArg(argc, args, 0))))); }

// arcsin and arccos outside -1..1 report and leave 0.
bool InverseDomain(double x, const char* message) {
  // Callers pass an argument already narrowed to float, so 1.00000001 has become 1 and is
  // accepted. NaN fails both comparisons and goes on to the library function.
  if (x < -1.0 || x > 1.0) {
    Error_Report(message, false);
    return false;
  }
  return true;
}

static BUILTIN(F_ArcSin) {
  double x = FloatArg(argc, args, 0);
  if (InverseDomain(x, "Error in function arcsin().")) Result_SetReal(result, SnapF(std::asin(x)));
}
static BUILTIN(F_ArcCos) {
  double x = FloatArg(argc, args, 0);
  if (InverseDomain(x, "Error in function arccos().")) Result_SetReal(result, SnapF(std::acos(x)));
}
static BUILTIN(F_DArcSin) {
  double x = FloatArg(argc, args, 0);
  if (InverseDomain(x, "Error in function arcsin().")) Result_SetReal(result, RadiansToDegreesSnapped(std::asin(x)));
}
static BUILTIN(F_DArcCos) {
  double x = FloatArg(argc, args, 0);
  if (InverseDomain(x, "Error in function arccos().")) Result_SetReal(result, RadiansToDegreesSnapped(std::acos(x)));
}
static BUILTIN(F_DArcTan) { Result_SetReal(result, RadiansToDegreesSnapped(std::atan(FloatArg(argc, args, 0)))); }
static BUILTIN(F_DArcTan2) {
  Result_SetReal(result, RadiansToDegreesSnapped(std::atan2(FloatArg(argc, args, 0), FloatArg(argc, args, 1))));
}

// --- Geometry

static BUILTIN(F_PointDistance) {
  double dx = double(FloatAt(argc, args, 2)) - double(FloatAt(argc, args, 0));
  double dy = double(FloatAt(argc, args, 3)) - double(FloatAt(argc, args, 1));
  // The squares are summed in double, but the sum and its root are each rounded to float; dropping
  // either rounding would alter the distances scripts get.
  float sum = float(dx * dx + dy * dy);
  Result_SetReal(result, double(float(std::sqrt(double(sum)))));
}

static BUILTIN(F_PointDistance3D) {
  double dx = double(FloatAt(argc, args, 3)) - double(FloatAt(argc, args, 0));
  double dy = double(FloatAt(argc, args, 4)) - double(FloatAt(argc, args, 1));
  double dz = double(FloatAt(argc, args, 5)) - double(FloatAt(argc, args, 2));
  float sum = float(dx * dx + dy * dy + dz * dz);
  Result_SetReal(result, double(float(std::sqrt(double(sum)))));
}

static BUILTIN(F_PointDirection) {
  float dx = FloatAt(argc, args, 2) - FloatAt(argc, args, 0);
  float dy = FloatAt(argc, args, 3) - FloatAt(argc, args, 1);
  // Vertical directions are answered directly, and two equal points give 0.
  if (dx == 0.0f) {
    Result_SetReal(result, dy > 0 ? 270.0 : dy < 0 ? 90.0 : 0.0);
    return;
  }
  float a = float(std::atan2(double(dy), double(dx)) * 180.0 / kPiF);
  // Angles run counter-clockwise with y growing downward, so the sign is turned over: an offset of
  // (10, 10) has a = 45 and gives 315, while (10, -10) has a = -45 and gives 45.
  Result_SetReal(result, a > 0 ? double(float(360.0 - a)) : double(-a));
}

// Lengths whose fraction is within 0.0001 of zero snap to the whole number.
double SnapLength(float r) {
  // Truncation means the snap works just beyond a whole number and not just short of it: 5.00005
  // becomes 5, but 4.99995 has the fraction 0.99995 and stays.
  float whole = std::trunc(r);
  if (std::fabs(r - whole) < kLengthSnap) r = whole;
  return double(r);
}

// The direction stays a double until it is in radians (only dsin and its
// twins take their argument as a float first).
static BUILTIN(F_LengthDirX) {
  double len = RealAt(argc, args, 0);
  float c = float(std::cos(DegreesToRadiansF(RealAt(argc, args, 1))));
  Result_SetReal(result, SnapLength(float(double(c) * len)));
}

static BUILTIN(F_LengthDirY) {
  double len = RealAt(argc, args, 0);
  float s = float(std::sin(DegreesToRadiansF(RealAt(argc, args, 1))));
  // Negated because y grows downward, in step with point_direction: length 10 at direction 90
  // gives -10.
  Result_SetReal(result, SnapLength(-float(double(s) * len)));
}

static BUILTIN(F_DotProduct) {
  Result_SetReal(result, RealAt(argc, args, 0) * RealAt(argc, args, 2) + RealAt(argc, args, 1) * RealAt(argc, args, 3));
}

static BUILTIN(F_DotProduct3D) {
  Result_SetReal(result, RealAt(argc, args, 0) * RealAt(argc, args, 3) + RealAt(argc, args, 1) * RealAt(argc, args, 4) +
                      RealAt(argc, args, 2) * RealAt(argc, args, 5));
}

float LengthF(double sumOfSquares) { return float(std::sqrt(double(float(sumOfSquares)))); }

static BUILTIN(F_DotProductNormalised) {
  double x1 = FloatAt(argc, args, 0), y1 = FloatAt(argc, args, 1);
  double x2 = FloatAt(argc, args, 2), y2 = FloatAt(argc, args, 3);
  double lengths = double(LengthF(x1 * x1 + y1 * y1)) * double(LengthF(x2 * x2 + y2 * y2));
  // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) and (4, 3)
  // give 24 / 25 = 0.96.
  Result_SetReal(result, (x1 * x2 + y1 * y2) / lengths);
}

static BUILTIN(F_DotProduct3DNormalised) {
  double x1 = FloatAt(argc, args, 0), y1 = FloatAt(argc, args, 1), z1 = FloatAt(argc, args, 2);
  double x2 = FloatAt(argc, args, 3), y2 = FloatAt(argc, args, 4), z2 = FloatAt(argc, args, 5);
  double lengths =
      double(LengthF(x1 * x1 + y1 * y1 + z1 * z1)) * double(LengthF(x2 * x2 + y2 * y2 + z2 * z2));
  Result_SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

static BUILTIN(F_MathSetEpsilon) {
  if (argc != 1 || args[0].Kind() != VALUE_REAL) return;
  double x = args[0].real;
  // Zero is accepted and 1 is not; NaN fails the test and is reported. The value goes into a
  // global, so it affects more than the calling script.
  if (x >= 0 && x < 1)
    g_ValueEpsilon = x;
  else
    Error_Report("math_set_epsilon :: value should be between 0 and 1", true);
}

static BUILTIN(F_AngleDifference) {
  if (argc != 2 || !IsReal(argc, args, 0) || !IsReal(argc, args, 1)) {
    Error_Report("angle_difference: illegal argument or argument count", true);
    return;
  }
  float d = float(args[0].real) - float(args[1].real);
  float r = float(std::fmod(d, 360.0f));
  // The remainder lies between -360 and 360, so adding 540 makes it positive, and the extra 180 is
  // taken off at the end. For 350 and 10: 340 + 540 = 880, modulo 360 is 160, less 180 is -20.
  // Results run from -180 up to but not including 180.
  r = r + 540.0f;
  r = float(std::fmod(r, 360.0f));
  Result_SetReal(result, double(r) - 180.0);
}

}  // namespace

// Takes a single draw and accepts the bounds in either order: for 5 and 2 the draw is scaled by 3
// and added to 2.
double Math_RandomRange(double a, double b) { return Random_Real(1.0) * std::fabs(b - a) + (a < b ? a : b); }

void Math_Choose(ScriptValue* result, int32_t count, ScriptValue** values) {
  if (count <= 0 || !values) return;
  int32_t k = ChooseIndex(count);
  // Kept inside the table whatever the float rounding of a large draw does.
  if (k >= count) k = count - 1;
  // A null entry can be picked; the draw is then used up and result stays as it was.
  if (values[k]) Value_Copy(result, values[k]);
}

double Math_Abs(double x) { return std::fabs(x); }

float Math_FloorF(float f) { return std::floor(f); }

STARTUP_CODE void InitMathFunctions() {
  Function_Add("is_real", IsKind<VALUE_REAL>, 1);
  Function_Add("is_string", IsKind<VALUE_STRING>, 1);
  Function_Add("is_array", IsKind<VALUE_ARRAY>, 1);
  Function_Add("is_undefined", IsKind<VALUE_UNDEFINED>, 1);
  Function_Add("is_int32", IsKind<VALUE_INT32>, 1);
  Function_Add("is_int64", IsKind<VALUE_INT64>, 1);
  Function_Add("is_ptr", IsKind<VALUE_PTR>, 1);
  Function_Add("is_vec3", IsKind<VALUE_VEC3>, 1);
  Function_Add("is_vec4", IsKind<VALUE_VEC3>, 1);  // no kind of its own
  Function_Add("is_matrix", IsKind<VALUE_MATRIX>, 1);
  static const SBuiltinEntry kFirst[] = {
      {"array_length_1d", F_ArrayLength1D, 1},
      {"array_length_2d", F_ArrayLength2D, 2},
      {"array_height_2d", F_ArrayHeight2D, 1},
      {"array_get", F_ArrayGet, 2},
      {"array_set", F_ArraySet, 3},
      {"array_set_pre", F_ArraySetPre, 3},
      {"array_set_post", F_ArraySetPost, 3},
      {"array_get_2D", F_ArrayGet2D, 3},
      {"array_set_2D", F_ArraySet2D, 4},
      {"array_set_2D_pre", F_ArraySet2DPre, 4},
      {"array_set_2D_post", F_ArraySet2DPost, 4},
      {"random", F_Random, 1},
      {"random_range", F_RandomRange, 2},
      {"irandom", F_IRandom, 1},
      {"irandom_range", F_IRandomRange, 2},
      {"random_set_seed", F_RandomSetSeed, 1},
      {"random_get_seed", F_RandomGetSeed, 0},
      {"randomize", F_Randomize, 0},
      {"abs", F_Abs, 1},
      {"round", F_Round, 1},
      {"floor", F_Floor, 1},
      {"ceil", F_Ceil, 1},
      {"sign", F_Sign, 1},
      {"frac", F_Frac, 1},
      {"sqrt", F_Sqrt, 1},
      {"sqr", F_Sqr, 1},
      {"exp", F_Exp, 1},
      {"ln", F_Ln, 1},
      {"log2", F_Log2, 1},
      {"log10", F_Log10, 1},
      {"sin", F_Sin, 1},
      {"cos", F_Cos, 1},
      {"tan", F_Tan, 1},
      {"arcsin", F_ArcSin, 1},
      {"arccos", F_ArcCos, 1},
      {"arctan", F_ArcTan, 1},
      {"arctan2", F_ArcTan2, 2},
      {"dsin", F_DSin, 1},
      {"dcos", F_DCos, 1},
      {"dtan", F_DTan, 1},
      {"darcsin", F_DArcSin, 1},
      {"darccos", F_DArcCos, 1},
      {"darctan", F_DArcTan, 1},
      {"darctan2", F_DArcTan2, 2},
      {"degtorad", F_DegToRad, 1},
      {"radtodeg", F_RadToDeg, 1},
      {"power", F_Power, 2},
      {"logn", F_LogN, 2},
      {"min", F_Min, -1},
      {"max", F_Max, -1},
      {"min3", F_Min, 3},
      {"max3", F_Max, 3},
      {"mean", F_Mean, -1},
      {"median", F_Median, -1},
      {"choose", F_Choose, -1},
      {"clamp", F_Clamp, 3},
      {"lerp", F_Lerp, 3},
  };
  // Entries with -1 take a variable number of arguments, which is why their routines loop over
  // argc. min3 and max3 reuse the same routines with a count of three.
  Builtin_AddAll(kFirst);
  // Called between the two tables so the string functions are registered ahead of the geometry
  // ones; moving it would change the registration order of what follows.
  InitStringFunctions();
  static const SBuiltinEntry kSecond[] = {
      {"point_distance", F_PointDistance, 4},
      {"point_direction", F_PointDirection, 4},
      {"lengthdir_x", F_LengthDirX, 2},
      {"lengthdir_y", F_LengthDirY, 2},
      {"point_distance_3d", F_PointDistance3D, 6},
      {"dot_product", F_DotProduct, 4},
      {"dot_product_normalised", F_DotProductNormalised, 4},
      {"dot_product_3d", F_DotProduct3D, 6},
      {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
      {"math_set_epsilon", F_MathSetEpsilon, 1},
      {"angle_difference", F_AngleDifference, 2},
  };
  Builtin_AddAll(kSecond);
}
