#include "Files/Code/Code_Interpret.h"

#include <alloca.h>
#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_InterpretPrepared.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Syntax.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_Services.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Variable/Variable_Main.h"

namespace {

// The kind of a local slot nothing has been stored into during this run.
constexpr uint32_t LOCAL_UNSET = VALUE_KIND_MASK;
// Locals of one run live on the native stack up to this many, else on the heap.
constexpr int32_t LOCALS_ON_STACK = 256;


struct SContext {
  CInstance* self;
  CInstance* other;
  const InterpretPrepared* prepared;
  ScriptValue* slots;         // one per local the code names
  CVariableList* extraLocals; // locals reached through a computed scope the code never names; made on demand
  bool localsMade;            // a local has been stored during this run
  SCodeSource source;
  const CCode* code;
  int32_t position;           // the statement running, for an error the world reports
  SContext* outer;            // the run this one is nested in
};

// The innermost run, so that an error reported from outside the interpreter
// (a built-in, a store the world refuses) names its statement's line.
SContext* g_running = nullptr;

// One pass of a loop, or a script call: the check the machine makes at its
// branches. False sets VM_StopUnderWay: the runs it is nested in (scripts,
// code run by a built-in) are given up too, down to the outermost.
inline bool LoopGoesOn() { return VM_LoopPass(); }

// A variable as the interpreter addresses it.
struct STarget {
  int32_t scope;
  int32_t id;
  int32_t index;      // ARRAY_NO_INDEX: the whole value
  ScriptValue* slot;  // a local's slot, or null
};

int32_t Fail(SContext* c, int32_t position, const char* message) {
  Compile_Error(c->source, position, message);
  return INTERPRET_ERROR;
}

inline void Clear(ScriptValue* v) {
  Value_Free(v);
  Value_SetReal(v, 0.0);
}

inline void SetResultReal(ScriptValue* v, double d) {
  Value_Free(v);
  Value_SetReal(v, d);
}

// Each read or write of a local starts with a clear array-index error record,
// as the variable lists' own reads and writes do.
inline void ClearIndexError() { memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError)); }

inline bool StackExhausted() { return Code_StackExhausted(); }

// Instance selectors, array indices and repeat counts are cut toward zero, as
// the bytecode converts them: a[0.6] reads a[0] and repeat 2.6 runs twice on
// both executors. NaN and values past 32 bits give the lowest integer.
inline int32_t WholeInt32(double d) { return Value_TruncInt32(d); }

// --- Two reals combined in place; false leaves the operator to Operator_Binary
// (other kinds, errors, rarer operators), which gives the same results.
inline bool RealOp(uint8_t op, double a, double b, double* out) {
  switch (op) {
    case PR_ADD: *out = a + b; return true;
    case PR_SUB: *out = a - b; return true;
    case PR_MUL: *out = a * b; return true;
    case PR_DIV:
      if (b == 0.0) return false;
      *out = a / b;
      return true;
    case PR_MOD: {
      if (b == 0.0) return false;
      *out = Operator_RealMod(a, b);
      return true;
    }
    case PR_IDIV: return Operator_WholeQuotient(a, b, out);
    case PR_EQ: *out = (a - b) == 0.0 ? 1.0 : 0.0; return true;
    case PR_NE: *out = (a - b) != 0.0 ? 1.0 : 0.0; return true;
    case PR_LT: *out = (a - b) < 0.0 ? 1.0 : 0.0; return true;
    case PR_LE: *out = (a - b) <= 0.0 ? 1.0 : 0.0; return true;
    case PR_GT: *out = (a - b) > 0.0 ? 1.0 : 0.0; return true;
    case PR_GE: *out = (a - b) >= 0.0 ? 1.0 : 0.0; return true;
    case PR_AND: *out = (Operator_Truth(a) && Operator_Truth(b)) ? 1.0 : 0.0; return true;
    case PR_OR: *out = (Operator_Truth(a) || Operator_Truth(b)) ? 1.0 : 0.0; return true;
    default: return false;
  }
}

// The element of a local array that its slot owns, at an index in range; null otherwise.
inline ScriptValue* OwnedElement(ScriptValue* slot, int32_t index) {
  if (slot->kind != VALUE_ARRAY || slot->arr == nullptr || slot->arr->owner != slot) return nullptr;
  const ScriptArray* arr = slot->arr;
  const int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
  if (row >= arr->rowCount || column >= arr->rows[row].length) return nullptr;
  return &arr->rows[row].elements[column];
}

// A leaf's real: 1 with the real in out, 0 when the leaf holds no real now,
// -1 when the node is not a leaf.
inline int32_t LeafReal(const SContext* c, const SPreparedNode* n, double* out) {
  switch (n->op) {
    case PX_REAL: *out = n->value.real; return 1;
    case PX_LOCAL: {
      const ScriptValue& v = c->slots[n->slot];
      if (v.kind != VALUE_REAL) return 0;
      ClearIndexError();
      *out = v.real;
      return 1;
    }
    case PX_ARGUMENT: {
      const ScriptValue& v = g_ScriptArguments[n->slot];
      if (v.kind != VALUE_REAL) return 0;
      *out = v.real;
      return 1;
    }
    case PX_ARGUMENT_COUNT: *out = double(VM_ArgumentCount); return 1;
    default: return -1;
  }
}

