// The general loop: every instruction word decoded as it runs, with the slow
// paths of each operation; the runs and batches that start it.
#include "Files/Code/Code_VMInternal.h"

namespace {

// --- Typed operands of the slow paths

struct Opnd {
  uint32_t type;  // VT_*
  bool var;       // came from a variable slot
  union {
    double d;
    float f;
    int32_t i;
    int64_t l;
    char* s;
  };
};

// Bool and float are left out on purpose of the rule: Arith takes a bool only when both sides are
// bool, and DoBinary turns floats away before that.
inline bool IsNum(uint32_t t) { return t == VT_DOUBLE || t == VT_INT || t == VT_LONG; }
// The default reads the 32-bit member, so a string must be ruled out by the caller first; Arith,
// CompareDiff and DoConv do so by type.
inline double ToD(const Opnd& o) {
  switch (o.type) {
    case VT_DOUBLE: return o.d;
    case VT_FLOAT: return o.f;
    case VT_LONG: return double(o.l);
    default: return double(o.i);  // int, bool
  }
}
// Reals go through the truncating helpers because a plain C++ cast of a NaN or of a value beyond
// the 64-bit range is undefined.
inline int64_t ToL(const Opnd& o) {
  switch (o.type) {
    case VT_DOUBLE: return Value_TruncInt64(o.d);
    case VT_FLOAT: return Value_TruncInt64(o.f);
    case VT_LONG: return o.l;
    default: return o.i;
  }
}
// Frees a string the operand owns and leaves int 0 behind, so a second Release of the same operand
// does nothing. A string that has moved elsewhere must have its type changed before this is
// called.
inline void Release(Opnd& o) {
  if (o.type == VT_STRING) FreeString(o.s);
  o.type = VT_INT;
  o.i = 0;
}

// Reads the slot of the type at p into o (raw: a variable stays a value);
// the number of bytes it took, 0 for a type without a slot.
int32_t ReadSlot(const uint8_t* p, uint32_t type, Opnd* o, ScriptValue* raw) {
  o->var = false;
  o->type = type;
  switch (type) {
    case VT_DOUBLE: o->d = Rd<double>(p); return 8;
    case VT_FLOAT: o->f = Rd<float>(p); return 4;
    case VT_INT:
    case VT_BOOL: o->i = Rd<int32_t>(p); return 4;
    case VT_LONG: o->l = Rd<int64_t>(p); return 8;
    case VT_STRING:
    // Both string types become VT_STRING here, so later code has one type to test. A caller that
    // must tell them apart, as DoConv does, looks at the type in the instruction word instead.
    case VT_WATCHSTRING: o->type = VT_STRING; o->s = Rd<char*>(p); return 8;
    // The operand keeps type VT_VARIABLE and no usable payload until ResolveVar or DoConv fills it
    // from raw.
    case VT_VARIABLE: *raw = Rd<ScriptValue>(p); o->var = true; return 16;
    default: return 0;
  }
}

// Arithmetic refuses pointers and undefined values, while a comparison turns both into numbers;
// arrays are refused in either mode.
enum ResolveMode { RESOLVE_ARITH, RESOLVE_COMPARE };

// A variable operand taken by its kind; the value's string moves into o.
// Null when it resolved, else the message (the value is then released).
const char* ResolveVar(ScriptValue* v, Opnd* o, ResolveMode mode) {
  switch (v->Kind()) {
    case VALUE_REAL: o->type = VT_DOUBLE; o->d = v->real; return nullptr;
    // The string now belongs to o, so the value must not be freed as well; Release on the operand
    // does it later.
    case VALUE_STRING: o->type = VT_STRING; o->s = v->str; return nullptr;
    case VALUE_INT64: o->type = VT_LONG; o->l = v->i64; return nullptr;
    case VALUE_INT32: o->type = VT_INT; o->i = v->i32; return nullptr;
    default: break;
  }
  if (mode == RESOLVE_COMPARE) {
    switch (v->Kind()) {
      case VALUE_PTR: o->type = VT_LONG; o->l = Value_PointerNumber(v); return nullptr;
      // An undefined value compares as a bool made from its 32-bit payload: 0 stays 0, and another
      // number becomes 1.
      case VALUE_UNDEFINED: o->type = VT_BOOL; o->i = v->i32 != 0 ? 1 : 0; return nullptr;
      default: break;
    }
  }
  const char* msg;
  switch (v->Kind()) {
    case VALUE_ARRAY: msg = "illegal array use"; break;
    case VALUE_UNDEFINED: msg = "undefined value"; break;
    case VALUE_PTR: msg = "illegal pointer use"; break;
    default: msg = "Malformed variable"; break;
  }
  if (mode == RESOLVE_COMPARE && v->Kind() != VALUE_ARRAY) msg = "Malformed variable";
  Value_Free(v);
  // The operand becomes a plain int 0, so the caller's Release finds no string that Value_Free has
  // already taken.
  o->type = VT_INT;
  o->i = 0;
  return msg;
}

// Pushes a result: a 16-byte value when a variable took part, else the type's slot.
uint8_t* PushOpnd(uint8_t* sp, const Opnd& r, bool asVar) {
  if (asVar) {
    ScriptValue v;
    // The whole payload is cleared first because an int result writes just four of its eight
    // bytes, and the slot is pushed as a full 16 bytes.
    v.flags = 0;
    v.i64 = 0;
    switch (r.type) {
      case VT_DOUBLE: v.real = r.d; v.kind = VALUE_REAL; break;
      case VT_INT: v.i32 = r.i; v.kind = VALUE_INT32; break;
      case VT_LONG: v.i64 = r.l; v.kind = VALUE_INT64; break;
      case VT_STRING: v.str = r.s; v.kind = VALUE_STRING; break;
      // A value has no bool kind here: true goes on as the real 1.0 and false as 0.0.
      case VT_BOOL: v.real = r.i ? 1.0 : 0.0; v.kind = VALUE_REAL; break;
      default: v.real = ToD(r); v.kind = VALUE_REAL; break;
    }
    sp -= 16;
    Wr(sp, v);
    return sp;
  }
  switch (r.type) {
    case VT_DOUBLE: sp -= 8; Wr(sp, r.d); break;
    case VT_FLOAT: sp -= 4; Wr(sp, r.f); break;
    case VT_INT:
    case VT_BOOL: sp -= 4; Wr(sp, r.i); break;
    case VT_LONG: sp -= 8; Wr(sp, r.l); break;
    case VT_STRING: sp -= 8; Wr(sp, r.s); break;
    default: break;
  }
  return sp;
}

// The stack grows downwards, so popping raises sp, and frameMark is the limit of what the running
// code may take. With frameMark at 1000 and sp at 992, 8 bytes pass (1000 is not above 1000) and
// 12 do not.
inline bool Underflows(const VMContext* ctx, const uint8_t* sp, int64_t bytes) {
  return sp + bytes > ctx->frameMark;
}

char* RepeatString(const char* s, int64_t times, bool* tooLong) {
  *tooLong = false;
  size_t len = s ? std::strlen(s) : 0;
  // A count of zero or less, or an empty or null text, gives a fresh empty string, so the caller
  // receives an owned string here too.
  if (times <= 0 || len == 0) return String_Dup("");
  // Dividing the limit avoids a product that could overflow, and the 1 taken off leaves room for
  // the terminator. Text "abc" repeated 4 times copies 12 bytes into a block of 13.
  if (uint64_t(times) > (STRING_MAX_BYTES - 1) / len) {
    *tooLong = true;
    return nullptr;
  }
  size_t total = len * size_t(times);
  char* out = static_cast<char*>(MEM_ALLOC(total + 1));
  for (int64_t k = 0; k < times; ++k) std::memcpy(out + size_t(k) * len, s, len);
  out[total] = 0;
  return out;
}

// Computes l op r into res; the message on failure. Operand strings are left to the caller.
const char* Arith(uint32_t op, Opnd& l, Opnd& r, Opnd* res) {
  // The operand types pick the result type. For add, subtract and multiply, a double on either
  // side gives a double, two ints stay an int, and an int with a long or two longs give a long.
  const bool num = IsNum(l.type) && IsNum(r.type);
  const bool dbl = l.type == VT_DOUBLE || r.type == VT_DOUBLE;
  const bool ii = l.type == VT_INT && r.type == VT_INT;
  switch (op) {
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
      if (num) {
        if (dbl) {
          double a = ToD(l), b = ToD(r);
          res->type = VT_DOUBLE;
          res->d = op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b;
        } else if (ii) {
          res->type = VT_INT;
          // The Wrap helpers are used because overflow of signed integers is undefined in C++.
          res->i = op == OP_ADD ? WrapAdd32(l.i, r.i) : op == OP_SUB ? WrapSub32(l.i, r.i) : WrapMul32(l.i, r.i);
        } else {
          int64_t a = ToL(l), b = ToL(r);
          res->type = VT_LONG;
          res->l = op == OP_ADD ? WrapAdd64(a, b) : op == OP_SUB ? WrapSub64(a, b) : WrapMul64(a, b);
        }
        return nullptr;
      }
      // Text joins with text alone; a string and a number fall through to the error of the
      // operation.
      if (op == OP_ADD && l.type == VT_STRING && r.type == VT_STRING) {
        res->s = String_ConcatLimited(l.s, r.s);
        res->type = res->s ? VT_STRING : VT_INT;
        if (!res->s) {
          // The buffer is static because the message is returned by pointer and must outlive this
          // call. The next failure of this kind overwrites it, so it has to be reported before
          // another operation runs.
          static char message[160];
          String_TooLongMessage(message, sizeof(message), "DoAdd :: Execution Error - +",
                                uint64_t(l.s ? std::strlen(l.s) : 0) + uint64_t(r.s ? std::strlen(r.s) : 0));
          return message;
        }
        return nullptr;
      }
      // The count must stand on the left: 3 * "ab" gives "ababab", while "ab" * 3 ends in the
      // error below. A count held as a long is refused as well.
      if (op == OP_MUL && (l.type == VT_DOUBLE || l.type == VT_INT) && r.type == VT_STRING) {
        bool tooLong;
        int64_t times = l.type == VT_DOUBLE ? Value_TruncInt64(l.d) : l.i;
        res->type = VT_STRING;
        res->s = RepeatString(r.s, times, &tooLong);
        if (tooLong) {
          res->type = VT_INT;
          static char message[160];
          // The length is worked out for the message, held at UINT64_MAX where the product would
          // wrap. The division cannot be by zero, since RepeatString sets tooLong only for a text
          // with a length.
          String_TooLongMessage(message, sizeof(message), "DoMul :: Execution Error - *",
                                uint64_t(times) > UINT64_MAX / std::strlen(r.s)
                                    ? UINT64_MAX
                                    : uint64_t(std::strlen(r.s)) * uint64_t(times));
          return message;
        }
        return nullptr;
      }
      return kExecError[op];
    case OP_DIV:
    case OP_MOD:
      if (!num) return kExecError[op];
      // A real divisor counts as zero when its size is under DIVIDE_THRESHOLD, an integer divisor
      // when it is exactly 0. The test looks at the type of the right side, so a real left side
      // does not loosen it.
      if (r.type == VT_DOUBLE ? std::fabs(r.d) < DIVIDE_THRESHOLD : ToL(r) == 0)
        return op == OP_DIV ? "DoDiv :: Divide by zero" : "DoMod :: Divide by zero";
      if (dbl) {
        res->type = VT_DOUBLE;
        res->d = op == OP_DIV ? ToD(l) / ToD(r) : Operator_RealMod(ToD(l), ToD(r));
      } else if (ii) {
        res->type = VT_INT;
        res->i = op == OP_DIV ? Div32(l.i, r.i) : Mod32(l.i, r.i);
      } else {
        // A pair with a long is divided as 64-bit integers but answers as a double: long 7 divided
        // by int 2 gives 3, pushed as 3.0.
        res->type = VT_DOUBLE;
        res->d = double(op == OP_DIV ? Div64(ToL(l), ToL(r)) : Mod64(ToL(l), ToL(r)));
      }
      return nullptr;
    // Despite the name the result is the whole quotient, not the remainder: 7 and 2 give 3. Real
    // operands are truncated before the division, so 7.9 and 2.5 become 7 and 2 and give 3.0.
    case OP_REM: {
      if (!num) return kExecError[op];
      int64_t a = ToL(l), b = ToL(r);
      // The test comes after truncation, so a divisor of 0.5 has become 0 and is reported as a
      // division by zero.
      if (b == 0) return "DoRem :: Divide by zero";
      int64_t q = Div64(a, b);
      if (ii) {
        res->type = VT_INT;
        // The unsigned casts keep the low 32 bits: the smallest int divided by -1 is 2147483648 in
        // 64 bits, which comes back as -2147483648.
        res->i = int32_t(uint32_t(uint64_t(q)));
      } else {
        res->type = VT_DOUBLE;
        res->d = double(q);
      }
      return nullptr;
    }
    case OP_AND:
    case OP_OR:
    case OP_XOR:
      // Two bools stay a bool. A bool mixed with a number is refused just below, because IsNum
      // does not count bools.
      if (l.type == VT_BOOL && r.type == VT_BOOL) {
        res->type = VT_BOOL;
        if (op == OP_AND) res->i = (l.i == 1 && r.i == 1) ? 1 : 0;
        else if (op == OP_OR) res->i = (l.i == 1 || r.i == 1) ? 1 : 0;
        else res->i = ((l.i != 0) != (r.i != 0)) ? 1 : 0;
        return nullptr;
      }
      if (!num) return kExecError[op];
      {
        // Reals are truncated and worked on as 64-bit integers, then turned back: 6.7 and 3 under
        // OP_AND become 6 & 3 = 2, pushed as 2.0.
        int64_t a = ToL(l), b = ToL(r);
        int64_t v = op == OP_AND ? (a & b) : op == OP_OR ? (a | b) : (a ^ b);
        if (dbl) {
          res->type = VT_DOUBLE;
          res->d = double(v);
        } else if (ii) {
          res->type = VT_INT;
          res->i = int32_t(uint32_t(uint64_t(v)));
        } else {
          res->type = VT_LONG;
          res->l = v;
        }
      }
      return nullptr;
    case OP_SHL:
    case OP_SHR:
      if (!num) return kExecError[op];
      if (l.type == VT_INT && (r.type == VT_INT || r.type == VT_DOUBLE)) {
        // The mask keeps the count within 0 to 31, as C++ leaves larger shifts of a 32-bit value
        // undefined. A count of 33 therefore shifts by 1, and -1 shifts by 31.
        uint32_t n = uint32_t(r.type == VT_INT ? r.i : Value_TruncInt32(r.d)) & 31u;
        // The left shift is done unsigned so that bits may fall off the top without undefined
        // overflow; the right shift works on the signed value and keeps its sign.
        int32_t v = op == OP_SHL ? int32_t(uint32_t(l.i) << n) : (l.i >> n);
        if (r.type == VT_INT) {
          res->type = VT_INT;
          res->i = v;
        } else {
          // The type of the count decides the type of the result: int 1 shifted left by 3.0 gives
          // the double 8.0, by int 3 the int 8.
          res->type = VT_DOUBLE;
          res->d = v;
        }
        return nullptr;
      }
      {
        // A left side that is a long or a double, or a count that is a long, shifts in 64 bits
        // with the count masked to 0 to 63. The answer is a double even for two longs, so results
        // beyond 2^53 may lose low bits.
        int64_t a = ToL(l);
        uint32_t n = uint32_t(uint64_t(ToL(r))) & 63u;
        int64_t v = op == OP_SHL ? int64_t(uint64_t(a) << n) : (a >> n);
        res->type = VT_DOUBLE;
        res->d = double(v);
      }
      return nullptr;
    default:
      return kExecError[OP_ADD];
  }
}

// Wider than IsNum: floats and bools cannot take part in arithmetic with numbers, but they can be
// compared with them.
inline bool IsCmpNum(uint32_t t) {
  return t == VT_DOUBLE || t == VT_FLOAT || t == VT_INT || t == VT_LONG || t == VT_BOOL;
}

// The difference left - right; false when the pair cannot be compared.
bool CompareDiff(const Opnd& l, const Opnd& r, double* d) {
  if (IsCmpNum(l.type) && IsCmpNum(r.type)) {
    const bool lf = l.type == VT_DOUBLE || l.type == VT_FLOAT;
    const bool rf = r.type == VT_DOUBLE || r.type == VT_FLOAT;
    if (lf || rf) {
      // A true/false value against a real compares as the real 0 or 1.
      *d = ToD(l) - ToD(r);
    } else {
      // Exact: neither 32- nor 64-bit differences may wrap.
      *d = double(__int128(ToL(l)) - __int128(ToL(r)));
    }
    return true;
  }
  if (l.type == VT_STRING && r.type == VT_STRING) {
    // Bytes are compared unsigned, so those above 127 sort after plain ASCII whatever the sign of
    // char is. A null string is read as an empty one, which makes the two equal.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(l.s ? l.s : "");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(r.s ? r.s : "");
    while (*a && *a == *b) ++a, ++b;
    *d = *a < *b ? -1.0 : *a > *b ? 1.0 : 0.0;
    return true;
  }
  // A bool meets a string by whether the string pointer is null, without looking at the text: true
  // against "abc" is 1 - 1 = 0, hence equal.
  if (l.type == VT_BOOL && r.type == VT_STRING) {
    *d = double(l.i - (r.s ? 1 : 0));
    return true;
  }
  if (l.type == VT_STRING && r.type == VT_BOOL) {
    *d = double((l.s ? 1 : 0) - r.i);
    return true;
  }
  // What is left, such as a string against a number, has no order; DoCompare turns this into an
  // error.
  return false;
}

// --- Conversion helpers

double ParseDouble(const char* s) {
  // Reads the longest number at the start of the text and ignores what follows: " -12.5abc" gives
  // -12.5. A null text, or one without a digit, gives 0.0 and no error.
  if (!s) return 0.0;
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  const char* start = p;
  bool neg = false;
  // The sign is taken here because std::from_chars does not accept a leading plus.
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool any = p > digits;
  if (*p == '.') {
    ++p;
    const char* frac = p;
    while (*p >= '0' && *p <= '9') ++p;
    any = any || p > frac;
  }
  if (!any) return 0.0;
  if (*p == 'e' || *p == 'E') {
    // An exponent counts just when a digit follows it; for "3e" or "3e+" the end stays before the
    // e and the result is 3.
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  (void)start;
  // std::from_chars leaves v untouched when the number does not fit a double, so this 0.0 is then
  // the result. It also ignores the locale, so the point is the decimal sign everywhere.
  double v = 0.0;
  std::from_chars(digits, p, v, std::chars_format::general);
  return neg ? -v : v;
}

int32_t ParseInt(const char* s) {
  if (!s) return 0;
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits stop being added once v reaches 2^31, which keeps a long run of digits from
    // overflowing 64 bits; the rest are skipped. "99999999999" stops at 9999999999 and is then
    // clamped to 2147483647.
    if (v < 0x80000000ll) v = v * 10 + (*p - '0');
    ++p;
  }
  // The sign is applied before the clamp, so "-2147483648" reaches the smallest int exactly, while
  // the same digits without a sign are cut to 2147483647.
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return int32_t(v);
}

// The caller owns the string returned. With the "%g" that DoConv passes, six significant digits
// are kept: 1234567.0 becomes "1.23457e+06".
char* FormatNumber(const char* format, double d) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, d);
  return String_Dup(buf);
}

}  // namespace

