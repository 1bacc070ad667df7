#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_VMInternal.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Instruction.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_Services.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Main.h"
#include "Platform/MemoryManager.h"

SVMState g_VM;
// Other modules read these by their old names.
VMContext*& VM_CurrentContext = g_VM.currentContext;
int32_t& VM_ArgumentCount = g_VM.argumentCount;
int32_t& VM_MaxStackUse = g_VM.maxStackUse;
bool& VM_TraceCalls = g_VM.traceCalls;

namespace {

// Slack above the top of the stack block: one malformed instruction may read
// a little past the top before the loop notices and stops it.
constexpr int32_t STACK_GUARD = 1024;
constexpr double DIVIDE_THRESHOLD = 1e-10;

bool ResolveScriptByIndex(int32_t index, VMCodeView* out);
void KeepView(VMPrepared* prepared, const VMCodeView& view);

constexpr int32_t VM_STACK_KEEP = 4 * VM_STACK_STEP;

template <class T>
inline T Rd(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
inline void Wr(uint8_t* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}

inline void FreeString(char* s) {
  if (s) MEM_FREE(s);
}

struct VMPrepIns;
}  // namespace

struct VMPrepared {
  const VMBuffer* buffer;  // what it was built from
  const uint8_t* bytecode;
  int32_t length;
  int32_t count;  // entries: one per word, and the end entry
  VMPrepIns* ins;
  int32_t localSlots;  // user variables given a slot of the run's node cache
  // The code's view as its last lookup made it: script calls from prepared
  // entries enter the callee with it instead of making it again.
  VMCodeView view;
};

namespace {

// The record a script call leaves on the stack in place of its arguments:
// the caller's state. The callee's argument values live in a block of the
// frame pool (they never move while the script runs); the caller's stay in
// their own block, so only the pointer to them is kept.
struct VMFrame {
  int32_t pc;
  int32_t argumentCount;
  int64_t markDistance;  // saved frame mark, counted down from the top of the block
  CInstance* self;
  CInstance* other;
  // The caller's code: the view of a prepared form when it ran on one (the
  // view stays in the prepared form), else the view itself in `code`.
  const VMPrepared* codeOwner;
  VMCodeView code;         // unwritten when codeOwner is set
  CVariableList* locals;
  ScriptValue* arguments;  // the caller's argument values
  uint32_t argumentStores; // g_ScriptArgumentStores when the call began
  int32_t unused;
};

// Copies n values one by one: calls move a handful of arguments, where a
// general block copy costs more than the copying.
// Callers keep these loops as loops (no-tree-loop-distribute-patterns).
#define VM_NO_BLOCK_CALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))
__attribute__((always_inline)) inline void CopyValues(void* to, const void* from, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  for (int32_t k = 0; k < n; ++k) {
    uint64_t a, b;
    std::memcpy(&a, s + 16 * k, 8);
    std::memcpy(&b, s + 16 * k + 8, 8);
    std::memcpy(d + 16 * k, &a, 8);
    std::memcpy(d + 16 * k + 8, &b, 8);
  }
}
__attribute__((always_inline)) inline void ZeroValues(void* to, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint64_t z = 0;
  for (int32_t k = 0; k < 2 * n; ++k) std::memcpy(d + 8 * k, &z, 8);
}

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

inline bool IsNum(uint32_t t) { return t == VT_DOUBLE || t == VT_INT || t == VT_LONG; }
inline double ToD(const Opnd& o) {
  switch (o.type) {
    case VT_DOUBLE: return o.d;
    case VT_FLOAT: return o.f;
    case VT_LONG: return double(o.l);
    default: return double(o.i);  // int, bool
  }
}
inline int64_t ToL(const Opnd& o) {
  switch (o.type) {
    case VT_DOUBLE: return Value_TruncInt64(o.d);
    case VT_FLOAT: return Value_TruncInt64(o.f);
    case VT_LONG: return o.l;
    default: return o.i;
  }
}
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
    case VT_WATCHSTRING: o->type = VT_STRING; o->s = Rd<char*>(p); return 8;
    case VT_VARIABLE: *raw = Rd<ScriptValue>(p); o->var = true; return 16;
    default: return 0;
  }
}

enum ResolveMode { RESOLVE_ARITH, RESOLVE_COMPARE };

// A variable operand taken by its kind; the value's string moves into o.
// Null when it resolved, else the message (the value is then released).
const char* ResolveVar(ScriptValue* v, Opnd* o, ResolveMode mode) {
  switch (v->Kind()) {
    case VALUE_REAL: o->type = VT_DOUBLE; o->d = v->real; return nullptr;
    case VALUE_STRING: o->type = VT_STRING; o->s = v->str; return nullptr;
    case VALUE_INT64: o->type = VT_LONG; o->l = v->i64; return nullptr;
    case VALUE_INT32: o->type = VT_INT; o->i = v->i32; return nullptr;
    default: break;
  }
  if (mode == RESOLVE_COMPARE) {
    switch (v->Kind()) {
      case VALUE_PTR: o->type = VT_LONG; o->l = int64_t(intptr_t(v->ptr)); return nullptr;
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
  o->type = VT_INT;
  o->i = 0;
  return msg;
}

// Pushes a result: a 16-byte value when a variable took part, else the type's slot.
uint8_t* PushOpnd(uint8_t* sp, const Opnd& r, bool asVar) {
  if (asVar) {
    ScriptValue v;
    v.flags = 0;
    v.i64 = 0;
    switch (r.type) {
      case VT_DOUBLE: v.real = r.d; v.kind = VALUE_REAL; break;
      case VT_INT: v.i32 = r.i; v.kind = VALUE_INT32; break;
      case VT_LONG: v.i64 = r.l; v.kind = VALUE_INT64; break;
      case VT_STRING: v.str = r.s; v.kind = VALUE_STRING; break;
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

inline bool Underflows(const VMContext* ctx, const uint8_t* sp, int64_t bytes) {
  return sp + bytes > ctx->frameMark;
}

// --- Arithmetic

const char* const kExecError[] = {
    nullptr, nullptr, nullptr, "DoConv :: Execution Error",
    "DoMul :: Execution Error", "DoDiv :: Execution Error", "DoRem :: Execution Error",
    "DoMod :: Execution Error", "DoAdd :: Execution Error", "DoSub:: Execution Error",
    "DoAnd :: Execution Error", "DoOr :: Execution Error", "DoXor :: Execution Error",
    nullptr, nullptr, "DoShl :: Execution Error", "DoShr :: Execution Error"};

inline int32_t WrapAdd32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int64_t WrapAdd64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t WrapSub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t WrapMul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
// Quotient and remainder that never trap: the lowest value divided by -1 wraps.
// The two 32-bit integers on the stack top combined by +, - or * (wrapping);
// returns the new top. Shared by the general loop and the prepared form.
inline uint8_t* IntArithOnTop(uint8_t* sp, uint32_t op) {
  const int32_t b = Rd<int32_t>(sp), a = Rd<int32_t>(sp + 4);
  sp += 4;
  Wr(sp, op == OP_ADD ? WrapAdd32(a, b) : op == OP_SUB ? WrapSub32(a, b) : WrapMul32(a, b));
  return sp;
}

inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? int64_t(0ull - uint64_t(a)) : a / b; }
inline int32_t Mod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Mod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

char* RepeatString(const char* s, int64_t times, bool* tooLong) {
  *tooLong = false;
  size_t len = s ? std::strlen(s) : 0;
  if (times <= 0 || len == 0) return String_Dup("");
  if (uint64_t(len) * uint64_t(times) > 0x7FFFFFF0ull) {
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
          res->i = op == OP_ADD ? WrapAdd32(l.i, r.i) : op == OP_SUB ? WrapSub32(l.i, r.i) : WrapMul32(l.i, r.i);
        } else {
          int64_t a = ToL(l), b = ToL(r);
          res->type = VT_LONG;
          res->l = op == OP_ADD ? WrapAdd64(a, b) : op == OP_SUB ? WrapSub64(a, b) : WrapMul64(a, b);
        }
        return nullptr;
      }
      if (op == OP_ADD && l.type == VT_STRING && r.type == VT_STRING) {
        res->type = VT_STRING;
        res->s = String_Concat(l.s ? l.s : "", r.s ? r.s : "");
        return nullptr;
      }
      if (op == OP_MUL && (l.type == VT_DOUBLE || l.type == VT_INT) && r.type == VT_STRING) {
        bool tooLong;
        int64_t times = l.type == VT_DOUBLE ? Value_TruncInt64(l.d) : l.i;
        res->type = VT_STRING;
        res->s = RepeatString(r.s, times, &tooLong);
        if (tooLong) {
          res->type = VT_INT;
          return kExecError[op];
        }
        return nullptr;
      }
      return kExecError[op];
    case OP_DIV:
    case OP_MOD:
      if (!num) return kExecError[op];
      if (r.type == VT_DOUBLE ? std::fabs(r.d) < DIVIDE_THRESHOLD : ToL(r) == 0)
        return op == OP_DIV ? "DoDiv :: Divide by zero" : "DoMod :: Divide by zero";
      if (dbl) {
        res->type = VT_DOUBLE;
        res->d = op == OP_DIV ? ToD(l) / ToD(r) : Operator_RealMod(ToD(l), ToD(r));
      } else if (ii) {
        res->type = VT_INT;
        res->i = op == OP_DIV ? Div32(l.i, r.i) : Mod32(l.i, r.i);
      } else {
        res->type = VT_DOUBLE;
        res->d = double(op == OP_DIV ? Div64(ToL(l), ToL(r)) : Mod64(ToL(l), ToL(r)));
      }
      return nullptr;
    case OP_REM: {
      if (!num) return kExecError[op];
      int64_t a = ToL(l), b = ToL(r);
      if (b == 0) return "DoRem :: Divide by zero";
      int64_t q = Div64(a, b);
      if (ii) {
        res->type = VT_INT;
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
      if (l.type == VT_BOOL && r.type == VT_BOOL) {
        res->type = VT_BOOL;
        if (op == OP_AND) res->i = (l.i == 1 && r.i == 1) ? 1 : 0;
        else if (op == OP_OR) res->i = (l.i == 1 || r.i == 1) ? 1 : 0;
        else res->i = ((l.i != 0) != (r.i != 0)) ? 1 : 0;
        return nullptr;
      }
      if (!num) return kExecError[op];
      {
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
        uint32_t n = uint32_t(r.type == VT_INT ? r.i : Value_TruncInt32(r.d)) & 31u;
        int32_t v = op == OP_SHL ? int32_t(uint32_t(l.i) << n) : (l.i >> n);
        if (r.type == VT_INT) {
          res->type = VT_INT;
          res->i = v;
        } else {
          res->type = VT_DOUBLE;
          res->d = v;
        }
        return nullptr;
      }
      {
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

// --- Comparison


__attribute__((always_inline)) inline bool CompareTruth(uint32_t op, double d, double e) {
  // Equality and less-than, met most, before the choice among the rest.
  if (op == OP_SEQ) return d == 0 || std::fabs(d) < e;
  if (op == OP_SLT) return d < -e;
  switch (op) {
    case OP_SLT: return d < -e;
    case OP_SLE: return d <= e;
    // Identical values are equal whatever the epsilon, as Value_Equal has it.
    case OP_SEQ: return d == 0 || std::fabs(d) < e;
    case OP_SNE: return d != 0 && std::fabs(d) > e;
    case OP_SGE: return d >= -e;
    case OP_SGT: return d > e;
    default: return false;
  }
}

inline bool IsCmpNum(uint32_t t) {
  return t == VT_DOUBLE || t == VT_FLOAT || t == VT_INT || t == VT_LONG || t == VT_BOOL;
}

// The difference left - right; false when the pair cannot be compared.
bool CompareDiff(const Opnd& l, const Opnd& r, double* d) {
  if (IsCmpNum(l.type) && IsCmpNum(r.type)) {
    const bool lf = l.type == VT_DOUBLE || l.type == VT_FLOAT;
    const bool rf = r.type == VT_DOUBLE || r.type == VT_FLOAT;
    if (lf || rf) {
      double diff = ToD(l) - ToD(r);
      if ((l.type == VT_BOOL && rf) || (r.type == VT_BOOL && lf)) diff = std::trunc(diff);
      *d = diff;
    } else {
      // Exact: neither 32- nor 64-bit differences may wrap.
      *d = double(__int128(ToL(l)) - __int128(ToL(r)));
    }
    return true;
  }
  if (l.type == VT_STRING && r.type == VT_STRING) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(l.s ? l.s : "");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(r.s ? r.s : "");
    while (*a && *a == *b) ++a, ++b;
    *d = *a < *b ? -1.0 : *a > *b ? 1.0 : 0.0;
    return true;
  }
  if (l.type == VT_BOOL && r.type == VT_STRING) {
    *d = double(l.i - (r.s ? 1 : 0));
    return true;
  }
  if (l.type == VT_STRING && r.type == VT_BOOL) {
    *d = double((l.s ? 1 : 0) - r.i);
    return true;
  }
  return false;
}

// --- Conversion helpers

double ParseDouble(const char* s) {
  if (!s) return 0.0;
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  const char* start = p;
  bool neg = false;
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
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  (void)start;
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
    if (v < 0x80000000ll) v = v * 10 + (*p - '0');
    ++p;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return int32_t(v);
}

char* FormatNumber(const char* format, double d) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, d);
  return String_Dup(buf);
}

}  // namespace

// --- Services

void VM_SetStackLimit(int32_t bytes) { g_VM.stackLimit = bytes < VM_STACK_STEP ? VM_STACK_STEP : bytes; }
int32_t VM_GetStackLimit() { return g_VM.stackLimit; }
void VM_SetScriptResolver(VMScriptResolver fn) { g_VM.scriptResolver = fn; }

STARTUP_CODE void VM_SetExtensionCaller(VMExtensionCaller fn) { g_VM.extensionCaller = fn; }
STARTUP_CODE void VM_SetMessagePump(VMMessagePump fn) { g_VM.messagePump = fn; }
uint32_t VM_BranchCount() { return g_VM.branchCount; }
STARTUP_CODE void VM_SetAssetStrings(VMAssetStringLookup lookup) { g_VM.assetStrings = lookup; }

void VM_SetWatchStrings(const char* const* strings, int32_t count) {
  g_VM.watchStrings = strings;
  g_VM.watchStringCount = strings ? count : 0;
}
const char* VM_GetLastError() { return g_VM.lastError; }
void VM_ClearLastError() { g_VM.lastError[0] = 0; }

// --- Locals pool

CVariableList* VM_GetLocalsList() {
  if (g_VM.localsPoolDepth >= g_VM.localsPoolLength) {
    int32_t n = g_VM.localsPoolLength + g_VM.localsPoolLength / 2 + 4;
    g_VM.localsPool = static_cast<CVariableList**>(MEM_REALLOC(g_VM.localsPool, sizeof(CVariableList*) * size_t(n)));
    g_VM.argumentBlocks = static_cast<ScriptValue**>(MEM_REALLOC(g_VM.argumentBlocks, sizeof(ScriptValue*) * size_t(n)));
    for (int32_t k = g_VM.localsPoolLength; k < n; ++k) g_VM.localsPool[k] = nullptr, g_VM.argumentBlocks[k] = nullptr;
    g_VM.localsPoolLength = n;
  }
  CVariableList*& slot = g_VM.localsPool[g_VM.localsPoolDepth];
  if (!slot) slot = new CVariableList();
  else if (slot->Count() > 0) slot->Clear();
  ++g_VM.localsPoolDepth;
  return slot;
}

void VM_ReleaseLocalsList() {
  if (g_VM.localsPoolDepth > 0) --g_VM.localsPoolDepth;
}

int32_t VM_LocalsPoolDepth() { return g_VM.localsPoolDepth; }

STARTUP_CODE void VM_FreeLocalsPool() {
  for (int32_t k = 0; k < g_VM.localsPoolLength; ++k) {
    delete g_VM.localsPool[k];
    if (ScriptValue* block = g_VM.argumentBlocks[k]) {
      for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) Value_Free(&block[i]);
      MEM_FREE(block);
    }
  }
  MEM_FREE(g_VM.localsPool);
  MEM_FREE(g_VM.argumentBlocks);
  for (int32_t k = 0; k < g_VM.stackPoolLength; ++k) MEM_FREE(g_VM.stackPool[k].base);
  MEM_FREE(g_VM.stackPool);
  g_VM.stackPool = nullptr;
  g_VM.stackPoolLength = 0;
  g_VM.localsPool = nullptr;
  g_VM.argumentBlocks = nullptr;
  g_VM.localsPoolLength = 0;
  g_VM.localsPoolDepth = 0;
}

// --- Frames

namespace {

// VM_GetLocalsList without the call when the pool already holds an empty list.
inline CVariableList* TakeLocals() {
  if (g_VM.localsPoolDepth < g_VM.localsPoolLength) {
    CVariableList* list = g_VM.localsPool[g_VM.localsPoolDepth];
    if (list && list->Count() == 0) {
      ++g_VM.localsPoolDepth;
      return list;
    }
  }
  return VM_GetLocalsList();
}

// Leaves the running script: its locals go back to the pool, the caller's
// code, instances and arguments return, and `value` (size bytes, up to 16)
// becomes the top of the caller's stack.
// Inline in the prepared entries' return; LeaveScript elsewhere.
__attribute__((always_inline)) inline void LeaveScriptInline(VMContext* ctx, const uint8_t* value, int32_t size) {
  // Always 16 bytes (the block has slack above its top): a copy of a fixed
  // size needs no library call; the bytes past the value's size are unused.
  // Read in two halves, as values are written: one 16-byte read of two
  // fresh 8-byte stores would wait for them to reach the cache.
  uint64_t saved[2] = {0, 0};
  if (size > 0) saved[0] = Rd<uint64_t>(value), saved[1] = Rd<uint64_t>(value + 8);
  uint8_t* frameAt = ctx->frameMark;
  --ctx->callDepth;
  if (Profiler_Active) Code_ProfilerPop();
  if (ctx->locals->Count() > 0) ctx->locals->Clear();
  VM_ReleaseLocalsList();
  ctx->locals = Rd<CVariableList*>(frameAt + offsetof(VMFrame, locals));
  ctx->self = Rd<CInstance*>(frameAt + offsetof(VMFrame, self));
  ctx->other = Rd<CInstance*>(frameAt + offsetof(VMFrame, other));
  ctx->pc = Rd<int32_t>(frameAt + offsetof(VMFrame, pc));
  // A caller on the same prepared form (a recursion) has its view in place already.
  const VMPrepared* owner = Rd<const VMPrepared*>(frameAt + offsetof(VMFrame, codeOwner));
  if (!owner) std::memcpy(&ctx->code, frameAt + offsetof(VMFrame, code), sizeof(VMCodeView));
  else if (owner != ctx->viewOwner) ctx->code = owner->view;
  ctx->viewOwner = owner;
  ctx->frameMark = ctx->stackTop - Rd<int64_t>(frameAt + offsetof(VMFrame, markDistance));
  // The script's argument block goes back to the pool zeroed: the values
  // the call brought, and the rest only when the script stored into them.
  // The first four are looked at always (calls rarely pass more; unused
  // values are zero bytes, a real): one test tells whether any owns memory.
  ScriptValue* block = g_ScriptArguments;
  int32_t used = g_VM.argumentCount <= 4 ? 4 : g_VM.argumentCount > SCRIPT_ARG_COUNT ? SCRIPT_ARG_COUNT : g_VM.argumentCount;
  if (Rd<uint32_t>(frameAt + offsetof(VMFrame, argumentStores)) != g_ScriptArgumentStores) used = SCRIPT_ARG_COUNT;
  // A bit per kind (kinds past 31 may set a string's or an array's bit: then the loop looks closer).
  uint32_t kinds = 0;
  for (int32_t k = 0; k < 4; ++k) kinds |= 1u << (block[k].kind & 31);
  if ((kinds & ((1u << VALUE_STRING) | (1u << VALUE_ARRAY))) || used > 4) {
    for (int32_t k = 0; k < used; ++k) {
      const uint32_t kind = block[k].Kind();
      if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_Free(&block[k]);
    }
  }
  ZeroValues(block, 4);
  if (used > 4) ZeroValues(block + 4, used - 4);
  g_VM.argumentCount = Rd<int32_t>(frameAt + offsetof(VMFrame, argumentCount));
  g_ScriptArguments = Rd<ScriptValue*>(frameAt + offsetof(VMFrame, arguments));
  ctx->sp = frameAt + sizeof(VMFrame) - 16;
  if (size > 0) Wr(ctx->sp, saved[0]), Wr(ctx->sp + 8, saved[1]);
}

VM_NO_BLOCK_CALLS void LeaveScript(VMContext* ctx, const uint8_t* value, int32_t size) {
  LeaveScriptInline(ctx, value, size);
}

void LeaveScriptWithZero(VMContext* ctx) {
  ScriptValue zero;
  zero.flags = 0;
  zero.kind = VALUE_REAL;
  zero.real = 0.0;
  uint8_t bytes[16];
  std::memcpy(bytes, &zero, 16);
  LeaveScript(ctx, bytes, 16);
}

// After an error while errors are captured: every script frame is left so
// the arguments and the locals pool are as they were before the run.
void UnwindFrames(VMContext* ctx) {
  while (ctx->callDepth > 0) {
    uint8_t none[16] = {};
    LeaveScript(ctx, none, 0);
  }
}

// Grows the block so that at least `need` bytes plus the low-water mark are
// free below the stack pointer. False (after the overflow report) at the limit.
bool GrowStack(VMContext* ctx, int64_t need) {
  int64_t used = ctx->stackTop - ctx->sp;
  int64_t size = ctx->stackSize;
  // Geometric growth in whole steps: a deep recursion copies the stack a
  // logarithmic number of times.
  while (size - used < need + VM_STACK_LOW_WATER) size += size / 2 / VM_STACK_STEP * VM_STACK_STEP + VM_STACK_STEP;
  // The last growth stops at the limit rather than past it.
  const int64_t cap = int64_t(g_VM.stackLimit) / VM_STACK_STEP * VM_STACK_STEP;
  if (size > g_VM.stackLimit && cap - used >= need + VM_STACK_LOW_WATER) size = cap;
  if (size > g_VM.stackLimit) {
    VM_Error(ctx, "Stack overflow... %s", ctx->code.name ? ctx->code.name : "<unknown>");
    return false;
  }
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(size) + STACK_GUARD));
  uint8_t* top = block + size;
  std::memcpy(top - used, ctx->sp, size_t(used) + STACK_GUARD);
  int64_t markDistance = ctx->stackTop - ctx->frameMark;
  MEM_FREE(ctx->stackBase);
  ctx->stackBase = block;
  ctx->stackTop = top;
  ctx->stackSize = int32_t(size);
  ctx->sp = top - used;
  ctx->frameMark = top - markDistance;
  return true;
}

inline bool EnsureStack(VMContext* ctx, int64_t need) {
  if (ctx->sp - ctx->stackBase >= need + VM_STACK_LOW_WATER) return true;
  return GrowStack(ctx, need);
}

// --- Error report view of the running machine

// The code a frame record's caller ran.
inline const VMCodeView& CodeOfFrame(const VMFrame& f) { return f.codeOwner ? f.codeOwner->view : f.code; }


const ErrorVMContext* ErrorContextOfVM() {
  VMContext* ctx = g_VM.currentContext;
  if (!ctx) return nullptr;
  ErrorVMContext& e = g_VM.errorContext;
  e.codeName = ctx->code.name;
  e.lineTable = ctx->code.lines;
  e.lineCount = ctx->code.lineCount;
  e.offset = ctx->pc;
  e.source = ctx->code.source;
  e.callDepth = ctx->callDepth;
  int32_t n = 0;
  const uint8_t* mark = ctx->frameMark;
  for (int32_t depth = ctx->callDepth; depth > 0 && n < VM_ERROR_FRAME_MAX; --depth) {
    VMFrame f;
    std::memcpy(&f, mark, sizeof(VMFrame));
    ErrorCallFrame& c = g_VM.errorFrames[n++];
    const VMCodeView& code = CodeOfFrame(f);
    c.codeName = code.name;
    c.lineTable = code.lines;
    c.lineCount = code.lineCount;
    c.returnOffset = f.pc;
    c.source = code.source;
    mark = ctx->stackTop - f.markDistance;
  }
  e.frames = g_VM.errorFrames;
  e.frameCount = n;
  g_VM.localsDump.list = ctx->locals;
  e.locals = &g_VM.localsDump;
  g_VM.selfDump.list = Variable_ListOf(ctx->self);
  e.selfVariables = &g_VM.selfDump;
  return &e;
}

}  // namespace

