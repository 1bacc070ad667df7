#include "Files/Code/Code_Generate.h"
#include "Files/Code/Code_Operator.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Instruction.h"
#include "Files/Variable/Variable_Access.h"

// A branch target; references written before it is placed wait in a list.
struct SGenLabel {
  int32_t offset;
  bool placed;
  int32_t* pending;  // byte offsets of the referring words
  int32_t pendingCount;
  int32_t pendingCapacity;
  int32_t uses;
};

namespace {

constexpr int32_t INSTANCE_ID_BASE = 100000;
constexpr uint32_t TYPE_NONE = VT_IMMEDIATE;  // what an empty type stack reads as

// Sizes that decide which of two operand types is the wider.
int32_t TypeWidth(uint32_t t) {
  switch (t) {
    case VT_DOUBLE:
    case VT_LONG: return 8;
    case VT_VARIABLE: return 16;
    case VT_FLOAT:
    case VT_INT:
    case VT_BOOL:
    case VT_STRING: return 4;
    default: return 0;
  }
}

void Label_Init(SGenLabel* l) { std::memset(l, 0, sizeof(*l)); }
void Label_Free(SGenLabel* l) { MemoryManager::Free(l->pending); }

// --- Type stack

void PushType(SGenerator* g, uint32_t t) {
  if (g->depth >= GEN_TYPE_STACK_SIZE) {
    g->overflow = true;
    return;
  }
  g->types[g->depth++] = uint8_t(t);
  if (g->depth > g->maxDepth) g->maxDepth = g->depth;
}

uint32_t PopType(SGenerator* g) { return g->depth > 0 ? g->types[--g->depth] : TYPE_NONE; }
uint32_t TopType(SGenerator* g) { return g->depth > 0 ? g->types[g->depth - 1] : TYPE_NONE; }

// --- Emitting

void Emit(SGenerator* g, uint32_t w) { g->code->Write(w); }

void EmitOp(SGenerator* g, uint32_t op, uint32_t t1, uint32_t t2 = 0, uint32_t low16 = 0) {
  Emit(g, Instr_Make(op, t1, t2, low16));
}

void Convert(SGenerator* g, uint32_t from, uint32_t to) { EmitOp(g, OP_CONV, from, to); }

// Pops the top type and converts it to t when it differs; pushes t.
void Make(SGenerator* g, uint32_t t) {
  uint32_t x = PopType(g);
  if (x != t) Convert(g, x, t);
  PushType(g, t);
}

void PushInt(SGenerator* g, int32_t v) {
  Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_INT, 0, 0));
  Emit(g, uint32_t(v));
  PushType(g, VT_INT);
}

void Branch(SGenerator* g, uint32_t op, SGenLabel* l) {
  int32_t at = g->code->Used();
  if (l->placed) {
    Emit(g, Instr_MakeBranch(op, (l->offset - at) / 4));
    return;
  }
  Emit(g, Instr_MakeBranch(op, 0));
  if (l->pendingCount == l->pendingCapacity) {
    l->pendingCapacity = l->pendingCapacity ? l->pendingCapacity * 2 : 4;
    MemoryManager::ReAllocRef(l->pending, uint32_t(sizeof(int32_t) * uint32_t(l->pendingCapacity)), __FILE__,
                              __LINE__);
  }
  l->pending[l->pendingCount++] = at;
}

void Place(SGenerator* g, SGenLabel* l) {
  l->offset = g->code->Used();
  l->placed = true;
  for (int32_t i = 0; i < l->pendingCount; ++i) {
    uint32_t* w = g->code->At(l->pending[i]);
    *w = (*w & 0xFF000000u) | (uint32_t((l->offset - l->pending[i]) / 4) & 0xFFFFFFu);
  }
  l->pendingCount = 0;
}

int32_t InternString(SGenerator* g, const char* text) {
  if (g->stringCount == g->stringCapacity) {
    g->stringCapacity = g->stringCapacity ? g->stringCapacity * 2 : 8;
    MemoryManager::ReAllocRef(g->strings, uint32_t(sizeof(char*) * uint32_t(g->stringCapacity)), __FILE__,
                              __LINE__);
  }
  g->strings[g->stringCount] = String_Dup(text ? text : "");
  return g->stringCount++;
}

// --- Values a statement keeps on the stack while its body runs

constexpr uint8_t ITEM_WITH = 0xFF;  // a with-environment record: nothing below it can be dropped