bool TreeReal(const SContext* c, const SPreparedNode* n, double* out);

// The real a pure expression gives when every operand turns out to be a real
// (and no operator fails); false sends the caller down the general path,
// which evaluates it again.
inline bool FastReal(const SContext* c, const SPreparedNode* n, double* out) {
  const int32_t leaf = LeafReal(c, n, out);
  return leaf >= 0 ? leaf != 0 : TreeReal(c, n, out);
}

// The packed index of a pure element node when every index is a real in range.
inline bool FastIndex(const SContext* c, const SPreparedNode* n, int32_t* index) {
  double d;
  if (!FastReal(c, &n->kids[1], &d)) return false;
  const int32_t first = WholeInt32(d);
  if (first < 0 || first >= ARRAY_ROW_STRIDE) return false;
  *index = first;
  if (n->count < 3) return true;
  if (!FastReal(c, &n->kids[2], &d)) return false;
  const int32_t second = WholeInt32(d);
  if (second < 0 || second >= ARRAY_ROW_STRIDE) return false;
  *index = first * ARRAY_ROW_STRIDE + second;
  return true;
}

// FastReal of the pure nodes that are not leaves: operators and elements.
bool TreeReal(const SContext* c, const SPreparedNode* n, double* out) {
  if (n->op == PX_BINARY) {
    double a, b;
    return FastReal(c, &n->kids[0], &a) && FastReal(c, &n->kids[1], &b) && RealOp(n->realOp, a, b, out);
  }
  if (n->op == PX_CHAIN) {
    double a, b;
    if (!FastReal(c, &n->kids[0], &a)) return false;
    for (int32_t k = 1; k < n->count; ++k) {
      const SPreparedNode* link = &n->kids[k];
      if (!FastReal(c, &link->kids[0], &b) || !RealOp(link->realOp, a, b, &a)) return false;
    }
    *out = a;
    return true;
  }
  if (n->op == PX_UNARY) {
    double a;
    if (!FastReal(c, &n->kids[0], &a)) return false;
    *out = n->realOp == PR_NEGATE ? -a : n->realOp == PR_NOT ? (Operator_Truth(a) ? 0.0 : 1.0) : a;
    return true;
  }
  int32_t index;
  if (!FastIndex(c, n, &index)) return false;
  const ScriptValue* e = OwnedElement(&c->slots[n->slot], index);
  if (e == nullptr || e->kind != VALUE_REAL) return false;
  ClearIndexError();
  *out = e->real;
  return true;
}

int32_t Expression(SContext* c, const SPreparedNode* n, ScriptValue* result);
int32_t Statement(SContext* c, const SPreparedNode* n, ScriptValue* result);

// An expression that must give a real: its value, or the status of its
// evaluation (kind tells a real from anything else).
int32_t EvaluateReal(SContext* c, const SPreparedNode* n, ScriptValue* v) {
  Value_SetReal(v, 0.0);
  if (n->pure && FastReal(c, n, &v->real)) return INTERPRET_OK;
  int32_t status = Expression(c, n, v);
  if (status != INTERPRET_OK) Value_Free(v);
  return status;
}

// --- Locals: a slot per local the code names, plus a list for the rest

ScriptValue* LocalSlotOf(SContext* c, int32_t id) {
  const int32_t slot = InterpretPrepared_LocalSlot(c->prepared, id);
  return slot >= 0 ? &c->slots[slot] : nullptr;
}

// CVariableList::Get on the run's locals: none stored yet is a failed read.
bool LocalGet(SContext* c, ScriptValue* slot, int32_t id, int32_t index, ScriptValue* out) {
  if (!c->localsMade) return false;
  if (slot == nullptr) {
    if (c->extraLocals != nullptr) return c->extraLocals->Get(id, index, out);
    ClearIndexError();
    return Variable_ReadUnset(out);
  }
  ClearIndexError();
  if (slot->kind == LOCAL_UNSET) return Variable_ReadUnset(out);
  if (index == ARRAY_NO_INDEX && slot->kind == VALUE_REAL) {
    Value_Free(out);
    Value_SetReal(out, slot->real);
    return true;
  }
  return Value_ArrayGet(out, slot, index);
}

void LocalSet(SContext* c, ScriptValue* slot, int32_t id, int32_t index, const ScriptValue* value) {
  c->localsMade = true;
  if (slot == nullptr) {
    if (c->extraLocals == nullptr) c->extraLocals = new CVariableList();
    c->extraLocals->Set(id, index, const_cast<ScriptValue*>(value));
    return;
  }
  ClearIndexError();
  if (slot->kind == LOCAL_UNSET) Value_SetReal(slot, 0.0);
  if (index == ARRAY_NO_INDEX && value->kind == VALUE_REAL && slot->Kind() != VALUE_STRING &&
      slot->Kind() != VALUE_ARRAY) {
    slot->i64 = value->i64;
    slot->kind = VALUE_REAL;
    return;
  }
  Value_SetElement(slot, const_cast<ScriptValue*>(value), index);
}

// --- Instance variables

