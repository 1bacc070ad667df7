// The language's operators on script values, shared by the constant folder
// (compile time) and the tree interpreter (run time) so that both agree; the
// machine takes its remainder of reals from here too.
#pragma once
#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Syntax.h"

// The value is operand and result. False after recording the error at the position.
bool Operator_Unary(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* value);
// The left value is operand and result; the right one is not changed. On
// failure the left value is unchanged.
bool Operator_Binary(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* left,
                     const ScriptValue* right);

// Nearest 32-bit integer, ties to even; outside the range (and NaN) gives INT32_MIN.
int32_t Operator_RoundInt32(double d);

// Whether a number counts as true: above 0.5. One rule for the folder, both
// executors and every test (if, loops, not, and, or, xor), so a condition
// never depends on where its value came from.
inline bool Operator_Truth(double d) { return d > 0.5; }

// The whole number that the bitwise operators (| & ^ ~ << >>) work on: the
// real truncated toward zero to 32 bits, as the machine converts a variable.
inline int32_t Operator_BitInt(double d) { return Value_TruncInt32(d); }

// fmod(a, b), bit for bit, without the library call where it is exact: whole
// numbers have an exact integer remainder, which fmod gives too (its zero
// signed as the dividend). Below 2^31 the narrower division is the quicker.
inline double Operator_RealMod(double a, double b) {
  if (std::fabs(a) < 2147483648.0 && std::fabs(b) < 2147483648.0) {
    const int32_t ia = int32_t(a), ib = int32_t(b);
    if (double(ia) == a && double(ib) == b && ib != 0) {
      const int32_t r = ia % ib;  // ia is above INT32_MIN: no overflow
      return r != 0 ? double(r) : std::copysign(0.0, a);
    }
  }
  constexpr double EXACT = 9007199254740992.0;
  if (std::fabs(a) < EXACT && std::fabs(b) < EXACT) {
    const int64_t ia = int64_t(a), ib = int64_t(b);
    if (double(ia) == a && double(ib) == b && ib != 0) {
      const int64_t r = ia % ib;
      return r != 0 ? double(r) : std::copysign(0.0, a);
    }
  }
  return std::fmod(a, b);
}

// div as the machine computes it on variables: both truncated toward zero to
// 64-bit integers, then the quotient (2^63 and more, and NaN, read as the
// lowest 64-bit integer). False for a divisor that truncates to 0.
inline bool Operator_WholeQuotient(double a, double b, double* out) {
  const int64_t d = Value_TruncInt64(b);
  if (d == 0) return false;
  const int64_t n = Value_TruncInt64(a);
  *out = double(d == -1 ? int64_t(0ull - uint64_t(n)) : n / d);
  return true;
}

// The same by a whole divisor other than 0, below 2^31 in size.
inline double Operator_RealModByWhole(double a, int32_t b) {
  if (std::fabs(a) < 2147483648.0) {
    const int32_t ia = int32_t(a);
    if (double(ia) == a) {
      const int32_t r = ia % b;
      return r != 0 ? double(r) : std::copysign(0.0, a);
    }
  }
  return Operator_RealMod(a, double(b));
}