namespace {

// --- Slow paths

uint8_t* DoBinary(VMContext* ctx, uint32_t w, uint8_t* sp) {
  // The right operand is on top of the stack with type T1, and the left lies beneath it with type
  // T2. Both are popped and owned here, so each path after the pop must release them.
  const uint32_t op = Instr_Opcode(w);
  Opnd l, r;
  ScriptValue lv, rv;
  int32_t rs = ReadSlot(sp, Instr_T1(w), &r, &rv);
  int32_t ls = ReadSlot(sp + rs, Instr_T2(w), &l, &lv);
  // Nothing has been popped yet, so a refusal here leaves both operands where they are. Floats are
  // turned away at this point as well.
  if (rs == 0 || ls == 0 || Underflows(ctx, sp, rs + ls) || r.type == VT_FLOAT || l.type == VT_FLOAT) {
    VM_Error(ctx, "%s", kExecError[op]);
    return sp;
  }
  sp += rs + ls;
  const bool anyVar = l.var || r.var;
  const char* msg = nullptr;
  // Both variables are resolved even when the first fails, because ResolveVar is what moves or
  // frees the value; skipping the second would leak its contents. The message of the right operand
  // wins.
  if (r.var) msg = ResolveVar(&rv, &r, RESOLVE_ARITH);
  if (l.var) {
    const char* m = ResolveVar(&lv, &l, RESOLVE_ARITH);
    if (!msg) msg = m;
  }
  Opnd res;
  res.type = VT_INT;
  res.var = false;
  res.i = 0;
  if (!msg) msg = Arith(op, l, r, &res);
  // Arith builds new strings for its results, so the operands are released after success and
  // failure alike.
  Release(l);
  Release(r);
  if (msg) {
    VM_Error(ctx, "%s", msg);
    return sp;
  }
  // One variable is enough to make the result a 16-byte value: int 2 and a variable holding the
  // real 3 take 4 + 16 bytes off the stack under OP_ADD and push the 16-byte real 5.
  return PushOpnd(sp, res, anyVar && res.type != VT_BOOL);
}

// Compares left (T2, beneath) with right (T1, on top) by reducing the pair to one difference,
// whose sign and size CompareTruth judges for the operation at hand. Unlike DoBinary it accepts
// floats.
uint8_t* DoCompare(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const uint32_t op = Instr_Opcode(w);
  Opnd l, r;
  ScriptValue lv, rv;
  int32_t rs = ReadSlot(sp, Instr_T1(w), &r, &rv);
  int32_t ls = ReadSlot(sp + rs, Instr_T2(w), &l, &lv);
  if (rs == 0 || ls == 0 || Underflows(ctx, sp, rs + ls)) {
    VM_Error(ctx, "DoSet :: Invalid comparison type");
    return sp;
  }
  sp += rs + ls;
  const char* msg = nullptr;
  if (r.var) msg = ResolveVar(&rv, &r, RESOLVE_COMPARE);
  if (l.var) {
    const char* m = ResolveVar(&lv, &l, RESOLVE_COMPARE);
    if (!msg) msg = m;
  }
  double d = 0;
  bool ok = !msg && CompareDiff(l, r, &d);
  Release(l);
  Release(r);
  int32_t truth = ok && CompareTruth(op, d, g_ValueEpsilon) ? 1 : 0;
  // The answer takes a 4-byte slot. A failed comparison pushes 0 as well before the error is
  // raised, so the stack has the same shape either way.
  sp -= 4;
  Wr(sp, truth);
  if (!ok) VM_Error(ctx, "%s", msg ? msg : "DoSet :: Invalid comparison type");
  return sp;
}

const char* NegOrNotVarMessage(const ScriptValue& v, bool isNeg) {
  switch (v.Kind()) {
    case VALUE_STRING:
      return isNeg ? "DoNeg :: Execution Engine - Cannot operate on string type"
                   : "DoNot :: Execution Engine - Cannot operate on string type";
    case VALUE_ARRAY: return "illegal array use";
    case VALUE_UNDEFINED: return isNeg ? "undefined value" : "Malformed variable";
    case VALUE_PTR: return isNeg ? "illegal pointer use" : "Malformed variable";
    default: return "Malformed variable";
  }
}

// Works in place: the result has the same slot size as the operand, so sp stays where it is unless
// a value without a negation is dropped with an error.
uint8_t* DoNegNot(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const bool isNeg = Instr_Opcode(w) == OP_NEG;
  const uint32_t t = Instr_T1(w);
  if (Underflows(ctx, sp, VM_SlotSize(t))) {
    VM_Error(ctx, "%s", isNeg ? "DoNeg :: Execution Error" : "DoNot :: Execution Error");
    return sp;
  }
  switch (t) {
    case VT_DOUBLE: {
      double d = Rd<double>(sp);
      // A real is inverted as an integer: 5.7 truncates to 5, ~5 is -6, and -6.0 is written back.
      Wr(sp, isNeg ? -d : double(~Value_TruncInt64(d)));
      break;
    }
    case VT_FLOAT: {
      float f = Rd<float>(sp);
      Wr(sp, isNeg ? -f : float(~Value_TruncInt32(f)));
      break;
    }
    case VT_INT: {
      int32_t i = Rd<int32_t>(sp);
      // Negation goes through unsigned arithmetic, so the smallest int gives itself back instead
      // of overflowing.
      Wr(sp, isNeg ? int32_t(0u - uint32_t(i)) : ~i);
      break;
    }
    case VT_BOOL: {
      int32_t i = Rd<int32_t>(sp);
      // For a bool, NOT is logical rather than bitwise: 0 gives 1 and anything else 0. ~1 would be
      // -2, which still counts as true.
      Wr(sp, isNeg ? int32_t(0u - uint32_t(i)) : (i == 0 ? 1 : 0));
      break;
    }
    case VT_LONG: {
      int64_t l = Rd<int64_t>(sp);
      Wr(sp, isNeg ? int64_t(0ull - uint64_t(l)) : ~l);
      break;
    }
    case VT_VARIABLE: {
      ScriptValue v = Rd<ScriptValue>(sp);
      switch (v.Kind()) {
        case VALUE_REAL: v.real = isNeg ? -v.real : double(~Value_TruncInt64(v.real)); break;
        case VALUE_INT32: v.i32 = isNeg ? int32_t(0u - uint32_t(v.i32)) : ~v.i32; break;
        case VALUE_INT64: v.i64 = isNeg ? int64_t(0ull - uint64_t(v.i64)) : ~v.i64; break;
        default: {
          // The message depends on the kind of the value, so it is chosen before Value_Free; it is
          // a literal and outlives the value.
          const char* msg = NegOrNotVarMessage(v, isNeg);
          Value_Free(&v);
          VM_Error(ctx, "%s", msg);
          return sp + 16;
        }
      }
      Wr(sp, v);
      break;
    }
    case VT_STRING:
      FreeString(Rd<char*>(sp));
      VM_Error(ctx, "%s", isNeg ? "DoNeg :: Execution Engine - Cannot operate on string type"
                                : "DoNot :: Execution Engine - Cannot operate on string type");
      return sp + 8;
    default:
      break;
  }
  return sp;
}

// Pops a value of type T1 and pushes it as type T2. Numbers, bools and strings are turned into one
// another by the target's switch case, and a variable is first unpacked into s.
uint8_t* DoConv(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const uint32_t from = Instr_T1(w), to = Instr_T2(w);
  Opnd s;
  ScriptValue sv;
  int32_t size = ReadSlot(sp, from, &s, &sv);
  // A conversion to the same type is refused with nothing popped. Bool to bool is the exception,
  // as it brings a payload such as 5 back to 1.
  if (size == 0 || Underflows(ctx, sp, size) || from == VT_WATCHSTRING || (from == to && from != VT_BOOL)) {
    VM_Error(ctx, "DoConv :: Execution Error");
    return sp;
  }
  sp += size;
  if (s.var && to != VT_VARIABLE) {
    // A variable converts only from a real or a string.
    if (sv.Kind() == VALUE_REAL) {
      s.type = VT_DOUBLE;
      s.d = sv.real;
    } else if (sv.Kind() == VALUE_STRING) {
      s.type = VT_STRING;
      s.s = sv.str;
    } else {
      Value_Free(&sv);
      VM_Error(ctx, "DoConv :: Execution Error");
      return sp;
    }
  }
  Opnd r;
  r.type = to;
  r.var = false;
  r.l = 0;
  switch (to) {
    case VT_DOUBLE:
    case VT_FLOAT: {
      double d = s.type == VT_STRING ? ParseDouble(s.s) : ToD(s);
      // The payload of a bool may be another number than 1, so it is brought to 1.0 or 0.0 and the
      // result of ToD is dropped.
      if (s.type == VT_BOOL) d = s.i ? 1.0 : 0.0;
      if (to == VT_DOUBLE) r.d = d;
      else r.f = s.type == VT_FLOAT ? s.f : float(d);
      break;
    }
    case VT_INT:
      switch (s.type) {
        case VT_STRING: r.i = ParseInt(s.s); break;
        case VT_DOUBLE: r.i = Value_TruncInt32(s.d); break;
        case VT_FLOAT: r.i = Value_TruncInt32(s.f); break;
        // The low 32 bits are kept without clamping: the long 4294967297, which is 2^32 + 1,
        // becomes 1.
        case VT_LONG: r.i = int32_t(uint32_t(uint64_t(s.l))); break;
        default: r.i = s.i ? 1 : 0; break;  // boolean
      }
      break;
    case VT_LONG:
      switch (s.type) {
        case VT_STRING: r.l = ParseInt(s.s); break;
        case VT_DOUBLE: r.l = Value_TruncInt64(s.d); break;
        case VT_FLOAT: r.l = Value_TruncInt64(s.f); break;
        case VT_BOOL: r.l = s.i ? 1 : 0; break;
        default: r.l = s.i; break;  // int
      }
      break;
    case VT_BOOL:
      switch (s.type) {
        // Just the exact text "true" is true; "True" and "1" both give 0.
        case VT_STRING: r.i = (s.s && std::strcmp(s.s, "true") == 0) ? 1 : 0; break;
        // Every number by the one truth rule, whatever its slot type.
        case VT_DOUBLE: r.i = Operator_Truth(s.d) ? 1 : 0; break;
        case VT_FLOAT: r.i = Operator_Truth(s.f) ? 1 : 0; break;
        case VT_LONG: r.i = s.l > 0 ? 1 : 0; break;
        case VT_INT: r.i = s.i > 0 ? 1 : 0; break;
        default: r.i = s.i != 0 ? 1 : 0; break;  // boolean
      }
      break;
    // Numbers enter a variable as reals, whatever their slot type: int 5 becomes 5.0, and a long
    // beyond 2^53 may lose its low bits.
    case VT_VARIABLE: {
      ScriptValue v;
      v.flags = 0;
      v.i64 = 0;
      v.kind = VALUE_REAL;
      switch (s.type) {
        case VT_STRING:
          v.kind = VALUE_STRING;
          // A null string is replaced by an empty one, so a value of kind string made here has
          // text behind it.
          v.str = s.s ? s.s : String_Dup("");
          s.type = VT_INT;  // moved on
          break;
        case VT_BOOL: v.real = s.i ? 1.0 : 0.0; break;
        default: v.real = ToD(s); break;
      }
      // This returns past the Release below: a string has gone into the value, and the other types
      // own nothing.
      sp -= 16;
      Wr(sp, v);
      return sp;
    }
    case VT_STRING:
      r.type = VT_STRING;
      switch (s.type) {
        case VT_STRING: r.s = s.s; s.type = VT_INT; break;  // a variable's string passes on
        case VT_DOUBLE: r.s = FormatNumber("%g", s.d); break;
        case VT_FLOAT: r.s = FormatNumber("%g", double(s.f)); break;
        case VT_INT: {
          char buf[64];
          std::snprintf(buf, sizeof(buf), "%d", s.i);
          r.s = String_Dup(buf);
          break;
        }
        case VT_LONG: {
          char buf[64];
          std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(s.l));
          r.s = String_Dup(buf);
          break;
        }
        default: r.s = String_Dup(s.i ? "true" : "false"); break;
      }
      break;
    default:
      Release(s);
      VM_Error(ctx, "DoConv :: Execution Error");
      return sp;
  }
  // Frees source text that was parsed. A string handed on to the result had s.type changed first,
  // so it is not freed under the new owner.
  Release(s);
  return PushOpnd(sp, r, false);
}