// CVariableList::Get and Set for the common whole real, without leaving the
// interpreter; anything else takes the list's own path.
bool ListGet(CVariableList* list, int32_t id, int32_t index, ScriptValue* out) {
  if (index == ARRAY_NO_INDEX) {
    SVariableNode* node = list->Find(id);
    if (node != nullptr && node->value.kind == VALUE_REAL) {
      ClearIndexError();
      Value_Free(out);
      Value_SetReal(out, node->value.real);
      return true;
    }
  }
  return list->Get(id, index, out);
}

void ListSet(CVariableList* list, int32_t id, int32_t index, const ScriptValue* value) {
  if (index == ARRAY_NO_INDEX && value->kind == VALUE_REAL) {
    SVariableNode* node = list->Find(id);
    if (node != nullptr && node->value.Kind() != VALUE_STRING && node->value.Kind() != VALUE_ARRAY) {
      ClearIndexError();
      node->value.i64 = value->i64;
      node->value.kind = VALUE_REAL;
      return;
    }
  }
  list->Set(id, index, const_cast<ScriptValue*>(value));
}

// An instance's own variable, or a built-in one through the variable table.
bool InstanceGet(CInstance* inst, int32_t id, int32_t index, ScriptValue* out) {
  if (CVariableList* list = id >= VARIABLE_BUILTIN_LIMIT ? Variable_ListOf(inst) : nullptr)
    return ListGet(list, id, index, out);
  return Variable_GetValue(inst, id, index, out);
}

bool InstanceSet(CInstance* inst, int32_t id, int32_t index, const ScriptValue* value) {
  if (CVariableList* list = id >= VARIABLE_BUILTIN_LIMIT ? Variable_ListOf(inst) : nullptr) {
    ListSet(list, id, index, value);
    return true;
  }
  return Variable_SetValue(inst, id, index, value);
}

// --- Targets

int32_t Index(SContext* c, const SPreparedNode* n, int32_t* out) {
  ScriptValue v;
  int32_t status = EvaluateReal(c, n, &v);
  if (status != INTERPRET_OK) return status;
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->position, "Wrong type of array index");
  }
  int32_t i = WholeInt32(v.real);
  // NaN and values beyond the 32-bit range give the lowest integer: negative.
  if (i < 0) return Fail(c, n->position, "Negative array index");
  if (i >= ARRAY_ROW_STRIDE) return Fail(c, n->position, "Array index >= 32000");
  *out = i;
  return INTERPRET_OK;
}

int32_t Target(SContext* c, const SPreparedNode* n, STarget* t) {
  t->id = n->id;
  t->index = ARRAY_NO_INDEX;
  t->slot = nullptr;
  if (n->op != PX_VARIABLE) {
    t->scope = n->scope;
    if (n->op == PX_LOCAL) t->slot = n->slot >= 0 ? &c->slots[n->slot] : LocalSlotOf(c, n->id);
    return INTERPRET_OK;
  }
  int32_t status = INTERPRET_OK;
  if (n->fixed) {
    t->scope = n->scope;
    if (t->scope == SCOPE_LOCAL && n->slot >= 0) t->slot = &c->slots[n->slot];
  } else {
    ScriptValue v;
    if ((status = EvaluateReal(c, &n->kids[0], &v)) != INTERPRET_OK) return status;
    if (v.Kind() != VALUE_REAL) {
      Value_Free(&v);
      return Fail(c, n->kids[0].position, "Wrong type of variable index");
    }
    t->scope = WholeInt32(v.real);
    if (t->scope == SCOPE_LOCAL) t->slot = LocalSlotOf(c, n->id);
  }
  if (n->count >= 2) {
    int32_t first = 0;
    if ((status = Index(c, &n->kids[1], &first)) != INTERPRET_OK) return status;
    t->index = first;
    if (n->count >= 3) {
      int32_t second = 0;
      if ((status = Index(c, &n->kids[2], &second)) != INTERPRET_OK) return status;
      t->index = first * ARRAY_ROW_STRIDE + second;
    }
  }
  return INTERPRET_OK;
}

bool ReadTarget(SContext* c, const STarget& t, ScriptValue* out) {
  switch (t.scope) {
    case SCOPE_LOCAL: return LocalGet(c, t.slot, t.id, t.index, out);
    case SCOPE_GLOBAL_OR_SELF:
      if (t.id >= VARIABLE_BUILTIN_LIMIT && Variable_GlobalDefined(t.id))
        return Variable_GetGlobal(t.id, t.index, out);
      return InstanceGet(c->self, t.id, t.index, out);
    case SCOPE_GLOBAL: return Variable_GetGlobal(t.id, t.index, out);
    case SCOPE_NOONE: return false;
    case SCOPE_OTHER: return InstanceGet(c->other, t.id, t.index, out);
    case SCOPE_SELF: return InstanceGet(c->self, t.id, t.index, out);
    default: return Variable_GetOnTarget(t.scope, t.id, t.index, out);
  }
}

int32_t UnknownVariable(SContext* c, const STarget& t, int32_t position) {
  char message[512];
  const char* name = Variable_GetName(t.id);
  snprintf(message, sizeof(message), "Unknown variable %s%s", name ? name : "",
           t.index != ARRAY_NO_INDEX && t.index != 0 ? " or array index out of bounds" : "");
  return Fail(c, position, message);
}

