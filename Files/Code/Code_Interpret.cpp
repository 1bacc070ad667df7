#include "Files/Code/Code_Interpret.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Syntax.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Variable/Variable_Main.h"

namespace {

constexpr int32_t INSTANCE_ID_BASE = 100000;

// Where the outermost execution of this run started on the native stack.
const char* s_StackBase = nullptr;
InterpretExtensionCaller s_ExtensionCaller = nullptr;

struct SContext {
  CInstance* self;
  CInstance* other;
  CVariableList* locals;
  const CCode* code;
  SCodeSource source;
};

// A variable as the interpreter addresses it.
struct STarget {
  int32_t scope;
  int32_t id;
  int32_t index;  // ARRAY_NO_INDEX: the whole value
};

int32_t Fail(SContext* c, int32_t position, const char* message) {
  Compile_Error(c->source, position, message);
  return INTERPRET_ERROR;
}

void Clear(ScriptValue* v) {
  Value_Free(v);
  Value_SetReal(v, 0.0);
}

// Locals lists for the executions that store locals, reused: scripts run one
// after the other would otherwise make and delete one per call. Executions
// nest, so the lists are taken and given back last in, first out.
constexpr int32_t LOCALS_SPARE_MAX = 32;
CVariableList s_LocalsLists[LOCALS_SPARE_MAX];
int32_t s_LocalsTaken = 0;

CVariableList* NewLocals() {
  return s_LocalsTaken < LOCALS_SPARE_MAX ? &s_LocalsLists[s_LocalsTaken++] : new CVariableList();
}

void DeleteLocals(CVariableList* list) {
  if (list == nullptr) return;
  if (list < s_LocalsLists || list >= s_LocalsLists + LOCALS_SPARE_MAX) {
    delete list;
    return;
  }
  list->Clear();
  --s_LocalsTaken;
}

bool Usable(const CInstance* inst) { return inst && !inst->deleted && !inst->deactivated; }

bool StackExhausted() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return s_StackBase != nullptr && s_StackBase - here > INTERPRET_STACK_BUDGET;
}

// Operator_RoundInt32 with the whole numbers that selectors and indices nearly
// always are taken inline.
inline int32_t RoundInt32(double d) {
  if (d >= -2147483648.0 && d <= 2147483647.0) {
    const int32_t i = static_cast<int32_t>(d);
    if (static_cast<double>(i) == d) return i;
  }
  return Operator_RoundInt32(d);
}

int32_t Expression(SContext* c, const SSyntaxNode* n, ScriptValue* result);
int32_t Statement(SContext* c, const SSyntaxNode* n, ScriptValue* result);

// An index expression, checked and rounded.
int32_t Index(SContext* c, const SSyntaxNode* n, int32_t* out) {
  ScriptValue v;
  Value_SetReal(&v, 0.0);
  int32_t status = Expression(c, n, &v);
  if (status != INTERPRET_OK) {
    Value_Free(&v);
    return status;
  }
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->position, "Wrong type of array index");
  }
  int32_t i = RoundInt32(v.real);
  // NaN and values beyond the 32-bit range round to the lowest integer: negative.
  if (i < 0) return Fail(c, n->position, "Negative array index");
  if (i >= ARRAY_ROW_STRIDE) return Fail(c, n->position, "Array index >= 32000");
  *out = i;
  return INTERPRET_OK;
}

int32_t Target(SContext* c, const SSyntaxNode* n, STarget* t) {
  t->id = n->id;
  t->index = ARRAY_NO_INDEX;
  if (n->kind == NODE_SIMPLE_VARIABLE) {
    t->scope = n->scope;
    return INTERPRET_OK;
  }
  ScriptValue v;
  Value_SetReal(&v, 0.0);
  int32_t status = Expression(c, &n->children[0], &v);
  if (status != INTERPRET_OK) {
    Value_Free(&v);
    return status;
  }
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->children[0].position, "Wrong type of variable index");
  }
  t->scope = RoundInt32(v.real);
  if (n->childCount >= 2) {
    int32_t first = 0;
    if ((status = Index(c, &n->children[1], &first)) != INTERPRET_OK) return status;
    t->index = first;
    if (n->childCount >= 3) {
      int32_t second = 0;
      if ((status = Index(c, &n->children[2], &second)) != INTERPRET_OK) return status;
      t->index = first * ARRAY_ROW_STRIDE + second;
    }
  }
  return INTERPRET_OK;
}

