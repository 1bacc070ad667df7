// The bytecode instruction word. Everything that reads or writes bytecode
// (the virtual machine, the generator, the disassembler, the asset scan)
// decodes words through the inline functions here.
//
// Word (32 bits, little-endian, 4-byte aligned; bit 0 least significant):
//   bits 24-28  opcode 0..31 (top byte & 0x1F)
//   bit  30     an extra operand follows the word; its size is set by T1
//   bits 29,31  shape bits of the top byte used by the disassembler:
//               0x20 without 0x40 marks a branch; (top & 0xA0) == 0x80 one
//               type suffix, == 0 two suffixes, anything else none
//   bits 16-19  T1: type of the top (right) operand / conversion source /
//               the value an instruction works on
//   bits 20-23  T2: type of the left operand / conversion target / stored value
//   bits 0-15   signed 16-bit immediate (argument count, dup count, scope, constant)
//   bits 0-23   signed 24-bit word offset (branches, with-environments)
// Words at or above 0xFF000000 are break words (opcode 31, whole top byte set).
//
// Variable reference (the operand of push.v / pop.v):
//   bits 0-28 variable id; bit 29 set: scope is the immediate, clear: popped;
//   bit 30: add 100,000 to the scope; bit 31 set: no array index, clear: a
//   packed index is popped first (before the scope).
//
// Value stack slots on this 64-bit build: strings are pointers to owned
// blocks and take 8 bytes (VM_SlotSize), never squeezed into 32 bits. Strings
// in bytecode are indices into the code object's interned string table.
#pragma once
#include <cstdint>

enum VMType : uint32_t {
  VT_DOUBLE = 0,
  VT_FLOAT = 1,
  VT_INT = 2,
  VT_LONG = 3,
  VT_BOOL = 4,
  VT_VARIABLE = 5,
  VT_STRING = 6,
  VT_WATCHSTRING = 7,  // index into the debugger's watch string table
  VT_IMMEDIATE = 15,   // the word's own 16-bit value
};

enum VMOpcode : uint32_t {
  OP_PUSH = 0,
  OP_POP = 1,
  OP_DUP = 2,
  OP_CONV = 3,
  OP_MUL = 4,
  OP_DIV = 5,
  OP_REM = 6,
  OP_MOD = 7,
  OP_ADD = 8,
  OP_SUB = 9,
  OP_AND = 10,
  OP_OR = 11,
  OP_XOR = 12,
  OP_NEG = 13,
  OP_NOT = 14,
  OP_SHL = 15,
  OP_SHR = 16,
  OP_SLT = 17,
  OP_SLE = 18,
  OP_SEQ = 19,
  OP_SNE = 20,
  OP_SGE = 21,
  OP_SGT = 22,
  OP_B = 23,
  OP_BT = 24,
  OP_BF = 25,
  OP_CALL = 26,
  OP_PUSHENV = 27,
  OP_POPENV = 28,
  OP_RET = 29,
  OP_EXIT = 30,
  OP_POPZ = 31,
};

// The full top byte the generator writes for each opcode (opcode plus shape bits).
constexpr uint8_t VM_OPCODE_BYTE[32] = {
    0xC0, 0x41, 0x82, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
    0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
    0x16, 0xB7, 0xB8, 0xB9, 0xDA, 0xBB, 0xBC, 0x9D, 0x9E, 0x9F};

constexpr uint32_t VM_OPERAND_FLAG = 0x40000000u;
constexpr uint32_t VM_BREAK_WORD_MIN = 0xFF000000u;
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;  // what the debugger writes
constexpr uint32_t VM_STEP_BREAK_WORD = 0xFF0F0000u;  // executed when a step break is pending
constexpr uint16_t VM_BREAK_ARRAY_CHECK = 0xFFFF;     // low half of the array-index check
constexpr uint32_t VM_ARRAY_CHECK_WORD = 0xFFFFFFFFu;  // the array-index check (no operand: T1 is 15)
constexpr uint8_t VM_POPENV_LEAVE = 0xF0;             // T1 byte of popenv leaving a with-block

constexpr uint32_t VM_VARREF_ID_MASK = 0x1FFFFFFFu;
constexpr uint32_t VM_VARREF_SCOPE_IMMEDIATE = 0x20000000u;
constexpr uint32_t VM_VARREF_SCOPE_INSTANCE = 0x40000000u;
constexpr uint32_t VM_VARREF_NO_INDEX = 0x80000000u;