// With the game's uninitialised-variable option on, the tree interpreter
// takes any failed read as 0 and goes on (the list itself fails such reads,
// and the virtual machine reports them).
int32_t Read(SContext* c, const STarget& t, int32_t position, ScriptValue* out) {
  Clear(out);
  if (ReadTarget(c, t, out)) return INTERPRET_OK;
  if (Variable_UninitialisedError()) {
    Value_Free(out);
    Value_SetReal(out, 0.0);
    return INTERPRET_OK;
  }
  return UnknownVariable(c, t, position);
}

bool WriteTarget(SContext* c, const STarget& t, const ScriptValue* value) {
  switch (t.scope) {
    case SCOPE_LOCAL: LocalSet(c, t.slot, t.id, t.index, value); return true;
    case SCOPE_GLOBAL_OR_SELF:
      if (t.id >= VARIABLE_BUILTIN_LIMIT && Variable_GlobalDefined(t.id)) {
        Variable_SetGlobal(t.id, t.index, value);
        return true;
      }
      return InstanceSet(c->self, t.id, t.index, value);
    case SCOPE_GLOBAL: Variable_SetGlobal(t.id, t.index, value); return true;
    case SCOPE_NOONE: return false;
    case SCOPE_OTHER: return InstanceSet(c->other, t.id, t.index, value);
    case SCOPE_SELF: return InstanceSet(c->self, t.id, t.index, value);
    default: return Variable_SetOnTarget(t.scope, t.id, t.index, value);
  }
}

// --- Calls

static_assert(CALL_MAX_ARGUMENTS == SCRIPT_ARG_COUNT, "a call's arguments fill the argument values");

// All 16 argument values as reals 0, one straight run of stores.
inline void ZeroArguments(ScriptValue* args) {
  const __m128i z = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(args);
  _mm_storeu_si128(p + 0, z), _mm_storeu_si128(p + 1, z), _mm_storeu_si128(p + 2, z), _mm_storeu_si128(p + 3, z);
  _mm_storeu_si128(p + 4, z), _mm_storeu_si128(p + 5, z), _mm_storeu_si128(p + 6, z), _mm_storeu_si128(p + 7, z);
  _mm_storeu_si128(p + 8, z), _mm_storeu_si128(p + 9, z), _mm_storeu_si128(p + 10, z), _mm_storeu_si128(p + 11, z);
  _mm_storeu_si128(p + 12, z), _mm_storeu_si128(p + 13, z), _mm_storeu_si128(p + 14, z), _mm_storeu_si128(p + 15, z);
}

// Releases what a call's argument values own; the values are not used again.
inline void ReleaseArguments(ScriptValue* args) {
  for (int32_t i = 0; i < CALL_MAX_ARGUMENTS; ++i) {
    const uint32_t kind = args[i].Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_FreeOwned(&args[i]);
  }
}

bool RunCode(CCode* code, CInstance* self, CInstance* other, ScriptValue* result);

// A script whose code is an interpreted program runs here directly, as
// Script_ExecuteTaking and Code_ExecuteQuiet would run it, without their
// layers of calls: the call's values are the script's arguments while it runs,
// and a failure leaves "ERROR" and an error text naming the script.
bool RunScript(CCode* code, const char* name, SContext* c, int32_t argc, ScriptValue* args, ScriptValue* result) {
  ScriptValue* savedArguments = g_ScriptArguments;
  const int32_t savedCount = VM_ArgumentCount;
  g_ScriptArguments = args;
  VM_ArgumentCount = argc;
  g_ErrorPending = false;
  if (Profiler_Active) Code_ProfilerPush(PROFILE_CODE, uint32_t(Code_Id(code)));
  const bool ok = RunCode(code, c->self, c->other, result);
  if (Profiler_Active) Code_ProfilerPop();
  if (!ok) {
    Value_Free(result);
    Value_SetString(result, "ERROR");
    Error_NameScript(name);
  }
  g_ScriptArguments = savedArguments;
  VM_ArgumentCount = savedCount;
  return ok;
}

