// Builds the prepared form of a code object's bytecode.
#include "Files/Code/Code_VMInternal.h"

namespace {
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
          // push.v x; conv.v.i; [check;] push.v a[] or pop.v a[]: an element at x.
          // The entries take indices 0 to 31,999 only: the general loop checks the rest.
          const uint32_t convVI = Instr_Make(OP_CONV, VT_VARIABLE, VT_INT, 0);
          const int32_t check = i + 3 < words && word(i + 3) == VM_ARRAY_CHECK_WORD ? 1 : 0;
          if (e.var != PV_NONE && e.var != PV_BUILTIN && i + 5 + check <= words && word(i + 2) == convVI &&
              ((word(i + 3 + check) >> 24) == 0xC0u || (word(i + 3 + check) >> 24) == 0x41u)) {
            const uint32_t aw = word(i + 3 + check);
            const PrepVar av = ClassifyIndexedVar(aw, word(i + 4 + check));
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
              e.target = int32_t(word(i + 4 + check) & VM_VARREF_ID_MASK);
              e.words = uint8_t(5 + check);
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
        // The return address is the entry's own: a call saves it as it stands.
        if (n == 2 && t1 == VT_INT) e.op = P_CALL, e.id = (i + 2) * 4;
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
    if (e.op == P_PUSH_ELEMENT && k + 2 * e.words + 2 <= words) {
      const VMPrepIns& op = p->ins[k + e.words];
      const VMPrepIns& st = p->ins[k + e.words + 2];
      if (op.op == P_IMM_OP && op.words == 2 && st.op == P_POP_ELEMENT && st.words == e.words && sameVar(st, e) &&
          st.arrayVar == e.arrayVar && st.target == e.target && st.arraySlot == e.arraySlot &&
          st.valueType == VT_VARIABLE) {
        e.op = P_ELEMENT_OP_STORE;
        e.sub = op.sub;
        e.k.d = op.k.d;
        e.words = uint8_t(2 * e.words + 2);
      }
      continue;
    }
    const bool plain = e.op == P_PUSH_LOCAL || (e.op == P_PUSH_PLAIN && (e.var == PV_LOCAL_OR_SELF || e.var == PV_SELF ||
                                                                      e.var == PV_GLOBAL_OR_SELF || e.var == PV_GLOBAL));
    if (!plain) continue;
    const VMPrepIns& m = p->ins[k + 2];
    if (m.op == P_PUSH_ELEMENT && intoSame(e, k + 2 + m.words)) {
      e.op = P_ACCUM_ELEMENT;
      e.sub = p->ins[k + 2 + m.words].sub;
      e.words = uint8_t(5 + m.words);
    } else if (m.op == P_VAR_VAR_OP_IMM && intoSame(e, k + 9)) {
      e.op = P_ACCUM_VVOI;
      e.sub = p->ins[k + 9].sub;
      e.words = 12;
    }
  }
  // value op x, x a plain variable read: the push and the operator in one.
  const uint32_t twoVars = (VT_VARIABLE << 4) | VT_VARIABLE;
  for (int32_t k = 0; k + 2 < words; ++k) {
    VMPrepIns& e = p->ins[k];
    const bool read = e.op == P_PUSH_LOCAL || e.op == P_PUSH_ARG ||
                      (e.op == P_PUSH_PLAIN && e.var != PV_NONE && e.var != PV_BUILTIN);
    const VMPrepIns& op = p->ins[k + 2];
    if (read && e.words == 2 && op.op == P_ARITH && op.words == 1 && Instr_TypeByte(op.w) == twoVars) {
      e.op = P_ARITH_VAR;
      e.sub = op.sub;
      e.words = 3;
    }
  }
  // x += "k" and x += y (or x = x + ...) on a plain variable: a string is
  // appended in place, where the general path copies x twice.
  for (int32_t k = 0; k + 7 <= words; ++k) {
    VMPrepIns& e = p->ins[k];
    const bool plain = e.op == P_PUSH_LOCAL || e.op == P_VAR_VAR_OP_POP ||
                       (e.op == P_PUSH_PLAIN && (e.var == PV_LOCAL_OR_SELF || e.var == PV_SELF ||
                                                 e.var == PV_GLOBAL_OR_SELF || e.var == PV_GLOBAL));
    if (!plain || (e.var != PV_LOCAL && e.var != PV_LOCAL_OR_SELF && e.var != PV_SELF && e.var != PV_GLOBAL_OR_SELF &&
                   e.var != PV_GLOBAL))
      continue;
    if (e.op == P_VAR_VAR_OP_POP) {
      const VMPrepIns& st = p->ins[k + 5];
      if (e.sub == OP_ADD && sameVar(st, e)) e.op = P_APPEND_VAR;
      continue;
    }
    const uint32_t push = word(k + 2);
    const VMPrepIns& st = p->ins[k + 4];
    if (e.words == 2 && Instr_Opcode(push) == OP_PUSH && Instr_T1(push) == VT_STRING && Instr_HasOperand(push) &&
        st.op == P_ARITH_POP && st.sub == OP_ADD && st.words == 3 && sameVar(st, e) &&
        Instr_TypeByte(st.w) == ((VT_VARIABLE << 4) | VT_STRING)) {
      e.op = P_APPEND_TEXT;
      e.k.i = int32_t(word(k + 3));
      e.words = 7;
    }
  }
  p->localsOnly = true;
  for (int32_t k = 0; k < p->localSlots; ++k) p->localsOnly = p->localsOnly && slotVars[k] == PV_LOCAL;
  return p;
}

}  // namespace

void KeepView(VMPrepared* prepared, const VMCodeView& view) { prepared->view = view; }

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