int32_t VM_WalkFrames(const VMContext* ctx, void (*fn)(void* user, const VMFrameInfo& frame), void* user) {
  if (!ctx) return 0;
  int32_t n = 0;
  const uint8_t* mark = ctx->frameMark;
  for (int32_t depth = ctx->callDepth; depth > 0; --depth) {
    if (mark < ctx->stackBase || mark + sizeof(VMFrame) > ctx->stackTop) break;
    // Frames sit at any byte of the stack: read a copy, pointing the
    // arguments at the values in place.
    VMFrame copy;
    std::memcpy(&copy, mark, sizeof(VMFrame));
    const VMFrame* f = &copy;
    const VMCodeView& code = CodeOfFrame(*f);
    if (!code.bytecode) break;
    VMFrameInfo info;
    info.bytecode = code.bytecode;
    info.pc = f->pc;
    info.argumentCount = f->argumentCount < 0 ? 0 : f->argumentCount > SCRIPT_ARG_COUNT ? SCRIPT_ARG_COUNT : f->argumentCount;
    info.self = f->self;
    info.other = f->other;
    info.locals = f->locals;
    info.arguments = f->arguments;
    fn(user, info);
    ++n;
    mark = ctx->stackTop - f->markDistance;
  }
  return n;
}

namespace {

// The view of a code object's bytecode, line table and text.
void ViewOfCode(CCode* code, VMCodeView* out) {
  std::memset(out, 0, sizeof(*out));
  out->prepared = VM_PrepareCode(code);
  out->name = code->name;
  out->codeIndex = code->codeIndex;
  if (code->bytecode && code->bytecode->data && code->bytecode->size > 0) {
    out->bytecode = code->bytecode->data;
    out->length = code->bytecode->size;
  }
  if (code->lineTable && code->lineTable->data && code->lineTable->size >= int32_t(sizeof(VM_LINE_ENTRY))) {
    out->lines = reinterpret_cast<const VM_LINE_ENTRY*>(code->lineTable->data);
    out->lineCount = code->lineTable->size / int32_t(sizeof(VM_LINE_ENTRY));
  }
  // Code from the asset file has its text from the debug-information file, when there is one.
  out->source = code->vmText ? code->vmText : code->sourceText && code->sourceText[0] ? code->sourceText : nullptr;
  out->strings = code->strings;
  out->stringCount = code->stringCount;
  if (code->prepared) KeepView(code->prepared, *out);
}

bool ResolveScriptByIndex(int32_t index, VMCodeView* out) {
  CCode* code = nullptr;
  if (!Code_ScriptFind(index, &code, nullptr)) return false;
  if (code) ViewOfCode(code, out);
  else std::memset(out, 0, sizeof(*out));
  return true;
}

// Whether the view a prepared form keeps is still the one ViewOfCode would make.
bool KeptViewCurrent(const CCode* code, const VMPrepared* p) {
  const VMBuffer* b = code->bytecode;
  const VMCodeView& v = p->view;
  if (!b || p->buffer != b || p->bytecode != b->data || p->length != b->size || v.prepared != p ||
      v.bytecode != b->data || v.name != code->name || v.codeIndex != code->codeIndex || v.strings != code->strings ||
      v.stringCount != code->stringCount)
    return false;
  const VMBuffer* lines = code->lineTable;
  const bool hasLines = lines && lines->data && lines->size >= int32_t(sizeof(VM_LINE_ENTRY));
  if (v.lines != (hasLines ? reinterpret_cast<const VM_LINE_ENTRY*>(lines->data) : nullptr)) return false;
  if (hasLines && v.lineCount != lines->size / int32_t(sizeof(VM_LINE_ENTRY))) return false;
  return v.source == (code->vmText ? code->vmText : code->sourceText && code->sourceText[0] ? code->sourceText : nullptr);
}

void RunBytecode(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  if (!code) return;
  CCodeStackScope stackScope;
  VMBatch batch;
  VM_BatchBeginCode(&batch, code);
  VM_BatchRun(&batch, self, other, result);
  VM_BatchEnd(&batch);
}

}  // namespace

STARTUP_CODE void VM_Init() {
  ErrorServices services = Error_GetServices();
  services.currentContext = ErrorContextOfVM;
  Error_SetServices(services);
  Code_SetBytecodeRunner(RunBytecode);
  g_VM.initialised = true;
}

// --- Errors

void VM_Error(VMContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  std::vsnprintf(g_VM.lastError, sizeof(g_VM.lastError), format, args);
  va_end(args);
  if (g_ErrorCapture) {
    va_end(again);
    g_ErrorPending = true;
    if (ctx) {
      UnwindFrames(ctx);
      ctx->stopped = true;
      ctx->pc = ctx->code.length;
      ctx->callDepth = 0;
    }
    return;
  }
  // The report gets the whole text, sized to what it formats.
  va_list measure;
  va_copy(measure, again);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  char* text = static_cast<char*>(MEM_ALLOC(size_t(n > 0 ? n : 0) + 1));
  std::vsnprintf(text, size_t(n > 0 ? n : 0) + 1, format, again);
  va_end(again);
  Error_Report(text, true);
  MEM_FREE(text);
  std::fflush(nullptr);
  std::_Exit(-1);
}

// --- Calls

ScriptValue* Builtin_CallByIndex(int32_t index, CInstance* self, CInstance* other, ScriptValue* result,
                                 int32_t argc, ScriptValue** args) {
  if (index < 0 || index >= g_BuiltinFunctionCount || !g_BuiltinFunctions[index].routine) {
    char text[160];
    std::snprintf(text, sizeof(text), "Built-in function %d is not available in this engine", index);
    Error_Report(text, false);
    return result;
  }
  ScriptValue local[16];
  ScriptValue* copies = argc <= 16 ? local : static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * size_t(argc)));
  for (int32_t k = 0; k < argc; ++k) {
    copies[k].kind = VALUE_REAL;
    copies[k].flags = 0;
    copies[k].real = 0;
    Value_Copy(&copies[k], args[k]);
  }
  g_BuiltinFunctions[index].routine(result, self, other, argc, copies);
  for (int32_t k = 0; k < argc; ++k) Value_Free(&copies[k]);
  if (copies != local) MEM_FREE(copies);
  return result;
}

namespace {

// Moves the n arguments off the stack into an aligned array (ownership moves too).
ScriptValue* TakeArguments(uint8_t* sp, int32_t n, ScriptValue* local) {
  ScriptValue* args = n <= 16 ? local : static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * size_t(n)));
  if (n > 0) std::memcpy(static_cast<void*>(args), sp, sizeof(ScriptValue) * size_t(n));
  return args;
}
void DropArguments(ScriptValue* args, int32_t n, ScriptValue* local) {
  for (int32_t k = 0; k < n; ++k) Value_Free(&args[k]);
  if (args != local) MEM_FREE(args);
}

// The caller's state into the frame record, then the callee's in place.
// Field by field: the record may sit at any byte.
__attribute__((always_inline)) inline void SwitchToCallee(VMContext* ctx, uint8_t* frameAt, const VMCodeView& view,
                                                          const VMPrepared* owner, int32_t n, CVariableList* locals,
                                                          ScriptValue* block) {
  Wr(frameAt + offsetof(VMFrame, pc), ctx->pc);
  Wr(frameAt + offsetof(VMFrame, argumentCount), g_VM.argumentCount);
  Wr(frameAt + offsetof(VMFrame, markDistance), int64_t(ctx->stackTop - ctx->frameMark));
  Wr(frameAt + offsetof(VMFrame, self), ctx->self);
  Wr(frameAt + offsetof(VMFrame, other), ctx->other);
  const VMPrepared* callerOwner = ctx->viewOwner;
  Wr(frameAt + offsetof(VMFrame, codeOwner), callerOwner);
  if (!callerOwner) std::memcpy(frameAt + offsetof(VMFrame, code), &ctx->code, sizeof(VMCodeView));
  Wr(frameAt + offsetof(VMFrame, locals), ctx->locals);
  Wr(frameAt + offsetof(VMFrame, arguments), g_ScriptArguments);
  Wr(frameAt + offsetof(VMFrame, argumentStores), g_ScriptArgumentStores);
  ctx->frameMark = frameAt;
  // A recursion keeps the view in place.
  if (!owner || owner != callerOwner) ctx->code = view;
  ctx->viewOwner = owner;
  ctx->pc = 0;
  g_VM.argumentCount = n;
  g_ScriptArguments = block;
  ctx->locals = locals;
  ++ctx->callDepth;
}