int32_t Call(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  ScriptValue args[CALL_MAX_ARGUMENTS];
  const int32_t argc = n->count < CALL_MAX_ARGUMENTS ? n->count : CALL_MAX_ARGUMENTS;
  ZeroArguments(args);
  int32_t status = INTERPRET_OK;
  for (int32_t i = 0; i < argc; ++i) {
    if ((status = Expression(c, &n->kids[i], &args[i])) != INTERPRET_OK) {
      ReleaseArguments(args);
      return status;
    }
  }
  if (n->op == PX_CALL_SCRIPT) {
    // A script call counts as a pass too: the machine's recursion passes its
    // branches, and a long recursion without loops must stop as a loop does.
    if (!LoopGoesOn()) {
      ReleaseArguments(args);
      return INTERPRET_STOP;
    }
    CCode* code = nullptr;
    const char* name = nullptr;
    Code_ScriptFind(n->id - FUNCTION_SCRIPT_BASE, &code, &name);
    if (code != nullptr && code->compiled && code->kind == CODE_PROGRAM && !g_Code_UseVM && c->self != nullptr &&
        c->other != nullptr) {
      status = RunScript(code, name, c, argc, args, result) ? INTERPRET_OK : INTERPRET_ERROR;
      ReleaseArguments(args);
      return VM_StopUnderWay ? INTERPRET_STOP : status;
    }
    // The arguments are temporaries of this call: the script takes them.
    bool ok = Code_ScriptExecuteTaking(n->id - FUNCTION_SCRIPT_BASE, c->self, c->other, argc, result, args);
    return VM_StopUnderWay ? INTERPRET_STOP : ok ? INTERPRET_OK : INTERPRET_ERROR;
  }
  Clear(result);
  if (n->op == PX_CALL_EXTENSION) {
    if (g_CodeServices.ExtensionCallFor == nullptr ||
        !g_CodeServices.ExtensionCallFor(n->id - FUNCTION_EXTENSION_BASE, c->self, c->other, argc, args, result)) {
      // A failed run has recorded its own text; otherwise nothing could be called.
      status = g_ErrorPending ? INTERPRET_ERROR : Fail(c, n->position, "Unknown extension function.");
    }
  } else if (BuiltinRoutine routine = Function_GetRoutine(n->id)) {
    const char* saved = g_CurrentBuiltinName;
    g_CurrentBuiltinName = Function_GetName(n->id);
    routine(result, c->self, c->other, argc, args);
    g_CurrentBuiltinName = saved;
  }
  ReleaseArguments(args);
  return VM_StopUnderWay ? INTERPRET_STOP : status;
}

// --- Expressions

// The operator n (a binary node or a chain's link) applied to the result and
// its right operand.
int32_t ApplyRight(SContext* c, const SPreparedNode* n, const SPreparedNode* right, ScriptValue* result) {
  ScriptValue value;
  Value_SetReal(&value, 0.0);
  int32_t status = Expression(c, right, &value);
  double r;
  if (status == INTERPRET_OK) {
    if (result->kind == VALUE_REAL && value.kind == VALUE_REAL && RealOp(n->realOp, result->real, value.real, &r)) {
      result->real = r;
    } else if (!Operator_Binary(c->source, right->position, n->id, result, &value)) {
      status = INTERPRET_ERROR;
    }
  }
  Value_Free(&value);
  return status;
}

// A binary node, or a chain of them from its first operand up.
int32_t Binary(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  double r;
  if (n->pure && FastReal(c, n, &r)) {
    SetResultReal(result, r);
    return INTERPRET_OK;
  }
  const SPreparedNode* left = &n->kids[0];
  int32_t status = INTERPRET_OK;
  double a;
  if (left->pure && FastReal(c, left, &a)) {
    SetResultReal(result, a);
  } else if ((status = Expression(c, left, result)) != INTERPRET_OK) {
    return status;
  }
  if (n->op == PX_BINARY) return ApplyRight(c, n, &n->kids[1], result);
  for (int32_t k = 1; k < n->count && status == INTERPRET_OK; ++k)
    status = ApplyRight(c, &n->kids[k], &n->kids[k].kids[0], result);
  return status;
}

int32_t Expression(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  switch (n->op) {
    case PX_REAL: SetResultReal(result, n->value.real); return INTERPRET_OK;
    case PX_CONSTANT:
      Value_Free(result);
      if (n->value.Kind() == VALUE_STRING && n->value.str == nullptr) {
        Value_SetString(result, "");
      } else {
        Value_Copy(result, &n->value);
      }
      return INTERPRET_OK;
    case PX_CALL_BUILTIN:
    case PX_CALL_SCRIPT:
    case PX_CALL_EXTENSION: return Call(c, n, result);
    case PX_LOCAL:
      if (n->slot >= 0 && c->slots[n->slot].kind == VALUE_REAL) {
        ClearIndexError();
        SetResultReal(result, c->slots[n->slot].real);
        return INTERPRET_OK;
      }
      break;
    case PX_ARGUMENT: {
      const ScriptValue& v = g_ScriptArguments[n->slot];
      if (v.kind == VALUE_REAL) {
        SetResultReal(result, v.real);
        return INTERPRET_OK;
      }
      break;
    }
    case PX_ARGUMENT_COUNT: SetResultReal(result, double(VM_ArgumentCount)); return INTERPRET_OK;
    case PX_VARIABLE: {
      double d;
      if (n->pure && FastReal(c, n, &d)) {
        SetResultReal(result, d);
        return INTERPRET_OK;
      }
      break;
    }
    case PX_SIMPLE: break;
    case PX_UNARY: {
      double d;
      if (n->pure && FastReal(c, n, &d)) {
        SetResultReal(result, d);
        return INTERPRET_OK;
      }
      int32_t status = Expression(c, &n->kids[0], result);
      if (status != INTERPRET_OK) return status;
      return Operator_Unary(c->source, n->kids[0].position, n->id, result) ? INTERPRET_OK : INTERPRET_ERROR;
    }
    case PX_BINARY:
    case PX_CHAIN: return Binary(c, n, result);
    default: return Fail(c, n->position, "(Sub-)expression expected.");
  }
  // A variable read through the general path.
  STarget t;
  int32_t status = Target(c, n, &t);
  if (status != INTERPRET_OK) return status;
  return Read(c, t, n->position, result);
}