void PushItem(SGenerator* g, uint32_t type) {
  if (g->switchCount == g->switchCapacity) {
    g->switchCapacity = g->switchCapacity ? g->switchCapacity * 2 : 8;
    MemoryManager::ReAllocRef(g->switchTypes, uint32_t(g->switchCapacity), __FILE__, __LINE__);
  }
  g->switchTypes[g->switchCount++] = uint8_t(type);
}

// Drops the values kept since `base` (innermost first), stopping at a with-environment.
void DropItems(SGenerator* g, int32_t base) {
  for (int32_t i = g->switchCount - 1; i >= base && g->switchTypes[i] != ITEM_WITH; --i)
    EmitOp(g, OP_POPZ, g->switchTypes[i]);
}

// --- Expressions

void GenExpression(SGenerator* g, const SSyntaxNode* n);
void GenStatement(SGenerator* g, const SSyntaxNode* n);

void PushDouble(SGenerator* g, double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_DOUBLE, 0, 0));
  Emit(g, uint32_t(bits));
  Emit(g, uint32_t(bits >> 32));
  PushType(g, VT_DOUBLE);
}

void GenConstant(SGenerator* g, const ScriptValue& v) {
  if (v.Kind() == VALUE_STRING) {
    Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_STRING, 0, 0));
    Emit(g, uint32_t(InternString(g, v.str)));
    PushType(g, VT_STRING);
    return;
  }
  double x = v.Kind() == VALUE_REAL ? v.real : 0.0;
  // A negative zero stays a real: as an integer it would read as +0.
  if (x >= -9.2e18 && x <= 9.2e18 && x == double(int64_t(x)) && !(x == 0.0 && std::signbit(x))) {
    int64_t i = int64_t(x);
    if (i >= -32768 && i <= 32767) {
      g->wholePushAt = g->code->Used();
      Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_IMMEDIATE, 0, uint16_t(int16_t(i))));
      PushType(g, VT_INT);
      g->wholePushEnd = g->code->Used();
    } else if (i >= INT32_MIN && i <= INT32_MAX) {
      g->wholePushAt = g->code->Used();
      PushInt(g, int32_t(i));
      g->wholePushEnd = g->code->Used();
    } else {
      Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_LONG, 0, 0));
      Emit(g, uint32_t(uint64_t(i)));
      Emit(g, uint32_t(uint64_t(i) >> 32));
      PushType(g, VT_LONG);
      g->longPushEnd = g->code->Used();
    }
    return;
  }
  PushDouble(g, x);
}

// A scope that fits the word's 16-bit field (instance ids from 100,000 on take bit 30).
bool ScopeFits(int32_t scope) {
  int32_t field = scope >= INSTANCE_ID_BASE ? scope - INSTANCE_ID_BASE : scope;
  return field >= -32768 && field <= 32767;
}

// The packed array index of a variable with brackets, as an integer on the stack.
void GenIndex(SGenerator* g, const SSyntaxNode* n) {
  if (n->kind != NODE_VARIABLE || n->childCount < 2) return;
  GenExpression(g, &n->children[1]);
  Make(g, VT_INT);
  // Every index is checked before it is used or packed: one of 32,000 or
  // more would reach another row's element (or wrap in 32 bits).
  Emit(g, VM_ARRAY_CHECK_WORD);
  if (n->childCount >= 3) {
    PushInt(g, ARRAY_ROW_STRIDE);
    EmitOp(g, OP_MUL, VT_INT, VT_INT);
    PopType(g);
    GenExpression(g, &n->children[2]);
    Make(g, VT_INT);
    Emit(g, VM_ARRAY_CHECK_WORD);
    EmitOp(g, OP_ADD, VT_INT, VT_INT);
    PopType(g);
  }
  PopType(g);
}