// Enters script code with its n arguments on top of the stack at sp: the
// caller's state goes into a frame record in place of the arguments. The new
// stack pointer (the frame position), or the old one after an overflow.
VM_NO_BLOCK_CALLS uint8_t* EnterScript(VMContext* ctx, const VMCodeView& view, int32_t n, uint8_t* sp) {
  if (g_VM.traceCalls) Code_Console(CODE_CONSOLE_OUTPUT)->Output("script call = %s\n", view.name ? view.name : "");
  uint8_t* argEnd = sp + int64_t(n) * 16;
  uint8_t* frameAt = argEnd - sizeof(VMFrame);
  if (frameAt - ctx->stackBase < VM_STACK_LOW_WATER) {
    // Grow first, while the arguments are still on the stack; the frame
    // position moves with the block.
    int64_t fromTop = ctx->stackTop - argEnd;
    ctx->sp = sp;
    if (!GrowStack(ctx, int64_t(sizeof(VMFrame)))) return ctx->sp;
    sp = ctx->sp;
    argEnd = ctx->stackTop - fromTop;
    frameAt = argEnd - sizeof(VMFrame);
  }
  const int32_t depth = g_VM.localsPoolDepth;
  CVariableList* locals = TakeLocals();
  ScriptValue*& slot = g_VM.argumentBlocks[depth];
  if (!slot) {
    slot = static_cast<ScriptValue*>(MEM_ALLOC(sizeof(ScriptValue) * SCRIPT_ARG_COUNT));
    ZeroValues(slot, SCRIPT_ARG_COUNT);
  }
  ScriptValue* block = slot;
  // The call's arguments move into the block (the rest of it is zero bytes)
  // before the record is written over them.
  const int32_t named = n < SCRIPT_ARG_COUNT ? n : SCRIPT_ARG_COUNT;
  CopyValues(block, sp, named);
  // Arguments beyond the sixteen named ones have nowhere to go.
  for (int32_t k = SCRIPT_ARG_COUNT; k < n; ++k) {
    ScriptValue extra = Rd<ScriptValue>(sp + k * 16);
    Value_Free(&extra);
  }
  // The view is its prepared form's own when it was made as that one was.
  const VMPrepared* owner =
      view.prepared && std::memcmp(&view, &view.prepared->view, sizeof(VMCodeView)) == 0 ? view.prepared : nullptr;
  SwitchToCallee(ctx, frameAt, view, owner, n, locals, block);
  if (Profiler_Active) Code_ProfilerPush(PROFILE_CODE, uint32_t(view.codeIndex));
  return frameAt;
}

// EnterScript inline for the common call of the prepared entries: no trace,
// no profiler, room on the stack and a pooled frame ready. Null when any of
// that is missing: EnterScript then does the call.
__attribute__((always_inline)) inline uint8_t* EnterScriptQuick(VMContext* ctx, const VMPrepared* callee, int32_t n,
                                                                uint8_t* sp) {
  uint8_t* frameAt = sp + int64_t(n) * 16 - sizeof(VMFrame);
  const int32_t depth = g_VM.localsPoolDepth;
  if (g_VM.traceCalls || Profiler_Active || n > SCRIPT_ARG_COUNT || frameAt - ctx->stackBase < VM_STACK_LOW_WATER ||
      depth >= g_VM.localsPoolLength)
    return nullptr;
  CVariableList* locals = g_VM.localsPool[depth];
  ScriptValue* block = g_VM.argumentBlocks[depth];
  if (!locals || !block || locals->Count() != 0) return nullptr;
  g_VM.localsPoolDepth = depth + 1;
  CopyValues(block, sp, n);
  SwitchToCallee(ctx, frameAt, callee->view, callee, n, locals, block);
  return frameAt;
}