// Repeats the top of the stack, with the count less one in the low 16 bits of the word. Plain
// numbers are copied as one block of n slots: with n = 2, the doubles a b become a b a b.
// Variables and strings repeat the top value n times, one real copy after another.
uint8_t* DoDup(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const uint32_t t = Instr_T1(w);
  const int32_t n = int32_t(Instr_Low16(w)) + 1;
  int32_t slot = 0;
  switch (t) {
    case VT_DOUBLE: case VT_LONG: slot = 8; break;
    case VT_FLOAT: case VT_INT: case VT_BOOL: slot = 4; break;
    case VT_VARIABLE: slot = 16; break;
    case VT_STRING: slot = 8; break;
    default: return sp;
  }
  const int64_t bytes = int64_t(n) * slot;
  // EnsureStack may replace the stack block, so sp goes through the context and is read back. The
  // room is asked for here because up to 65536 slots can be needed at once.
  ctx->sp = sp;
  if (!EnsureStack(ctx, bytes)) return ctx->sp;
  sp = ctx->sp;
  if (t == VT_VARIABLE || t == VT_STRING) {
    if (Underflows(ctx, sp, slot)) {
      VM_Error(ctx, "Dup :: Execution Error - stack underflow");
      return sp;
    }
    for (int32_t k = 0; k < n; ++k) {
      if (t == VT_VARIABLE) {
        ScriptValue src = Rd<ScriptValue>(sp), copy;
        copy.kind = VALUE_REAL;
        copy.flags = 0;
        copy.real = 0;
        // The copy is first made a plain real 0, so Value_Copy finds a valid destination with
        // nothing in it to free.
        Value_Copy(&copy, &src);
        sp -= 16;
        Wr(sp, copy);
      } else {
        const char* s = Rd<char*>(sp);
        // Each slot owns its string. Sharing the pointer would have it freed once for every slot
        // that is popped.
        char* copy = s ? String_Dup(s) : nullptr;
        sp -= 8;
        Wr(sp, copy);
      }
    }
    return sp;
  }
  if (Underflows(ctx, sp, bytes)) {
    VM_Error(ctx, "Dup :: Execution Error - stack underflow");
    return sp;
  }
  std::memmove(sp - bytes, sp, size_t(bytes));
  return sp - bytes;
}