// --- Statements

// The rest of an assignment once the target is known and the value evaluated
// (the value is taken).
int32_t AssignValue(SContext* c, const SPreparedNode* n, const STarget& t, ScriptValue* value, ScriptValue* result) {
  Value_Free(result);
  if (n->id == TOKEN_ASSIGN) {
    *result = *value;  // moved
  } else {
    int32_t op = 0;
    switch (n->id) {
      case TOKEN_ADD_ASSIGN: op = TOKEN_PLUS; break;
      case TOKEN_SUB_ASSIGN: op = TOKEN_MINUS; break;
      case TOKEN_MUL_ASSIGN: op = TOKEN_TIMES; break;
      case TOKEN_DIV_ASSIGN: op = TOKEN_DIVIDE; break;
      case TOKEN_OR_ASSIGN: op = TOKEN_BIT_OR; break;
      case TOKEN_AND_ASSIGN: op = TOKEN_BIT_AND; break;
      default: op = TOKEN_BIT_XOR; break;
    }
    Value_SetReal(result, 0.0);
    int32_t status = Read(c, t, n->kids[0].position, result);
    double r;
    if (status == INTERPRET_OK) {
      if (result->kind == VALUE_REAL && value->kind == VALUE_REAL && RealOp(n->realOp, result->real, value->real, &r)) {
        result->real = r;
      } else if (!Operator_Binary(c->source, n->position, op, result, value)) {
        status = INTERPRET_ERROR;
      }
    }
    Value_Free(value);
    if (status != INTERPRET_OK) return status;
  }
  if (!WriteTarget(c, t, result)) return Fail(c, n->position, "Cannot assign to the variable");
  return INTERPRET_OK;
}

int32_t Assign(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  const SPreparedNode* target = &n->kids[0];
  const SPreparedNode* source = &n->kids[1];
  // The commonest steps, a local real combined with a real, and a real stored
  // into an element of a local array, in place.
  if (n->realOp != PR_NONE && target->op == PX_LOCAL && target->slot >= 0 && source->pure) {
    ScriptValue* slot = &c->slots[target->slot];
    double v, r;
    if (slot->kind == VALUE_REAL && FastReal(c, source, &v) && RealOp(n->realOp, slot->real, v, &r)) {
      ClearIndexError();
      slot->real = r;
      SetResultReal(result, r);
      return INTERPRET_OK;
    }
  }
  STarget t;
  int32_t status = INTERPRET_OK;
  const bool element = target->op == PX_VARIABLE && target->pure && FastIndex(c, target, &t.index);
  if (element) {
    t.scope = SCOPE_LOCAL;
    t.id = target->id;
    t.slot = &c->slots[target->slot];
  } else if ((status = Target(c, target, &t)) != INTERPRET_OK) {
    return status;
  }
  ScriptValue value;
  Value_SetReal(&value, 0.0);
  status = Expression(c, source, &value);
  if (status != INTERPRET_OK) {
    Value_Free(&value);
    return status;
  }
  if (element && value.kind == VALUE_REAL && (n->id == TOKEN_ASSIGN || n->realOp != PR_NONE)) {
    ScriptValue* e = OwnedElement(t.slot, t.index);
    double r = value.real;
    if (e != nullptr && (n->id == TOKEN_ASSIGN ? e->Kind() != VALUE_STRING && e->Kind() != VALUE_ARRAY
                                               : e->kind == VALUE_REAL && RealOp(n->realOp, e->real, r, &r))) {
      ClearIndexError();
      e->i64 = 0;
      Value_SetReal(e, r);
      SetResultReal(result, r);
      return INTERPRET_OK;
    }
  }
  return AssignValue(c, n, t, &value, result);
}

int32_t Block(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  for (int32_t i = 0; i < n->count; ++i) {
    Clear(result);
    int32_t status = Statement(c, &n->kids[i], result);
    if (status != INTERPRET_OK) return status;
  }
  return INTERPRET_OK;
}

// Evaluates a condition into truth (1 or 0).
int32_t Condition(SContext* c, const SPreparedNode* n, const char* message, int32_t* truth) {
  ScriptValue v;
  int32_t status = EvaluateReal(c, n, &v);
  if (status != INTERPRET_OK) return status;
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->position, message);
  }
  *truth = Operator_Truth(v.real);
  return INTERPRET_OK;
}

// Body status inside a loop: leave set to end the loop with the returned status.
int32_t LoopBody(int32_t status, bool* leave) {
  *leave = false;
  if (status == INTERPRET_OK || status == INTERPRET_CONTINUE) return INTERPRET_OK;
  *leave = true;
  return status == INTERPRET_BREAK ? INTERPRET_OK : status;
}