uint8_t* DoCall(VMContext* ctx, uint32_t w, uint8_t* sp, const uint8_t* operand) {
  if (Instr_T1(w) != VT_INT || !operand) {
    VM_Error(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  int32_t n = int32_t(Instr_Low16(w));
  int32_t id = Rd<int32_t>(operand);
  if (sp + int64_t(n) * 16 > ctx->frameMark) {
    VM_Error(ctx, "DoCall :: Execution Error - %d arguments are not on the stack", n);
    return sp;
  }
  ScriptValue local[16];
  if (id >= FUNCTION_SCRIPT_BASE && id < FUNCTION_EXTENSION_BASE) {
    VMCodeView view;
    std::memset(&view, 0, sizeof(view));
    VMScriptResolver resolve = g_VM.scriptResolver ? g_VM.scriptResolver : ResolveScriptByIndex;
    if (!resolve(id - FUNCTION_SCRIPT_BASE, &view)) {
      DropArguments(TakeArguments(sp, n, local), n, local);
      sp += int64_t(n) * 16;
      ctx->sp = sp;
      VM_Error(ctx, "call to non-existent script\n");
      return sp;
    }
    if (!view.bytecode || view.length <= 0) {
      DropArguments(TakeArguments(sp, n, local), n, local);
      sp += int64_t(n) * 16;
      ScriptValue zero;
      Value_SetReal(&zero, 0.0);
      sp -= 16;
      Wr(sp, zero);
      return sp;
    }
    return EnterScript(ctx, view, n, sp);
  }
  ScriptValue* args = TakeArguments(sp, n, local);
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  if (id >= FUNCTION_EXTENSION_BASE) {
    if (g_VM.extensionCaller) g_VM.extensionCaller(id - FUNCTION_EXTENSION_BASE, n, args, &result);
  } else {
    if (id < 0 || id >= g_BuiltinFunctionCount || !g_BuiltinFunctions[id].routine) {
      DropArguments(args, n, local);
      sp += int64_t(n) * 16;
      VM_Error(ctx, "DoCall :: Execution Error - function id %d out of range", id);
      return sp;
    }
    const SBuiltinFunction& fn = g_BuiltinFunctions[id];
    if (g_VM.traceCalls) Code_Console(CODE_CONSOLE_OUTPUT)->Output("func call = %s\n", fn.name);
    const char* before = g_CurrentBuiltinName;
    g_CurrentBuiltinName = fn.name;
    ctx->sp = sp;
    if (Profiler_Active) Code_ProfilerPush(PROFILE_BUILTIN, uint32_t(id));
    fn.routine(&result, ctx->self, ctx->other, n, args);
    if (Profiler_Active) Code_ProfilerPop();
    g_CurrentBuiltinName = before;
  }
  DropArguments(args, n, local);
  sp += int64_t(n) * 16;
  sp -= 16;
  Wr(sp, result);
  return sp;
}

// --- Slow paths

uint8_t* DoBinary(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const uint32_t op = Instr_Opcode(w);
  Opnd l, r;
  ScriptValue lv, rv;
  int32_t rs = ReadSlot(sp, Instr_T1(w), &r, &rv);
  int32_t ls = ReadSlot(sp + rs, Instr_T2(w), &l, &lv);
  if (rs == 0 || ls == 0 || Underflows(ctx, sp, rs + ls) || r.type == VT_FLOAT || l.type == VT_FLOAT) {
    VM_Error(ctx, "%s", kExecError[op]);
    return sp;
  }
  sp += rs + ls;
  const bool anyVar = l.var || r.var;
  const char* msg = nullptr;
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
  Release(l);
  Release(r);
  if (msg) {
    VM_Error(ctx, "%s", msg);
    return sp;
  }
  return PushOpnd(sp, res, anyVar && res.type != VT_BOOL);
}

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
      Wr(sp, isNeg ? int32_t(0u - uint32_t(i)) : ~i);
      break;
    }
    case VT_BOOL: {
      int32_t i = Rd<int32_t>(sp);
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

uint8_t* DoConv(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const uint32_t from = Instr_T1(w), to = Instr_T2(w);
  Opnd s;
  ScriptValue sv;
  int32_t size = ReadSlot(sp, from, &s, &sv);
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
        case VT_STRING: r.i = (s.s && std::strcmp(s.s, "true") == 0) ? 1 : 0; break;
        case VT_DOUBLE: r.i = (s.var ? std::fabs(s.d) : s.d) > 0.5 ? 1 : 0; break;
        case VT_FLOAT: r.i = s.f > 0.5f ? 1 : 0; break;
        case VT_LONG: r.i = s.l != 0 ? 1 : 0; break;
        default: r.i = s.i != 0 ? 1 : 0; break;
      }
      break;
    case VT_VARIABLE: {
      ScriptValue v;
      v.flags = 0;
      v.i64 = 0;
      v.kind = VALUE_REAL;
      switch (s.type) {
        case VT_STRING:
          v.kind = VALUE_STRING;
          v.str = s.s ? s.s : String_Dup("");
          s.type = VT_INT;  // moved on
          break;
        case VT_BOOL: v.real = s.i ? 1.0 : 0.0; break;
        default: v.real = ToD(s); break;
      }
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
  Release(s);
  return PushOpnd(sp, r, false);
}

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
        Value_Copy(&copy, &src);
        sp -= 16;
        Wr(sp, copy);
      } else {
        const char* s = Rd<char*>(sp);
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

uint8_t* DoPopz(uint32_t w, uint8_t* sp) {
  switch (Instr_T1(w)) {
    case VT_DOUBLE: case VT_LONG: return sp + 8;
    case VT_FLOAT: case VT_INT: case VT_BOOL: return sp + 4;
    case VT_VARIABLE: {
      ScriptValue v = Rd<ScriptValue>(sp);
      Value_Free(&v);
      return sp + 16;
    }
    case VT_STRING: FreeString(Rd<char*>(sp)); return sp + 8;
    default: return sp;
  }
}

uint8_t* DoShuffle(VMContext* ctx, uint32_t w, uint8_t* sp) {
  const int32_t s = VM_SlotSize(Instr_T2(w));
  const int32_t e = int32_t(int8_t(w & 0xFF)) * 4;
  const int32_t move = int32_t(int8_t((w >> 8) & 0xFF)) * 4;
  if (e < 0 || Underflows(ctx, sp, int64_t(s) + e)) {
    VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  uint8_t saved[16];
  std::memcpy(saved, sp, size_t(s));
  std::memmove(sp, sp + s, size_t(e));
  std::memcpy(sp + e, saved, size_t(s));
  if (move < 0) {
    ctx->sp = sp;
    if (!EnsureStack(ctx, -move)) return ctx->sp;
    sp = ctx->sp;
  }
  return sp + move;
}

uint8_t* DoBreakWord(VMContext* ctx, uint32_t w, uint8_t* sp) {
  if (Instr_Low16(w) == VM_BREAK_ARRAY_CHECK) {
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
    default:
      if (Variable_GetOnTarget(scope, id, index, out)) return true;
      *noInstance = !g_ArrayIndexError.flag;
      return false;
  }
}

bool VM_ScopeSet(VMContext* ctx, int32_t scope, int32_t id, int32_t index, ScriptValue* value, bool* badScope) {
  std::memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
  switch (scope) {
    case VM_SCOPE_GLOBAL_OR_SELF:
      if (Variable_GlobalDefined(id)) {
        Variable_SetGlobal(id, index, value);
        return !g_ArrayIndexError.flag;
      }
      return !ctx->self || Variable_SetValue(ctx->self, id, index, value);
    case VM_SCOPE_GLOBAL:
      Variable_SetGlobal(id, index, value);
      return !g_ArrayIndexError.flag;
    case VM_SCOPE_OTHER:
      return ctx->other && Variable_SetValue(ctx->other, id, index, value);
    case VM_SCOPE_SELF:
      return ctx->self && Variable_SetValue(ctx->self, id, index, value);
    default:
      if (scope < 0) {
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
    case VM_SCOPE_LOCAL_OR_SELF:
      if (ctx->locals->Exists(id)) return ctx->locals->Get(id, index, out);
      return ctx->self && VM_InstanceGet(ctx->self, id, index, out);
    case VM_SCOPE_LOCAL:
      return ctx->locals->Get(id, index, out);
    default:
      return VM_ScopeGet(ctx, scope, id, index, out, noInstance);
  }
}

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
  int32_t scope;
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
  if (ref & VM_VARREF_SCOPE_INSTANCE) out->scope += 100000;
  return true;
}

inline const char* VarName(int32_t id) {
  const char* n = VM_VariableName(id);
  return n ? n : "";
}

uint8_t* PushVariable(VMContext* ctx, uint32_t ref, uint32_t w, uint8_t* sp) {
  VarRef r;
  if (!PopVarRef(ctx, ref, w, &sp, &r)) {
    VM_Error(ctx, "Push :: Execution Error - stack underflow");
    return sp;
  }
  ScriptValue v;
  Value_SetReal(&v, 0.0);
  bool ok = true;
  bool noInstance = false;
  switch (r.scope) {
    case VM_SCOPE_NOONE:
      break;
    default:
      ok = VM_ReadScope(ctx, r.scope, r.id, r.index, &v, &noInstance);
      break;
  }
  if (!ok) {
    Value_Free(&v);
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
    ctx->pc = at + Instr_Offset24(w) * 4;
    return PushWord(sp, 0);
  }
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
    sp = PushPtr(sp, array + list.count);
    sp = PushWord(sp, -1);
  }
  list.Free();
  return sp;
}

// Pops self and other of the record at sp.
uint8_t* EndEnv(VMContext* ctx, uint8_t* sp) {
  ctx->other = Rd<CInstance*>(sp);
  ctx->self = Rd<CInstance*>(sp + 8);
  return sp + 16;
}

uint8_t* PopEnv(VMContext* ctx, uint32_t w, int32_t at, uint8_t* sp) {
  if (Underflows(ctx, sp, 24)) {
    VM_Error(ctx, "VM :: Execution Error - stack underflow");
    return sp;
  }
  const bool leave = Instr_TypeByte(w) == VM_POPENV_LEAVE;
  int64_t top = Rd<int64_t>(sp);
  if (top == -1) {
    if (Underflows(ctx, sp, 40)) {
      VM_Error(ctx, "VM :: Execution Error - stack underflow");
      return sp;
    }
    CInstance** cursor = Rd<CInstance**>(sp + 8);
    CInstance** array = Rd<CInstance**>(sp + 16);
    if (!leave) {
      --cursor;
      if (*cursor) {
        Wr(sp + 8, cursor);
        ctx->self = *cursor;
        ctx->pc = at + Instr_Offset24(w) * 4;
        return sp;
      }
    }
    MEM_FREE(array);
    return EndEnv(ctx, sp + 24);
  }
  if (top != 0) {
    sp += 8;
    if (!leave) {
      ctx->self = reinterpret_cast<CInstance*>(intptr_t(top));
      ctx->pc = at + Instr_Offset24(w) * 4;
      return sp;
    }
  }
  // The 0 word: the environment ends.
  return EndEnv(ctx, sp + 8);
}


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
      int32_t index = Rd<int32_t>(operand);
      const char* const* table = Instr_T1(w) == VT_STRING ? ctx->code.strings : g_VM.watchStrings;
      int32_t count = Instr_T1(w) == VT_STRING ? ctx->code.stringCount : g_VM.watchStringCount;
      const char* text = (table && index >= 0 && index < count) ? table[index] : nullptr;
      if (Instr_T1(w) == VT_STRING && !table && ctx->code.codeIndex >= 0 && g_VM.assetStrings && index >= 0)
        text = g_VM.assetStrings(uint32_t(index));
      sp -= 8;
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

// --- Fast paths of the loop. Each handles the common shape of an instruction
// completely or leaves everything untouched for the general path.

namespace {


// A numeric operand: a double, an int, or a variable holding a plain real.
// The bytes it takes, 0 when the general path must handle it.
inline int32_t FastNum(const uint8_t* p, uint32_t type, double* out) {
  switch (type) {
    case VT_DOUBLE: *out = Rd<double>(p); return 8;
    case VT_INT: *out = Rd<int32_t>(p); return 4;
    case VT_VARIABLE:
      if (Rd<uint32_t>(p + 12) != VALUE_REAL) return 0;
      *out = Rd<double>(p);
      return 16;
    default: return 0;
  }
}

inline uint8_t* PushReal(uint8_t* sp, double d, bool asVar) {
  if (asVar) {
    // Two 8-byte stores: later 8-byte reads of the value forward from them.
    sp -= 16;
    Wr(sp, d);
    Wr(sp + 8, uint64_t(VALUE_REAL) << 32);
  } else {
    sp -= 8;
    Wr(sp, d);
  }
  return sp;
}

// Where a plain variable read or write (scope in the word, no index) goes.
enum PrepVar : uint8_t {
  PV_NONE,             // anything else: the general push/pop
  PV_LOCAL,            // user variable, scope -7
  PV_LOCAL_OR_SELF,    // user variable, scope -8
  PV_SELF,             // user variable, scope -1
  PV_GLOBAL_OR_SELF,   // user variable, scope -6
  PV_ARGUMENT,         // argument0..15 on self (scopes -1 and -6); slot in target
  PV_ARGUMENT_COUNT,   // argument_count on self (scopes -1 and -6)
  PV_GLOBAL,           // user variable, scope -5
  PV_BUILTIN,          // any other built-in variable on self (scopes -1 and -6)
  PV_FIELD,            // a built-in on self whose getter gives an instance member as it stands
};

// The PrepVar of a user variable in an immediate scope.
inline PrepVar ScopeVar(int32_t scope) {
  switch (scope) {
    case VM_SCOPE_LOCAL: return PV_LOCAL;
    case VM_SCOPE_LOCAL_OR_SELF: return PV_LOCAL_OR_SELF;
    case VM_SCOPE_SELF: return PV_SELF;
    case VM_SCOPE_GLOBAL_OR_SELF: return PV_GLOBAL_OR_SELF;
    case VM_SCOPE_GLOBAL: return PV_GLOBAL;
    default: return PV_NONE;
  }
}

// The node of a PrepVar user variable, or null (missing, or a declared
// global, which the general path reaches).
__attribute__((always_inline)) inline SVariableNode* PlainNode(const VMContext* ctx, uint8_t var, int32_t id) {
  // Locals first: loops run on them.
  if (var == PV_LOCAL) return ctx->locals->Find(id);
  switch (var) {
    case PV_LOCAL:
      return ctx->locals->Find(id);
    case PV_LOCAL_OR_SELF:
      if (SVariableNode* n = ctx->locals->Find(id)) return n;
      break;
    case PV_SELF:
      break;
    case PV_GLOBAL_OR_SELF:
      if (Variable_GlobalDefined(id)) return nullptr;
      break;
    case PV_GLOBAL: {
      const CVariableList* globals = Variable_Globals();
      return globals ? globals->Find(id) : nullptr;
    }
    default:
      return nullptr;
  }
  CVariableList* list = Variable_ListOf(ctx->self);
  return list ? list->Find(id) : nullptr;
}

// The node of user variable id in an immediate scope, when it exists; null
// sends the access down the general path (built-ins, missing names).
inline SVariableNode* FastNode(const VMContext* ctx, int32_t scope, int32_t id) {
  return id < VARIABLE_BUILTIN_LIMIT ? nullptr : PlainNode(ctx, ScopeVar(scope), id);
}

// The element at a packed index of an array the value may read, or null.
inline ScriptValue* FastElement(ScriptValue* v, int32_t index) {
  if (v->kind != VALUE_ARRAY || !v->arr || index < 0) return nullptr;
  ScriptArray* a = v->arr;
  // Most arrays have one row: no division for it.
  const int32_t row = index < ARRAY_ROW_STRIDE ? 0 : index / ARRAY_ROW_STRIDE;
  const int32_t column = index < ARRAY_ROW_STRIDE ? index : index % ARRAY_ROW_STRIDE;
  if (row >= a->rowCount || column >= a->rows[row].length) return nullptr;
  if (!a->owner) a->owner = v;  // a read makes an unowned array the reader's
  return &a->rows[row].elements[column];
}

// push.v of argument0..15 (a plain real, no index) or argument_count read on
// self: the values their getters give, without the getter.
inline bool FastPushArgument(const VMContext* ctx, int32_t scope, int32_t id, uint32_t ref, uint8_t*& sp) {
  if (id >= g_BuiltinVariableCount || !ctx->self) return false;
  const int32_t slot = g_BuiltinVariables[id].argumentSlot;
  if (slot < 0) return false;
  switch (scope) {
    case VM_SCOPE_LOCAL_OR_SELF:
      if (ctx->locals->Find(id)) return false;
      break;
    case VM_SCOPE_SELF:
    case VM_SCOPE_GLOBAL_OR_SELF:  // no built-in is ever a declared global
      break;
    default:
      return false;
  }
  if (slot == VARIABLE_ARGUMENT_COUNT_SLOT) {
    // The getter takes no index; a pushed one is dropped all the same.
    const int32_t popped = (ref & VM_VARREF_NO_INDEX) ? 0 : 4;
    if (sp + popped > ctx->frameMark) return false;
    sp = PushReal(sp + popped, double(g_VM.argumentCount), true);
    return true;
  }
  if (!(ref & VM_VARREF_NO_INDEX)) return false;
  const ScriptValue& v = g_ScriptArguments[slot];
  if (v.kind != VALUE_REAL) return false;
  sp -= 16;
  Wr(sp, v);
  return true;
}

// push.v of a plain real held by a user variable (with or without an index).
inline bool FastPushVariable(const VMContext* ctx, uint32_t ref, uint32_t w, uint8_t*& sp) {
  if (!(ref & VM_VARREF_SCOPE_IMMEDIATE) || (ref & VM_VARREF_SCOPE_INSTANCE)) return false;
  if (int32_t(ref & VM_VARREF_ID_MASK) < VARIABLE_BUILTIN_LIMIT)
    return FastPushArgument(ctx, Instr_Imm16(w), int32_t(ref & VM_VARREF_ID_MASK), ref, sp);
  SVariableNode* n = FastNode(ctx, Instr_Imm16(w), int32_t(ref & VM_VARREF_ID_MASK));
  if (!n) return false;
  const ScriptValue* v = &n->value;
  int32_t popped = 0;
  if (!(ref & VM_VARREF_NO_INDEX)) {
    if (sp + 4 > ctx->frameMark) return false;
    v = FastElement(&n->value, Rd<int32_t>(sp));
    if (!v) return false;
    popped = 4;
  }
  if (v->kind != VALUE_REAL) return false;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp + popped, v->real, true);
  return true;
}

// pop.v of a number into a user variable (or an element) that holds a plain real.
inline bool FastPopVariable(const VMContext* ctx, uint32_t ref, uint32_t w, uint8_t*& sp) {
  if (Instr_T1(w) != VT_VARIABLE) return false;
  if (!(ref & VM_VARREF_SCOPE_IMMEDIATE) || (ref & VM_VARREF_SCOPE_INSTANCE)) return false;
  const int32_t indexBytes = (ref & VM_VARREF_NO_INDEX) ? 0 : 4;
  double d;
  const uint8_t* valueAt = sp + indexBytes;
  int32_t size;
  switch (Instr_T2(w)) {
    case VT_DOUBLE: d = Rd<double>(valueAt); size = 8; break;
    case VT_INT: d = Rd<int32_t>(valueAt); size = 4; break;
    case VT_VARIABLE:
      if (Rd<uint32_t>(valueAt + 12) != VALUE_REAL) return false;
      d = Rd<double>(valueAt);
      size = 16;
      break;
    default: return false;
  }
  if (valueAt + size > ctx->frameMark) return false;
  SVariableNode* n = FastNode(ctx, Instr_Imm16(w), int32_t(ref & VM_VARREF_ID_MASK));
  if (!n) return false;
  ScriptValue* dst = &n->value;
  if (indexBytes) {
    ScriptValue* v = &n->value;
    // In place only for the array's owner; everything else may copy.
    const int32_t index = Rd<int32_t>(sp);
    if (v->kind != VALUE_ARRAY || !v->arr || v->arr->owner != v || index < 0 || index % ARRAY_ROW_STRIDE < 0)
      return false;
    dst = FastElement(v, index);
    if (!dst) {
      // Past the end: the row grows (zero-filled) to the index, as a store has it.
      dst = Value_ArraySlotForWrite(v, index);
      if (!dst) return false;
    }
    if (dst->kind != VALUE_REAL) Value_Free(dst);
    dst->kind = VALUE_REAL;
  }
  if (dst->kind != VALUE_REAL) return false;
  g_ArrayIndexError.flag = 0;
  dst->real = d;
  sp = const_cast<uint8_t*>(valueAt) + size;
  return true;
}

}  // namespace

// --- The loop

namespace {
// VM_ExtraOperandSize as a table, for the dispatch.
constexpr int8_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// --- The prepared form: each instruction decoded once per code object into
// an entry at its word index (so a bytecode offset is the entry index times
// 4, and lines, errors and breakpoints keep their offsets). Common sequences
// become one entry covering several words. An entry that meets anything but
// its common case leaves all state untouched and hands its first instruction
// to the general loop, which runs it and comes back.

enum PrepOp : uint8_t {
  P_GENERAL,         // the general loop runs this instruction
  P_END,             // past the last instruction: end of the code
  P_PUSH_E,          // push.e k
  P_PUSH_4,          // push.i / push.b / push.f
  P_PUSH_8,          // push.d / push.l
  P_PUSH_V,          // push.v
  P_POP_V,           // pop.v
  P_PUSH_PLAIN,      // push.v of a PrepVar
  P_PUSH_ARG,        // push.v of argument0..15 (PV_ARGUMENT)
  P_PUSH_LOCAL,      // push.v of a local (PV_LOCAL)
  P_POP_PLAIN,       // pop.v of a number into a PrepVar user variable
  P_VAR_OP_STORE,    // push.v x; push.e k; op; pop.v x  (x op= k)
  P_VAR_OP_STORE_B,  // the same, then b
  P_VAR_OP,          // push.v x; push.e k; op
  P_VAR_CMP_BRANCH,  // push.v x; push.e k; compare; bt/bf
  P_VAR_CMP,         // push.v x; push.e k; compare  (its truth pushed, for and / or)
  P_ARITH,           // add, sub, mul, div, mod, rem
  P_ARITH_POP,       // op.v; pop.v x  (the result stored into a PrepVar user variable)
  P_IMM_OP,          // push.e k; op (on the variable below)
  P_VAR_VAR_OP,      // push.v x; push.v y; op.v.v
  P_VAR_VAR_OP_IMM,  // push.v x; push.v y; op.v.v; push.e k; op2  ((x op y) op2 k)
  P_VAR_VAR_OP_IMM_POP,  // a P_VAR_VAR_OP_IMM, then a P_POP_PLAIN  (z = (x op y) op2 k)
  P_VAR_VAR_OP_POP,  // a P_VAR_VAR_OP, then a P_POP_PLAIN  (z = x op y)
  P_ARGC_CMP_BRANCH, // a P_VAR_CMP_BRANCH on argument_count
  P_STORE_B_POPZ,    // a P_VAR_OP_STORE_B whose branch lands on popz.v (a case body's end): the pop too
  P_LOOP_STEP,       // x op= k; b to the loop's test of x (a P_VAR_CMP_BRANCH), run there too
  P_VAR_VAR_CMP_BRANCH,  // push.v x; push.v y; compare.v.v; bt/bf
  P_CMP,             // a comparison
  P_CMP_BRANCH,      // a comparison; bt/bf
  P_B,
  P_BT,
  P_BF,
  P_CONV_VI,         // conv.v.i
  P_CONV_IV,         // conv.i.v
  P_PUSH_INT_REAL,   // push.e k / push.i k; conv.i.v  (a constant pushed as a real variable value)
  P_CASE_BRANCH,     // dup.v; push.e k; seq/sne; bt/bf (a switch case test)
  P_CASE_RUN,        // the first of a run of P_CASE_BRANCH entries: the tests in one loop
  P_PUSH_ELEMENT,    // push.v x; conv.v.i; push.v a[]  (an element read at x)
  P_POP_ELEMENT,     // push.v x; conv.v.i; pop.v a[]   (an element store at x)
  P_ELEMENT_OP_STORE,  // a P_PUSH_ELEMENT, a P_IMM_OP, a P_POP_ELEMENT of the same a[x]  (a[x] op= k)
  P_ACCUM_ELEMENT,   // push.v s, a P_PUSH_ELEMENT, a P_ARITH_POP into s  (s op= a[x])
  P_ACCUM_VVOI,      // push.v s, a P_VAR_VAR_OP_IMM, a P_ARITH_POP into s  (s op= (x op y) op2 k)
  P_POPZ,
  P_CALL,            // call of a built-in or a script
  P_RET,
  P_ARG_RET,         // push.v argumentN; ret.v
  P_ARITH_RET,       // op.v (a variable among the operands); ret.v
  P_IMM_OP_RET,      // a P_IMM_OP; ret.v
  P_EXIT,
  P_ARRAY_CHECK,     // the array-index check word
  P_LOGIC,           // and, or, xor of two booleans
  P_LOGIC_BRANCH,    // a P_LOGIC; bt/bf
  P_NEG,             // neg of a double, or of a variable holding a real
  P_OP_COUNT
};

// A run finds each user variable's node once: the entries name the code's
// locals, self, global-or-self and global variables by slot, and the run keeps
// the node of each slot once found (the list still owns the node and its
// value). Nodes stay where they are until their list is cleared or replaced,
// which only calls, returns, setters and the general loop can do: each of
// those forgets the found nodes. Variables past the slots, and local-or-self
// ones (a local made later would hide the self one), are looked up each time.
constexpr int32_t kLocalSlots = 32;
// The slot of a variable without one: the run's cache holds null there, always.
constexpr uint8_t kNoSlot = kLocalSlots;

struct VMPrepIns {
  uint8_t op;       // PrepOp
  uint8_t words;    // bytecode words the entry covers
  uint8_t sub;      // the operator of a fused entry
  union {
    uint8_t jumpIf;     // a fused bt (1) or bf (0)
    uint8_t arraySlot;  // the slot of the array of an element entry
  };
  uint8_t var;      // PrepVar of the entry's variable
  uint8_t arrayVar; // PrepVar of the array of an element entry
  union {
    uint8_t valueType;  // the stored value's type of an element store
    uint8_t sub2;       // the second operator of P_VAR_VAR_OP_IMM
  };
  uint8_t slot;     // the variable's slot (PV_LOCAL, PV_SELF, PV_GLOBAL_OR_SELF, PV_GLOBAL), or kNoSlot
  int32_t id;       // the variable's id; the argument slot of PV_ARGUMENT
  union {
    int32_t target;             // branch target, entry index; the array's id of an element entry
    uint32_t calleeGeneration;  // a script call: the script generation its callee is kept for
  };
  uint32_t w;       // the first instruction word
  uint32_t operand; // its 4-byte operand (a variable reference, a function id)
  union {
    double d;
    int64_t l;
    int32_t i;
    const VMPrepared* callee;  // a script call's callee, for one script generation
  } k;
};
static_assert(sizeof(VMPrepIns) == 32, "entries are indexed by shifting");

}  // namespace


namespace {

inline bool IsImmPush(uint32_t w) { return (w >> 16) == 0xC00Fu; }
// push.i with its 4-byte operand (a constant too large for push.e).
constexpr uint32_t kPushInt = 0xC0020000u;
// push.d with its 8-byte operand.
constexpr uint32_t kPushDouble = 0xC0000000u;
// An operator on (variable, immediate int): T1 int, T2 variable, no operand.
inline bool IsOpOnVarImm(uint32_t w) { return (w & 0xE0FFFFFFu) == 0x00520000u; }
// The same on (variable, double).
inline bool IsOpOnVarDouble(uint32_t w) { return (w & 0xE0FFFFFFu) == 0x00500000u; }
inline bool IsCondBranch(uint32_t w) {
  const uint32_t op = Instr_Opcode(w);
  return (op == OP_BT || op == OP_BF) && !Instr_HasOperand(w) && !Instr_IsBreak(w);
}
inline bool IsArithOp(uint32_t op) {
  return op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV || op == OP_MOD || op == OP_REM;
}
inline bool IsCmpOp(uint32_t op) { return op >= OP_SLT && op <= OP_SGT; }
// The arithmetic a prepared entry takes with a double constant k on the right:
// +, -, * and / by a divisor the general path takes (the entries' remainders
// by a constant assume a whole one).
inline bool DoubleImmOp(uint32_t op, double k) {
  return op == OP_ADD || op == OP_SUB || op == OP_MUL || (op == OP_DIV && std::fabs(k) >= DIVIDE_THRESHOLD);
}

// The PrepVar of a push.v / pop.v word and its reference.
// slot: the variable's id, or the argument slot of PV_ARGUMENT.
PrepVar ClassifyVar(uint32_t w, uint32_t ref, int32_t* slot) {
  const int32_t id = int32_t(ref & VM_VARREF_ID_MASK);
  *slot = id;
  if (!(ref & VM_VARREF_SCOPE_IMMEDIATE) || (ref & VM_VARREF_SCOPE_INSTANCE) || !(ref & VM_VARREF_NO_INDEX))
    return PV_NONE;
  const int32_t scope = Instr_Imm16(w);
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id >= g_BuiltinVariableCount || (scope != VM_SCOPE_SELF && scope != VM_SCOPE_GLOBAL_OR_SELF)) return PV_NONE;
    const int32_t argument = g_BuiltinVariables[id].argumentSlot;
    if (argument < 0) return g_BuiltinVariables[id].floatField >= 0 ? PV_FIELD : PV_BUILTIN;
    *slot = argument;
    return argument == VARIABLE_ARGUMENT_COUNT_SLOT ? PV_ARGUMENT_COUNT : PV_ARGUMENT;
  }
  return ScopeVar(scope);
}

