/*
 * Applies the language's unary and binary operators to script values in place: the sole or left
 * operand is overwritten with the result. Both entry points switch on the operator's token, check
 * the operand kinds and either write the result or record an error and return false. Comparisons
 * go through one routine that turns a pair of reals, strings or pointers into a difference tested
 * against zero. Truth values and whole numbers come from the shared inline helpers. New strings
 * are finished before the left value is freed, since joining reads from it.
 */
#include "Files/Code/Code_Operator.h"

#include <cmath>
#include <cstring>

#include "Platform/MemoryManager.h"

int32_t Operator_RoundInt32(double d) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(d >= -2147483648.5 && d <= 2147483647.5)) return INT32_MIN;
  double r = std::floor(d);
  const double rest = d - r;
  // rest is the distance above the floor. 2.5 has the even floor 2 and stays there; 3.5 goes up to
  // 4; -2.5 has the odd floor -3 and goes up to -2.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  // 2147483647.5 passes the first test, and its odd floor is then rounded up to 2147483648, one
  // more than fits.
  if (r > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

static bool IsReal(const ScriptValue* v) { return v->Kind() == VALUE_REAL; }
static bool IsString(const ScriptValue* v) { return v->Kind() == VALUE_STRING; }
static bool IsPointer(const ScriptValue* v) { return v->Kind() == VALUE_PTR; }

bool Operator_Unary(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* value) {
  if (!IsReal(value)) {
    Compile_Error(code, position, "Wrong type of arguments to unary operator.");
    return false;
  }
  switch (op) {
    // Truth begins above 0.5, so !0.5 gives 1 and !0.6 gives 0.
    case TOKEN_NOT: value->real = Operator_Truth(value->real) ? 0.0 : 1.0; return true;
    case TOKEN_PLUS: return true;
    case TOKEN_MINUS: value->real = -value->real; return true;
    // Truncates first: ~5.9 works on 5 and gives -6.
    case TOKEN_BIT_NOT: value->real = static_cast<double>(~Operator_BitInt(value->real)); return true;
    default:
      Compile_Error(code, position, "Internal error: unknown unary operator.");
      return false;
  }
}

static int StringCompare(const ScriptValue* a, const ScriptValue* b) {
  const int c = std::strcmp(a->str ? a->str : "", b->str ? b->str : "");  // compares as unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

static void SetRealResult(ScriptValue* left, double d) {
  // The left value may hold a string, which has to go before a real takes its place; d must be
  // computed by then.
  Value_Free(left);
  Value_SetReal(left, d);
}

static bool Compare(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* left,
                    const ScriptValue* right) {
  double d;
  if (IsReal(left) && IsReal(right)) {
    // Each relation below is read from the sign of d: for 3 < 5, d is -2, which is below 0. With a
    // NaN operand only != holds.
    d = left->real - right->real;
  } else if (IsString(left) && IsString(right)) {
    d = StringCompare(left, right);
  } else if (IsPointer(left) && IsPointer(right)) {
    // Two handles compare as the machine compares them, a handle with another kind does not.
    const int64_t a = Value_PointerNumber(left), b = Value_PointerNumber(right);
    // Compared, not subtracted, as the difference of two 64-bit numbers may not fit.
    d = a < b ? -1.0 : (a > b ? 1.0 : 0.0);
  } else {
    Compile_Error(code, position, "Cannot compare arguments.");
    return false;
  }
  bool holds = false;
  switch (op) {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: holds = d == 0.0; break;
    case TOKEN_NOT_EQUAL: holds = d != 0.0; break;
    case TOKEN_LESS: holds = d < 0.0; break;
    case TOKEN_LESS_EQUAL: holds = d <= 0.0; break;
    case TOKEN_GREATER: holds = d > 0.0; break;
    default: holds = d >= 0.0; break;
  }
  SetRealResult(left, holds ? 1.0 : 0.0);
  return true;
}

// Two reals or the error; `what` completes "Wrong type of arguments ...".
static bool Reals(const SCodeSource& code, int32_t position, const ScriptValue* left, const ScriptValue* right,
                  const char* message) {
  if (IsReal(left) && IsReal(right)) return true;
  Compile_Error(code, position, message);
  return false;
}

// Null when the result would be longer than any string may be.
static char* Repeat(const char* text, int64_t times) {
  const size_t len = text ? std::strlen(text) : 0;
  const size_t n = times > 0 ? static_cast<size_t>(times) : 0;
  // Dividing the limit avoids a product that could wrap. The len > 0 test comes first because len
  // is the divisor.
  if (len > 0 && n > (STRING_MAX_BYTES - 1) / len) return nullptr;
  // "ab" three times takes 2 * 3 + 1 = 7 bytes: copies at 0, 2 and 4 and the closing zero at 6. A
  // count of 0 or less gives an empty string.
  char* out = static_cast<char*>(MEM_ALLOC_RAW(len * n + 1));
  for (size_t i = 0; i < n; i++) std::memcpy(out + i * len, text, len);
  out[len * n] = 0;
  return out;
}

// Wrong kinds, zero divisors and overlong strings are found before anything is written to left,
// which is how it stays unchanged on failure.
bool Operator_Binary(const SCodeSource& code, int32_t position, int32_t op, ScriptValue* left,
                     const ScriptValue* right) {
  switch (op) {
    // The assignment token arrives from expressions, where a single = compares just like ==.
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL:
    case TOKEN_NOT_EQUAL:
    case TOKEN_LESS:
    case TOKEN_LESS_EQUAL:
    case TOKEN_GREATER:
    case TOKEN_GREATER_EQUAL:
      return Compare(code, position, op, left, right);
    case TOKEN_AND:
      if (!Reals(code, position, left, right, "Wrong type of arguments for &&.")) return false;
      left->real = (Operator_Truth(left->real) && Operator_Truth(right->real)) ? 1.0 : 0.0;
      return true;
    case TOKEN_OR:
      if (!Reals(code, position, left, right, "Wrong type of arguments for ||.")) return false;
      left->real = (Operator_Truth(left->real) || Operator_Truth(right->real)) ? 1.0 : 0.0;
      return true;
    case TOKEN_XOR:
      if (!Reals(code, position, left, right, "Wrong type of arguments for ^^.")) return false;
      left->real = (Operator_Truth(left->real) != Operator_Truth(right->real)) ? 1.0 : 0.0;
      return true;
    case TOKEN_PLUS:
      if (IsString(left) && IsString(right)) {
        char* joined = String_ConcatLimited(left->str, right->str);
        if (!joined) {
          char message[160];
          String_TooLongMessage(message, sizeof(message), "+",
                                uint64_t(left->str ? std::strlen(left->str) : 0) +
                                    uint64_t(right->str ? std::strlen(right->str) : 0));
          Compile_Error(code, position, message);
          return false;
        }
        Value_Free(left);
        left->str = joined;
        left->kind = VALUE_STRING;
        return true;
      }
      if (!Reals(code, position, left, right, "Wrong type of arguments to +.")) return false;
      left->real += right->real;
      return true;
    case TOKEN_MINUS:
      if (!Reals(code, position, left, right, "Wrong type of arguments to -.")) return false;
      left->real -= right->real;
      return true;
    case TOKEN_TIMES:
      // The count must be on the left: 2.9 * "ab" gives "abab", while "ab" * 2 ends in the type
      // error below.
      if (IsReal(left) && IsString(right)) {
        // Truncated, as the machine takes the count.
        const int64_t times = Value_TruncInt64(left->real);
        char* repeated = Repeat(right->str, times);
        if (!repeated) {
          char message[160];
          // Repeat fails only for a non-empty text and a positive count, so strlen is not 0 here.
          // A length beyond 64 bits is reported as UINT64_MAX.
          String_TooLongMessage(message, sizeof(message), "*",
                                uint64_t(times) > UINT64_MAX / std::strlen(right->str)
                                    ? UINT64_MAX
                                    : uint64_t(std::strlen(right->str)) * uint64_t(times));
          Compile_Error(code, position, message);
          return false;
        }
        Value_Free(left);
        left->str = repeated;
        left->kind = VALUE_STRING;
        return true;
      }
      if (!Reals(code, position, left, right, "Wrong type of arguments to *.")) return false;
      left->real *= right->real;
      return true;
    case TOKEN_DIVIDE:
      if (!Reals(code, position, left, right, "Wrong type of arguments to /.")) return false;
      if (right->real == 0.0) {
        Compile_Error(code, position, "Division by 0.");
        return false;
      }
      left->real /= right->real;
      return true;
    case TOKEN_DIV: {
      if (!Reals(code, position, left, right, "Wrong type of arguments to div.")) return false;
      double quotient;
      // 7.9 div 2.9 is 7 / 2 = 3. A divisor of 0.5 truncates to 0 and fails here, although 7 / 0.5
      // gives 14.
      if (!Operator_WholeQuotient(left->real, right->real, &quotient)) {
        Compile_Error(code, position, "Division by 0.");
        return false;
      }
      left->real = quotient;
      return true;
    }
    case TOKEN_MOD: {
      if (!Reals(code, position, left, right, "Wrong type of arguments to mod.")) return false;
      if (right->real == 0.0) {
        Compile_Error(code, position, "Modulo by 0.");
        return false;
      }
      // Fractions are kept and the sign follows the dividend: 5.5 mod 2 is 1.5 and -7 mod 3 is -1.
      left->real = Operator_RealMod(left->real, right->real);
      return true;
    }
    case TOKEN_BIT_OR:
      if (!Reals(code, position, left, right, "Wrong type of arguments for |.")) return false;
      left->real = static_cast<double>(Operator_BitInt(left->real) | Operator_BitInt(right->real));
      return true;
    case TOKEN_BIT_AND:
      if (!Reals(code, position, left, right, "Wrong type of arguments for &.")) return false;
      left->real = static_cast<double>(Operator_BitInt(left->real) & Operator_BitInt(right->real));
      return true;
    case TOKEN_BIT_XOR:
      if (!Reals(code, position, left, right, "Wrong type of arguments for ^.")) return false;
      left->real = static_cast<double>(Operator_BitInt(left->real) ^ Operator_BitInt(right->real));
      return true;
    case TOKEN_SHIFT_LEFT: {
      if (!Reals(code, position, left, right, "Wrong type of arguments for <<.")) return false;
      // Unsigned, because shifting a signed value left can overflow. 1 << 31 comes back as
      // -2147483648.
      const uint32_t a = static_cast<uint32_t>(Operator_BitInt(left->real));
      // Only the low five bits count: a shift by 33 shifts by 1, and a shift by -1 shifts by 31.
      const int32_t shift = Operator_BitInt(right->real) & 31;
      left->real = static_cast<double>(static_cast<int32_t>(a << shift));
      return true;
    }
    case TOKEN_SHIFT_RIGHT: {
      if (!Reals(code, position, left, right, "Wrong type of arguments for >>.")) return false;
      const int32_t a = Operator_BitInt(left->real);
      const int32_t shift = Operator_BitInt(right->real) & 31;
      // The signed type keeps the sign: -8 >> 1 is -4.
      left->real = static_cast<double>(a >> shift);
      return true;
    }
    default:
      Compile_Error(code, position, "Internal error: unknown binary operator.");
      return false;
  }
}