int32_t With(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  ScriptValue v;
  int32_t status = EvaluateReal(c, &n->kids[0], &v);
  if (status != INTERPRET_OK) return status;
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->kids[0].position, "Object id expected");
  }
  int32_t selector = WholeInt32(v.real);
  if (selector == SCOPE_LOCAL) return Fail(c, n->scope, "Cannot use local in with statement.");
  if (selector == SCOPE_GLOBAL) return Fail(c, n->scope, "Cannot use global in with statement.");
  CInstance* savedSelf = c->self;
  CInstance* savedOther = c->other;
  const SPreparedNode* body = &n->kids[1];
  bool leave = false;
  auto run = [&](CInstance* inst) {
    c->self = inst;
    c->other = savedSelf;
    status = LoopBody(Statement(c, body, result), &leave);
    c->self = savedSelf;
    c->other = savedOther;
  };
  if (selector == SCOPE_NOONE) return INTERPRET_OK;
  if (selector == SCOPE_OTHER) {
    run(savedOther);
  } else if (selector == SCOPE_SELF || selector == SCOPE_GLOBAL_OR_SELF) {
    run(savedSelf);
  } else {
    // The world's targets, taken before the first body runs and visited the
    // last found first, as the virtual machine visits them.
    SWithTargets targets = {nullptr, 0, 0};
    Code_WithTargets(selector, &targets);
    // Targets the body destroyed or deactivated are passed by.
    for (int32_t k = targets.count - 1; k >= 0 && !leave; --k)
      if (Code_WithVisits(targets.items[k])) run(targets.items[k]);
    targets.Free();
  }
  return status;
}

bool LabelMatches(const ScriptValue* label, const ScriptValue* value) {
  if (label->Kind() != value->Kind()) return false;
  if (value->Kind() == VALUE_REAL) return label->real == value->real;
  if (value->Kind() == VALUE_PTR) return Value_PointerNumber(label) == Value_PointerNumber(value);
  if (value->Kind() != VALUE_STRING) return false;
  if (label->str == nullptr || value->str == nullptr) return label->str == value->str;
  return strcmp(label->str, value->str) == 0;
}

inline bool IsLabel(const SPreparedNode* n) {
  return n->op == PS_CASE || n->op == PS_CASE_CONSTANT || n->op == PS_DEFAULT;
}

int32_t Switch(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  ScriptValue value, label;
  Value_SetReal(&value, 0.0);
  Value_SetReal(&label, 0.0);
  int32_t status = Expression(c, &n->kids[0], &value);
  int32_t start = -1;
  for (int32_t i = 1; i < n->count && status == INTERPRET_OK && start < 0; ++i) {
    const SPreparedNode* child = &n->kids[i];
    if (child->op == PS_DEFAULT) {
      start = i;
    } else if (child->op == PS_CASE_CONSTANT) {
      if (LabelMatches(&child->kids[0].value, &value)) start = i;
    } else if (child->op == PS_CASE) {
      status = Expression(c, &child->kids[0], &label);
      if (status == INTERPRET_OK && LabelMatches(&label, &value)) start = i;
    }
  }
  Value_Free(&value);
  Value_Free(&label);
  for (int32_t i = start + 1; start >= 0 && i < n->count && status == INTERPRET_OK; ++i) {
    const SPreparedNode* child = &n->kids[i];
    if (IsLabel(child)) continue;
    status = Statement(c, child, result);
  }
  return status == INTERPRET_BREAK ? INTERPRET_OK : status;
}

int32_t Loop(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  int32_t status = INTERPRET_OK, truth = 0;
  bool leave = false;
  switch (n->op) {
    case PS_WHILE:
      for (;;) {
        if (!LoopGoesOn()) return INTERPRET_STOP;
        c->position = n->position;
        status = Condition(c, &n->kids[0], "bool expression expected", &truth);
        if (status != INTERPRET_OK || !truth) return status;
        Clear(result);
        status = LoopBody(Statement(c, &n->kids[1], result), &leave);
        if (leave) return status;
      }
    case PS_DO:
      for (;;) {
        if (!LoopGoesOn()) return INTERPRET_STOP;
        status = LoopBody(Statement(c, &n->kids[0], result), &leave);
        if (leave) return status;
        c->position = n->position;
        status = Condition(c, &n->kids[1], "bool expression expected", &truth);
        if (status != INTERPRET_OK || truth) return status;
      }
    case PS_FOR: {
      ScriptValue scratch;
      Value_SetReal(&scratch, 0.0);
      status = Statement(c, &n->kids[0], &scratch);
      while (status == INTERPRET_OK) {
        if (!LoopGoesOn()) {
          status = INTERPRET_STOP;
          break;
        }
        c->position = n->position;
        status = Condition(c, &n->kids[1], "Expression expected", &truth);
        if (status != INTERPRET_OK || !truth) break;
        status = LoopBody(Statement(c, &n->kids[3], result), &leave);
        if (leave) break;
        status = Statement(c, &n->kids[2], &scratch);
      }
      Value_Free(&scratch);
      return status;
    }
    default: {  // repeat
      ScriptValue count;
      status = EvaluateReal(c, &n->kids[0], &count);
      if (status == INTERPRET_OK && count.Kind() != VALUE_REAL)
        status = Fail(c, n->kids[0].position, "Repeat count must be a number");
      int32_t times = status == INTERPRET_OK ? WholeInt32(count.real) : 0;
      Value_Free(&count);
      for (int32_t i = 0; i < times && status == INTERPRET_OK; ++i) {
        if (!LoopGoesOn()) return INTERPRET_STOP;
        status = LoopBody(Statement(c, &n->kids[1], result), &leave);
        if (leave) break;
      }
      return status;
    }
  }
}