// Instance and indices of a variable on the stack; answers the reference word.
uint32_t GenVariableTarget(SGenerator* g, const SSyntaxNode* n, uint32_t* low16) {
  *low16 = 0;
  // A constant instance goes in the word, indices or not; only an index is popped.
  bool indexed = n->kind == NODE_VARIABLE && n->childCount >= 2;
  int32_t scope = 0;
  bool constantScope = n->kind == NODE_SIMPLE_VARIABLE;
  if (constantScope) {
    scope = n->scope;
  } else {
    const SSyntaxNode* instance = &n->children[0];
    if (instance->kind == NODE_CONSTANT && instance->value.Kind() == VALUE_REAL &&
        instance->value.real == double(int32_t(instance->value.real)) && instance->value.real >= INT32_MIN &&
        instance->value.real <= INT32_MAX) {
      scope = int32_t(instance->value.real);
      constantScope = true;
    }
  }
  if (constantScope && ScopeFits(scope)) {
    bool instance = scope >= INSTANCE_ID_BASE;
    *low16 = uint16_t(int16_t(instance ? scope - INSTANCE_ID_BASE : scope));
    GenIndex(g, n);
    return VM_MakeVarRef(n->id, true, instance, !indexed);
  }
  // The scope travels on the stack: computed, or too large for the word.
  if (constantScope) {
    PushInt(g, scope);
  } else {
    GenExpression(g, &n->children[0]);
    Make(g, VT_INT);
  }
  GenIndex(g, n);
  PopType(g);
  return VM_MakeVarRef(n->id, false, false, !indexed);
}

void GenVariable(SGenerator* g, const SSyntaxNode* n) {
  uint32_t low16;
  uint32_t ref = GenVariableTarget(g, n, &low16);
  Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_VARIABLE, 0, low16));
  Emit(g, ref);
  PushType(g, VT_VARIABLE);
}

void GenCall(SGenerator* g, const SSyntaxNode* n) {
  for (int32_t i = n->childCount - 1; i >= 0; --i) {
    GenExpression(g, &n->children[i]);
    Make(g, VT_VARIABLE);
  }
  for (int32_t i = 0; i < n->childCount; ++i) PopType(g);
  Emit(g, Instr_MakeWithOperand(OP_CALL, VT_INT, 0, uint16_t(n->childCount)));
  Emit(g, uint32_t(n->id));
  PushType(g, VT_VARIABLE);
}

void GenUnary(SGenerator* g, const SSyntaxNode* n) {
  GenExpression(g, &n->children[0]);
  uint32_t t = TopType(g);
  if (n->id == TOKEN_NOT) {
    if (t == VT_DOUBLE || t == VT_FLOAT || t == VT_INT || t == VT_LONG || t == VT_VARIABLE) Make(g, VT_BOOL);
    EmitOp(g, OP_NOT, TopType(g));
  } else if (n->id == TOKEN_BIT_NOT) {
    // A true/false value is the number 0 or 1 here: not on a bool would be logical.
    if (t == VT_DOUBLE || t == VT_FLOAT || t == VT_VARIABLE || t == VT_BOOL) Make(g, VT_INT);
    EmitOp(g, OP_NOT, TopType(g));
  } else if (n->id == TOKEN_MINUS) {
    // A true/false value negates as the number 0 or 1 (a negated bool reads back
    // as 1), and a whole number as a real: -(-2^31) does not wrap.
    if (t == VT_BOOL || t == VT_INT) {
      Make(g, VT_DOUBLE);
      t = VT_DOUBLE;
    }
    EmitOp(g, OP_NEG, t);
  } else if (n->id == TOKEN_PLUS && (t == VT_VARIABLE || t == VT_STRING)) {
    // + takes numbers only, as the interpreter has it: negated twice, a
    // number is itself (its zero's sign too) and anything else is refused.
    EmitOp(g, OP_NEG, t);
    EmitOp(g, OP_NEG, t);
  }
}

// The instruction of a binary operator; 0 adjusts nothing, 1 bools to int, 2 make bool, 3 make int.
bool BinaryOp(int32_t token, uint32_t* op, int* adjust) {
  *adjust = 0;
  switch (token) {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: *op = OP_SEQ; return true;
    case TOKEN_LESS: *op = OP_SLT; return true;
    case TOKEN_LESS_EQUAL: *op = OP_SLE; return true;
    case TOKEN_NOT_EQUAL: *op = OP_SNE; return true;
    case TOKEN_GREATER_EQUAL: *op = OP_SGE; return true;
    case TOKEN_GREATER: *op = OP_SGT; return true;
    case TOKEN_AND: *op = OP_AND; *adjust = 2; return true;
    case TOKEN_OR: *op = OP_OR; *adjust = 2; return true;
    case TOKEN_XOR: *op = OP_XOR; *adjust = 2; return true;
    case TOKEN_BIT_AND: *op = OP_AND; *adjust = 3; return true;
    case TOKEN_BIT_OR: *op = OP_OR; *adjust = 3; return true;
    case TOKEN_BIT_XOR: *op = OP_XOR; *adjust = 3; return true;
    case TOKEN_SHIFT_LEFT: *op = OP_SHL; *adjust = 3; return true;
    case TOKEN_SHIFT_RIGHT: *op = OP_SHR; *adjust = 3; return true;
    case TOKEN_PLUS: *op = OP_ADD; *adjust = 1; return true;
    case TOKEN_MINUS: *op = OP_SUB; *adjust = 1; return true;
    case TOKEN_TIMES: *op = OP_MUL; *adjust = 1; return true;
    case TOKEN_DIVIDE: *op = OP_DIV; *adjust = 1; return true;
    case TOKEN_DIV: *op = OP_REM; *adjust = 1; return true;
    case TOKEN_MOD: *op = OP_MOD; *adjust = 1; return true;
    default: return false;
  }
}

