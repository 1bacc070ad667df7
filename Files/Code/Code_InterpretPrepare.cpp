/*
 * Turns a syntax tree into a flat array of prepared nodes for the tree interpreter, and releases
 * that array again. Making one follows a fixed order: count the nodes, allocate, gather and sort
 * the ids of the locals, then build. The build depends on the earlier steps, since it takes nodes
 * from the array unchecked and looks slots up in the sorted ids. It walks the tree from the root
 * with a counter for the next free node, settling operators, call kinds and slots on the way down
 * and purity on the way back up.
 */
#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Interpret.h"
#include "Files/Code/Code_InterpretPrepared.h"
#include "Files/Code/Code_Operator.h"
#include "Files/Code/Code_Syntax.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// First children are followed in a loop (an operator chain is a long left
// spine). A chain's prepared form takes one node more than its tree.
int32_t CountNodes(const SSyntaxNode* n) {
  // For a+b+c the tree has 5 nodes and the result is 6: the chain node, a, two links, b and c. The
  // total has to match what Build takes, since Build does not check bounds and
  // Interpret_FreePrepared reads the op of each counted node.
  int32_t total = 0;
  bool inChain = false;
  for (;;) {
    const bool binary = n->kind == NODE_BINARY && n->childCount == 2;
    // Only the top operator of a chain adds the extra node; inChain keeps the operators below it
    // from adding another.
    if (binary && !inChain && n->children[0].kind == NODE_BINARY && n->children[0].childCount == 2) total++;
    inChain = binary;
    total++;
    for (int32_t i = 1; i < n->childCount; ++i) total += CountNodes(&n->children[i]);
    if (n->childCount == 0) return total;
    n = &n->children[0];
  }
}

// The scope a variable node's constant instance expression names, as a run
// would round it; false when the instance is not a real constant.
bool FixedScope(const SSyntaxNode* n, int32_t* scope) {
  // GatherLocals and Build both ask this, so an id that Build looks up as a local has been
  // gathered before.
  if (n->kind != NODE_VARIABLE || n->childCount == 0) return false;
  const SSyntaxNode* instance = &n->children[0];
  if (instance->kind != NODE_CONSTANT || instance->value.kind != VALUE_REAL) return false;
  *scope = Operator_RoundInt32(instance->value.real);
  return true;
}

// Gathers the ids of the variables named as locals (unsorted, repeats kept).
void GatherLocals(const SSyntaxNode* n, int32_t* ids, int32_t* count) {
  for (;;) {
    int32_t scope = 0;
    // A tree node adds at most one id, so an array as long as the node count is enough.
    if ((n->kind == NODE_SIMPLE_VARIABLE && n->scope == SCOPE_LOCAL) ||
        (FixedScope(n, &scope) && scope == SCOPE_LOCAL))
      ids[(*count)++] = n->id;
    for (int32_t i = 1; i < n->childCount; ++i) GatherLocals(&n->children[i], ids, count);
    if (n->childCount == 0) return;
    n = &n->children[0];
  }
}

// An operator-assignment shares the code of its binary operator: += and + both give PR_ADD. Tokens
// without a case, such as xor or the shifts, give PR_NONE, which also keeps an expression from
// being pure.
uint8_t RealOpOf(int32_t token) {
  switch (token) {
    case TOKEN_PLUS:
    case TOKEN_ADD_ASSIGN: return PR_ADD;
    case TOKEN_MINUS:
    case TOKEN_SUB_ASSIGN: return PR_SUB;
    case TOKEN_TIMES:
    case TOKEN_MUL_ASSIGN: return PR_MUL;
    case TOKEN_DIVIDE:
    case TOKEN_DIV_ASSIGN: return PR_DIV;
    case TOKEN_MOD: return PR_MOD;
    case TOKEN_DIV: return PR_IDIV;
    case TOKEN_ASSIGN:  // equality inside expressions
    case TOKEN_EQUAL: return PR_EQ;
    case TOKEN_NOT_EQUAL: return PR_NE;
    case TOKEN_LESS: return PR_LT;
    case TOKEN_LESS_EQUAL: return PR_LE;
    case TOKEN_GREATER: return PR_GT;
    case TOKEN_GREATER_EQUAL: return PR_GE;
    case TOKEN_AND: return PR_AND;
    case TOKEN_OR: return PR_OR;
    default: return PR_NONE;
  }
}

uint8_t StatementOp(int32_t kind) {
  switch (kind) {
    case NODE_ASSIGN: return PS_ASSIGN;
    case NODE_BLOCK: return PS_BLOCK;
    case NODE_IF: return PS_IF;
    case NODE_WHILE: return PS_WHILE;
    case NODE_DO: return PS_DO;
    case NODE_FOR: return PS_FOR;
    case NODE_REPEAT: return PS_REPEAT;
    case NODE_EXIT: return PS_EXIT;
    case NODE_RETURN: return PS_RETURN;
    case NODE_BREAK: return PS_BREAK;
    case NODE_CONTINUE: return PS_CONTINUE;
    case NODE_WITH: return PS_WITH;
    case NODE_SWITCH: return PS_SWITCH;
    case NODE_CASE: return PS_CASE;
    case NODE_CASE_CONSTANT: return PS_CASE_CONSTANT;
    case NODE_DEFAULT: return PS_DEFAULT;
    case NODE_VAR: return PS_VAR;
    case NODE_GLOBALVAR: return PS_GLOBALVAR;
    case NODE_EMPTY_PROGRAM: return PS_EMPTY_PROGRAM;
    default: return P_OTHER;
  }
}