// The PrepVar of a user variable read or written with an index popped from
// the stack (scope in the word), or PV_NONE.
PrepVar ClassifyIndexedVar(uint32_t w, uint32_t ref) {
  if (!(ref & VM_VARREF_SCOPE_IMMEDIATE) || (ref & VM_VARREF_SCOPE_INSTANCE) || (ref & VM_VARREF_NO_INDEX))
    return PV_NONE;
  int32_t id;
  const PrepVar v = ClassifyVar(w, ref | VM_VARREF_NO_INDEX, &id);
  return id >= VARIABLE_BUILTIN_LIMIT ? v : PV_NONE;
}

VMPrepared* BuildPrepared(const VMBuffer* buffer) {
  const uint8_t* code = buffer->data;
  const int32_t length = buffer->size;
  if (!code || length <= 0 || (length & 3)) return nullptr;
  const int32_t words = length / 4;
  VMPrepared* p = static_cast<VMPrepared*>(MEM_ALLOC(sizeof(VMPrepared)));
  p->buffer = buffer;
  p->bytecode = code;
  p->length = length;
  p->count = words + 1;
  p->localSlots = 0;
  p->ins = static_cast<VMPrepIns*>(MEM_ALLOC(sizeof(VMPrepIns) * size_t(p->count)));
  std::memset(p->ins, 0, sizeof(VMPrepIns) * size_t(p->count));
  for (int32_t k = 0; k < p->count; ++k) p->ins[k].words = 1, p->ins[k].slot = kNoSlot;
  p->ins[words].op = P_END;
  // The slot of a user variable, given in the order the code first names them.
  int32_t slotIds[kLocalSlots];
  uint8_t slotVars[kLocalSlots];
  auto slotOf = [&](uint8_t var, int32_t id) -> uint8_t {
    if (var != PV_LOCAL && var != PV_SELF && var != PV_GLOBAL_OR_SELF && var != PV_GLOBAL) return kNoSlot;
    for (int32_t k = 0; k < p->localSlots; ++k)
      if (slotIds[k] == id && slotVars[k] == var) return uint8_t(k);
    if (p->localSlots == kLocalSlots) return kNoSlot;
    slotIds[p->localSlots] = id;
    slotVars[p->localSlots] = var;
    return uint8_t(p->localSlots++);
  };
  auto word = [&](int32_t index) { return Rd<uint32_t>(code + size_t(index) * 4); };
  // The size in words of the instruction at index, 0 when it runs past the end.
  auto size = [&](int32_t index) {
    const uint32_t w = word(index);
    const int32_t n = 1 + (Instr_HasOperand(w) ? kOperandSize[Instr_T1(w)] / 4 : 0);
    return index + n <= words ? n : 0;
  };
  auto target = [&](int32_t index, uint32_t w) { return index + Instr_Offset24(w); };
  auto inRange = [&](int32_t t) { return t >= 0 && t <= words; };
  // A conditional branch at index `at` whose target lies in the code can close a fused entry.
  auto branchAt = [&](int32_t at) { return at < words && IsCondBranch(word(at)) && inRange(target(at, word(at))); };
  int32_t i = 0;
  while (i < words) {
    const uint32_t w = word(i);
    // The entry at i runs through the branch at `at`.
    auto closeWithBranch = [&](VMPrepIns& e, int32_t at) {
      e.jumpIf = Instr_Opcode(word(at)) == OP_BT;
      e.target = target(at, word(at));
      e.words = uint8_t(at - i + 1);
    };
    if (w == VM_ARRAY_CHECK_WORD) {
      p->ins[i].w = w;
      p->ins[i].words = 1;
      p->ins[i].op = P_ARRAY_CHECK;
      ++i;
      continue;
    }
    if (Instr_IsBreak(w)) {
      // Armed breakpoints: the covered instructions are unknown here.
      VM_FreePrepared(p);
      return nullptr;
    }
    const int32_t n = size(i);
    if (n == 0) break;
    VMPrepIns& e = p->ins[i];
    e.w = w;
    e.words = uint8_t(n);
    if (n > 1) e.operand = word(i + 1);
    const uint32_t op = Instr_Opcode(w);
    const uint32_t t1 = Instr_T1(w);
    switch (op) {
      case OP_PUSH:
        if (t1 == VT_IMMEDIATE) {
          e.op = P_PUSH_E;
          e.k.i = Instr_Imm16(w);
          if (i + 2 <= words && IsOpOnVarImm(word(i + 1)) && IsArithOp(Instr_Opcode(word(i + 1))) &&
              (e.k.i != 0 || (Instr_Opcode(word(i + 1)) != OP_DIV && Instr_Opcode(word(i + 1)) != OP_MOD &&
                              Instr_Opcode(word(i + 1)) != OP_REM))) {
            e.op = P_IMM_OP;
            e.sub = uint8_t(Instr_Opcode(word(i + 1)));
            e.k.d = Instr_Imm16(w);
            e.words = 2;
          }
        } else if (!Instr_HasOperand(w)) {
        } else if (t1 == VT_DOUBLE || t1 == VT_LONG) {
          e.op = P_PUSH_8;
          std::memcpy(&e.k.l, code + size_t(i + 1) * 4, 8);
          if (w == kPushDouble && i + 4 <= words && IsOpOnVarDouble(word(i + 3)) &&
              IsArithOp(Instr_Opcode(word(i + 3))) && DoubleImmOp(Instr_Opcode(word(i + 3)), e.k.d)) {
            e.op = P_IMM_OP;
            e.sub = uint8_t(Instr_Opcode(word(i + 3)));
            e.words = 4;
          }
        } else if (t1 == VT_INT || t1 == VT_BOOL || t1 == VT_FLOAT) {
          e.op = P_PUSH_4;
          e.k.i = int32_t(e.operand);
        } else if (t1 == VT_VARIABLE) {
          e.op = P_PUSH_V;
          e.var = ClassifyVar(w, e.operand, &e.id);
          if (e.var != PV_NONE) e.op = P_PUSH_PLAIN;
          // push.v x; push.v y; op.v.v: y's entry is the next one, read in place.
          if (e.var != PV_NONE && e.var != PV_BUILTIN && i + 5 <= words && (word(i + 2) >> 24) == 0xC0u &&
              Instr_T1(word(i + 2)) == VT_VARIABLE && word(i + 4) == Instr_Make(Instr_Opcode(word(i + 4)), VT_VARIABLE, VT_VARIABLE, 0) &&
              (IsArithOp(Instr_Opcode(word(i + 4))) || (IsCmpOp(Instr_Opcode(word(i + 4))) && branchAt(i + 5)))) {
            int32_t slot;
            const PrepVar yv = ClassifyVar(word(i + 2), word(i + 3), &slot);
            if (yv != PV_NONE && yv != PV_BUILTIN) {
              e.sub = uint8_t(Instr_Opcode(word(i + 4)));
              if (IsArithOp(e.sub)) {
                e.op = P_VAR_VAR_OP;
                e.words = 5;
                // ...; push.e k; op2: the result taken on at once (a zero divisor goes the general way).
                if (i + 7 <= words && IsImmPush(word(i + 5)) && IsOpOnVarImm(word(i + 6)) &&
                    IsArithOp(Instr_Opcode(word(i + 6))) &&
                    (Instr_Imm16(word(i + 5)) != 0 ||
                     (Instr_Opcode(word(i + 6)) != OP_DIV && Instr_Opcode(word(i + 6)) != OP_MOD &&
                      Instr_Opcode(word(i + 6)) != OP_REM))) {
                  e.op = P_VAR_VAR_OP_IMM;
                  e.sub2 = uint8_t(Instr_Opcode(word(i + 6)));
                  e.k.d = Instr_Imm16(word(i + 5));
                  e.words = 7;
                }
              } else {
                // ...; bt/bf: compared where they are, nothing pushed.
                e.op = P_VAR_VAR_CMP_BRANCH;
                closeWithBranch(e, i + 5);
              }
            }
          }
          // push.v x; conv.v.i; push.v a[] or pop.v a[]: an element at x.
          const uint32_t convVI = Instr_Make(OP_CONV, VT_VARIABLE, VT_INT, 0);
          if (e.var != PV_NONE && e.var != PV_BUILTIN && i + 5 <= words && word(i + 2) == convVI &&
              ((word(i + 3) >> 24) == 0xC0u || (word(i + 3) >> 24) == 0x41u)) {
            const uint32_t aw = word(i + 3);
            const PrepVar av = ClassifyIndexedVar(aw, word(i + 4));
            const uint32_t at2 = Instr_T2(aw);
            if (av != PV_NONE && Instr_Opcode(aw) == OP_PUSH && Instr_T1(aw) == VT_VARIABLE) {
              e.op = P_PUSH_ELEMENT;
            } else if (av != PV_NONE && Instr_Opcode(aw) == OP_POP && Instr_T1(aw) == VT_VARIABLE &&
                       (at2 == VT_DOUBLE || at2 == VT_INT || at2 == VT_VARIABLE)) {
              e.op = P_POP_ELEMENT;
              e.valueType = uint8_t(at2);
            }
            if (e.op == P_PUSH_ELEMENT || e.op == P_POP_ELEMENT) {
              e.arrayVar = av;
              e.target = int32_t(word(i + 4) & VM_VARREF_ID_MASK);
              e.words = 5;
            }
          }
          // push.v x; push.e k (or push.i k, push.d k); op [; pop.v x [; b]] or [; bt/bf]
          const int32_t kWords = i + 2 < words && IsImmPush(word(i + 2)) ? 1
                                 : i + 3 < words && word(i + 2) == kPushInt ? 2
                                 : i + 4 < words && word(i + 2) == kPushDouble ? 3
                                                                           : 0;
          const int32_t opAt = i + 2 + kWords;
          if (kWords && e.var != PV_NONE && e.var != PV_BUILTIN && opAt < words &&
              (kWords == 3 ? IsOpOnVarDouble(word(opAt)) : IsOpOnVarImm(word(opAt)))) {
            const uint32_t kop = Instr_Opcode(word(opAt));
            const double kv = kWords == 1 ? Instr_Imm16(word(i + 2))
                              : kWords == 2 ? int32_t(word(i + 3))
                                            : Rd<double>(code + size_t(i + 3) * 4);
            // A zero divisor goes to the general path, which reports it.
            if (IsArithOp(kop) && (kWords == 3 ? DoubleImmOp(kop, kv)
                                               : kv != 0 || (kop != OP_DIV && kop != OP_MOD && kop != OP_REM))) {
              e.sub = uint8_t(kop);
              e.k.d = kv;
              e.op = P_VAR_OP;
              e.words = uint8_t(opAt + 1 - i);
              if (opAt + 3 <= words && word(opAt + 1) == (0x41550000u | Instr_Low16(w)) &&
                  word(opAt + 2) == e.operand && e.var != PV_ARGUMENT && e.var != PV_ARGUMENT_COUNT &&
                  e.var != PV_FIELD) {
                e.op = P_VAR_OP_STORE;
                e.words = uint8_t(opAt + 3 - i);
                // ...; b: a loop's step or the end of a case body jumps on at once.
                const int32_t bAt = opAt + 3;
                if (bAt < words && Instr_Opcode(word(bAt)) == OP_B && !Instr_HasOperand(word(bAt)) &&
                    !Instr_IsBreak(word(bAt)) && inRange(target(bAt, word(bAt)))) {
                  e.op = P_VAR_OP_STORE_B;
                  e.target = target(bAt, word(bAt));
                  e.words = uint8_t(bAt + 1 - i);
                }
              }
            } else if (IsCmpOp(kop) && branchAt(opAt + 1)) {
              e.sub = uint8_t(kop);
              e.k.d = kv;
              e.op = P_VAR_CMP_BRANCH;
              closeWithBranch(e, opAt + 1);
            } else if (IsCmpOp(kop)) {
              e.sub = uint8_t(kop);
              e.k.d = kv;
              e.op = P_VAR_CMP;
              e.words = uint8_t(opAt + 1 - i);
            }
          }
        }
        // The plain reads met most often, without the choice of where.
        if (e.op == P_PUSH_PLAIN && e.var == PV_ARGUMENT) e.op = P_PUSH_ARG;
        if (e.op == P_PUSH_PLAIN && e.var == PV_LOCAL) e.op = P_PUSH_LOCAL;
        break;
      case OP_POP:
        if (n == 2 && (t1 == VT_VARIABLE || t1 == VT_INT)) {
          e.op = P_POP_V;
          const uint32_t t2 = Instr_T2(w);
          e.var = ClassifyVar(w, e.operand, &e.id);
          if (t1 == VT_VARIABLE && (t2 == VT_DOUBLE || t2 == VT_INT || t2 == VT_VARIABLE) && e.var != PV_NONE &&
              e.var != PV_ARGUMENT && e.var != PV_ARGUMENT_COUNT)
            e.op = P_POP_PLAIN;
          else
            e.var = PV_NONE;
        }
        break;
      case OP_DUP:
        if (w == Instr_Make(OP_DUP, VT_VARIABLE, 0, 0) && i + 4 <= words && IsImmPush(word(i + 1)) &&
            IsOpOnVarImm(word(i + 2)) && IsCmpOp(Instr_Opcode(word(i + 2))) && branchAt(i + 3)) {
          e.op = P_CASE_BRANCH;
          e.sub = uint8_t(Instr_Opcode(word(i + 2)));
          e.k.d = Instr_Imm16(word(i + 1));
          closeWithBranch(e, i + 3);
        }
        break;
      case OP_AND:
      case OP_OR:
      case OP_XOR:
        if (n == 1 && Instr_TypeByte(w) == ((VT_BOOL << 4) | VT_BOOL)) {
          e.op = P_LOGIC;
          e.sub = uint8_t(op);
          if (branchAt(i + 1)) {
            e.op = P_LOGIC_BRANCH;
            closeWithBranch(e, i + 1);
          }
        }
        break;
      case OP_NEG:
        if (n == 1 && (t1 == VT_DOUBLE || t1 == VT_VARIABLE)) e.op = P_NEG;
        break;
      case OP_CONV:
        if (n == 1 && Instr_TypeByte(w) == ((VT_INT << 4) | VT_VARIABLE)) e.op = P_CONV_VI;
        if (n == 1 && Instr_TypeByte(w) == ((VT_VARIABLE << 4) | VT_INT)) e.op = P_CONV_IV;
        break;
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_MOD:
      case OP_REM:
        if (n == 1) e.op = P_ARITH, e.sub = uint8_t(op);
        // ...; pop.v.v x: the result goes straight into x.
        if (n == 1 && (t1 == VT_VARIABLE || Instr_T2(w) == VT_VARIABLE) && i + 3 <= words &&
            (word(i + 1) & 0xFFFF0000u) == 0x41550000u) {
          int32_t slot;
          const PrepVar v = ClassifyVar(word(i + 1), word(i + 2), &slot);
          if (v != PV_NONE && v != PV_ARGUMENT && v != PV_ARGUMENT_COUNT && v != PV_BUILTIN && v != PV_FIELD) {
            e.op = P_ARITH_POP;
            e.var = v;
            e.id = slot;
            e.words = 3;
          }
        }
        break;
      case OP_SLT:
      case OP_SLE:
      case OP_SEQ:
      case OP_SNE:
      case OP_SGE:
      case OP_SGT:
        if (n != 1) break;
        e.op = P_CMP;
        e.sub = uint8_t(op);
        if (branchAt(i + 1)) {
          e.op = P_CMP_BRANCH;
          closeWithBranch(e, i + 1);
        }
        break;
      case OP_B:
      case OP_BT:
      case OP_BF:
        if (n == 1 && inRange(target(i, w))) {
          e.op = op == OP_B ? P_B : op == OP_BT ? P_BT : P_BF;
          e.target = target(i, w);
        }
        break;
      case OP_CALL:
        if (n == 2 && t1 == VT_INT) e.op = P_CALL;
        break;
      case OP_RET:
        if (n == 1) e.op = P_RET;
        break;
      case OP_EXIT:
        if (n == 1) e.op = P_EXIT;
        break;
      case OP_POPZ:
        if (n == 1 && t1 <= VT_STRING) e.op = P_POPZ;
        break;
      default:
        break;
    }
    e.slot = slotOf(e.var, e.id);
    if (e.op == P_PUSH_ELEMENT || e.op == P_POP_ELEMENT) e.arraySlot = slotOf(e.arrayVar, e.target);
    i += n;
  }
  // A loop's step whose branch goes back to the loop's test of the same
  // variable (built already: it lies before) runs the test too.
  for (int32_t k = 0; k < words; ++k) {
    VMPrepIns& e = p->ins[k];
    if (e.op != P_VAR_OP_STORE_B || e.target >= k) continue;
    const VMPrepIns& t = p->ins[e.target];
    if (t.op == P_VAR_CMP_BRANCH && t.var == e.var && t.id == e.id && t.slot == e.slot) e.op = P_LOOP_STEP;
  }
  for (int32_t k = 0; k < words; ++k) {
    VMPrepIns& e = p->ins[k];
    if (e.op == P_VAR_OP_STORE_B && p->ins[e.target].op == P_POPZ && Instr_T1(p->ins[e.target].w) == VT_VARIABLE)
      e.op = P_STORE_B_POPZ;
  }
  // A switch's run of case tests is tried in one entry (a loop of branches,
  // which the processor predicts as it does the entries').
  for (int32_t k = 0; k + 4 < words; ++k) {
    if (p->ins[k].op != P_CASE_BRANCH || p->ins[k].words != 4 || p->ins[k + 4].op != P_CASE_BRANCH) continue;
    p->ins[k].op = P_CASE_RUN;
    while (k + 4 < words && p->ins[k + 4].op == P_CASE_BRANCH) k += 4;
  }
  for (int32_t k = 0; k < words; ++k) {
    VMPrepIns& e = p->ins[k];
    if (e.op == P_VAR_CMP_BRANCH && e.var == PV_ARGUMENT_COUNT) e.op = P_ARGC_CMP_BRANCH;
    // (x op y) op2 k stored at once into a user variable, as P_POP_PLAIN stores.
    if (e.op == P_VAR_VAR_OP_IMM && k + 9 <= words) {
      const VMPrepIns& st = p->ins[k + 7];
      if (st.op == P_POP_PLAIN && Instr_T2(st.w) == VT_VARIABLE && st.var != PV_BUILTIN) {
        e.op = P_VAR_VAR_OP_IMM_POP;
        e.words = 9;
      }
    }
    // x op y stored at once, as P_POP_PLAIN stores (built-ins with a plain real store too).
    if (e.op == P_VAR_VAR_OP && k + 7 <= words) {
      const VMPrepIns& st = p->ins[k + 5];
      if (st.op == P_POP_PLAIN && Instr_T2(st.w) == VT_VARIABLE && st.var != PV_BUILTIN) {
        e.op = P_VAR_VAR_OP_POP;
        e.words = 7;
      }
    }
  }
  // A constant argument: an int pushed and made a real variable value at once.
  for (int32_t k = 0; k + 1 < words; ++k) {
    VMPrepIns& e = p->ins[k];
    const bool pushInt = e.op == P_PUSH_E || (e.op == P_PUSH_4 && Instr_T1(e.w) == VT_INT);
    if (pushInt && e.words + k < words && p->ins[k + e.words].op == P_CONV_IV) {
      e.op = P_PUSH_INT_REAL;
      e.k.d = double(e.k.i);
      e.words = uint8_t(e.words + 1);
    }
  }
  // A return of an argument or of a result just computed, in one entry.
  const uint32_t retVar = Instr_Make(OP_RET, VT_VARIABLE, 0, 0);
  for (int32_t k = 0; k + 1 < words; ++k) {
    VMPrepIns& e = p->ins[k];
    if (e.op == P_PUSH_ARG && k + 2 < words && p->ins[k + 2].op == P_RET && p->ins[k + 2].w == retVar) {
      e.op = P_ARG_RET;
      e.words = 3;
    } else if (e.op == P_ARITH && e.words == 1 && (Instr_T1(e.w) == VT_VARIABLE || Instr_T2(e.w) == VT_VARIABLE) &&
               p->ins[k + 1].op == P_RET && p->ins[k + 1].w == retVar) {
      e.op = P_ARITH_RET;
      e.words = 2;
    } else if (e.op == P_IMM_OP && e.words == 2 && k + 2 < words && p->ins[k + 2].op == P_RET &&
               p->ins[k + 2].w == retVar) {
      e.op = P_IMM_OP_RET;
      e.words = 3;
    }
  }
  // Statements of a few entries each, made one: a[x] op= k, s op= a[x], s op= (x op y) op2 k.
  auto sameVar = [](const VMPrepIns& a, const VMPrepIns& b) { return a.var == b.var && a.id == b.id && a.slot == b.slot; };
  auto intoSame = [&](const VMPrepIns& s, int32_t at) {
    if (at + 3 > words) return false;
    const VMPrepIns& st = p->ins[at];
    return st.op == P_ARITH_POP && st.words == 3 && sameVar(st, s) &&
           Instr_TypeByte(st.w) == ((VT_VARIABLE << 4) | VT_VARIABLE);
  };
  for (int32_t k = 0; k + 2 < words; ++k) {
    VMPrepIns& e = p->ins[k];
    if (e.op == P_PUSH_ELEMENT && k + 12 <= words) {
      const VMPrepIns& op = p->ins[k + 5];
      const VMPrepIns& st = p->ins[k + 7];
      if (op.op == P_IMM_OP && op.words == 2 && st.op == P_POP_ELEMENT && sameVar(st, e) &&
          st.arrayVar == e.arrayVar && st.target == e.target && st.arraySlot == e.arraySlot &&
          st.valueType == VT_VARIABLE) {
        e.op = P_ELEMENT_OP_STORE;
        e.sub = op.sub;
        e.k.d = op.k.d;
        e.words = 12;
      }
      continue;
    }
    const bool plain = e.op == P_PUSH_LOCAL || (e.op == P_PUSH_PLAIN && (e.var == PV_LOCAL_OR_SELF || e.var == PV_SELF ||
                                                                      e.var == PV_GLOBAL_OR_SELF || e.var == PV_GLOBAL));
    if (!plain) continue;
    const VMPrepIns& m = p->ins[k + 2];
    if (m.op == P_PUSH_ELEMENT && intoSame(e, k + 7)) {
      e.op = P_ACCUM_ELEMENT;
      e.sub = p->ins[k + 7].sub;
      e.words = 10;
    } else if (m.op == P_VAR_VAR_OP_IMM && intoSame(e, k + 9)) {
      e.op = P_ACCUM_VVOI;
      e.sub = p->ins[k + 9].sub;
      e.words = 12;
    }
  }
  return p;
}