// Moves the top value (s bytes) beneath the e bytes under it, then shifts sp. With an int X on top
// of a double D, s is 4 and a low byte of 2 makes e 8: D slides up to the top and X ends below it.
uint8_t* DoShuffle(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const int32_t s = VM_SlotSize(Instr_T2(w));
  const int32_t e = int32_t(int8_t(w & 0xFF)) * 4;
  const int32_t move = int32_t(int8_t((w >> 8) & 0xFF)) * 4;
  // A negative distance would turn into a huge size in memmove, so it is refused along with one
  // that reaches past the frame.
  if (e < 0 || Underflows(ctx, sp, int64_t(s) + e)) {
    VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  uint8_t saved[16];
  std::memcpy(saved, sp, size_t(s));
  std::memmove(sp, sp + s, size_t(e));
  std::memcpy(sp + e, saved, size_t(s));
  // A negative move opens room below sp and needs the stack to have it. A positive one drops
  // bytes, and the loop's check after the instruction catches a step past the frame.
  if (move < 0) {
    ctx->sp = sp;
    if (!EnsureStack(ctx, -move)) return ctx->sp;
    sp = ctx->sp;
  }
  return sp + move;
}

uint8_t* DoBreakWord(VMContext* ctx, uint32_t w, uint8_t* sp) {
  if (Instr_Low16(w) == VM_BREAK_ARRAY_CHECK) {
    // The index is looked at and stays on the stack for the access that follows; 0 to 31999 pass.
    int32_t index = Rd<int32_t>(sp);
    if (index < 0) VM_Error(ctx, "Array index must be +'ve");
    else if (index > 31999) VM_Error(ctx, "Array index must be < %d", 32000);
  }
  // A break word left in place (no breakpoint entry saved a word for it) does nothing.
  return sp;
}

// --- Instance and global scopes (through variable access)

inline bool VM_InstanceGet(CInstance* inst, int32_t id, int32_t index, ScriptValue* out) {
  return Variable_GetValue(inst, id, index, out);
}
inline bool VM_InstanceSet(CInstance* inst, int32_t id, int32_t index, ScriptValue* value) {
  return Variable_SetValue(inst, id, index, value);
}

// Handles the scopes other than the locals. A defined global hides a variable of the same id on
// self. A missing self or other is a failed read, and noInstance is written in the default case
// alone, so the caller must clear it beforehand.
bool VM_ScopeGet(VMContext* ctx, int32_t scope, int32_t id, int32_t index, ScriptValue* out, bool* noInstance) {
  switch (scope) {
    case VM_SCOPE_GLOBAL_OR_SELF:
      if (Variable_GlobalDefined(id)) return Variable_GetGlobal(id, index, out);
      return ctx->self && Variable_GetValue(ctx->self, id, index, out);
    case VM_SCOPE_GLOBAL:
      return Variable_GetGlobal(id, index, out);
    case VM_SCOPE_OTHER:
      return ctx->other && Variable_GetValue(ctx->other, id, index, out);
    case VM_SCOPE_SELF:
      return ctx->self && Variable_GetValue(ctx->self, id, index, out);
    default: {
      bool found = false;
      if (Variable_GetOnTarget(scope, id, index, out, &found)) return true;
      // An instance that refuses the read (a physics variable without a
      // body) is a failed read of the variable, not a missing instance.
      *noInstance = !found;
      return false;
    }
  }
}

bool VM_ScopeSet(VMContext* ctx, int32_t scope, int32_t id, int32_t index, ScriptValue* value, bool* badScope) {
  // A global write is judged by this flag alone, so it is cleared first; otherwise an error from
  // an earlier access would fail this one.
  std::memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
  switch (scope) {
    case VM_SCOPE_GLOBAL_OR_SELF:
      if (Variable_GlobalDefined(id)) {
        Variable_SetGlobal(id, index, value);
        return !g_ArrayIndexError.flag;
      }
      // Without a self the write is dropped and still counts as done, whereas the plain self scope
      // below reports a failure.
      return !ctx->self || Variable_SetValue(ctx->self, id, index, value);
    case VM_SCOPE_GLOBAL:
      Variable_SetGlobal(id, index, value);
      return !g_ArrayIndexError.flag;
    case VM_SCOPE_OTHER:
      return ctx->other && Variable_SetValue(ctx->other, id, index, value);
    case VM_SCOPE_SELF:
      return ctx->self && Variable_SetValue(ctx->self, id, index, value);
    default:
      // all (-3) writes every instance, as an object index does.
      if (scope < 0 && scope != VM_SCOPE_ALL) {
        *badScope = true;
        return false;
      }
      return Variable_SetOnTarget(scope, id, index, value);
  }
}

// --- Scopes

inline const char* VM_VariableName(int32_t id) { return Variable_GetName(id); }

// Reads variable id of a scope (not noone). noInstance: an object or instance
// scope matched nothing.
bool VM_ReadScope(VMContext* ctx, int32_t scope, int32_t id, int32_t index, ScriptValue* out, bool* noInstance) {
  switch (scope) {
    // An existing local hides the variable of the same id on self.
    case VM_SCOPE_LOCAL_OR_SELF:
      if (ctx->locals->Exists(id)) return ctx->locals->Get(id, index, out);
      return ctx->self && VM_InstanceGet(ctx->self, id, index, out);
    case VM_SCOPE_LOCAL:
      return ctx->locals->Get(id, index, out);
    default:
      return VM_ScopeGet(ctx, scope, id, index, out, noInstance);
  }
}

// Mirrors VM_ReadScope: a write goes to the local when one exists, else to self. A write to an
// unknown id therefore does not create a local unless the scope names the locals outright.
bool VM_WriteScope(VMContext* ctx, int32_t scope, int32_t id, int32_t index, ScriptValue* value, bool* badScope) {
  switch (scope) {
    case VM_SCOPE_LOCAL_OR_SELF:
      if (ctx->locals->Exists(id)) {
        ctx->locals->Set(id, index, value);
        return !g_ArrayIndexError.flag;
      }
      return !ctx->self || VM_InstanceSet(ctx->self, id, index, value);
    case VM_SCOPE_LOCAL:
      ctx->locals->Set(id, index, value);
      return !g_ArrayIndexError.flag;
    default:
      return VM_ScopeSet(ctx, scope, id, index, value, badScope);
  }
}

// --- Variables

// The scope and index of a variable reference, popped as the reference says.
struct VarRef {
  int32_t id;
  // A VM_SCOPE_* number, or the index of an object or an instance.
  int32_t scope;
  // ARRAY_NO_INDEX when the reference carries none.
  int32_t index;
};

// Pops the index (when the reference has one) and then the scope (when it
// is not in the word). False on a stack that does not hold them.
bool PopVarRef(VMContext* ctx, uint32_t ref, uint32_t w, uint8_t** sp, VarRef* out) {
  out->id = int32_t(ref & VM_VARREF_ID_MASK);
  out->index = ARRAY_NO_INDEX;
  if (!(ref & VM_VARREF_NO_INDEX)) {
    if (Underflows(ctx, *sp, 4)) return false;
    out->index = Rd<int32_t>(*sp);
    *sp += 4;
  }
  if (ref & VM_VARREF_SCOPE_IMMEDIATE) {
    out->scope = Instr_Imm16(w);
  } else {
    if (Underflows(ctx, *sp, 4)) return false;
    out->scope = Rd<int32_t>(*sp);
    *sp += 4;
  }
  // Instance numbers do not fit the 16 bits of the word, so they are stored less 100000: an
  // immediate 5 with this flag means instance 100005.
  if (ref & VM_VARREF_SCOPE_INSTANCE) out->scope += 100000;
  return true;
}

// Gives an empty text for an unknown name, because the result goes to a %s of VM_Error, which must
// not be handed null.
inline const char* VarName(int32_t id) {
  const char* n = VM_VariableName(id);
  return n ? n : "";
}

// Pops the index and scope that the reference asks for, reads the variable and pushes it as a
// 16-byte value. On failure the reference is gone from the stack and nothing replaces it.
uint8_t* PushVariable(VMContext* ctx, uint32_t ref, uint32_t w, uint8_t* sp) {
  VarRef r;
  if (!PopVarRef(ctx, ref, w, &sp, &r)) {
    VM_Error(ctx, "Push :: Execution Error - stack underflow");
    return sp;
  }
  ScriptValue v;
  // A real 0 is the answer for a read from noone, and it also makes the Value_Free on the failure
  // path valid if the read wrote nothing.
  Value_SetReal(&v, 0.0);
  bool ok = true;
  bool noInstance = false;
  // Only this read's index error may name an index in the message.
  std::memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
  switch (r.scope) {
    case VM_SCOPE_NOONE:
      break;
    default:
      ok = VM_ReadScope(ctx, r.scope, r.id, r.index, &v, &noInstance);
      break;
  }
  if (!ok) {
    Value_Free(&v);
    // The causes are tried from the most specific: no instance matched, then an index out of
    // range, then a general failure.
    if (noInstance) {
      VM_Error(ctx, "Unable to find any instance for object index '%d'", r.scope);
    } else if (g_ArrayIndexError.flag) {
      VM_Error(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
               g_ArrayIndexError.row, g_ArrayIndexError.column, g_ArrayIndexError.rowCount,
               g_ArrayIndexError.rowLength, r.scope, VarName(r.id), r.id, r.index);
    } else {
      VM_Error(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.scope, VarName(r.id), r.id,
               r.index);
    }
    return sp;
  }
  sp -= 16;
  Wr(sp, v);
  return sp;
}

// Pops a value and stores it in a variable. T1 gives the order on the stack: with VT_INT the value
// lies on top of its index and scope, with VT_VARIABLE beneath them. T2 is the type of the value.
uint8_t* PopVariable(VMContext* ctx, uint32_t ref, uint32_t w, uint8_t* sp) {
  const uint32_t t1 = Instr_T1(w), t2 = Instr_T2(w);
  if (t1 != VT_VARIABLE && t1 != VT_INT) {
    VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  if (t2 == VT_FLOAT || t2 > VT_STRING) {
    VM_Error(ctx, "Pop :: Execution Engine");
    return sp;
  }
  const int32_t size = VM_SlotSize(t2);
  VarRef r;
  uint8_t* valueAt;
  if (t1 == VT_INT) {
    valueAt = sp;
    sp += size;
    if (!PopVarRef(ctx, ref, w, &sp, &r)) {
      VM_Error(ctx, "Pop :: Execution Error - stack underflow");
      return sp;
    }
  } else {
    if (!PopVarRef(ctx, ref, w, &sp, &r)) {
      VM_Error(ctx, "Pop :: Execution Error - stack underflow");
      return sp;
    }
    valueAt = sp;
    sp += size;
  }
  // With the scope in the word and no index, PopVarRef has checked nothing, so the value's bytes
  // are tested here, from valueAt because sp may already be past them.
  if (Underflows(ctx, valueAt, size)) {
    VM_Error(ctx, "Pop :: Execution Error - stack underflow");
    return sp;
  }
  ScriptValue v;
  v.flags = 0;
  v.i64 = 0;
  v.kind = VALUE_REAL;
  switch (t2) {
    case VT_DOUBLE: v.real = Rd<double>(valueAt); break;
    // Ints, longs and bools are stored as reals, so an int 5 arrives in the variable as 5.0. A
    // value of type VT_VARIABLE keeps its own kind.
    case VT_INT: v.real = Rd<int32_t>(valueAt); break;
    case VT_LONG: v.real = double(Rd<int64_t>(valueAt)); break;
    case VT_BOOL: v.real = Rd<int32_t>(valueAt) ? 1.0 : 0.0; break;
    case VT_VARIABLE: v = Rd<ScriptValue>(valueAt); break;
    case VT_STRING: {
      char* s = Rd<char*>(valueAt);
      v.kind = VALUE_STRING;
      v.str = s ? s : String_Dup("");
      break;
    }
    default: break;
  }
  bool badScope = false;
  bool ok = VM_WriteScope(ctx, r.scope, r.id, r.index, &v, &badScope);
  // The popped value belongs to this function and is freed whether or not the write worked, so the
  // store must not go on using v's own string.
  Value_Free(&v);
  if (badScope) {
    VM_Error(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, VarName(r.id));
  } else if (!ok) {
    if (g_ArrayIndexError.flag)
      VM_Error(ctx, "Pop :: Execution Error - Variable index out of range %s", VarName(r.id));
    else
      VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(r.id));
  }
  return sp;
}

// --- With-environments: 8-byte words on the stack, from the deepest: saved
// self, saved other, then either 0 with at most one pending target above it,
// or (three targets or more) the target array, a cursor into it and -1.

inline uint8_t* PushWord(uint8_t* sp, int64_t v) {
  sp -= 8;
  Wr(sp, v);
  return sp;
}
inline uint8_t* PushPtr(uint8_t* sp, const void* p) {
  sp -= 8;
  Wr(sp, p);
  return sp;
}

// Notes a target array so that a run given up inside its with can still free it. The list grows
// from 0 to 8 to 24 entries. The record's place is kept as a distance from stackTop, which does
// not depend on where the stack block lies in memory.
void KeepWithList(const VMContext* ctx, CInstance** array, const uint8_t* record) {
  if (g_VM.withListCount == g_VM.withListLength) {
    g_VM.withListLength = g_VM.withListLength * 2 + 8;
    g_VM.withLists = static_cast<VMWithList*>(
        MEM_REALLOC(g_VM.withLists, sizeof(VMWithList) * size_t(g_VM.withListLength)));
  }
  g_VM.withLists[g_VM.withListCount++] = VMWithList{array, ctx, ctx->stackTop - record};
}

// The with's end frees its list: the innermost one kept, but for lists of
// a run that was given up without its end.
void DropWithList(CInstance** array) {
  int32_t k = g_VM.withListCount - 1;
  while (k >= 0 && g_VM.withLists[k].array != array) --k;
  // An array that is not in the list is still freed below; one in the middle is taken out and the
  // later entries close the gap in order.
  if (k >= 0) {
    for (int32_t j = k + 1; j < g_VM.withListCount; ++j) g_VM.withLists[j - 1] = g_VM.withLists[j];
    --g_VM.withListCount;
  }
  MEM_FREE(array);
}

// Starts a with: pops the target, saves self and other on the stack and makes the first target the
// new self with the old self as other. PopEnv reads back the record laid down here, so the two
// must agree on its layout.
uint8_t* PushEnv(VMContext* ctx, uint32_t w, int32_t at, uint8_t* sp) {
  if (Underflows(ctx, sp, 4)) {
    VM_Error(ctx, "VM :: Execution Error - stack underflow");
    return sp;
  }
  int32_t target = Rd<int32_t>(sp);
  if (target == VM_SCOPE_LOCAL) {
    VM_Error(ctx, "Cannot use local in with statement");
    return sp + 4;
  }
  if (target == VM_SCOPE_GLOBAL) {
    VM_Error(ctx, "Cannot use global in with statement");
    return sp + 4;
  }
  sp += 4;
  CInstance* oldSelf = ctx->self;
  CInstance* oldOther = ctx->other;
  sp = PushPtr(sp, oldSelf);
  sp = PushPtr(sp, oldOther);
  // A with on self keeps the instance and changes other alone; the 0 word says no target is
  // pending.
  if (target == VM_SCOPE_SELF || target == VM_SCOPE_GLOBAL_OR_SELF) {
    ctx->other = oldSelf;
    return PushWord(sp, 0);
  }
  if (target == VM_SCOPE_OTHER) {
    ctx->self = oldOther;
    ctx->other = oldSelf;
    return PushWord(sp, 0);
  }
  SWithTargets list = {nullptr, 0, 0};
  Code_WithTargets(target, &list);
  if (list.count == 0) {
    list.Free();
    // Nothing matched, so the body is jumped over. The offset counts 4-byte words from this
    // instruction: at 100 with offset 10 the run goes on at 140. The 0 word is still pushed
    // because PopEnv expects a whole record.
    ctx->pc = at + Instr_Offset24(w) * 4;
    return PushWord(sp, 0);
  }
  // Targets are visited from the last to the first. With one target nothing is pending; with two,
  // the first waits above the 0 word.
  ctx->self = list.items[list.count - 1];
  ctx->other = oldSelf;
  if (list.count == 1) {
    sp = PushWord(sp, 0);
  } else if (list.count == 2) {
    sp = PushWord(sp, 0);
    sp = PushPtr(sp, list.items[0]);
  } else {
    // [0, first, ..., next to last]; the cursor walks it backwards.
    CInstance** array = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * size_t(list.count)));
    array[0] = nullptr;
    for (int32_t k = 0; k + 1 < list.count; ++k) array[k + 1] = list.items[k];
    sp = PushPtr(sp, array);
    // The cursor starts one past the end, as PopEnv steps back before it reads. For A, B, C the
    // array is [null, A, B] and self is C; later steps give B, then A, then the null that ends the
    // walk.
    sp = PushPtr(sp, array + list.count);
    sp = PushWord(sp, -1);
    KeepWithList(ctx, array, sp);
  }
  list.Free();
  return sp;
}