// The whole number a bitwise operator works on. A constant past 32 bits just
// pushed becomes what a variable holding it converts to, not its low 32 bits.
void MakeBitInt(SGenerator* g) {
  if (TopType(g) == VT_LONG && g->longPushEnd == g->code->Used()) {
    const int32_t at = g->code->Used() - 12;
    const uint64_t bits = uint64_t(*g->code->At(at + 4)) | (uint64_t(*g->code->At(at + 8)) << 32);
    g->code->used = at;
    g->longPushEnd = 0;
    PopType(g);
    PushInt(g, Operator_BitInt(double(int64_t(bits))));
    return;
  }
  Make(g, VT_INT);
}

bool IsWhole(uint32_t t) { return t == VT_INT || t == VT_LONG; }

// The whole number on top as a real: a constant just pushed is pushed as the
// real, a true/false value just made a number is converted once.
void MakeReal(SGenerator* g) {
  const int32_t used = g->code->Used();
  if (TopType(g) == VT_INT && g->wholePushEnd == used && used > g->wholePushAt) {
    const uint32_t w = *g->code->At(g->wholePushAt);
    const int32_t k = Instr_T1(w) == VT_IMMEDIATE ? int32_t(Instr_Imm16(w)) : int32_t(*g->code->At(g->wholePushAt + 4));
    g->code->used = g->wholePushAt;
    g->wholePushEnd = 0;
    PopType(g);
    PushDouble(g, double(k));
    return;
  }
  if (TopType(g) == VT_INT && g->boolIntEnd == used && used >= 4) {
    *g->code->At(used - 4) = Instr_Make(OP_CONV, VT_BOOL, VT_DOUBLE, 0);
    PopType(g);
    PushType(g, VT_DOUBLE);
    return;
  }
  Make(g, VT_DOUBLE);
}

void Adjust(SGenerator* g, int adjust) {
  if (adjust == 1 && TopType(g) == VT_BOOL) {
    Make(g, VT_INT);
    g->boolIntEnd = g->code->Used();
  }
  if (adjust == 2) Make(g, VT_BOOL);
  if (adjust == 3) MakeBitInt(g);
}

// The operator of n once its left operand is on the stack.
void GenBinaryRest(SGenerator* g, const SSyntaxNode* n, uint32_t op, int adjust) {
  Adjust(g, adjust);
  GenExpression(g, &n->children[1]);
  Adjust(g, adjust);
  // A game's numbers are reals: two whole numbers (bitwise results, true/false
  // values, constants) divide with the fraction and add without wrapping.
  if (adjust == 1 && IsWhole(TopType(g)) && g->depth >= 2 && IsWhole(g->types[g->depth - 2])) MakeReal(g);
  uint32_t right = PopType(g), left = PopType(g);
  EmitOp(g, op, right, left);
  if (op >= OP_SLT && op <= OP_SGT) {
    PushType(g, VT_BOOL);
  } else if ((right == VT_STRING || left == VT_STRING) && right != VT_VARIABLE && left != VT_VARIABLE) {
    // A count times a string, or two strings joined, leaves a string whatever the count's width.
    PushType(g, VT_STRING);
  } else {
    PushType(g, TypeWidth(right) > TypeWidth(left) ? right : left);
  }
}