int32_t Statement(SContext* c, const SPreparedNode* n, ScriptValue* result) {
  c->position = n->position;  // a loop takes its own back for its condition
  if (StackExhausted()) return Fail(c, n->position, "Recursion too deep.");
  int32_t status = INTERPRET_OK, truth = 0;
  switch (n->op) {
    case PX_CALL_BUILTIN:
    case PX_CALL_SCRIPT:
    case PX_CALL_EXTENSION: return Call(c, n, result);
    case PS_ASSIGN: return Assign(c, n, result);
    case PS_BLOCK: return Block(c, n, result);
    case PS_IF:
      if ((status = Condition(c, &n->kids[0], "Expression expected", &truth)) != INTERPRET_OK) return status;
      if (truth) return Statement(c, &n->kids[1], result);
      return n->count > 2 ? Statement(c, &n->kids[2], result) : INTERPRET_OK;
    case PS_WHILE:
    case PS_DO:
    case PS_FOR:
    case PS_REPEAT: return Loop(c, n, result);
    case PS_EXIT: return INTERPRET_EXIT;
    case PS_RETURN:
      status = Expression(c, &n->kids[0], result);
      return status == INTERPRET_OK ? INTERPRET_EXIT : status;
    case PS_BREAK: return INTERPRET_BREAK;
    case PS_CONTINUE: return INTERPRET_CONTINUE;
    case PS_WITH: return With(c, n, result);
    case PS_SWITCH: return Switch(c, n, result);
    case PS_CASE:
    case PS_CASE_CONSTANT: return Fail(c, n->position, "Case statement only allowed inside switch statement.");
    case PS_DEFAULT: return Fail(c, n->position, "Default statement only allowed inside switch statement.");
    case PS_VAR: return INTERPRET_OK;
    case PS_GLOBALVAR:
      for (int32_t i = 0; i < n->count; ++i) Variable_DefineGlobal(n->kids[i].id);
      return INTERPRET_OK;
    default: return Fail(c, n->position, "Statement expected.");
  }
}

// The code's prepared form, made on its first run (and again if its tree was replaced).
const InterpretPrepared* PreparedOf(CCode* code) {
  InterpretPrepared* p = code->interpreted;
  if (p == nullptr || p->tree != code->syntaxTree) {
    Interpret_FreePrepared(p);
    p = code->interpreted = InterpretPrepared_Make(code->syntaxTree);
  }
  return p;
}

bool RunCode(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  // Nothing starts while a stop unwinds the runs this one would be nested in.
  if (!VM_RunEnter()) return true;
  const InterpretPrepared* p = PreparedOf(code);
  const SPreparedNode* root = p->nodes;
  const int32_t localCount = p->localCount;
  ScriptValue* slots = nullptr;
  if (localCount > 0) {
    slots = static_cast<ScriptValue*>(localCount <= LOCALS_ON_STACK ? alloca(sizeof(ScriptValue) * size_t(localCount))
                                                                    : MEM_ALLOC(sizeof(ScriptValue) * size_t(localCount)));
    for (int32_t i = 0; i < localCount; ++i) {
      slots[i].i64 = 0;
      slots[i].flags = 0;
      slots[i].kind = LOCAL_UNSET;
    }
  }
  SContext c{self,  other, p, slots, nullptr, false, SCodeSource{code->sourceText, code->kind},
             code,  root ? root->position : 0,    g_running};
  g_running = &c;
  CCodeStackScope stackScope;
  Clear(result);
  int32_t status = INTERPRET_OK;
  if (code->kind == CODE_EXPRESSION) {
    status = root ? Expression(&c, root, result) : Fail(&c, 0, "(Sub-)expression expected.");
  } else if (root && root->op == PS_EMPTY_PROGRAM) {
    status = INTERPRET_OK;
  } else if (root && root->op == PS_BLOCK) {
    status = StackExhausted() ? Fail(&c, root->position, "Recursion too deep.") : Block(&c, root, result);
  } else {
    status = Fail(&c, root ? root->position : 0, "This is not a program.");
  }
  for (int32_t i = 0; i < localCount; ++i) Value_Free(&slots[i]);
  if (localCount > LOCALS_ON_STACK) MEM_FREE(slots);
  delete c.extraLocals;
  g_running = c.outer;
  VM_RunLeave();
  return status != INTERPRET_ERROR;
}

}  // namespace

const ErrorVMContext* Interpret_ErrorContext() {
  if (!g_running || !g_running->code->sourceText) return nullptr;
  static VM_LINE_ENTRY entry;
  static ErrorVMContext e;
  entry = VM_LINE_ENTRY{0, g_running->position};
  e = ErrorVMContext{};
  e.codeName = g_running->code->name;
  e.lineTable = &entry;
  e.lineCount = 1;
  e.source = g_running->code->sourceText;
  return &e;
}

bool Interpret_Run(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  return RunCode(code, self, other, result);
}

STARTUP_CODE void Interpret_Init() { Code_SetTreeRunner(Interpret_Run); }