// Whether the prepared entries may run: the debugger neither listens, steps
// nor holds breakpoints (their words would be missed).
inline bool PreparedAllowed() { return !Debug_LinkOpen && Debug_StepMode < 0; }

inline double ArithReal(uint32_t op, double a, double b) {
  // The operator met most, before the choice among the rest.
  if (op == OP_ADD) return a + b;
  switch (op) {
    case OP_ADD: return a + b;
    case OP_SUB: return a - b;
    case OP_MUL: return a * b;
    case OP_DIV: return a / b;
    case OP_REM: return double(Div64(Value_TruncInt64(a), Value_TruncInt64(b)));
    default: return Operator_RealMod(a, b);
  }
}
// The same with an immediate right operand (a whole number, not 0 for a
// divisor): the remainder by it is the quicker.
inline double ArithImm(uint32_t op, double a, double k) {
  if (op == OP_MOD) return Operator_RealModByWhole(a, int32_t(k));
  return ArithReal(op, a, k);
}
// Divisors the general path reports.
inline bool DivisorRefused(uint32_t op, double b) {
  if (op >= OP_ADD || op == OP_MUL) return false;
  if (op == OP_REM) return Value_TruncInt64(b) == 0;
  return (op == OP_DIV || op == OP_MOD) && std::fabs(b) < DIVIDE_THRESHOLD;
}

// --- The common case of each operation on the stack top, shared by the
// prepared entries and the general loop: each returns the new top, or null
// leaving everything untouched for the full handler (which reports errors).

// The two numbers an instruction's types give (left below right), and the
// bytes they take; 0 for anything else.
__attribute__((always_inline)) inline int32_t NumPair(const uint8_t* sp, const uint8_t* frameTop, uint32_t w,
                                                      double* a, double* b) {
  // Two variables holding reals, the pair met most, without the choice of types.
  if ((w & 0x00FF0000u) == ((VT_VARIABLE << 20) | (VT_VARIABLE << 16))) {
    if (sp + 32 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL || Rd<uint32_t>(sp + 28) != VALUE_REAL) return 0;
    *b = Rd<double>(sp);
    *a = Rd<double>(sp + 16);
    return 32;
  }
  const int32_t rs = FastNum(sp, Instr_T1(w), b);
  if (!rs) return 0;
  const int32_t ls = FastNum(sp + rs, Instr_T2(w), a);
  if (!ls || sp + rs + ls > frameTop) return 0;
  return rs + ls;
}

// add, sub, mul, div, mod, rem of two numbers; two ints keep integer
// arithmetic (only their +, - and * here).
__attribute__((always_inline)) inline uint8_t* ArithOnTop(uint8_t* sp, const uint8_t* frameTop, uint32_t w,
                                                         uint32_t op) {
  if ((w & 0x00FF0000u) == 0x00220000u) {
    if (op == OP_DIV || op == OP_MOD || op == OP_REM || sp + 8 > frameTop) return nullptr;
    return IntArithOnTop(sp, op);
  }
  double a, b;
  const int32_t size = NumPair(sp, frameTop, w, &a, &b);
  if (!size || DivisorRefused(op, b)) return nullptr;
  // Past 16 bytes one of the two is a variable (16 alone is two doubles).
  return PushReal(sp + size, ArithReal(op, a, b), size > 16);
}

// A comparison of two numbers, its truth pushed as an int.
__attribute__((always_inline)) inline uint8_t* CompareOnTop(uint8_t* sp, const uint8_t* frameTop, uint32_t w,
                                                           uint32_t op) {
  double a, b;
  const int32_t size = NumPair(sp, frameTop, w, &a, &b);
  if (!size) return nullptr;
  sp += size - 4;
  Wr(sp, int32_t(CompareTruth(op, a - b, g_ValueEpsilon) ? 1 : 0));
  return sp;
}

// conv.v.i of a variable holding a real (array indices).
inline uint8_t* RealToIntOnTop(uint8_t* sp, const uint8_t* frameTop) {
  if (sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) return nullptr;
  const int32_t i = Value_TruncInt32(Rd<double>(sp));
  sp += 12;
  Wr(sp, i);
  return sp;
}
// conv.i.v.
inline uint8_t* IntToRealOnTop(uint8_t* sp, const uint8_t* frameTop) {
  if (sp + 4 > frameTop) return nullptr;
  return PushReal(sp + 4, double(Rd<int32_t>(sp)), true);
}

// and, or, xor of two booleans, as the full handler combines them: and, or
// on the value 1; xor on non-zero.
inline bool LogicTruth(uint32_t op, int32_t l, int32_t r) {
  return op == OP_AND ? (l == 1 && r == 1) : op == OP_OR ? (l == 1 || r == 1) : ((l != 0) != (r != 0));
}
inline uint8_t* LogicOnTop(uint8_t* sp, const uint8_t* frameTop, uint32_t op) {
  if (sp + 8 > frameTop) return nullptr;
  const bool v = LogicTruth(op, Rd<int32_t>(sp + 4), Rd<int32_t>(sp));
  sp += 4;
  Wr(sp, int32_t(v ? 1 : 0));
  return sp;
}

// neg of a double or of a variable holding a real, in place.
inline uint8_t* NegOnTop(uint8_t* sp, const uint8_t* frameTop, uint32_t w) {
  const uint32_t t = Instr_T1(w);
  if (t == VT_VARIABLE ? sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL
                       : t != VT_DOUBLE || sp + 8 > frameTop)
    return nullptr;
  Wr(sp, -Rd<double>(sp));
  return sp;
}

// The node of a PrepVar user variable looked up. Locals are looked up in
// place (found again after every call); the others out of the entries' way.
// Add makes a local by its first store, as the general path would.
__attribute__((noinline)) SVariableNode* FindOtherNode(const VMContext* ctx, uint8_t var, int32_t id) {
  return PlainNode(ctx, var, id);
}
template <bool Add>
__attribute__((always_inline)) inline SVariableNode* FindNode(const VMContext* ctx, uint8_t var, int32_t id) {
  if (var == PV_LOCAL) return Add ? ctx->locals->FindOrAdd(id) : ctx->locals->Find(id);
  return FindOtherNode(ctx, var, id);
}

// The node of a PrepVar user variable by its slot: found once per run of the
// code, and looked up each time without a slot.
template <bool Add = false>
__attribute__((always_inline)) inline SVariableNode* SlotNode(const VMContext* ctx, SVariableNode** nodes, uint8_t var,
                                                              uint8_t slot, int32_t id) {
  SVariableNode* n = nodes[slot];
  if (__builtin_expect(!n, 0)) {
    n = FindNode<Add>(ctx, var, id);
    if (slot != kNoSlot) nodes[slot] = n;
  }
  return n;
}

__attribute__((always_inline)) inline SVariableNode* PlainNode(const VMContext* ctx, SVariableNode** nodes,
                                                               const VMPrepIns* ip) {
  return SlotNode(ctx, nodes, ip->var, ip->slot, ip->id);
}
// The node a store into the entry's variable writes; a local is made by its first store.
__attribute__((always_inline)) inline SVariableNode* StoreNode(const VMContext* ctx, SVariableNode** nodes,
                                                               const VMPrepIns* ip) {
  return ip->var == PV_LOCAL ? SlotNode<true>(ctx, nodes, ip->var, ip->slot, ip->id)
                             : SlotNode(ctx, nodes, ip->var, ip->slot, ip->id);
}
// The node of an element entry's array.
__attribute__((always_inline)) inline SVariableNode* ArrayNode(const VMContext* ctx, SVariableNode** nodes,
                                                               const VMPrepIns* ip) {
  return SlotNode(ctx, nodes, ip->arrayVar, ip->arraySlot, ip->target);
}

// The real on top of the stack, stored as the given kind, and the bytes it
// takes; false when the top holds anything but a real.
__attribute__((always_inline)) inline bool TopReal(const uint8_t* sp, int32_t kind, double* out, int32_t* size) {
  switch (kind) {
    case VT_DOUBLE: *out = Rd<double>(sp); *size = 8; return true;
    case VT_INT: *out = Rd<int32_t>(sp); *size = 4; return true;
    default:
      if (Rd<uint32_t>(sp + 12) != VALUE_REAL) return false;
      *out = Rd<double>(sp);
      *size = 16;
      return true;
  }
}

// Argument values as the prepared entries read them: the running script's
// block, or, without a self instance (where the general path reads them
// through their getters), a block of values that are never plain reals.
const ScriptValue kNoArguments[SCRIPT_ARG_COUNT] = {
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED},
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED},
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED},
    {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}};
inline const ScriptValue* ArgumentsOf(const VMContext* ctx) { return ctx->self ? g_ScriptArguments : kNoArguments; }

// The real a PrepVar holds; false when it holds anything else (or is missing).
// args: ArgumentsOf(ctx), kept by the caller.
__attribute__((always_inline)) inline bool PlainReal(const VMContext* ctx, SVariableNode** nodes,
                                                     const ScriptValue* args, const VMPrepIns* ip, double* out) {
  const SVariableNode* n;
  // Arguments, then the user variables with a slot (one test for all of them), then the rest.
  if (ip->var == PV_ARGUMENT) {
    const ScriptValue& v = args[ip->id];
    if (v.kind != VALUE_REAL) return false;
    *out = v.real;
    return true;
  } else if (__builtin_expect(ip->slot != kNoSlot, 1)) {
    n = SlotNode(ctx, nodes, ip->var, ip->slot, ip->id);
  } else if (ip->var == PV_FIELD) {
    // The member as its getter gives it, without the call.
    const int32_t at = g_BuiltinVariables[ip->id].floatField;
    if (!ctx->self || at < 0) return false;
    float f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(ctx->self) + at, sizeof(f));
    *out = double(f);
    return true;
  } else if (ip->var == PV_ARGUMENT_COUNT) {
    if (args == kNoArguments) return false;
    *out = double(g_VM.argumentCount);
    return true;
  } else {
    n = FindNode<false>(ctx, ip->var, ip->id);
  }
  if (!n || n->value.kind != VALUE_REAL) return false;
  *out = n->value.real;
  return true;
}

// Stores a real into a P_POP_PLAIN entry's variable as it stores: a user
// variable holding a real, or a built-in with a plain real store; false
// leaves everything untouched.
__attribute__((always_inline)) inline bool StoreReal(const VMContext* ctx, SVariableNode** nodes, const VMPrepIns* st,
                                                     double d) {
  if (st->var == PV_FIELD || st->var == PV_BUILTIN) {
    void (*const setReal)(CInstance*, double) = g_BuiltinVariables[st->id].setReal;
    if (!setReal || !ctx->self) return false;
    g_ArrayIndexError.flag = 0;
    setReal(ctx->self, d);
    return true;
  }
  SVariableNode* n = StoreNode(ctx, nodes, st);
  if (!n || n->value.kind != VALUE_REAL) return false;
  g_ArrayIndexError.flag = 0;
  n->value.real = d;
  return true;
}

