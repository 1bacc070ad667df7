#include "Files/Code/Code_Phase4.h"

#include <new>

#include "Files/Code/Code_Operator.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/Hash.h"

// The names declared with var so far in this fold, keyed by variable id; made
// at the first declaration, so code without locals allocates nothing. Ids are
// consecutive, so the buckets share them out evenly.
static Hash<void>* s_Locals;
static int32_t s_LocalCount;

static bool IsLocal(int32_t id) { return s_Locals != nullptr && s_Locals->FindNode(id) != nullptr; }

static void AddLocal(int32_t id) {
  if (s_Locals == nullptr) s_Locals = new (MEM_ALLOC(sizeof(Hash<void>))) Hash<void>(512);
  s_Locals->Insert(id, nullptr);
  s_LocalCount++;
}

// Makes the node the constant that was its child (the child is consumed).
static void BecomeConstant(SSyntaxNode* node, const ScriptValue* value, int32_t position) {
  ScriptValue kept;
  Value_SetReal(&kept, 0.0);
  Value_Copy(&kept, value);
  SyntaxNode_Reset(node, position);
  node->kind = NODE_CONSTANT;
  node->value = kept;
}

static void FoldNode(const SCodeSource& code, SSyntaxNode* node);

// Two different reals closer than 1 compare on the machine by the epsilon the
// game sets at run time (below 1), so such a comparison is left to run.
static bool HangsOnEpsilon(int32_t op, const ScriptValue* a, const ScriptValue* b) {
  switch (op) {
    case TOKEN_ASSIGN: case TOKEN_EQUAL: case TOKEN_NOT_EQUAL: case TOKEN_LESS:
    case TOKEN_LESS_EQUAL: case TOKEN_GREATER: case TOKEN_GREATER_EQUAL:
      break;
    default:
      return false;
  }
  if (a->Kind() != VALUE_REAL || b->Kind() != VALUE_REAL) return false;
  const double d = a->real - b->real;
  return d != 0.0 && d > -1.0 && d < 1.0;
}

static void Fold(const SCodeSource& code, SSyntaxNode* node) {
  if (SyntaxNode_ChainLength(node) >= 2) {
    // An operator chain, bottom up in a loop: the operand under the chain,
    // then each operator's right operand and the operator.
    int32_t length;
    SSyntaxNode** spine = SyntaxNode_GatherChain(node, &length);
    Fold(code, &spine[length - 1]->children[0]);
    for (int32_t k = length - 1; k >= 0 && !g_ErrorPending; k--) {
      Fold(code, &spine[k]->children[1]);
      if (!g_ErrorPending) FoldNode(code, spine[k]);
    }
    MEM_FREE(spine);
    return;
  }
  for (int32_t i = 0; i < node->childCount && !g_ErrorPending; i++) Fold(code, &node->children[i]);
  if (!g_ErrorPending) FoldNode(code, node);
}

// The node itself once its children are folded.
static void FoldNode(const SCodeSource& code, SSyntaxNode* node) {
  switch (node->kind) {
    case NODE_VAR:
      for (int32_t i = 0; i < node->childCount; i++) {
        if (IsLocal(node->children[i].id)) continue;
        if (s_LocalCount >= FOLD_MAX_LOCALS) {
          Compile_Error(code, node->children[i].position, "Too many local variables.");
          return;
        }
        AddLocal(node->children[i].id);
      }
      break;
    case NODE_VARIABLE: {
      if (node->childCount == 0 || node->children[0].kind != NODE_CONSTANT) break;
      SSyntaxNode* instance = &node->children[0];
      if (instance->value.Kind() == VALUE_REAL && instance->value.real == SCOPE_GLOBAL_OR_SELF &&
          IsLocal(node->id)) {
        instance->value.real = SCOPE_LOCAL;
      }
      if (node->childCount == 1) {
        if (instance->value.Kind() != VALUE_REAL) {
          Compile_Error(code, instance->position, "Left hand side must be a real value.");
          return;
        }
        const int32_t scope = Operator_RoundInt32(instance->value.real);
        const int32_t id = node->id, position = node->position;
        SyntaxNode_Reset(node, position);
        node->kind = NODE_SIMPLE_VARIABLE;
        node->id = id;
        node->scope = scope;
      }
      break;
    }
    case NODE_UNARY: {
      SSyntaxNode* operand = &node->children[0];
      if (operand->kind != NODE_CONSTANT) break;
      ScriptValue v;
      Value_SetReal(&v, 0.0);
      Value_Copy(&v, &operand->value);
      if (Operator_Unary(code, operand->position, node->id, &v)) BecomeConstant(node, &v, node->position);
      Value_Free(&v);
      break;
    }
    case NODE_BINARY: {
      SSyntaxNode* left = &node->children[0];
      SSyntaxNode* right = &node->children[1];
      if (left->kind != NODE_CONSTANT || right->kind != NODE_CONSTANT) break;
      if (HangsOnEpsilon(node->id, &left->value, &right->value)) break;
      ScriptValue v;
      Value_SetReal(&v, 0.0);
      Value_Copy(&v, &left->value);
      if (Operator_Binary(code, right->position, node->id, &v, &right->value)) {
        BecomeConstant(node, &v, node->position);
      }
      Value_Free(&v);
      break;
    }
    case NODE_GLOBALVAR:
      // Declared when compiled, on both executors: a globalvar in code that
      // never runs still makes its names global, as the bytecode always did.
      for (int32_t i = 0; i < node->childCount; i++) Variable_DefineGlobal(node->children[i].id);
      break;
    case NODE_CASE:
      if (node->childCount == 1 && node->children[0].kind == NODE_CONSTANT) node->kind = NODE_CASE_CONSTANT;
      break;
    default:
      break;
  }
}

bool Compile_FoldTree(const SCodeSource& code, SSyntaxNode* root) {
  s_LocalCount = 0;
  g_ErrorPending = false;
  Fold(code, root);
  if (s_Locals != nullptr) {
    s_Locals->~Hash<void>();
    MEM_FREE(s_Locals);
    s_Locals = nullptr;
  }
  return !g_ErrorPending;
}