struct SBuilder {
  InterpretPrepared* p;
  // Index of the next free node in p->nodes; it starts at 1 because the root holds node 0.
  int32_t used;
};

void Build(SBuilder* b, const SSyntaxNode* src, SPreparedNode* dst);

// The fields every prepared node starts from.
void Begin(const SSyntaxNode* src, SPreparedNode* dst) {
  dst->op = P_OTHER;
  dst->realOp = PR_NONE;
  dst->fixed = 0;
  dst->pure = 0;
  dst->count = src->childCount;
  dst->position = src->position;
  dst->id = src->id;
  dst->scope = src->scope;
  dst->slot = -1;
  dst->kids = nullptr;
  // Gives nodes that are not constants a defined value that owns nothing.
  Value_SetReal(&dst->value, 0.0);
  dst->value.flags = 0;
}

// An operator chain: [first operand, one link per operator, lowest first].
void BuildChain(SBuilder* b, const SSyntaxNode* src, SPreparedNode* dst) {
  int32_t length;
  // The spine runs from the top operator down, so its last entry holds the chain's first operand.
  SSyntaxNode** spine = SyntaxNode_GatherChain(src, &length);
  Begin(src, dst);
  dst->op = PX_CHAIN;
  dst->count = length + 1;
  // Children must lie side by side, so all of them are reserved before Build recurses and takes
  // nodes of its own.
  dst->kids = b->p->nodes + b->used;
  b->used += length + 1;
  Build(b, &spine[length - 1]->children[0], &dst->kids[0]);
  bool pure = dst->kids[0].pure;
  for (int32_t k = 1; k <= length; ++k) {
    // Counting back from the end gives the order of evaluation: for a-b-c, link 1 is the minus
    // with b and link 2 the minus with c, which keeps (a-b)-c.
    const SSyntaxNode* op = spine[length - k];
    SPreparedNode* link = &dst->kids[k];
    Begin(op, link);
    link->op = PX_LINK;
    link->realOp = RealOpOf(op->id);
    link->count = 1;
    link->kids = b->p->nodes + b->used;
    b->used += 1;
    Build(b, &op->children[1], &link->kids[0]);
    // One impure operand, or one operator without a real form, makes the whole chain impure. The
    // links' own pure flag stays 0.
    pure = pure && link->realOp != PR_NONE && link->kids[0].pure;
  }
  dst->pure = pure;
  // Only the array of pointers goes; the nodes it points to belong to the tree.
  MEM_FREE(spine);
}