// Pops self and other of the record at sp.
uint8_t* EndEnv(VMContext* ctx, uint8_t* sp) {
  // Other was pushed last and so lies on top, with self 8 bytes above it in memory.
  ctx->other = Rd<CInstance*>(sp);
  ctx->self = Rd<CInstance*>(sp + 8);
  return sp + 16;
}

// Closes one pass of a with body: it either sets self to the next target and jumps back to the
// body, or restores self and other and goes on behind the with. 24 bytes are the shortest record:
// the 0 word, other and self.
uint8_t* PopEnv(VMContext* ctx, uint32_t w, int32_t at, uint8_t* sp) {
  if (Underflows(ctx, sp, 24)) {
    VM_Error(ctx, "VM :: Execution Error - stack underflow");
    return sp;
  }
  // The leave form ends the with at once: the remaining targets are skipped, but the record is
  // still popped and its array freed.
  const bool leave = Instr_TypeByte(w) == VM_POPENV_LEAVE;
  int64_t top = Rd<int64_t>(sp);
  if (top == -1) {
    // The long record has five words: -1, the cursor, the array, other and self.
    if (Underflows(ctx, sp, 40)) {
      VM_Error(ctx, "VM :: Execution Error - stack underflow");
      return sp;
    }
    CInstance** cursor = Rd<CInstance**>(sp + 8);
    CInstance** array = Rd<CInstance**>(sp + 16);
    if (!leave) {
      // Targets the body destroyed or deactivated are passed by.
      do --cursor;
      while (*cursor && !Code_WithVisits(*cursor));
      if (*cursor) {
        // The cursor is written back into the record, which stays on the stack for the next pass.
        Wr(sp + 8, cursor);
        ctx->self = *cursor;
        ctx->pc = at + Instr_Offset24(w) * 4;
        return sp;
      }
    }
    DropWithList(array);
    return EndEnv(ctx, sp + 24);
  }
  if (top != 0) {
    // The pending target is popped before it is tested, which leaves the 0 word on top; the next
    // pass, or the line below if the target is gone, then ends the with.
    sp += 8;
    if (!leave && Code_WithVisits(reinterpret_cast<CInstance*>(intptr_t(top)))) {
      ctx->self = reinterpret_cast<CInstance*>(intptr_t(top));
      ctx->pc = at + Instr_Offset24(w) * 4;
      return sp;
    }
  }
  // The 0 word: the environment ends.
  return EndEnv(ctx, sp + 8);
}


