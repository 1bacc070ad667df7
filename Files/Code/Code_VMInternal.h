// What the files of the virtual machine share and nobody else includes: the
// machine's state in one struct, and the helpers both loops use.
#pragma once
#include <cstdint>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Files/Base/Attention.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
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

// The value stacks of the runs in progress, one block per nesting level
// (a run inside a built-in or an event of another takes the next level);
// each stays for the next run at its level instead of being made afresh.
struct VMStackBlock {
  uint8_t* base;
  int32_t size;
};

// The target array of a with over three instances or more, kept here as well
// as in its environment record on the stack: a run given up (a stop, an
// error, `exit` or `return` inside the body) never pops that record.
struct VMWithList {
  CInstance** array;
  const VMContext* ctx;
  int64_t distance;  // of the record below the top of the stack block
};

constexpr int32_t VM_ERROR_FRAME_MAX = 64;

// The whole state of the machine; the fields the calls touch come first.
struct SVMState {
  // The local-variable lists, one per running script, and the argument
  // values of the script frame at each pool depth: 16 values, all zero
  // bytes while unused (a frame leaves its block zeroed). Made on first use;
  // blocks never move, so argument values keep their addresses.
  CVariableList** localsPool = nullptr;
  ScriptValue** argumentBlocks = nullptr;
  int32_t localsPoolLength = 0;
  int32_t localsPoolDepth = 0;
  int32_t argumentCount = 0;   // argument_count of the running script (VM_ArgumentCount)
  bool traceCalls = false;     // VM_TraceCalls
  bool stopping = false;       // VM_StopUnderWay
  int32_t runsActive = 0;      // runs of code in progress, both executors
  // The with lists of every run in progress, innermost last (a script's
  // return looks at the count).
  int32_t withListCount = 0;
  int32_t withListLength = 0;
  VMWithList* withLists = nullptr;
  uint32_t branchCount = 0;    // branches counted towards the message pump
  VMContext* currentContext = nullptr;  // VM_CurrentContext
  int32_t maxStackUse = 0;              // VM_MaxStackUse
  int32_t stackLimit = VM_STACK_LIMIT_DEFAULT;
  VMScriptResolver scriptResolver = nullptr;  // null: the script table
  VMAssetStringLookup assetStrings = nullptr;
  const char* const* watchStrings = nullptr;
  int32_t watchStringCount = 0;
  // One stack block per nesting level of runs.
  VMStackBlock* stackPool = nullptr;
  int32_t stackPoolLength = 0;
  int32_t runDepth = 0;
  bool initialised = false;
  // The error report's view of the running machine, filled when it asks.
  ErrorVMContext errorContext = {};
  ErrorCallFrame errorFrames[VM_ERROR_FRAME_MAX] = {};
  CVariableListDump localsDump;
  CVariableListDump selfDump;
  char lastError[1024] = {};
};

extern SVMState g_VM;

// The long-loop check both executors make, on one count and one pump (the
// services table's MessagePump, false once the game is closing): every 4,096th
// pass is due to pump, and so is the pass that finds the attention word set (a
// signal, or the ticker: the window's close is heard whatever a pass costs).
// VM_CountBranch counts one pass (a branch, an interpreter loop's pass or
// script call), pumps when due and answers false when the running code is to
// be given up (the caller then calls VM_GiveUpRunningCode).
inline bool VM_PumpDue() {
  return ((g_VM.branchCount & 0xFFFu) == 0xFFFu || Attention_Due()) && g_CodeServices.MessagePump;
}
inline bool VM_CountBranch() {
  const bool due = VM_PumpDue();
  ++g_VM.branchCount;
  return !due || g_CodeServices.MessagePump();
}

// VM_RunEnter and VM_RunLeave inline, for the machine's own runs.
inline bool RunEnter() {
  if (__builtin_expect(g_VM.stopping, 0)) return false;
  ++g_VM.runsActive;
  return true;
}
inline void RunLeave() {
  // The outermost run's end clears the stop: the next run starts afresh.
  if (--g_VM.runsActive <= 0) g_VM.runsActive = 0, g_VM.stopping = false;
}