// Runs prepared entries from ctx->pc until one needs the general loop (or
// the code ends at the outermost level, or a script without a prepared form
// is entered); ctx->pc and ctx->sp then say where.
VM_NO_BLOCK_CALLS void RunPrepared(VMContext* ctx) {
  const VMPrepIns* base = ctx->code.prepared->ins;
  const VMPrepIns* ip = base + (ctx->pc >> 2);
  uint8_t* sp = ctx->sp;
  uint8_t* frameTop = ctx->frameMark;
  // Below the guard the stack is short of room or deeper than ever: the
  // general loop grows it and records the depth.
  uint8_t* guard = std::max(ctx->stackBase + VM_STACK_LOW_WATER, ctx->stackTop - g_VM.maxStackUse);
  const double* eps = &g_ValueEpsilon;
  // Changes only with the running script: read again after calls and returns.
  const ScriptValue* args = ArgumentsOf(ctx);
  // The nodes of the running code's locals, by slot; forgotten whenever
  // another code or another call's locals take over, or anything else ran.
  // The value a return hands back, and its size.
  const uint8_t* retValue = nullptr;
  int32_t retSize = 0;
  // Two tables of nodes: the running code's, and the one kept for the
  // innermost caller that called through the quick path while none was kept
  // (keptDepth: its call depth, -1 while none is kept). A script that runs
  // nothing but prepared entries and calls the same way leaves its caller's
  // lists as they were, so the return takes the caller's table back.
  SVariableNode* tables[2][kLocalSlots + 1];
  SVariableNode** nodes = tables[0];
  SVariableNode** kept = tables[1];
  int32_t keptCount = 0;
  int32_t keptDepth = -1;
  int32_t nodeCount = ctx->code.prepared->localSlots;
  for (int32_t k = 0; k < nodeCount; ++k) nodes[k] = nullptr;
  tables[0][kNoSlot] = nullptr;
  tables[1][kNoSlot] = nullptr;
  static const void* const kLabels[P_OP_COUNT] = {
      &&l_general, &&l_end,   &&l_push_e, &&l_push_4, &&l_push_8,  &&l_push_v,  &&l_pop_v, &&l_push_plain, &&l_push_arg, &&l_push_local,
      &&l_pop_plain, &&l_var_op_store, &&l_var_op_store_b,
      &&l_var_op,  &&l_var_cmp_branch, &&l_var_cmp, &&l_arith, &&l_arith_pop, &&l_imm_op, &&l_var_var_op, &&l_var_var_op_imm, &&l_var_var_op_imm_pop, &&l_var_var_op_pop, &&l_argc_cmp_branch, &&l_store_b_popz, &&l_loop_step, &&l_var_var_cmp_branch, &&l_cmp, &&l_cmp_branch, &&l_b, &&l_bt, &&l_bf,
      &&l_conv_vi, &&l_conv_iv, &&l_push_int_real, &&l_case_branch, &&l_case_run, &&l_push_element, &&l_pop_element, &&l_element_op_store, &&l_accum_element, &&l_accum_vvoi, &&l_popz, &&l_call, &&l_ret, &&l_arg_ret, &&l_arith_ret, &&l_imm_op_ret, &&l_exit,
      &&l_array_check, &&l_logic, &&l_logic_branch, &&l_neg};
#define P_DISPATCH() goto* kLabels[ip->op]
#define P_NEXT()      \
  do {                \
    ip += ip->words;  \
    P_DISPATCH();     \
  } while (0)
// A taken branch counts towards the message pump; the branch that is due to
// pump runs on the general loop.
#define P_BRANCH(taken, to)                                   \
  do {                                                        \
    ++g_VM.branchCount;                                          \
    if (taken) ip = base + (to);                              \
    else ip += ip->words;                                     \
    P_DISPATCH();                                             \
  } while (0)
#define P_PUMP_DUE() ((g_VM.branchCount & 0xFFFu) == 0xFFFu && g_VM.messagePump)
// Another code or another call's locals now run: their nodes are found afresh.
#define P_FORGET_OWN()                                         \
  do {                                                         \
    nodeCount = ctx->code.prepared->localSlots;                \
    for (int32_t k_ = 0; k_ < nodeCount; ++k_) nodes[k_] = nullptr; \
  } while (0)
// Anything may have run: the kept caller's nodes go too.
#define P_FORGET()     \
  do {                 \
    keptDepth = -1;    \
    P_FORGET_OWN();    \
  } while (0)
// A shared common case: its new top, or the general loop.
#define P_TOP(top)             \
  do {                         \
    uint8_t* top_ = (top);     \
    if (!top_) goto l_general; \
    sp = top_;                 \
    P_NEXT();                  \
  } while (0)
// After a script call or return: the new code's entries, or the general loop.
#define P_RELOAD()                                                                 \
  do {                                                                             \
    if (ctx->stopped || !ctx->code.prepared || !PreparedAllowed()) return;         \
    base = ctx->code.prepared->ins;                                                \
    ip = base + (ctx->pc >> 2);                                                    \
    sp = ctx->sp;                                                                  \
    frameTop = ctx->frameMark;                                                     \
    guard = std::max(ctx->stackBase + VM_STACK_LOW_WATER, ctx->stackTop - g_VM.maxStackUse); \
    args = ArgumentsOf(ctx);                                                       \
    P_FORGET();                                                                    \
    P_DISPATCH();                                                                  \
  } while (0)
  P_DISPATCH();

l_push_e:  // an immediate is pushed as its 32-bit value, like a 4-byte constant
l_push_4:
  if (sp < guard) goto l_general;
  sp -= 4;
  Wr(sp, ip->k.i);
  P_NEXT();
l_push_8:
  if (sp < guard) goto l_general;
  sp -= 8;
  Wr(sp, ip->k.l);
  P_NEXT();
l_push_v:
  if (sp < guard || !FastPushVariable(ctx, ip->operand, ip->w, sp)) goto l_general;
  P_NEXT();
l_pop_v:
  if (!FastPopVariable(ctx, ip->operand, ip->w, sp)) goto l_general;
  P_NEXT();
l_push_plain: {
  double d;
  if (sp < guard) goto l_general;
  if (ip->var == PV_BUILTIN) {
    // Through the getter, as the general path reads it (the id was checked
    // when the entry was made).
    const BuiltinGetter getter = g_BuiltinVariables[ip->id].getter;
    ScriptValue v;
    Value_SetReal(&v, 0.0);
    if (!ctx->self || !getter || !getter(ctx->self, ARRAY_NO_INDEX, &v)) {
      Value_Free(&v);
      goto l_general;
    }
    sp -= 16;
    Wr(sp, v);
    P_NEXT();
  }
  if (!PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, d, true);
  P_NEXT();
}
l_push_arg: {
  const ScriptValue& v = args[ip->id];
  if (sp < guard || v.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, v.real, true);
  P_NEXT();
}
l_push_local: {
  const SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (sp < guard || !n || n->value.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, n->value.real, true);
  P_NEXT();
}
l_pop_plain: {
  double d;
  int32_t size;
  if (!TopReal(sp, Instr_T2(ip->w), &d, &size) || sp + size > frameTop) goto l_general;
  if (StoreReal(ctx, nodes, ip, d)) {
    sp += size;
    P_NEXT();
  }
  if (ip->var == PV_BUILTIN || ip->var == PV_FIELD) {
    // A built-in without a plain real store: through the setter, as the
    // general path stores it; the id was checked when the entry was made.
    const SBuiltinVariable& b = g_BuiltinVariables[ip->id];
    ScriptValue v;
    Value_SetReal(&v, d);
    std::memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
    if (!ctx->self || !b.canSet || !b.setter(ctx->self, ARRAY_NO_INDEX, &v)) goto l_general;  // reported there
    sp += size;
    // A setter may do anything: the nodes are found afresh.
    P_FORGET();
    P_NEXT();
  }
  goto l_general;
}
l_var_op_store: {
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithImm(ip->sub, n->value.real, ip->k.d);
  P_NEXT();
}
l_var_op_store_b: {
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL || P_PUMP_DUE()) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithImm(ip->sub, n->value.real, ip->k.d);
  P_BRANCH(true, ip->target);
}
l_store_b_popz: {
  // A real popped needs nothing freed; anything else pops on its own entry.
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL || P_PUMP_DUE()) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithImm(ip->sub, n->value.real, ip->k.d);
  ++g_VM.branchCount;
  ip = base + ip->target;
  if (sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) P_DISPATCH();
  sp += 16;
  P_NEXT();
}
l_var_op: {
  double d;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, ArithImm(ip->sub, d, ip->k.d), true);
  P_NEXT();
}
l_var_cmp: {
  double d;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp -= 4;
  Wr(sp, int32_t(CompareTruth(ip->sub, d - ip->k.d, *eps) ? 1 : 0));
  P_NEXT();
}
l_var_cmp_branch: {
  double d;
  if (sp < guard || P_PUMP_DUE() || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  g_ArrayIndexError.flag = 0;
  const bool truth = CompareTruth(ip->sub, d - ip->k.d, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_arith:
  P_TOP(ArithOnTop(sp, frameTop, ip->w, ip->sub));
l_arith_pop: {
  const uint32_t op = ip->sub;
  double a, b;
  const int32_t size = NumPair(sp, frameTop, ip->w, &a, &b);
  if (!size || DivisorRefused(op, b)) goto l_general;
  // A local is made by its first store, as the general path would.
  SVariableNode* n = StoreNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  n->value.real = ArithReal(op, a, b);
  sp += size;
  P_NEXT();
}
l_imm_op: {
  if (sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) goto l_general;
  Wr(sp, ArithImm(ip->sub, Rd<double>(sp), ip->k.d));
  P_NEXT();
}
l_var_var_op: {
  // The second variable's entry follows (push.v is two words).
  double a, b;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) || DivisorRefused(ip->sub, b))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, ArithReal(ip->sub, a, b), true);
  P_NEXT();
}
l_var_var_op_imm: {
  double a, b;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) ||
      DivisorRefused(ip->sub, b))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, ArithImm(ip->sub2, ArithReal(ip->sub, a, b), ip->k.d), true);
  P_NEXT();
}
l_var_var_op_imm_pop: {
  double a, b;
  if (!PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) ||
      DivisorRefused(ip->sub, b) || !StoreReal(ctx, nodes, ip + 7, ArithImm(ip->sub2, ArithReal(ip->sub, a, b), ip->k.d)))
    goto l_general;
  P_NEXT();
}
l_var_var_op_pop: {
  double a, b;
  if (!PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b) ||
      DivisorRefused(ip->sub, b) || !StoreReal(ctx, nodes, ip + 5, ArithReal(ip->sub, a, b)))
    goto l_general;
  P_NEXT();
}
l_argc_cmp_branch: {
  if (sp < guard || P_PUMP_DUE() || args == kNoArguments) goto l_general;
  g_ArrayIndexError.flag = 0;
  const bool truth = CompareTruth(ip->sub, double(g_VM.argumentCount) - ip->k.d, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_loop_step: {
  // Both branches count; when either is due to pump the general loop runs the step.
  SVariableNode* n = PlainNode(ctx, nodes, ip);
  if (!n || n->value.kind != VALUE_REAL || sp < guard || ((g_VM.branchCount & 0xFFEu) == 0xFFEu && g_VM.messagePump))
    goto l_general;
  g_ArrayIndexError.flag = 0;
  const double x = ip->sub == OP_ADD ? n->value.real + ip->k.d : ArithImm(ip->sub, n->value.real, ip->k.d);
  n->value.real = x;
  g_VM.branchCount += 2;
  // The test reads the variable just stored.
  const VMPrepIns* test = base + ip->target;
  // A branch, not a select: the next entry is then predicted, not waited for.
  const bool truth = test->sub == OP_SLT ? x - test->k.d < -*eps : CompareTruth(test->sub, x - test->k.d, *eps);
  if (__builtin_expect(truth == bool(test->jumpIf), 0)) {
    ip = base + test->target;
    P_DISPATCH();
  }
  ip = test + test->words;
  P_DISPATCH();
}
l_var_var_cmp_branch: {
  double a, b;
  if (P_PUMP_DUE() || !PlainReal(ctx, nodes, args, ip, &a) || !PlainReal(ctx, nodes, args, ip + 2, &b)) goto l_general;
  g_ArrayIndexError.flag = 0;
  const bool truth = CompareTruth(ip->sub, a - b, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_cmp:
  P_TOP(CompareOnTop(sp, frameTop, ip->w, ip->sub));
l_cmp_branch: {
  double a, b;
  const int32_t size = NumPair(sp, frameTop, ip->w, &a, &b);
  if (!size || P_PUMP_DUE()) goto l_general;
  sp += size;
  const bool truth = CompareTruth(ip->sub, a - b, *eps);
  P_BRANCH(truth == bool(ip->jumpIf), ip->target);
}
l_b:
  if (P_PUMP_DUE()) goto l_general;
  P_BRANCH(true, ip->target);
l_bt:
  if (sp + 4 > frameTop || P_PUMP_DUE()) goto l_general;
  sp += 4;
  P_BRANCH(Rd<int32_t>(sp - 4) != 0, ip->target);
l_bf:
  if (sp + 4 > frameTop || P_PUMP_DUE()) goto l_general;
  sp += 4;
  P_BRANCH(Rd<int32_t>(sp - 4) == 0, ip->target);
l_conv_vi:
  P_TOP(RealToIntOnTop(sp, frameTop));
l_conv_iv:
  P_TOP(sp < guard ? nullptr : IntToRealOnTop(sp, frameTop));
l_push_int_real:
  if (sp < guard) goto l_general;
  sp = PushReal(sp, ip->k.d, true);
  P_NEXT();
l_case_run: {
  // Every test counts its branch; when one may be due to pump they run one by one.
  constexpr uint32_t kRunMax = 64;
  if (sp + 16 > frameTop || sp < guard || Rd<uint32_t>(sp + 12) != VALUE_REAL ||
      (g_VM.messagePump && (g_VM.branchCount & 0xFFFu) + kRunMax > 0xFFFu))
    goto l_case_branch;
  const double v = Rd<double>(sp);
  const double e = *eps;
  const VMPrepIns* c = ip;
  for (uint32_t n = 1; n <= kRunMax; ++n, c += 4) {
    if (CompareTruth(c->sub, v - c->k.d, e) == bool(c->jumpIf)) {
      g_VM.branchCount += n;
      ip = base + c->target;
      P_DISPATCH();
    }
    if (c[4].op != P_CASE_BRANCH) {
      g_VM.branchCount += n;
      ip = c + 4;
      P_DISPATCH();
    }
  }
  g_VM.branchCount += kRunMax;
  ip = c;
  P_DISPATCH();
}
l_case_branch:
  if (sp + 16 > frameTop || sp < guard || Rd<uint32_t>(sp + 12) != VALUE_REAL || P_PUMP_DUE()) goto l_general;
  {
    const bool truth = CompareTruth(ip->sub, Rd<double>(sp) - ip->k.d, *eps);
    P_BRANCH(truth == bool(ip->jumpIf), ip->target);
  }
l_push_element: {
  // The index is x truncated, as conv.v.i has it; the element a plain real.
  double d;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &d)) goto l_general;
  SVariableNode* n = ArrayNode(ctx, nodes, ip);
  const ScriptValue* v = n ? FastElement(&n->value, Value_TruncInt32(d)) : nullptr;
  if (!v || v->kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  sp = PushReal(sp, v->real, true);
  P_NEXT();
}
l_pop_element: {
  double x, d;
  int32_t size;
  if (!TopReal(sp, ip->valueType, &d, &size) || sp + size > frameTop || !PlainReal(ctx, nodes, args, ip, &x)) goto l_general;
  const int32_t index = Value_TruncInt32(x);
  SVariableNode* n = ArrayNode(ctx, nodes, ip);
  if (!n || index < 0) goto l_general;
  ScriptValue* v = &n->value;
  // In place only for the array's owner; everything else may copy.
  if (v->kind != VALUE_ARRAY || !v->arr || v->arr->owner != v) goto l_general;
  ScriptValue* dst = FastElement(v, index);
  // Past the end: the row grows (zero-filled) to the index, as a store has it.
  if (!dst) dst = Value_ArraySlotForWrite(v, index);
  if (dst->kind != VALUE_REAL) Value_Free(dst);
  g_ArrayIndexError.flag = 0;
  dst->kind = VALUE_REAL;
  dst->real = d;
  sp += size;
  P_NEXT();
}
l_element_op_store: {
  // One element found for the read and the store; a store needs the array's owner.
  double x;
  if (sp < guard || !PlainReal(ctx, nodes, args, ip, &x)) goto l_general;
  SVariableNode* n = ArrayNode(ctx, nodes, ip);
  ScriptValue* v = n ? FastElement(&n->value, Value_TruncInt32(x)) : nullptr;
  if (!v || v->kind != VALUE_REAL || n->value.arr->owner != &n->value) goto l_general;
  g_ArrayIndexError.flag = 0;
  v->real = ArithImm(ip->sub, v->real, ip->k.d);
  P_NEXT();
}
l_accum_element: {
  // The element read is the next entry's; s is read before it, as pushed first.
  const VMPrepIns* el = ip + 2;
  SVariableNode* s = PlainNode(ctx, nodes, ip);
  double x;
  if (sp < guard || !s || s->value.kind != VALUE_REAL || !PlainReal(ctx, nodes, args, el, &x)) goto l_general;
  const double was = s->value.real;
  SVariableNode* n = ArrayNode(ctx, nodes, el);
  const ScriptValue* v = n ? FastElement(&n->value, Value_TruncInt32(x)) : nullptr;
  if (!v || v->kind != VALUE_REAL || DivisorRefused(ip->sub, v->real)) goto l_general;
  g_ArrayIndexError.flag = 0;
  s->value.real = ArithReal(ip->sub, was, v->real);
  P_NEXT();
}
l_accum_vvoi: {
  const VMPrepIns* m = ip + 2;
  SVariableNode* s = PlainNode(ctx, nodes, ip);
  double a, b;
  if (sp < guard || !s || s->value.kind != VALUE_REAL || !PlainReal(ctx, nodes, args, m, &a) ||
      !PlainReal(ctx, nodes, args, m + 2, &b) || DivisorRefused(m->sub, b))
    goto l_general;
  const double r = ArithImm(m->sub2, ArithReal(m->sub, a, b), m->k.d);
  if (DivisorRefused(ip->sub, r)) goto l_general;
  g_ArrayIndexError.flag = 0;
  s->value.real = ArithReal(ip->sub, s->value.real, r);
  P_NEXT();
}
l_popz:
  if (sp + VM_SlotSize(Instr_T1(ip->w)) > frameTop) goto l_general;
  sp = DoPopz(ip->w, sp);
  P_NEXT();
l_call: {
  const int32_t n = int32_t(Instr_Low16(ip->w));
  const int32_t id = int32_t(ip->operand);
  if (sp + int64_t(n) * 16 > frameTop || sp < guard) goto l_general;
  ctx->pc = int32_t(ip - base + ip->words) * 4;
  if (id >= FUNCTION_SCRIPT_BASE && id < FUNCTION_EXTENSION_BASE) {
    if (g_VM.scriptResolver) goto l_general;
    if (ip->calleeGeneration == g_ScriptGeneration) {
      const VMPrepared* callee = ip->k.callee;
      uint8_t* frameAt = EnterScriptQuick(ctx, callee, n, sp);
      if (frameAt) {
        // Nothing the reload checks can have changed: straight to the callee's first entry.
        ctx->sp = frameAt;
        sp = frameAt;
        frameTop = frameAt;
        base = callee->ins;
        ip = base;
        args = ArgumentsOf(ctx);
        if (keptDepth < 0) {
          keptDepth = ctx->callDepth - 1;
          keptCount = nodeCount;
          std::swap(nodes, kept);
        }
        P_FORGET_OWN();
        P_DISPATCH();
      }
      ctx->sp = EnterScript(ctx, callee->view, n, sp);
      P_RELOAD();
    }
    CCode* callee = Code_ScriptCode(id - FUNCTION_SCRIPT_BASE);
    if (!callee || !callee->bytecode || !callee->bytecode->data || callee->bytecode->size <= 0) goto l_general;
    VMCodeView view;
    ViewOfCode(callee, &view);
    if (view.prepared) {
      // The callee stays the same until the scripts change.
      VMPrepIns* entry = const_cast<VMPrepIns*>(ip);
      entry->k.callee = view.prepared;
      entry->calleeGeneration = g_ScriptGeneration;
    }
    ctx->sp = EnterScript(ctx, view, n, sp);
    P_RELOAD();
  }
  if (id < 0 || id >= g_BuiltinFunctionCount) goto l_general;
  ctx->sp = DoCall(ctx, ip->w, sp, reinterpret_cast<const uint8_t*>(&ip->operand));
  // A built-in may have run other code, stopped the run or opened the debugger.
  if (ctx->stopped || !PreparedAllowed()) return;
  sp = ctx->sp;
  guard = std::max(ctx->stackBase + VM_STACK_LOW_WATER, ctx->stackTop - g_VM.maxStackUse);
  args = ArgumentsOf(ctx);
  P_FORGET();
  ip += ip->words;
  P_DISPATCH();
}
l_arg_ret: {
  const ScriptValue& v = args[ip->id];
  if (ctx->callDepth == 0 || sp < guard || v.kind != VALUE_REAL) goto l_general;
  g_ArrayIndexError.flag = 0;
  retValue = reinterpret_cast<const uint8_t*>(&v);
  retSize = 16;
  goto l_ret_value;
}
l_arith_ret: {
  // One operand is a variable: the result is one too, as ret.v takes it.
  if (ctx->callDepth == 0) goto l_general;
  uint8_t* top = ArithOnTop(sp, frameTop, ip->w, ip->sub);
  if (!top) goto l_general;
  sp = top;
  retValue = sp;
  retSize = 16;
  goto l_ret_value;
}
l_imm_op_ret: {
  if (ctx->callDepth == 0 || sp + 16 > frameTop || Rd<uint32_t>(sp + 12) != VALUE_REAL) goto l_general;
  Wr(sp, ArithImm(ip->sub, Rd<double>(sp), ip->k.d));
  retValue = sp;
  retSize = 16;
  goto l_ret_value;
}
l_ret: {
  if (ctx->callDepth == 0) goto l_general;
  const uint32_t t = Instr_T1(ip->w);
  retSize = t <= VT_STRING ? VM_SlotSize(t) : 0;
  if (sp + retSize > frameTop) goto l_general;
  retValue = sp;
  goto l_ret_value;
}
l_ret_value: {
  ctx->pc = int32_t(ip - base) * 4;
  ctx->sp = sp;
  LeaveScriptInline(ctx, retValue, retSize);
  // Nothing ran but the return: the stack did not move and the run goes on.
  if (!ctx->code.prepared) return;
  base = ctx->code.prepared->ins;
  ip = base + (ctx->pc >> 2);
  sp = ctx->sp;
  frameTop = ctx->frameMark;
  args = ArgumentsOf(ctx);
  if (ctx->callDepth == keptDepth) {
    keptDepth = -1;
    nodeCount = keptCount;
    std::swap(nodes, kept);
  } else {
    P_FORGET_OWN();
  }
  P_DISPATCH();
}
l_logic:
  P_TOP(LogicOnTop(sp, frameTop, ip->sub));
l_logic_branch: {
  if (sp + 8 > frameTop || P_PUMP_DUE()) goto l_general;
  sp += 8;
  P_BRANCH(LogicTruth(ip->sub, Rd<int32_t>(sp - 4), Rd<int32_t>(sp - 8)) == bool(ip->jumpIf), ip->target);
}
l_neg:
  P_TOP(NegOnTop(sp, frameTop, ip->w));
l_array_check:
  // An index out of range is reported by the general loop.
  if (sp + 4 > frameTop || uint32_t(Rd<int32_t>(sp)) > 31999u) goto l_general;
  P_NEXT();
l_exit:
l_end:
  if (ctx->callDepth == 0) goto l_general;
  ctx->pc = int32_t(ip - base) * 4;
  ctx->sp = sp;
  LeaveScriptWithZero(ctx);
  P_RELOAD();
l_general:
  ctx->pc = int32_t(ip - base) * 4;
  ctx->sp = sp;
#undef P_RELOAD
#undef P_FORGET
#undef P_FORGET_OWN
#undef P_TOP
#undef P_PUMP_DUE
#undef P_BRANCH
#undef P_NEXT
#undef P_DISPATCH
}

}  // namespace

namespace {
void KeepView(VMPrepared* prepared, const VMCodeView& view) { prepared->view = view; }
}  // namespace

const VMPrepared* VM_PrepareCode(CCode* code) {
  const VMBuffer* buffer = code->bytecode;
  if (!buffer || !buffer->data || buffer->size <= 0) return nullptr;
  VMPrepared* p = code->prepared;
  if (p && p->buffer == buffer && p->bytecode == buffer->data && p->length == buffer->size) return p;
  if (!PreparedAllowed()) return nullptr;  // the bytecode may hold breakpoint words
  VM_FreePrepared(p);
  code->prepared = BuildPrepared(buffer);
  return code->prepared;
}

void VM_FreePrepared(VMPrepared* prepared) {
  if (!prepared) return;
  MEM_FREE(prepared->ins);
  MEM_FREE(prepared);
}

namespace {
// The value a finished run left on top becomes the result.
inline void TakeResult(VMContext* ctx, ScriptValue* result) {
  uint8_t* sp = ctx->sp;
  if (!ctx->stopped && ctx->callDepth == 0 && ctx->frameMark - sp >= 16 && result) {
    Value_Free(result);
    *result = Rd<ScriptValue>(sp);
    ctx->sp = sp + 16;
  }
}
}  // namespace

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
  uint8_t* stackGuard = std::max(stackBase + VM_STACK_LOW_WATER, stackTop - deepest);
  g_VM.currentContext = ctx;
  // The prepared entries run while the debugger stays away for the whole
  // run; each instruction they hand back runs here once.
  bool usePrepared = PreparedAllowed() && Code_BreakpointCount() == 0;
  bool prepared = usePrepared && ctx->code.prepared;
  bool generalOnce = false;
#define VM_SAVE() (ctx->pc = pc, ctx->sp = sp)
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
    if (uint32_t(pc) >= uint32_t(length)) {
      VM_SAVE();
      if (ctx->stopped) break;
      if (pc < 0) {
        VM_Error(ctx, "VM :: Execution Error - branch outside the code");
        break;
      }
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
      if (sp - stackBase < VM_STACK_LOW_WATER) {
        VM_SAVE();
        if (!GrowStack(ctx, 0)) break;
        VM_LOAD();
      }
      if (stackTop - sp > deepest) {
        deepest = stackTop - sp;
        g_VM.maxStackUse = int32_t(deepest);
      }
      stackGuard = std::max(stackBase + VM_STACK_LOW_WATER, stackTop - deepest);
    }
    if (prepared) {
      if (!generalOnce && PreparedAllowed()) {
        VM_SAVE();
        RunPrepared(ctx);
        if (ctx->stopped) goto done;
        VM_LOAD();
        generalOnce = true;
        continue;
      }
      generalOnce = false;
    }
    int32_t at = pc;
    uint32_t w = Rd<uint32_t>(code + at);
    bool rearm = false;
    // Debugger work stays off the fast path: one test of three plain words.
    // While it is quiet, an instruction may run the next one with it.
    bool quiet = !(w == VM_BREAKPOINT_WORD || Debug_StepMode >= 0 || Debug_LinkOpen);
    if (__builtin_expect(!quiet, 0)) {
      usePrepared = prepared = false;
      VM_SAVE();
      if (Debug_LinkOpen) Code_DebugCountInstruction();
      if (Debug_StepMode >= 0 && ctx->code.source && Code_DebugStepCheck(ctx)) {
        Debug_StepMode = -1;
        Code_DebugBreak();
        rearm = true;
      }
      if (Rd<uint32_t>(ctx->code.bytecode + at) == VM_BREAKPOINT_WORD) {
        // The breakpoint word goes; the instruction it stood in for runs next.
        Code_DebugBreak();
        rearm = true;
      }
      if (ctx->stopped) goto done;
      VM_LOAD();
      w = Rd<uint32_t>(code + at);
    }
    pc = at + 4;
  decoded:
    const uint8_t* operand = nullptr;
    if (Instr_HasOperand(w)) {
      const int32_t size = kOperandSize[Instr_T1(w)];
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
          if (Instr_T1(w) != VT_IMMEDIATE) break;
          sp -= 4;
          Wr(sp, Instr_Imm16(w));
          VM_NEXT();
        }
        if (Instr_T1(w) == VT_VARIABLE && FastPushVariable(ctx, Rd<uint32_t>(operand), w, sp)) VM_NEXT();
        VM_SLOW(DoPush(ctx, w, sp, operand));
        break;
      case OP_POP:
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
        if ((g_VM.branchCount & 0xFFFu) == 0xFFFu && g_VM.messagePump) {
          VM_SAVE();
          if (!g_VM.messagePump()) {
            ++g_VM.branchCount;
            UnwindFrames(ctx);
            ctx->stopped = true;
            ctx->pc = ctx->code.length;
            goto done;
          }
          VM_LOAD();
          quiet = false;  // the pump may have opened the debugger
        }
        ++g_VM.branchCount;
        bool jump = true;
        if (op != OP_B) {
          if (sp + 4 > frameTop) {
            VM_SAVE();
            VM_Error(ctx, "VM :: Execution Error - stack underflow");
            goto done;
          }
          int32_t v = Rd<int32_t>(sp);
          sp += 4;
          jump = op == OP_BT ? v != 0 : v == 0;
        }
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
          pc = length;
        } else {
          uint32_t t = Instr_T1(w);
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
    if (__builtin_expect(rearm, 0)) Code_ArmBreakpoints();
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
  g_VM.argumentCount = savedArgumentCount;
}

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
  if (!ctx.code.bytecode) ctx.code.length = 0;
  // The stack block of this nesting level, kept from the last run at it.
  const int32_t level = g_VM.runDepth;
  if (level >= g_VM.stackPoolLength) {
    const int32_t n = g_VM.stackPoolLength * 2 + 4;
    g_VM.stackPool = static_cast<VMStackBlock*>(MEM_REALLOC(g_VM.stackPool, sizeof(VMStackBlock) * size_t(n)));
    for (int32_t k = g_VM.stackPoolLength; k < n; ++k) g_VM.stackPool[k] = VMStackBlock{nullptr, 0};
    g_VM.stackPoolLength = n;
  }
  VMStackBlock& block = g_VM.stackPool[level];
  if (!block.base) {
    block.base = static_cast<uint8_t*>(MEM_ALLOC(size_t(VM_STACK_STEP) + STACK_GUARD));
    block.size = VM_STACK_STEP;
  }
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
  VMCodeView view;
  ViewOfCode(code, &view);
  return VM_BatchBegin(batch, &view);
}