// Pushes a constant or a variable. For the types other than VT_IMMEDIATE, operand must point at
// the bytes behind the word; the loop deals with a push that has none before it calls here.
uint8_t* DoPush(VMContext* ctx, uint32_t w, uint8_t* sp, const uint8_t* operand) {
  switch (Instr_T1(w)) {
    case VT_DOUBLE:
    case VT_LONG:
      sp -= 8;
      std::memcpy(sp, operand, 8);
      return sp;
    case VT_FLOAT:
    case VT_INT:
    case VT_BOOL:
      sp -= 4;
      std::memcpy(sp, operand, 4);
      return sp;
    case VT_IMMEDIATE:
      sp -= 4;
      Wr(sp, Instr_Imm16(w));
      return sp;
    case VT_STRING:
    case VT_WATCHSTRING: {
      const char* text = PushedString(ctx, Instr_T1(w), Rd<int32_t>(operand));
      sp -= 8;
      // The slot gets its own copy, since popping frees it and the text of the code must stay. A
      // null text is pushed as null.
      Wr(sp, text ? String_Dup(text) : static_cast<char*>(nullptr));
      return sp;
    }
    case VT_VARIABLE:
      return PushVariable(ctx, Rd<uint32_t>(operand), w, sp);
    default:
      return sp;
  }
}

}  // namespace

void ReleaseWithLists(const VMContext* ctx, int32_t mark, int64_t distance) {
  // Works from the newest list down to mark. A negative distance frees them all; otherwise it
  // stops at the first list of another context or one no deeper than distance. With distance 200,
  // a record at 240 is freed and one at 200 stays.
  while (g_VM.withListCount > mark) {
    const VMWithList& top = g_VM.withLists[g_VM.withListCount - 1];
    if (distance >= 0 && (top.ctx != ctx || top.distance <= distance)) break;
    MEM_FREE(top.array);
    --g_VM.withListCount;
  }
}

namespace {
// The value a finished run left on top becomes the result.
inline void TakeResult(VMContext* ctx, ScriptValue* result) {
  uint8_t* sp = ctx->sp;
  // A value is taken just from a run that was not stopped, has left its script calls and has at
  // least 16 bytes above its frame mark; otherwise the caller's result stays as it was.
  if (!ctx->stopped && ctx->callDepth == 0 && ctx->frameMark - sp >= 16 && result) {
    Value_Free(result);
    *result = Rd<ScriptValue>(sp);
    // The value has moved to result, so its slot is popped; two owners would free it twice.
    ctx->sp = sp + 16;
  }
}
}  // namespace