// What the files of the machine call of each other.
struct VMPrepIns;
void LeaveScript(VMContext* ctx, const uint8_t* value, int32_t size);
void LeaveScriptWithZero(VMContext* ctx);
void UnwindFrames(VMContext* ctx);
bool GrowStack(VMContext* ctx, int64_t need);
uint8_t* EnterScript(VMContext* ctx, const VMCodeView& view, int32_t n, uint8_t* sp);
uint8_t* DoCall(VMContext* ctx, uint32_t w, uint8_t* sp, const uint8_t* operand);
void ViewOfCode(CCode* code, VMCodeView* out);
bool KeptViewCurrent(const CCode* code, const VMPrepared* p);
void KeepView(VMPrepared* prepared, const VMCodeView& view);
void RunPrepared(VMContext* ctx);
// Frees the with lists above `mark` (a count of them) that ctx's records
// deeper than `distance` below the top hold; all above the mark for a
// negative distance (the run ends).
void ReleaseWithLists(const VMContext* ctx, int32_t mark, int64_t distance);
// A script frame at frameAt is left: the with lists of its records go.
inline void ReleaseFrameWithLists(const VMContext* ctx, const uint8_t* frameAt) {
  const int32_t n = g_VM.withListCount;
  if (__builtin_expect(n > 0, 0) && g_VM.withLists[n - 1].ctx == ctx &&
      g_VM.withLists[n - 1].distance > ctx->stackTop - frameAt)
    ReleaseWithLists(ctx, 0, ctx->stackTop - frameAt);
}

namespace {
// Slack above the top of the stack block: one malformed instruction may read
// a little past the top before the loop notices and stops it.
constexpr int32_t STACK_GUARD = 1024;
constexpr double DIVIDE_THRESHOLD = 1e-10;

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

}  // namespace

struct VMPrepared {
  const VMBuffer* buffer;  // what it was built from
  const uint8_t* bytecode;
  int32_t length;
  int32_t count;  // entries: one per word, and the end entry
  VMPrepIns* ins;
  int32_t localSlots;  // user variables given a slot of the run's node cache
  bool localsOnly;     // every slot is a local of the running code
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
// The prepared loop also keeps one dispatch jump per entry (no cross-jumping):
// one shared jump for many entries is harder to predict. Both are GCC's
// options; other compilers build without them.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_NO_BLOCK_CALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#define VM_PREPARED_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns", "no-crossjumping")))
#else
#define VM_NO_BLOCK_CALLS
#define VM_PREPARED_LOOP
#endif
__attribute__((always_inline)) inline void CopyValues(void* to, const void* from, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  for (int32_t k = 0; k < n; ++k) {
    uint64_t a, b;
    std::memcpy(&a, s + 16 * k, 8);
    std::memcpy(&b, s + 16 * k + 8, 8);
    // In general registers, read as written: the values were mostly pushed
    // just before as two 8-byte stores, which one 16-byte read would wait for.
    asm("" : "+r"(a), "+r"(b));
    std::memcpy(d + 16 * k, &a, 8);
    std::memcpy(d + 16 * k + 8, &b, 8);
  }
}
__attribute__((always_inline)) inline void ZeroValues(void* to, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint64_t z = 0;
  for (int32_t k = 0; k < 2 * n; ++k) std::memcpy(d + 8 * k, &z, 8);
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
// VM_ReleaseLocalsList, inline for the loops' returns.
inline void ReleaseLocals() {
  if (g_VM.localsPoolDepth > 0) --g_VM.localsPoolDepth;
}

inline bool EnsureStack(VMContext* ctx, int64_t need) {
  if (ctx->sp - ctx->stackBase >= need + VM_STACK_LOW_WATER) return true;
  return GrowStack(ctx, need);
}

inline uint8_t* DoPopz(uint32_t w, uint8_t* sp) {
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

// The element at a one-dimensional index (row 0); null past column 31,999,
// which the general loop's index check reports.
inline ScriptValue* FastElementOfRow0(ScriptValue* v, int32_t index) {
  if (uint32_t(index) >= uint32_t(ARRAY_ROW_STRIDE)) return nullptr;
  return FastElement(v, index);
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

// The text push.s (or a watch string) pushes: the code's own table, or the
// game's strings for code without one; null for an index out of range.
inline const char* PushedString(const VMContext* ctx, uint32_t type, int32_t index) {
  const char* const* table = type == VT_STRING ? ctx->code.strings : g_VM.watchStrings;
  const int32_t count = type == VT_STRING ? ctx->code.stringCount : g_VM.watchStringCount;
  const char* text = (table && index >= 0 && index < count) ? table[index] : nullptr;
  if (type == VT_STRING && !table && ctx->code.codeIndex >= 0 && g_VM.assetStrings && index >= 0)
    text = g_VM.assetStrings(uint32_t(index));
  return text;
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
  P_ARITH_VAR,       // push.v x; op.v.v  (the value on top op x)
  P_APPEND_TEXT,     // push.v x; push.s k; add.s.v; pop.v.v x  (x += "k")
  P_APPEND_VAR,      // a P_VAR_VAR_OP_POP of add into x itself  (x += y)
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


}  // namespace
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

namespace {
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

}  // namespace