// CVariableList::Get and Set for the common whole real, without leaving the
// interpreter; anything else takes the list's own path.
bool ListGet(CVariableList* list, int32_t id, int32_t index, ScriptValue* out) {
  if (index == ARRAY_NO_INDEX) {
    SVariableNode* node = list->Find(id);
    if (node != nullptr && node->value.kind == VALUE_REAL) {
      memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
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
      memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
      node->value.i64 = value->i64;
      node->value.kind = VALUE_REAL;
      return;
    }
  }
  list->Set(id, index, const_cast<ScriptValue*>(value));
}

// An instance's own variable, or a built-in one through the variable table.
bool InstanceGet(CInstance* inst, int32_t id, int32_t index, ScriptValue* out) {
  if (id >= VARIABLE_BUILTIN_LIMIT && inst != nullptr && inst->variables != nullptr)
    return ListGet(inst->variables, id, index, out);
  return Variable_GetValue(inst, id, index, out);
}

bool InstanceSet(CInstance* inst, int32_t id, int32_t index, const ScriptValue* value) {
  if (id >= VARIABLE_BUILTIN_LIMIT && inst != nullptr && inst->variables != nullptr) {
    ListSet(inst->variables, id, index, value);
    return true;
  }
  return Variable_SetValue(inst, id, index, value);
}