// Runs ctx from its pc until the outermost code ends, a handler stops it or an error breaks out.
// One turn checks the end of the code and the stack room, fetches a word and its operand, tries
// the fast case on the top of the stack and otherwise calls the full handler through VM_SLOW.
// Script calls do not nest this function: they change the context, and the loop goes on in the
// callee.
void VM_ExecuteLoop(VMContext* ctx, ScriptValue* result) {
  const int32_t savedArgumentCount = g_VM.argumentCount;
  // The running code and the stack live in locals; they go back to the
  // context before every general path and are read again after it.
  uint8_t* sp = ctx->sp;
  const uint8_t* code = ctx->code.bytecode;
  int32_t length = ctx->code.length;
  int32_t pc = ctx->pc;
  uint8_t* stackBase = ctx->stackBase;
  uint8_t* stackTop = ctx->stackTop;
  // Values below the running code's frame mark are not its own to pop.
  uint8_t* frameTop = ctx->frameMark;
  int64_t deepest = g_VM.maxStackUse;
  // The higher of two marks: the low-water line and the deepest use so far. With base 0, top 4000,
  // a low-water line of 500 and a deepest use of 3000, the guard is max(500, 1000) = 1000.
  uint8_t* stackGuard = std::max(stackBase + VM_STACK_LOW_WATER, stackTop - deepest);
  g_VM.currentContext = ctx;
  // The prepared entries run while the debugger stays away for the whole
  // run; each instruction they hand back runs here once.
  bool usePrepared = PreparedAllowed() && Code_BreakpointCount() == 0;
  bool prepared = usePrepared && ctx->code.prepared;
  bool generalOnce = false;
// The locals run ahead of the context, so this must come before anything that reads ctx->pc or
// ctx->sp, VM_Error included.
#define VM_SAVE() (ctx->pc = pc, ctx->sp = sp)
// A handler may have jumped, entered or left a script, or moved the stack, so the code, the length
// and the stack limits are read again along with sp and pc. Keeping an old copy would run the
// wrong code or write to a freed block.
#define VM_LOAD()                                  \
  do {                                             \
    sp = ctx->sp;                                  \
    pc = ctx->pc;                                  \
    code = ctx->code.bytecode;                     \
    length = ctx->code.length;                     \
    stackBase = ctx->stackBase;                    \
    stackTop = ctx->stackTop;                      \
    frameTop = ctx->frameMark;                     \
    deepest = g_VM.maxStackUse;                      \
    stackGuard = std::max(stackBase + VM_STACK_LOW_WATER, stackTop - deepest); \
    prepared = usePrepared && ctx->code.prepared;  \
    g_VM.currentContext = ctx;                       \
  } while (0)
// A general path: the handler's new stack pointer, then the state it changed.
#define VM_SLOW(call)                  \
  do {                                 \
    VM_SAVE();                         \
    uint8_t* after = (call);           \
    if (ctx->stopped) goto done;       \
    ctx->sp = after;                   \
    VM_LOAD();                         \
  } while (0)
// After a fast path: while the debugger is quiet nothing it watches can have
// changed, so the next instruction runs at once unless it is a break word,
// lies past the end or the stack needs the watches at the top of the loop.
#define VM_NEXT()                                                                        \
  {                                                                                      \
    if (quiet && !prepared && pc >= 0 && pc + 4 <= length && sp >= stackGuard && sp <= frameTop) { \
      const uint32_t nw = Rd<uint32_t>(code + pc);                                       \
      if (nw < VM_BREAK_WORD_MIN) {                                                      \
        at = pc;                                                                         \
        w = nw;                                                                          \
        pc += 4;                                                                         \
        goto decoded;                                                                    \
      }                                                                                  \
    }                                                                                    \
    break;                                                                               \
  }
  for (;;) {
    // The unsigned comparison catches both ends at once: a pc of -4 becomes 4294967292. A negative
    // one is an error; past the end is the ordinary way to finish.
    if (uint32_t(pc) >= uint32_t(length)) {
      VM_SAVE();
      if (ctx->stopped) break;
      if (pc < 0) {
        VM_Error(ctx, "VM :: Execution Error - branch outside the code");
        break;
      }
      // A script that runs off its end returns zero to its caller, and the loop goes on there.
      if (ctx->callDepth > 0) {
        LeaveScriptWithZero(ctx);
        VM_LOAD();
        continue;
      }
      break;
    }
    // One test for both stack watches: below the guard the stack is either
    // deeper than ever before or short of room.
    if (sp < stackGuard) {
      // Most handlers push without a check of their own and rely on this reserve being there
      // before an instruction starts.
      if (sp - stackBase < VM_STACK_LOW_WATER) {
        VM_SAVE();
        if (!GrowStack(ctx, 0)) break;
        VM_LOAD();
      }
      if (stackTop - sp > deepest) {
        deepest = stackTop - sp;
        g_VM.maxStackUse = int32_t(deepest);
      }
      // The new record lowers the guard, so the watch stays quiet until the stack goes deeper
      // still.
      stackGuard = std::max(stackBase + VM_STACK_LOW_WATER, stackTop - deepest);
    }
    if (prepared) {
      if (!generalOnce && PreparedAllowed()) {
        VM_SAVE();
        RunPrepared(ctx);
        if (ctx->stopped) goto done;
        VM_LOAD();
        // Without this flag the prepared entries would be given the same pc again and hand it
        // straight back, without end.
        generalOnce = true;
        continue;
      }
      // The instruction below is the one handed back; the next turn tries the prepared entries
      // again.
      generalOnce = false;
    }
    int32_t at = pc;
    uint32_t w = Rd<uint32_t>(code + at);
    bool rearm = false;
    // Debugger work stays off the fast path: one test of three plain words.
    // While it is quiet, an instruction may run the next one with it.
    bool quiet = !(w == VM_BREAKPOINT_WORD || Debug_StepMode >= 0 || Debug_LinkOpen);
    if (__builtin_expect(!quiet, 0)) {
      // Once the debugger shows itself the rest of this run stays in the general loop.
      usePrepared = prepared = false;
      VM_SAVE();
      if (Debug_LinkOpen) Code_DebugCountInstruction();
      if (Debug_StepMode >= 0 && ctx->code.source && Code_DebugStepCheck(ctx)) {
        Debug_StepMode = -1;
        Code_DebugBreak();
        // Breakpoints are put back after this instruction has run; doing it now would place the
        // break word over the instruction about to run.
        rearm = true;
      }
      if (Rd<uint32_t>(ctx->code.bytecode + at) == VM_BREAKPOINT_WORD) {
        // The breakpoint word goes; the instruction it stood in for runs next.
        Code_DebugBreak();
        rearm = true;
      }
      if (ctx->stopped) goto done;
      VM_LOAD();
      // The word is fetched again because the break may have put the real instruction back in
      // place of the breakpoint word.
      w = Rd<uint32_t>(code + at);
    }
    // The handlers take jumps from at, the address of the instruction, while pc already stands
    // behind the word. VM_NEXT sets both itself before it enters at the label.
    pc = at + 4;
  decoded:
    const uint8_t* operand = nullptr;
    if (Instr_HasOperand(w)) {
      const int32_t size = kOperandSize[Instr_T1(w)];
      // The size is compared with what is left instead of adding it to pc, so a truncated last
      // instruction is caught before its operand is read.
      if (size > length - pc) {
        VM_SAVE();
        VM_Error(ctx, "VM :: Execution Error - operand beyond the end of the code");
        break;
      }
      operand = code + pc;
      pc += size;
      ctx->operandSize = size;
    }
    const uint32_t op = Instr_Opcode(w);
    // Each instruction: the common case the prepared entries share, else its
    // full handler. (No do-while: VM_NEXT's break leaves the switch.)
#define VM_TOP(top)              \
  if (uint8_t* top_ = (top)) {   \
    sp = top_;                   \
    VM_NEXT();                   \
  }
    switch (op) {
      case OP_PUSH:
        if (!operand) {
          // A push whose type has neither an operand nor an immediate does nothing.
          if (Instr_T1(w) != VT_IMMEDIATE) break;
          sp -= 4;
          Wr(sp, Instr_Imm16(w));
          VM_NEXT();
        }
        // The fast path answers false when it does not apply, and the full handler then does the
        // same work from the same sp.
        if (Instr_T1(w) == VT_VARIABLE && FastPushVariable(ctx, Rd<uint32_t>(operand), w, sp)) VM_NEXT();
        VM_SLOW(DoPush(ctx, w, sp, operand));
        break;
      case OP_POP:
        // A pop with an immediate type names no variable; it rearranges the stack.
        if (Instr_T1(w) == VT_IMMEDIATE) {
          VM_SLOW(DoShuffle(ctx, w, sp));
          break;
        }
        if (operand && FastPopVariable(ctx, Rd<uint32_t>(operand), w, sp)) VM_NEXT();
        VM_SLOW(PopVariable(ctx, operand ? Rd<uint32_t>(operand) : 0, w, sp));
        break;
      case OP_DUP:
        VM_SLOW(DoDup(ctx, w, sp));
        break;
      case OP_CONV: {
        const uint32_t tb = Instr_TypeByte(w);
        // The type byte holds T2 in its high half and T1 in its low half, so this is a conversion
        // from a variable to an int, and the next line the reverse. A null from the helper means
        // the top is not of that simple form, and DoConv takes over.
        if (tb == ((VT_INT << 4) | VT_VARIABLE)) VM_TOP(RealToIntOnTop(sp, frameTop));
        if (tb == ((VT_VARIABLE << 4) | VT_INT)) VM_TOP(IntToRealOnTop(sp, frameTop));
        VM_SLOW(DoConv(ctx, w, sp));
        break;
      }
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_MOD:
      case OP_REM:
      case OP_AND:
      case OP_OR:
      case OP_XOR:
      case OP_SHL:
      case OP_SHR:
        if (IsArithOp(op)) VM_TOP(ArithOnTop(sp, frameTop, w, op));
        if ((op == OP_AND || op == OP_OR || op == OP_XOR) && !Instr_HasOperand(w) &&
            Instr_TypeByte(w) == ((VT_BOOL << 4) | VT_BOOL))
          VM_TOP(LogicOnTop(sp, frameTop, op));
        VM_SLOW(DoBinary(ctx, w, sp));
        break;
      case OP_NEG:
      case OP_NOT:
        if (op == OP_NEG && !Instr_HasOperand(w)) VM_TOP(NegOnTop(sp, frameTop, w));
        VM_SLOW(DoNegNot(ctx, w, sp));
        break;
      case OP_SLT:
      case OP_SLE:
      case OP_SEQ:
      case OP_SNE:
      case OP_SGE:
      case OP_SGT:
        VM_TOP(CompareOnTop(sp, frameTop, w, op));
        VM_SLOW(DoCompare(ctx, w, sp));
        break;
      case OP_B:
      case OP_BT:
      case OP_BF: {
        if (VM_PumpDue()) {
          VM_SAVE();
          if (!VM_CountBranch()) {
            // The run is to be given up: its script frames are unwound, and the context is marked
            // stopped with pc at the end so that nothing more of it runs.
            VM_GiveUpRunningCode();
            UnwindFrames(ctx);
            ctx->stopped = true;
            ctx->pc = ctx->code.length;
            goto done;
          }
          VM_LOAD();
          quiet = false;  // the pump may have opened the debugger
        } else {
          ++g_VM.branchCount;
        }
        bool jump = true;
        if (op != OP_B) {
          // The condition is read here without a handler, so the frame limit has to be tested
          // before the read.
          if (sp + 4 > frameTop) {
            VM_SAVE();
            VM_Error(ctx, "VM :: Execution Error - stack underflow");
            goto done;
          }
          int32_t v = Rd<int32_t>(sp);
          sp += 4;
          jump = op == OP_BT ? v != 0 : v == 0;
        }
        // The offset counts words from the branch itself: at 40 with offset -5 goes to 20. A
        // target outside the code is caught at the top of the loop. When the jump is not taken, pc
        // already points at the next instruction.
        if (jump) pc = at + Instr_Offset24(w) * 4;
        VM_NEXT();
      }
      case OP_CALL:
        VM_SLOW(DoCall(ctx, w, sp, operand));
        break;
      case OP_PUSHENV:
        VM_SLOW(PushEnv(ctx, w, at, sp));
        break;
      case OP_POPENV:
        VM_SLOW(PopEnv(ctx, w, at, sp));
        break;
      case OP_RET:
        if (ctx->callDepth == 0) {
          // Moving pc to the end lets the top of the loop finish the run; the value stays on the
          // stack, where TakeResult picks it up.
          pc = length;
        } else {
          uint32_t t = Instr_T1(w);
          // A type beyond VT_STRING has no slot, so it returns zero bytes. The size is tested
          // against the callee's frame, which keeps a return from taking the caller's values.
          int32_t size = t <= VT_STRING ? VM_SlotSize(t) : 0;
          VM_SAVE();
          if (Underflows(ctx, sp, size)) {
            VM_Error(ctx, "VM :: Execution Error - stack underflow");
            goto done;
          }
          LeaveScript(ctx, sp, size);
          VM_LOAD();
        }
        break;
      case OP_EXIT:
        if (ctx->callDepth == 0) {
          pc = length;
        } else {
          VM_SAVE();
          LeaveScriptWithZero(ctx);
          VM_LOAD();
        }
        break;
      case OP_POPZ:
        if (Instr_IsBreak(w)) {
          VM_SLOW(DoBreakWord(ctx, w, sp));
        } else if (sp + VM_SlotSize(Instr_T1(w)) > frameTop) {
          VM_SAVE();
          VM_Error(ctx, "VM :: Execution Error - stack underflow");
          goto done;
        } else {
          sp = DoPopz(w, sp);
          VM_NEXT();
        }
        break;
    }
    // Reached by the instruction that ran under a break because VM_NEXT does not chain while quiet
    // is false.
    if (__builtin_expect(rearm, 0)) Code_ArmBreakpoints();
    // Catches handlers that moved sp past the frame without a test of their own. The saved sp is
    // pulled back to the frame mark so that what follows does not treat the caller's values as
    // popped.
    if (sp > frameTop) {
      ctx->sp = frameTop;
      ctx->pc = pc;
      VM_Error(ctx, "VM :: Execution Error - stack underflow");
      break;
    }
  }
done:
#undef VM_TOP
#undef VM_NEXT
#undef VM_SLOW
#undef VM_LOAD
#undef VM_SAVE
  TakeResult(ctx, result);
  // Script calls change the argument count, and a run given up inside one does not put it back
  // itself.
  g_VM.argumentCount = savedArgumentCount;
}