void GenBinary(SGenerator* g, const SSyntaxNode* n) {
  uint32_t op;
  int adjust;
  if (!BinaryOp(n->id, &op, &adjust)) return;
  if (SyntaxNode_ChainLength(n) < 2) {
    GenExpression(g, &n->children[0]);
    GenBinaryRest(g, n, op, adjust);
    return;
  }
  // An operator chain, bottom up in a loop. A node of no known operator
  // writes nothing for itself and what lies under it.
  int32_t length;
  SSyntaxNode** spine = SyntaxNode_GatherChain(n, &length);
  int32_t bottom = 0;
  while (bottom + 1 < length && BinaryOp(spine[bottom + 1]->id, &op, &adjust)) bottom++;
  GenExpression(g, &spine[bottom]->children[0]);
  for (int32_t k = bottom; k >= 0 && !g->overflow; k--) {
    BinaryOp(spine[k]->id, &op, &adjust);
    GenBinaryRest(g, spine[k], op, adjust);
  }
  MEM_FREE(spine);
}

void GenExpression(SGenerator* g, const SSyntaxNode* n) {
  if (g->overflow) return;
  switch (n->kind) {
    case NODE_CONSTANT: GenConstant(g, n->value); break;
    case NODE_SIMPLE_VARIABLE:
    case NODE_VARIABLE: GenVariable(g, n); break;
    case NODE_CALL: GenCall(g, n); break;
    case NODE_UNARY: GenUnary(g, n); break;
    case NODE_BINARY: GenBinary(g, n); break;
    default: break;  // unknown kinds write nothing
  }
}

// --- Statements

// Whether evaluating the node can call anything (a script may change state).
bool CallFree(const SSyntaxNode* n) {
  if (n->kind == NODE_CALL) return false;
  for (int32_t i = 0; i < n->childCount; ++i)
    if (!CallFree(&n->children[i])) return false;
  return true;
}

void GenAssign(SGenerator* g, const SSyntaxNode* n) {
  const SSyntaxNode* target = &n->children[0];
  uint32_t valueType;
  // Items of the target on the stack (a computed instance, an index), once
  // worked out by an operator-assignment: a[f()] += 1 calls f once.
  int32_t parts = 0;
  uint32_t low16 = 0, ref = 0;
  if (n->id == TOKEN_ASSIGN) {
    GenExpression(g, &n->children[1]);
    valueType = TopType(g);
  } else {
    // Without a call in them the parts may run twice unseen, in the form the
    // machine's quick element entries know.
    if (!CallFree(target)) {
      ref = GenVariableTarget(g, target, &low16);
      parts = ((ref & VM_VARREF_SCOPE_IMMEDIATE) ? 0 : 1) + ((ref & VM_VARREF_NO_INDEX) ? 0 : 1);
    }
    if (parts > 0) {
      // The copies go to the read; the store takes the originals under the value.
      EmitOp(g, OP_DUP, VT_INT, 0, uint32_t(parts - 1));
      Emit(g, Instr_MakeWithOperand(OP_PUSH, VT_VARIABLE, 0, low16));
      Emit(g, ref);
      PushType(g, VT_VARIABLE);
    } else {
      GenVariable(g, target);
    }
    uint32_t op = OP_ADD;
    bool bitwise = false;
    switch (n->id) {
      case TOKEN_SUB_ASSIGN: op = OP_SUB; break;
      case TOKEN_MUL_ASSIGN: op = OP_MUL; break;
      case TOKEN_DIV_ASSIGN: op = OP_DIV; break;
      case TOKEN_OR_ASSIGN: op = OP_OR; bitwise = true; break;
      case TOKEN_AND_ASSIGN: op = OP_AND; bitwise = true; break;
      case TOKEN_XOR_ASSIGN: op = OP_XOR; bitwise = true; break;
      default: break;
    }
    // a |= b computes as a = a | b does: both sides made whole numbers first.
    if (bitwise) Make(g, VT_INT);
    GenExpression(g, &n->children[1]);
    if (bitwise) {
      MakeBitInt(g);
      PopType(g);
      PopType(g);
      EmitOp(g, op, VT_INT, VT_INT);
      PushType(g, VT_INT);
      valueType = VT_INT;
    } else {
      if (TopType(g) == VT_BOOL) Make(g, VT_INT);
      uint32_t right = PopType(g);
      PopType(g);
      EmitOp(g, op, right, VT_VARIABLE);
      PushType(g, VT_VARIABLE);
      valueType = VT_VARIABLE;
    }
  }
  if (parts > 0) {
    Emit(g, Instr_MakeWithOperand(OP_POP, VT_INT, valueType, low16));  // the value on top, the target below
    Emit(g, ref);
    PopType(g);
    return;
  }
  ref = GenVariableTarget(g, target, &low16);
  Emit(g, Instr_MakeWithOperand(OP_POP, VT_VARIABLE, valueType, low16));
  Emit(g, ref);
  PopType(g);
}