bool ReadTarget(SContext* c, const STarget& t, ScriptValue* out) {
  switch (t.scope) {
    case SCOPE_LOCAL: return c->locals != nullptr && ListGet(c->locals, t.id, t.index, out);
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

int32_t Read(SContext* c, const STarget& t, int32_t position, ScriptValue* out) {
  Clear(out);
  if (ReadTarget(c, t, out)) return INTERPRET_OK;
  return UnknownVariable(c, t, position);
}

bool WriteTarget(SContext* c, const STarget& t, const ScriptValue* value) {
  switch (t.scope) {
    case SCOPE_LOCAL:
      if (c->locals == nullptr) c->locals = NewLocals();
      ListSet(c->locals, t.id, t.index, value);
      return true;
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

// 16 reals 0 (all zero bytes), stored as vectors: a memset of this size
// becomes a string instruction whose start-up costs more than the stores.
// (Written out: the compiler turns a loop back into that instruction.)
inline void ZeroArguments(ScriptValue* args) {
  static_assert(CALL_MAX_ARGUMENTS == 16, "one store per argument");
  const __m128i z = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(args);
  _mm_storeu_si128(p + 0, z), _mm_storeu_si128(p + 1, z), _mm_storeu_si128(p + 2, z), _mm_storeu_si128(p + 3, z);
  _mm_storeu_si128(p + 4, z), _mm_storeu_si128(p + 5, z), _mm_storeu_si128(p + 6, z), _mm_storeu_si128(p + 7, z);
  _mm_storeu_si128(p + 8, z), _mm_storeu_si128(p + 9, z), _mm_storeu_si128(p + 10, z), _mm_storeu_si128(p + 11, z);
  _mm_storeu_si128(p + 12, z), _mm_storeu_si128(p + 13, z), _mm_storeu_si128(p + 14, z), _mm_storeu_si128(p + 15, z);
}

int32_t Call(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  ScriptValue args[CALL_MAX_ARGUMENTS];
  ZeroArguments(args);
  int32_t argc = n->childCount < CALL_MAX_ARGUMENTS ? n->childCount : CALL_MAX_ARGUMENTS;
  int32_t status = INTERPRET_OK;
  for (int32_t i = 0; i < argc && status == INTERPRET_OK; ++i) status = Expression(c, &n->children[i], &args[i]);
  if (status == INTERPRET_OK) {
    if (n->id >= FUNCTION_EXTENSION_BASE) {
      Clear(result);
      if (s_ExtensionCaller == nullptr ||
          !s_ExtensionCaller(n->id - FUNCTION_EXTENSION_BASE, c->self, c->other, argc, args, result)) {
        // A failed run has recorded its own text; otherwise nothing could be called.
        status = g_ErrorPending ? INTERPRET_ERROR : Fail(c, n->position, "Unknown extension function.");
      }
    } else if (n->id >= FUNCTION_SCRIPT_BASE) {
      // The arguments are temporaries of this call: the script takes them instead of a copy.
      bool ok = Script_ExecuteTaking(n->id - FUNCTION_SCRIPT_BASE, c->self, c->other, argc, result, args);
      return ok ? INTERPRET_OK : INTERPRET_ERROR;
    } else {
      Clear(result);
      BuiltinRoutine routine = Function_GetRoutine(n->id);
      if (routine) {
        const char* saved = g_CurrentBuiltinName;
        g_CurrentBuiltinName = Function_GetName(n->id);
        routine(result, c->self, c->other, argc, args);
        g_CurrentBuiltinName = saved;
      }
    }
  }
  for (auto& a : args) Value_Free(&a);
  return status;
}

// Operator_Binary for two plain reals, inline; false leaves the operator to
// Operator_Binary (other kinds, errors, rarer operators).
inline bool RealBinary(int32_t op, ScriptValue* left, const ScriptValue* right) {
  if (left->kind != VALUE_REAL || right->kind != VALUE_REAL) return false;
  const double a = left->real, b = right->real;
  switch (op) {
    case TOKEN_PLUS: left->real = a + b; return true;
    case TOKEN_MINUS: left->real = a - b; return true;
    case TOKEN_TIMES: left->real = a * b; return true;
    case TOKEN_DIVIDE:
      if (b == 0.0) return false;
      left->real = a / b;
      return true;
    case TOKEN_MOD: {
      if (b == 0.0) return false;
      const int32_t q = Value_TruncInt32(a / b);
      left->real = a - b * q;
      return true;
    }
    case TOKEN_DIV: {
      const int32_t d = Value_TruncInt32(b);
      if (d == 0) return false;
      left->real = static_cast<double>(static_cast<int64_t>(Value_TruncInt32(a)) / d);
      return true;
    }
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: left->real = (a - b) == 0.0 ? 1.0 : 0.0; return true;
    case TOKEN_NOT_EQUAL: left->real = (a - b) != 0.0 ? 1.0 : 0.0; return true;
    case TOKEN_LESS: left->real = (a - b) < 0.0 ? 1.0 : 0.0; return true;
    case TOKEN_LESS_EQUAL: left->real = (a - b) <= 0.0 ? 1.0 : 0.0; return true;
    case TOKEN_GREATER: left->real = (a - b) > 0.0 ? 1.0 : 0.0; return true;
    case TOKEN_GREATER_EQUAL: left->real = (a - b) >= 0.0 ? 1.0 : 0.0; return true;
    case TOKEN_AND: left->real = (a >= 0.5 && b >= 0.5) ? 1.0 : 0.0; return true;
    case TOKEN_OR: left->real = (a >= 0.5 || b >= 0.5) ? 1.0 : 0.0; return true;
    default: return false;
  }
}

// The real a leaf stands for, read in place: a constant's own value or a local's
// stored real; null when the node has to be evaluated.
inline const ScriptValue* RealLeaf(const SContext* c, const SSyntaxNode* n) {
  if (n->kind == NODE_CONSTANT) return n->value.kind == VALUE_REAL ? &n->value : nullptr;
  if (n->kind != NODE_SIMPLE_VARIABLE || n->scope != SCOPE_LOCAL || c->locals == nullptr) return nullptr;
  const SVariableNode* node = c->locals->Find(n->id);
  if (node == nullptr || node->value.kind != VALUE_REAL) return nullptr;
  memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
  return &node->value;
}

int32_t Expression(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  switch (n->kind) {
    case NODE_CONSTANT:
      Value_Free(result);
      if (n->value.Kind() == VALUE_STRING && n->value.str == nullptr) {
        Value_SetString(result, "");
      } else {
        Value_Copy(result, &n->value);
      }
      return INTERPRET_OK;
    case NODE_CALL: return Call(c, n, result);
    case NODE_SIMPLE_VARIABLE:
      if (n->scope == SCOPE_LOCAL && c->locals != nullptr) {
        // A local real, the commonest read, without the general path.
        const SVariableNode* node = c->locals->Find(n->id);
        if (node != nullptr && node->value.kind == VALUE_REAL) {
          memset(&g_ArrayIndexError, 0, sizeof(g_ArrayIndexError));
          Value_Free(result);
          Value_SetReal(result, node->value.real);
          return INTERPRET_OK;
        }
      }
      [[fallthrough]];
    case NODE_VARIABLE: {
      STarget t;
      int32_t status = Target(c, n, &t);
      if (status != INTERPRET_OK) return status;
      return Read(c, t, n->position, result);
    }
    case NODE_UNARY: {
      int32_t status = Expression(c, &n->children[0], result);
      if (status != INTERPRET_OK) return status;
      return Operator_Unary(c->source, n->children[0].position, n->id, result) ? INTERPRET_OK : INTERPRET_ERROR;
    }
    case NODE_BINARY: {
      if (StackExhausted()) return Fail(c, n->position, "Recursion too deep.");
      int32_t status = INTERPRET_OK;
      if (const ScriptValue* left = RealLeaf(c, &n->children[0])) {
        Value_Free(result);
        Value_SetReal(result, left->real);
      } else if ((status = Expression(c, &n->children[0], result)) != INTERPRET_OK) {
        return status;
      }
      // A leaf on the right needs no temporary; a failing operator takes the general path.
      const ScriptValue* leaf = RealLeaf(c, &n->children[1]);
      if (leaf != nullptr && RealBinary(n->id, result, leaf)) return INTERPRET_OK;
      ScriptValue right;
      Value_SetReal(&right, 0.0);
      status = Expression(c, &n->children[1], &right);
      if (status == INTERPRET_OK && !RealBinary(n->id, result, &right) &&
          !Operator_Binary(c->source, n->children[1].position, n->id, result, &right))
        status = INTERPRET_ERROR;
      Value_Free(&right);
      return status;
    }
    default: return Fail(c, n->position, "(Sub-)expression expected.");
  }
}

int32_t Assign(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  STarget t;
  int32_t status = Target(c, &n->children[0], &t);
  if (status != INTERPRET_OK) return status;
  ScriptValue value;
  Value_SetReal(&value, 0.0);
  status = Expression(c, &n->children[1], &value);
  if (status != INTERPRET_OK) {
    Value_Free(&value);
    return status;
  }
  Value_Free(result);
  if (n->id == TOKEN_ASSIGN) {
    *result = value;  // moved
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
    status = Read(c, t, n->children[0].position, result);
    if (status == INTERPRET_OK && !RealBinary(op, result, &value) &&
        !Operator_Binary(c->source, n->position, op, result, &value))
      status = INTERPRET_ERROR;
    Value_Free(&value);
    if (status != INTERPRET_OK) return status;
  }
  if (!WriteTarget(c, t, result)) return Fail(c, n->position, "Cannot assign to the variable");
  return INTERPRET_OK;
}

int32_t Block(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  for (int32_t i = 0; i < n->childCount; ++i) {
    Clear(result);
    int32_t status = Statement(c, &n->children[i], result);
    if (status != INTERPRET_OK) return status;
  }
  return INTERPRET_OK;
}

// Evaluates a loop condition: -1 on error, else 1 (true) or 0.
int32_t Condition(SContext* c, const SSyntaxNode* n, const char* message, bool strict, int32_t* truth) {
  ScriptValue v;
  Value_SetReal(&v, 0.0);
  int32_t status = Expression(c, n, &v);
  if (status != INTERPRET_OK) {
    Value_Free(&v);
    return status;
  }
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->position, message);
  }
  // if takes more than 0.5; the loops take at least 0.5 in single precision.
  *truth = strict ? v.real > 0.5 : float(v.real) >= 0.5f;
  return INTERPRET_OK;
}

// Body status inside a loop: 1 to leave with OK, 0 to go on, else the status to return.
int32_t LoopBody(int32_t status, bool* leave) {
  *leave = false;
  if (status == INTERPRET_OK || status == INTERPRET_CONTINUE) return INTERPRET_OK;
  *leave = true;
  return status == INTERPRET_BREAK ? INTERPRET_OK : status;
}

int32_t With(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  ScriptValue v;
  Value_SetReal(&v, 0.0);
  int32_t status = Expression(c, &n->children[0], &v);
  if (status != INTERPRET_OK) {
    Value_Free(&v);
    return status;
  }
  if (v.Kind() != VALUE_REAL) {
    Value_Free(&v);
    return Fail(c, n->children[0].position, "Object id expected");
  }
  int32_t selector = RoundInt32(v.real);
  if (selector == SCOPE_LOCAL) return Fail(c, n->position, "Cannot use local in with statement.");
  if (selector == SCOPE_GLOBAL) return Fail(c, n->position, "Cannot use global in with statement.");
  CInstance* savedSelf = c->self;
  CInstance* savedOther = c->other;
  const SSyntaxNode* body = &n->children[1];
  bool leave = false;
  auto run = [&](CInstance* inst) {
    c->self = inst;
    c->other = savedSelf;
    status = LoopBody(Statement(c, body, result), &leave);
    c->self = savedSelf;
    c->other = savedOther;
  };
  if (selector == SCOPE_NOONE) return INTERPRET_OK;
  if (selector == SCOPE_ALL) {
    CInstance* inst = Run_CurrentRoom ? Run_CurrentRoom->active.first : nullptr;
    while (inst && !leave) {
      CInstance* next = inst->next;
      if (Usable(inst)) run(inst);
      inst = next;
    }
  } else if (selector == SCOPE_OTHER) {
    run(savedOther);
  } else if (selector == SCOPE_SELF || selector == SCOPE_GLOBAL_OR_SELF) {
    run(savedSelf);
  } else if (selector >= INSTANCE_ID_BASE) {
    CInstance* inst = CInstance_Hash_Find(selector);
    if (Usable(inst)) run(inst);
  } else {
    CObject* obj = Object_Get(selector);
    auto* node = obj ? obj->familyInstances.First : nullptr;
    while (node && !leave) {
      auto* next = node->Next;
      if (Usable(node->Value)) run(node->Value);
      node = next;
    }
  }
  return status;
}

bool LabelMatches(const ScriptValue* label, const ScriptValue* value) {
  if (label->Kind() != value->Kind()) return false;
  if (value->Kind() == VALUE_REAL) return label->real == value->real;
  if (value->Kind() != VALUE_STRING) return false;
  if (label->str == nullptr || value->str == nullptr) return label->str == value->str;
  return strcmp(label->str, value->str) == 0;
}

int32_t Switch(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  ScriptValue value, label;
  Value_SetReal(&value, 0.0);
  Value_SetReal(&label, 0.0);
  int32_t status = Expression(c, &n->children[0], &value);
  int32_t start = -1;
  for (int32_t i = 1; i < n->childCount && status == INTERPRET_OK && start < 0; ++i) {
    const SSyntaxNode* child = &n->children[i];
    if (child->kind == NODE_DEFAULT) {
      start = i;
    } else if (child->kind == NODE_CASE_CONSTANT) {
      if (LabelMatches(&child->children[0].value, &value)) start = i;
    } else if (child->kind == NODE_CASE) {
      status = Expression(c, &child->children[0], &label);
      if (status == INTERPRET_OK && LabelMatches(&label, &value)) start = i;
    }
  }
  Value_Free(&value);
  Value_Free(&label);
  for (int32_t i = start + 1; start >= 0 && i < n->childCount && status == INTERPRET_OK; ++i) {
    const SSyntaxNode* child = &n->children[i];
    if (child->kind == NODE_CASE || child->kind == NODE_CASE_CONSTANT || child->kind == NODE_DEFAULT) continue;
    status = Statement(c, child, result);
  }
  return status == INTERPRET_BREAK ? INTERPRET_OK : status;
}

int32_t Statement(SContext* c, const SSyntaxNode* n, ScriptValue* result) {
  if (StackExhausted()) return Fail(c, n->position, "Recursion too deep.");
  int32_t status = INTERPRET_OK, truth = 0;
  bool leave = false;
  switch (n->kind) {
    case NODE_CALL: return Call(c, n, result);
    case NODE_ASSIGN: return Assign(c, n, result);
    case NODE_BLOCK: return Block(c, n, result);
    case NODE_IF:
      if ((status = Condition(c, &n->children[0], "Expression expected", true, &truth)) != INTERPRET_OK)
        return status;
      if (truth) return Statement(c, &n->children[1], result);
      return n->childCount > 2 ? Statement(c, &n->children[2], result) : INTERPRET_OK;
    case NODE_WHILE:
      for (;;) {
        status = Condition(c, &n->children[0], "bool expression expected", false, &truth);
        if (status != INTERPRET_OK || !truth) return status;
        Clear(result);
        status = LoopBody(Statement(c, &n->children[1], result), &leave);
        if (leave) return status;
      }
    case NODE_DO:
      for (;;) {
        status = LoopBody(Statement(c, &n->children[0], result), &leave);
        if (leave) return status;
        status = Condition(c, &n->children[1], "bool expression expected", false, &truth);
        if (status != INTERPRET_OK || truth) return status;
      }
    case NODE_FOR: {
      ScriptValue scratch;
      Value_SetReal(&scratch, 0.0);
      status = Statement(c, &n->children[0], &scratch);
      while (status == INTERPRET_OK) {
        status = Condition(c, &n->children[1], "Expression expected", false, &truth);
        if (status != INTERPRET_OK || !truth) break;
        status = LoopBody(Statement(c, &n->children[3], result), &leave);
        if (leave) break;
        status = Statement(c, &n->children[2], &scratch);
      }
      Value_Free(&scratch);
      return status;
    }
    case NODE_REPEAT: {
      ScriptValue count;
      Value_SetReal(&count, 0.0);
      status = Expression(c, &n->children[0], &count);
      if (status == INTERPRET_OK && count.Kind() != VALUE_REAL)
        status = Fail(c, n->children[0].position, "Repeat count must be a number");
      int32_t times = status == INTERPRET_OK ? RoundInt32(count.real) : 0;
      Value_Free(&count);
      for (int32_t i = 0; i < times && status == INTERPRET_OK; ++i) {
        status = LoopBody(Statement(c, &n->children[1], result), &leave);
        if (leave) break;
      }
      return status;
    }
    case NODE_EXIT: return INTERPRET_EXIT;
    case NODE_RETURN:
      status = Expression(c, &n->children[0], result);
      return status == INTERPRET_OK ? INTERPRET_EXIT : status;
    case NODE_BREAK: return INTERPRET_BREAK;
    case NODE_CONTINUE: return INTERPRET_CONTINUE;
    case NODE_WITH: return With(c, n, result);
    case NODE_SWITCH: return Switch(c, n, result);
    case NODE_CASE:
    case NODE_CASE_CONSTANT: return Fail(c, n->position, "Case statement only allowed inside switch statement.");
    case NODE_DEFAULT: return Fail(c, n->position, "Default statement only allowed inside switch statement.");
    case NODE_VAR: return INTERPRET_OK;
    case NODE_GLOBALVAR:
      for (int32_t i = 0; i < n->childCount; ++i) Variable_DefineGlobal(n->children[i].id);
      return INTERPRET_OK;
    default: return Fail(c, n->position, "Statement expected.");
  }
}

}  // namespace

bool Interpret_Run(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  const SSyntaxNode* root = code->syntaxTree;
  SContext c{self, other, nullptr, code, SCodeSource{code->sourceText, code->kind}};
  const char* savedBase = s_StackBase;
  if (s_StackBase == nullptr) s_StackBase = static_cast<const char*>(__builtin_frame_address(0));
  Clear(result);
  int32_t status = INTERPRET_OK;
  if (code->kind == CODE_EXPRESSION) {
    status = root ? Expression(&c, root, result) : Fail(&c, 0, "(Sub-)expression expected.");
  } else if (root && root->kind == NODE_EMPTY_PROGRAM) {
    status = INTERPRET_OK;
  } else if (root && root->kind == NODE_BLOCK) {
    status = StackExhausted() ? Fail(&c, root->position, "Recursion too deep.") : Block(&c, root, result);
  } else {
    status = Fail(&c, root ? root->position : 0, "This is not a program.");
  }
  DeleteLocals(c.locals);
  s_StackBase = savedBase;
  return status != INTERPRET_ERROR;
}

void Interpret_Init() { Code_SetTreeRunner(Interpret_Run); }

void Interpret_SetExtensionCaller(InterpretExtensionCaller caller) { s_ExtensionCaller = caller; }