// Prepares a context that VM_BatchRun can start several times: a copy of the view, the stack block
// of this nesting level and a locals list. False means refused; VM_BatchRun and VM_BatchEnd both
// check for that, so they may still be called.
bool VM_BatchBegin(VMBatch* batch, const VMCodeView* code) {
  if (!g_VM.initialised) VM_Init();
  VMContext& ctx = batch->ctx;
  batch->name = code->name;
  // Past the shared native stack budget every run of the batch is refused.
  batch->refused = Code_StackExhausted();
  if (batch->refused) return false;
  ctx.operandSize = 0;
  ctx.code = *code;
  // A view its prepared form keeps as its own lets calls from the run save
  // and restore the form's pointer in place of the whole view.
  const VMPrepared* prepared = code->prepared;
  ctx.viewOwner = prepared && std::memcmp(code, &prepared->view, sizeof(VMCodeView)) == 0 ? prepared : nullptr;
  // Code without bytecode gets length 0, so a run of it ends at the first check.
  if (!ctx.code.bytecode) ctx.code.length = 0;
  // The stack block of this nesting level, kept from the last run at it.
  const int32_t level = g_VM.runDepth;
  if (level >= g_VM.stackPoolLength) {
    const int32_t n = g_VM.stackPoolLength * 2 + 4;
    g_VM.stackPool = static_cast<VMStackBlock*>(MEM_REALLOC(g_VM.stackPool, sizeof(VMStackBlock) * size_t(n)));
    // The pool grows from 0 to 4 to 12 entries. The new ones are cleared because a null base is
    // what tells the code below to allocate a block.
    for (int32_t k = g_VM.stackPoolLength; k < n; ++k) g_VM.stackPool[k] = VMStackBlock{nullptr, 0};
    g_VM.stackPoolLength = n;
  }
  // The reference is taken after the resize, which may move the pool.
  VMStackBlock& block = g_VM.stackPool[level];
  if (!block.base) {
    // The guard bytes come on top of the size noted in the block, so they lie above stackTop and
    // are not counted as stack.
    block.base = static_cast<uint8_t*>(MEM_ALLOC(size_t(VM_STACK_STEP) + STACK_GUARD));
    block.size = VM_STACK_STEP;
  }
  // A run started from within this one then takes the next block and leaves this one alone.
  g_VM.runDepth = level + 1;
  batch->level = level;
  ctx.stackBase = block.base;
  ctx.stackSize = block.size;
  ctx.stackTop = ctx.stackBase + block.size;
  ctx.locals = TakeLocals();
  return true;
}

bool VM_BatchBeginCode(VMBatch* batch, CCode* code) {
  // An event runs the same code object frame after frame: its prepared
  // form's view serves while nothing it was made from has changed.
  if (code->prepared && KeptViewCurrent(code, code->prepared)) return VM_BatchBegin(batch, &code->prepared->view);
  // The view may live on this stack frame because VM_BatchBegin copies it into the context.
  VMCodeView view;
  ViewOfCode(code, &view);
  return VM_BatchBegin(batch, &view);
}

// Runs the prepared code once for self and other. True means it ran to its end; false means the
// batch was refused, a stop is under way or the run was stopped.
bool VM_BatchRun(VMBatch* batch, CInstance* self, CInstance* other, ScriptValue* result) {
  if (g_VM.traceCalls) Code_Console(CODE_CONSOLE_OUTPUT)->Output("script = %s\n", batch->name ? batch->name : "");
  if (batch->refused) {
    VM_Error(nullptr, "Stack overflow... %s", batch->name ? batch->name : "<unknown>");
    return false;
  }
  // Nothing starts while a stop unwinds the runs this one would be nested in.
  if (!RunEnter()) return false;
  // Lists above this count belong to the run started here; those below are of the runs around it
  // and must stay.
  const int32_t withMark = g_VM.withListCount;
  // A run that ended (or was unwound) at the top leaves the code, the block
  // and the locals list as they were: only the start state is set again.
  VMContext& ctx = batch->ctx;
  ctx.pc = 0;
  ctx.callDepth = 0;
  ctx.stopped = false;
  ctx.sp = ctx.stackTop - 16;
  // The spare slot above the first value reads as nothing left by an earlier run.
  ZeroValues(ctx.sp, 1);
  ctx.frameMark = ctx.sp;
  ctx.self = self;
  ctx.other = other;
  VMContext* previous = g_VM.currentContext;
  g_VM.currentContext = &ctx;
  // While the debugger stays away the prepared entries run the code; the
  // general loop takes over only when they hand back before its end.
  if (ctx.code.prepared && PreparedAllowed() && Code_BreakpointCount() == 0) {
    // A hand-back inside a script call leaves the callee's count for the loop.
    const int32_t savedArgumentCount = g_VM.argumentCount;
    RunPrepared(&ctx);
    // A call depth above 0 means the hand-back came inside a script, so the loop must finish even
    // when pc stands at the end of that script's code.
    if (ctx.stopped || ctx.callDepth != 0 || ctx.pc < ctx.code.length)
      VM_ExecuteLoop(&ctx, result);
    else
      TakeResult(&ctx, result);
    g_VM.argumentCount = savedArgumentCount;
  } else {
    VM_ExecuteLoop(&ctx, result);
  }
  if (ctx.locals->Count() > 0) ctx.locals->Clear();
  // Withs the run left inside (given up, or by `exit`) end with it.
  if (__builtin_expect(g_VM.withListCount > withMark, 0)) ReleaseWithLists(&ctx, withMark, -1);
  // The run this one was nested in becomes the current one again.
  g_VM.currentContext = previous;
  RunLeave();
  return !ctx.stopped;
}

// Gives back what VM_BatchBegin took. A refused batch took nothing, so there is nothing to undo.
void VM_BatchEnd(VMBatch* batch) {
  if (batch->refused) return;
  VMContext& ctx = batch->ctx;
  ReleaseLocals();
  // The block (grown or not) stays for the next run at this level, unless a
  // deep recursion made it large.
  g_VM.runDepth = batch->level;
  VMStackBlock& kept = g_VM.stackPool[batch->level];
  if (ctx.stackSize > VM_STACK_KEEP) {
    MEM_FREE(ctx.stackBase);
    kept = VMStackBlock{nullptr, 0};
  } else {
    // The pool entry is rewritten from the context, since growth during a run may have replaced
    // the block it held.
    kept = VMStackBlock{ctx.stackBase, ctx.stackSize};
  }
}

bool VM_Exec_Run(const VMCodeView* code, CInstance* self, CInstance* other, ScriptValue* result) {
  // Having no code counts as a successful run, and result is left as it was.
  if (!code) return true;
  // A run entered from within runs (script_execute, events, with) takes
  // native stack: past the shared budget it is refused as an overflow.
  CCodeStackScope stackScope;
  VMBatch batch;
  // The answer is not needed here: for a refused batch VM_BatchRun reports the overflow and
  // returns false, and VM_BatchEnd does nothing.
  VM_BatchBegin(&batch, code);
  const bool ok = VM_BatchRun(&batch, self, other, result);
  VM_BatchEnd(&batch);
  return ok;
}