// Labels of a loop: the previous ones are restored by EndLoop.
struct SLoopScope {
  SGenLabel* savedContinue;
  SGenLabel* savedBreak;
  int32_t savedSwitchBase;
};

SLoopScope BeginLoop(SGenerator* g, SGenLabel* continueLabel, SGenLabel* breakLabel) {
  SLoopScope s{g->continueLabel, g->breakLabel, g->loopSwitchBase};
  g->continueLabel = continueLabel;
  g->breakLabel = breakLabel;
  g->loopSwitchBase = g->switchCount;
  return s;
}

void EndLoop(SGenerator* g, const SLoopScope& s) {
  g->continueLabel = s.savedContinue;
  g->breakLabel = s.savedBreak;
  g->loopSwitchBase = s.savedSwitchBase;
}

void Condition(SGenerator* g, const SSyntaxNode* n) {
  GenExpression(g, n);
  Make(g, VT_BOOL);
  PopType(g);
}

void GenIf(SGenerator* g, const SSyntaxNode* n) {
  SGenLabel elseLabel, endLabel;
  Label_Init(&elseLabel);
  Label_Init(&endLabel);
  Condition(g, &n->children[0]);
  Branch(g, OP_BF, &elseLabel);
  GenStatement(g, &n->children[1]);
  if (n->childCount > 2) {
    Branch(g, OP_B, &endLabel);
    Place(g, &elseLabel);
    GenStatement(g, &n->children[2]);
    Place(g, &endLabel);
  } else {
    Place(g, &elseLabel);
  }
  Label_Free(&elseLabel);
  Label_Free(&endLabel);
}

void GenWhile(SGenerator* g, const SSyntaxNode* n) {
  SGenLabel repeat, end;
  Label_Init(&repeat);
  Label_Init(&end);
  SLoopScope s = BeginLoop(g, &repeat, &end);
  Place(g, &repeat);
  Condition(g, &n->children[0]);
  Branch(g, OP_BF, &end);
  GenStatement(g, &n->children[1]);
  Branch(g, OP_B, &repeat);
  Place(g, &end);
  EndLoop(g, s);
  Label_Free(&repeat);
  Label_Free(&end);
}

void GenDo(SGenerator* g, const SSyntaxNode* n) {
  SGenLabel repeat, next, end;
  Label_Init(&repeat);
  Label_Init(&next);
  Label_Init(&end);
  SLoopScope s = BeginLoop(g, &next, &end);
  Place(g, &repeat);
  GenStatement(g, &n->children[0]);
  Place(g, &next);
  Condition(g, &n->children[1]);
  Branch(g, OP_BF, &repeat);
  Place(g, &end);
  EndLoop(g, s);
  Label_Free(&repeat);
  Label_Free(&next);
  Label_Free(&end);
}

void GenFor(SGenerator* g, const SSyntaxNode* n) {
  SGenLabel start, repeat, end;
  Label_Init(&start);
  Label_Init(&repeat);
  Label_Init(&end);
  GenStatement(g, &n->children[0]);
  SLoopScope s = BeginLoop(g, &repeat, &end);
  Place(g, &start);
  Condition(g, &n->children[1]);
  Branch(g, OP_BF, &end);
  GenStatement(g, &n->children[3]);
  Place(g, &repeat);
  GenStatement(g, &n->children[2]);
  Branch(g, OP_B, &start);
  Place(g, &end);
  EndLoop(g, s);
  Label_Free(&start);
  Label_Free(&repeat);
  Label_Free(&end);
}

void GenRepeat(SGenerator* g, const SSyntaxNode* n) {
  SGenLabel repeat, next, end;
  Label_Init(&repeat);
  Label_Init(&next);
  Label_Init(&end);
  GenExpression(g, &n->children[0]);
  Make(g, VT_INT);
  EmitOp(g, OP_DUP, VT_INT);
  PushType(g, VT_INT);
  PushInt(g, 0);
  EmitOp(g, OP_SLE, VT_INT, VT_INT);
  PopType(g);
  PopType(g);
  Branch(g, OP_BT, &end);
  PushItem(g, VT_INT);
  SLoopScope s = BeginLoop(g, &next, &end);
  Place(g, &repeat);
  GenStatement(g, &n->children[1]);
  Place(g, &next);
  PushInt(g, 1);
  EmitOp(g, OP_SUB, VT_INT, VT_INT);
  PopType(g);
  EmitOp(g, OP_DUP, VT_INT);
  Convert(g, VT_INT, VT_BOOL);
  Branch(g, OP_BT, &repeat);
  Place(g, &end);
  EmitOp(g, OP_POPZ, VT_INT);
  PopType(g);
  EndLoop(g, s);
  g->switchCount--;
  Label_Free(&repeat);
  Label_Free(&next);
  Label_Free(&end);
}