bool VM_BatchRun(VMBatch* batch, CInstance* self, CInstance* other, ScriptValue* result) {
  if (g_VM.traceCalls) Code_Console(CODE_CONSOLE_OUTPUT)->Output("script = %s\n", batch->name ? batch->name : "");
  if (batch->refused) {
    VM_Error(nullptr, "Stack overflow... %s", batch->name ? batch->name : "<unknown>");
    return false;
  }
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
    if (ctx.stopped || ctx.callDepth != 0 || ctx.pc < ctx.code.length)
      VM_ExecuteLoop(&ctx, result);
    else
      TakeResult(&ctx, result);
    g_VM.argumentCount = savedArgumentCount;
  } else {
    VM_ExecuteLoop(&ctx, result);
  }
  if (ctx.locals->Count() > 0) ctx.locals->Clear();
  g_VM.currentContext = previous;
  return !ctx.stopped;
}

void VM_BatchEnd(VMBatch* batch) {
  if (batch->refused) return;
  VMContext& ctx = batch->ctx;
  VM_ReleaseLocalsList();
  // The block (grown or not) stays for the next run at this level, unless a
  // deep recursion made it large.
  g_VM.runDepth = batch->level;
  VMStackBlock& kept = g_VM.stackPool[batch->level];
  if (ctx.stackSize > VM_STACK_KEEP) {
    MEM_FREE(ctx.stackBase);
    kept = VMStackBlock{nullptr, 0};
  } else {
    kept = VMStackBlock{ctx.stackBase, ctx.stackSize};
  }
}

bool VM_Exec_Run(const VMCodeView* code, CInstance* self, CInstance* other, ScriptValue* result) {
  if (!code) return true;
  // A run entered from within runs (script_execute, events, with) takes
  // native stack: past the shared budget it is refused as an overflow.
  CCodeStackScope stackScope;
  VMBatch batch;
  VM_BatchBegin(&batch, code);
  const bool ok = VM_BatchRun(&batch, self, other, result);
  VM_BatchEnd(&batch);
  return ok;
}