void Build(SBuilder* b, const SSyntaxNode* src, SPreparedNode* dst) {
  if (SyntaxNode_ChainLength(src) >= 2) {
    BuildChain(b, src, dst);
    return;
  }
  Begin(src, dst);
  switch (src->kind) {
    case NODE_CONSTANT:
      if (src->value.kind == VALUE_REAL) {
        dst->op = PX_REAL;
        dst->value = src->value;
      } else {
        dst->op = PX_CONSTANT;
        if (src->value.Kind() == VALUE_STRING && src->value.str == nullptr) {
          dst->value = src->value;  // no text to own
        } else {
          Value_Copy(&dst->value, &src->value);
        }
      }
      break;
    case NODE_CALL:
      dst->op = PX_CALL_BUILTIN;
      if (src->id >= FUNCTION_SCRIPT_BASE) dst->op = PX_CALL_SCRIPT;
      // Overrides the line before, so ids sort correctly only while the extension base is the
      // higher of the two.
      if (src->id >= FUNCTION_EXTENSION_BASE) dst->op = PX_CALL_EXTENSION;
      break;
    case NODE_SIMPLE_VARIABLE: {
      dst->op = PX_SIMPLE;
      if (src->scope == SCOPE_LOCAL) {
        dst->op = PX_LOCAL;
        dst->slot = InterpretPrepared_LocalSlot(b->p, src->id);
      } else if ((src->scope == SCOPE_GLOBAL_OR_SELF || src->scope == SCOPE_SELF) && src->id >= 0 &&
                 src->id < g_BuiltinVariableCount && g_BuiltinVariables[src->id].getter != nullptr) {
        // The argument variables are read where they live, not through their getters.
        const int32_t argument = g_BuiltinVariables[src->id].argumentSlot;
        if (argument == VARIABLE_ARGUMENT_COUNT_SLOT) {
          dst->op = PX_ARGUMENT_COUNT;
        } else if (argument >= 0 && argument < SCRIPT_ARG_COUNT) {
          dst->op = PX_ARGUMENT;
          dst->slot = argument;
        }
      }
      break;
    }
    case NODE_VARIABLE: {
      dst->op = PX_VARIABLE;
      int32_t scope = 0;
      if (FixedScope(src, &scope)) {
        dst->fixed = 1;
        // Replaces the tree's scope with the constant. The instance expression is still built as
        // kids[0], so the indices stay at kids[1] and kids[2].
        dst->scope = scope;
        if (scope == SCOPE_LOCAL) dst->slot = InterpretPrepared_LocalSlot(b->p, src->id);
      }
      break;
    }
    case NODE_UNARY:
      dst->op = PX_UNARY;
      dst->realOp = PR_NONE;
      if (src->id == TOKEN_MINUS) dst->realOp = PR_NEGATE;
      if (src->id == TOKEN_NOT) dst->realOp = PR_NOT;
      if (src->id == TOKEN_PLUS) dst->realOp = PR_SAME;
      break;
    case NODE_BINARY:
      dst->op = PX_BINARY;
      dst->realOp = RealOpOf(src->id);
      break;
    case NODE_ASSIGN:
      dst->op = PS_ASSIGN;
      // RealOpOf reads TOKEN_ASSIGN as equality, so a plain assignment has to bypass it, or x = 1
      // would carry PR_EQ.
      dst->realOp = src->id == TOKEN_ASSIGN ? uint8_t(PR_NONE) : RealOpOf(src->id);
      break;
    default: dst->op = StatementOp(src->kind); break;
  }
  if (src->childCount > 0) {
    dst->kids = b->p->nodes + b->used;
    b->used += src->childCount;
    for (int32_t i = 0; i < src->childCount; ++i) Build(b, &src->children[i], &dst->kids[i]);
  }
  // Comes after the children are built because it reads their pure flags. Operations not listed,
  // such as calls, keep the 0 from Begin.
  switch (dst->op) {
    case PX_REAL:
    case PX_ARGUMENT:
    case PX_ARGUMENT_COUNT: dst->pure = 1; break;
    case PX_LOCAL: dst->pure = dst->slot >= 0; break;
    case PX_UNARY: dst->pure = dst->realOp != PR_NONE && dst->count == 1 && dst->kids[0].pure; break;
    case PX_BINARY: dst->pure = dst->realOp != PR_NONE && dst->kids[0].pure && dst->kids[1].pure; break;
    // The count includes the instance expression, so 2 means one index and 3 means two.
    case PX_VARIABLE:
      // An element of a local array, by indices that are pure themselves.
      dst->pure = dst->fixed && dst->scope == SCOPE_LOCAL && dst->slot >= 0 && dst->count >= 2 && dst->count <= 3 &&
                  dst->kids[1].pure && (dst->count == 2 || dst->kids[2].pure);
      break;
    default: break;
  }
}

}  // namespace

// Binary search, valid only once localIds is sorted. With ids 4, 9, 12, looking for 9 gives slot
// 1; looking for 5 also lands on 9, which differs, so the result is -1.
int32_t InterpretPrepared_LocalSlot(const InterpretPrepared* p, int32_t id) {
  const int32_t* begin = p->localIds;
  const int32_t* end = begin + p->localCount;
  const int32_t* at = std::lower_bound(begin, end, id);
  return at != end && *at == id ? int32_t(at - p->localIds) : -1;
}

InterpretPrepared* InterpretPrepared_Make(const SSyntaxNode* tree) {
  auto* p = static_cast<InterpretPrepared*>(MEM_ALLOC(sizeof(InterpretPrepared)));
  // Leaves a null tree's form with a node count of 0, so the loop in Interpret_FreePrepared has
  // nothing to visit.
  memset(p, 0, sizeof(*p));
  p->tree = tree;
  if (tree == nullptr) return p;
  p->nodeCount = CountNodes(tree);
  p->nodes = static_cast<SPreparedNode*>(MEM_ALLOC(sizeof(SPreparedNode) * size_t(p->nodeCount)));
  // Every node could name a local: gather, then sort and keep each id once.
  p->localIds = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(p->nodeCount)));
  GatherLocals(tree, p->localIds, &p->localCount);
  // Sorting comes first because std::unique drops only neighbouring repeats: 7, 3, 7 becomes 3, 7,
  // 7 and then 3, 7, with a count of 2.
  std::sort(p->localIds, p->localIds + p->localCount);
  p->localCount = int32_t(std::unique(p->localIds, p->localIds + p->localCount) - p->localIds);
  SBuilder b{p, 1};
  Build(&b, tree, &p->nodes[0]);
  return p;
}

void Interpret_FreePrepared(InterpretPrepared* p) {
  if (p == nullptr) return;
  for (int32_t i = 0; i < p->nodeCount; ++i) {
    // Only these nodes can own text. The tree is left alone, and children need no walk of their
    // own because they lie in the same array.
    if (p->nodes[i].op == PX_CONSTANT) Value_Free(&p->nodes[i].value);
  }
  MemoryManager::Free(p->nodes);
  MemoryManager::Free(p->localIds);
  MemoryManager::Free(p);
}