void GenWith(SGenerator* g, const SSyntaxNode* n) {
  SGenLabel start, popEnv, end, cleanUp;
  Label_Init(&start);
  Label_Init(&popEnv);
  Label_Init(&end);
  Label_Init(&cleanUp);
  GenExpression(g, &n->children[0]);
  Make(g, VT_INT);
  PopType(g);
  PushItem(g, ITEM_WITH);
  SLoopScope s = BeginLoop(g, &popEnv, &end);
  Branch(g, OP_PUSHENV, &popEnv);
  Place(g, &start);
  GenStatement(g, &n->children[1]);
  Place(g, &popEnv);
  Branch(g, OP_POPENV, &start);
  if (end.uses > 0) {
    Branch(g, OP_B, &cleanUp);
    Place(g, &end);
    Emit(g, (uint32_t(VM_OPCODE_BYTE[OP_POPENV]) << 24) | (uint32_t(VM_POPENV_LEAVE) << 16));
    Place(g, &cleanUp);
  } else {
    Place(g, &end);
  }
  EndLoop(g, s);
  g->switchCount--;
  Label_Free(&start);
  Label_Free(&popEnv);
  Label_Free(&end);
  Label_Free(&cleanUp);
}

bool IsLabel(const SSyntaxNode* n) {
  return n->kind == NODE_CASE || n->kind == NODE_CASE_CONSTANT || n->kind == NODE_DEFAULT;
}

void GenSwitch(SGenerator* g, const SSyntaxNode* n) {
  GenExpression(g, &n->children[0]);
  uint32_t a = TopType(g);
  int32_t count = n->childCount;
  SGenLabel end;
  Label_Init(&end);
  SGenLabel* labels = static_cast<SGenLabel*>(MEM_ALLOC(sizeof(SGenLabel) * size_t(count)));
  for (int32_t i = 0; i < count; ++i) Label_Init(&labels[i]);
  SGenLabel* savedBreak = g->breakLabel;
  g->breakLabel = &end;
  // The tests, in label order.
  for (int32_t i = 1; i < count; ++i) {
    const SSyntaxNode* c = &n->children[i];
    if (c->kind == NODE_DEFAULT) {
      Branch(g, OP_B, &labels[i]);
    } else if (c->kind == NODE_CASE || c->kind == NODE_CASE_CONSTANT) {
      EmitOp(g, OP_DUP, a);
      PushType(g, a);
      GenExpression(g, &c->children[0]);
      uint32_t e = PopType(g);
      PopType(g);
      EmitOp(g, OP_SEQ, e, a);
      Branch(g, OP_BT, &labels[i]);
    }
  }
  Branch(g, OP_B, &end);
  // The bodies; the switch value stays below them, so a continue must drop it.
  PushItem(g, a);
  int32_t firstUnplaced = 1;
  for (int32_t i = 1; i < count; ++i) {
    const SSyntaxNode* c = &n->children[i];
    if (IsLabel(c)) continue;
    for (int32_t k = firstUnplaced; k < i; ++k) {
      if (IsLabel(&n->children[k])) Place(g, &labels[k]);
    }
    firstUnplaced = i + 1;
    GenStatement(g, c);
  }
  g->switchCount--;
  for (int32_t k = firstUnplaced; k < count; ++k) {
    if (IsLabel(&n->children[k])) Place(g, &labels[k]);
  }
  Place(g, &end);
  EmitOp(g, OP_POPZ, a);
  PopType(g);
  g->breakLabel = savedBreak;
  for (int32_t i = 0; i < count; ++i) Label_Free(&labels[i]);
  MEM_FREE(labels);
  Label_Free(&end);
}

// A line-table entry {code offset, source position} where a statement's code
// starts, so errors and the debugger name its line; one per code offset.
void MarkLine(SGenerator* g, int32_t position) {
  VMWriteBuffer* lines = g->lines;
  int32_t at = g->code->Used();
  if (lines->Used() >= 8 && int32_t(*lines->At(lines->Used() - 8)) == at) {
    *lines->At(lines->Used() - 4) = uint32_t(position);
    return;
  }
  lines->Write(uint32_t(at));
  lines->Write(uint32_t(position));
}