// Scopes of a variable reference.
constexpr int32_t VM_SCOPE_SELF = -1;
constexpr int32_t VM_SCOPE_OTHER = -2;
constexpr int32_t VM_SCOPE_ALL = -3;
constexpr int32_t VM_SCOPE_NOONE = -4;
constexpr int32_t VM_SCOPE_GLOBAL = -5;
constexpr int32_t VM_SCOPE_GLOBAL_OR_SELF = -6;
constexpr int32_t VM_SCOPE_LOCAL = -7;
constexpr int32_t VM_SCOPE_LOCAL_OR_SELF = -8;

inline uint32_t Instr_Opcode(uint32_t w) { return (w >> 24) & 0x1Fu; }
inline uint32_t Instr_TopByte(uint32_t w) { return w >> 24; }
inline bool Instr_HasOperand(uint32_t w) { return (w & VM_OPERAND_FLAG) != 0; }
inline uint32_t Instr_T1(uint32_t w) { return (w >> 16) & 0xFu; }
inline uint32_t Instr_T2(uint32_t w) { return (w >> 20) & 0xFu; }
inline uint32_t Instr_TypeByte(uint32_t w) { return (w >> 16) & 0xFFu; }
inline int32_t Instr_Imm16(uint32_t w) { return int16_t(uint16_t(w & 0xFFFFu)); }
inline uint32_t Instr_Low16(uint32_t w) { return w & 0xFFFFu; }
inline int32_t Instr_Offset24(uint32_t w) { return int32_t(w << 8) >> 8; }
inline bool Instr_IsBreak(uint32_t w) { return w >= VM_BREAK_WORD_MIN; }

// Bytes of the extra operand that follows a word with bit 30 set, by T1.
inline int32_t VM_ExtraOperandSize(uint32_t type) {
  switch (type & 0xFu) {
    case VT_DOUBLE:
    case VT_LONG:
      return 8;
    case VT_FLOAT:
    case VT_INT:
    case VT_BOOL:
    case VT_VARIABLE:
    case VT_STRING:
    case VT_WATCHSTRING:
      return 4;
    default:
      return 0;
  }
}

// Bytes a value of the type takes on the value stack.
inline int32_t VM_SlotSize(uint32_t type) {
  switch (type & 0xFu) {
    case VT_DOUBLE:
    case VT_LONG:
    case VT_STRING:
    case VT_WATCHSTRING:
      return 8;
    case VT_FLOAT:
    case VT_INT:
    case VT_BOOL:
    case VT_IMMEDIATE:
      return 4;
    case VT_VARIABLE:
      return 16;
    default:
      return 0;
  }
}

// --- Encoders (the generator and the tests' assembler)
inline uint32_t Instr_Make(uint32_t opcode, uint32_t t1, uint32_t t2, uint32_t low16) {
  return (uint32_t(VM_OPCODE_BYTE[opcode & 0x1F]) << 24) | ((t2 & 0xF) << 20) | ((t1 & 0xF) << 16) |
         (low16 & 0xFFFFu);
}
inline uint32_t Instr_MakeBranch(uint32_t opcode, int32_t wordOffset) {
  return (uint32_t(VM_OPCODE_BYTE[opcode & 0x1F]) << 24) | (uint32_t(wordOffset) & 0xFFFFFFu);
}
// push, pop and call carry the operand flag in their opcode byte; the operand
// itself is as long as T1 says (none for an immediate).
inline uint32_t Instr_MakeWithOperand(uint32_t opcode, uint32_t t1, uint32_t t2, uint32_t low16) {
  return Instr_Make(opcode, t1, t2, low16) | VM_OPERAND_FLAG;
}
inline uint32_t VM_MakeVarRef(int32_t id, bool scopeImmediate, bool instanceScope, bool noIndex) {
  return (uint32_t(id) & VM_VARREF_ID_MASK) | (scopeImmediate ? VM_VARREF_SCOPE_IMMEDIATE : 0) |
         (instanceScope ? VM_VARREF_SCOPE_INSTANCE : 0) | (noIndex ? VM_VARREF_NO_INDEX : 0);
}