void GenStatement(SGenerator* g, const SSyntaxNode* n) {
  if (g->overflow) return;
  if (n->kind != NODE_BLOCK) MarkLine(g, n->position);
  switch (n->kind) {
    case NODE_CALL:
      GenCall(g, n);
      EmitOp(g, OP_POPZ, PopType(g));
      break;
    case NODE_ASSIGN: GenAssign(g, n); break;
    case NODE_BLOCK:
      for (int32_t i = 0; i < n->childCount; ++i) GenStatement(g, &n->children[i]);
      break;
    case NODE_GLOBALVAR:  // declared by the fold, when compiled
      break;
    case NODE_EXIT:
      DropItems(g, 0);
      EmitOp(g, OP_EXIT, VT_INT);
      break;
    case NODE_RETURN:
      // Switch values and repeat counters would outlive the run on the stack.
      DropItems(g, 0);
      GenExpression(g, &n->children[0]);
      Make(g, VT_VARIABLE);
      EmitOp(g, OP_RET, PopType(g));
      break;
    case NODE_IF: GenIf(g, n); break;
    case NODE_WHILE: GenWhile(g, n); break;
    case NODE_DO: GenDo(g, n); break;
    case NODE_FOR: GenFor(g, n); break;
    case NODE_REPEAT: GenRepeat(g, n); break;
    case NODE_WITH: GenWith(g, n); break;
    case NODE_SWITCH: GenSwitch(g, n); break;
    case NODE_BREAK:
      if (g->breakLabel) {
        g->breakLabel->uses++;
        Branch(g, OP_B, g->breakLabel);
      }
      break;
    case NODE_CONTINUE:
      if (g->continueLabel) {
        // Switch values pushed inside the loop would be left on the stack.
        DropItems(g, g->loopSwitchBase);
        Branch(g, OP_B, g->continueLabel);
      }
      break;
    default: break;  // var, empty statements and stray labels write nothing
  }
}

bool Finish(SGenerator* g) {
  if (g->overflow) Compile_Error(g->source, 0, "Expression too complex to compile.");
  return !g->overflow;
}

}  // namespace

VMWriteBuffer::VMWriteBuffer(int32_t initial) : VMBuffer(0, nullptr, true), capacity(initial) {
  data = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity)));
}

void VMWriteBuffer::Write(uint32_t word) {
  while (capacity - used < 4) {
    int32_t grown = capacity * 2;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(grown)));
    std::memcpy(block, data, size_t(used));
    MEM_FREE(data);
    data = block;
    capacity = grown;
  }
  std::memcpy(data + used, &word, 4);
  used += 4;
}

void Compile_GenInit(SGenerator* gen, const SCodeSource& source) {
  std::memset(gen, 0, sizeof(*gen));
  gen->source = source;
  gen->code = new VMWriteBuffer(16);
  gen->lines = new VMWriteBuffer(16);
}

void Compile_GenRelease(SGenerator* gen) {
  delete gen->code;
  delete gen->lines;
  gen->code = gen->lines = nullptr;
  for (int32_t i = 0; i < gen->stringCount; ++i) MemoryManager::Free(gen->strings[i]);
  MemoryManager::Free(gen->strings);
  MemoryManager::Free(gen->switchTypes);
  gen->strings = nullptr;
  gen->switchTypes = nullptr;
  gen->stringCount = gen->stringCapacity = gen->switchCapacity = gen->switchCount = 0;
}

bool Compile_GenProgram(SGenerator* gen, const SSyntaxNode* root) {
  if (root->kind == NODE_BLOCK) GenStatement(gen, root);
  return Finish(gen);
}

bool Compile_GenExpression(SGenerator* gen, const SSyntaxNode* root) {
  GenExpression(gen, root);
  if (TopType(gen) != VT_VARIABLE) Make(gen, VT_VARIABLE);
  return Finish(gen);
}

void Compile_GenFinish(SGenerator* gen, CCode* code) {
  gen->code->size = gen->code->used;
  gen->lines->size = gen->lines->used;
  delete code->bytecode;
  delete code->lineTable;
  code->bytecode = gen->code;
  code->lineTable = gen->lines;
  gen->code = gen->lines = nullptr;
  code->SetStrings(gen->strings, gen->stringCount);
  gen->strings = nullptr;
  gen->stringCount = gen->stringCapacity = 0;
}
