/*
 * Prints bytecode as text, one instruction per line: offset, raw bytes, mnemonic with type
 * suffixes, then the operand. VM_Disassemble walks the code by feeding each returned end offset
 * back in as the next start. The bits of the top byte decide the layout, so an opcode without a
 * known name is still sized and printed. Operands become function names, variable names or string
 * text where the tables give one.
 */
#include "Files/Debug/Debug_Disasm.h"

#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Instruction.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Base/Console.h"

const char* VM_OpcodeName(uint32_t topByte) {
  switch (topByte & 0xFF) {
    case 0x03: return "conv";
    case 0x04: return "mul";
    case 0x05: return "div";
    case 0x06: return "rem";
    case 0x07: return "mod";
    case 0x08: return "add";
    case 0x09: return "sub";
    case 0x0A: return "and";
    case 0x0B: return "or";
    case 0x0C: return "xor";
    case 0x0D: return "neg";
    case 0x0E: return "not";
    case 0x0F: return "shl";
    case 0x10: return "shr";
    case 0x11: return "slt";
    case 0x12: return "sle";
    case 0x13: return "seq";
    case 0x14: return "sne";
    case 0x15: return "sge";
    case 0x16: return "sgt";
    case 0x41: return "pop";
    case 0x82: return "dup";
    case 0x9D: return "ret";
    case 0x9E: return "exit";
    case 0x9F: return "popz";
    case 0xB7: return "b";
    case 0xB8: return "bt";
    case 0xB9: return "bf";
    case 0xBB: return "pushenv";
    case 0xBC: return "popenv";
    case 0xC0: return "push";
    case 0xDA: return "call";
    case 0xFF: return "break";
    default: return "unknown";
  }
}

const char* VM_TypeSuffix(uint32_t type) {
  switch (type & 0xF) {
    case VT_DOUBLE: return ".d";
    case VT_FLOAT: return ".f";
    case VT_INT: return ".i";
    case VT_LONG: return ".l";
    case VT_BOOL: return ".b";
    case VT_VARIABLE: return ".v";
    case VT_STRING: return ".s";
    case VT_IMMEDIATE: return ".e";
    default: return "";
  }
}

namespace {

// Copying the bytes out avoids an unaligned read, since an 8-byte operand follows a 4-byte word.
template <class T>
T ReadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

void PadTo(tagIConsole* console, int32_t* column, int32_t target) {
  while (*column < target) {
    console->Output(" ");
    ++*column;
  }
}

}  // namespace

// Returns the offset of the next instruction. With fewer than four bytes left it prints nothing
// and returns the code length, which ends a walk: at offset 8 of 10 bytes, 12 > 10 gives 10.
int32_t VM_DisassembleInstruction(const VMCodeView* code, int32_t offset, tagIConsole* console) {
  if (!code || !code->bytecode || offset < 0 || offset + 4 > code->length) return code ? code->length : 0;
  const uint8_t* at = code->bytecode + offset;
  const uint32_t w = ReadAt<uint32_t>(at);
  const uint32_t top = Instr_TopByte(w);
  const uint32_t t1 = Instr_T1(w);
  // Bit 0x40 marks an instruction with an operand, and the first type sets how many bytes follow
  // the word.
  int32_t size = (top & 0x40) ? VM_ExtraOperandSize(t1) : 0;
  // An operand cut off by the end of the code is not read.
  const bool operandFits = size <= code->length - offset - 4;
  // A cut-off operand counts as no bytes: with 10 bytes of code and an 8-byte operand at offset 0,
  // 8 > 6, so the end is 4 and the walk goes on from there.
  if (!operandFits) size = 0;
  const int32_t end = offset + 4 + size;

  console->Output("%08x : ", uint32_t(offset));
  // Eight hex digits and " : " make 11 columns. A 12-byte instruction then ends at 35, just short
  // of the mnemonic column at 36.
  int32_t column = 11;
  for (int32_t k = 0; k < 4 + size; ++k) {
    console->Output("%02x", at[k]);
    column += 2;
  }
  PadTo(console, &column, 36);
  const char* name = VM_OpcodeName(top);
  console->Output("%s", name);
  column += int32_t(std::strlen(name));
  // Bits 0x80 and 0x20 choose the suffixes: neither set prints both types (add, 0x08), 0x80 alone
  // prints the first (ret, 0x9D), and both set print none (b, 0xB7).
  const uint32_t shape = top & 0xA0;
  if (shape == 0x80 || shape == 0) {
    console->Output("%s", VM_TypeSuffix(t1));
    column += 2;
    if (shape == 0) {
      console->Output("%s", VM_TypeSuffix(Instr_T2(w)));
      column += 2;
    }
  }
  PadTo(console, &column, 46);
  const uint8_t* operand = at + 4;
  if (top & 0x40) {
    switch (t1) {
      case VT_DOUBLE:
        if (operandFits) console->Output("%f", ReadAt<double>(operand));
        break;
      case VT_FLOAT:
        if (operandFits) console->Output("%f", double(ReadAt<float>(operand)));
        break;
      case VT_INT:
        if (operandFits) {
          int32_t v = ReadAt<int32_t>(operand);
          // A call target below the script base is shown by name; script functions and nameless
          // ones fall back to the number.
          const char* fn = (top == 0xDA && v < FUNCTION_SCRIPT_BASE) ? Function_GetName(v) : nullptr;
          if (fn) console->Output("%s", fn);
          else console->Output("%d", v);
        }
        break;
      case VT_LONG:
        if (operandFits) console->Output("%lld", static_cast<long long>(ReadAt<int64_t>(operand)));
        break;
      case VT_BOOL:
        if (operandFits) console->Output("%s", ReadAt<int32_t>(operand) == 1 ? "true" : "false");
        break;
      case VT_VARIABLE:
        if (operandFits) {
          // The mask strips the reference's other bits, leaving the id that the name lookup
          // expects.
          const char* var = Variable_GetName(int32_t(ReadAt<uint32_t>(operand) & VM_VARREF_ID_MASK));
          console->Output("$%s$", var ? var : "");
        }
        break;
      case VT_STRING:
        if (operandFits) {
          int32_t index = ReadAt<int32_t>(operand);
          const char* text =
              (code->strings && index >= 0 && index < code->stringCount) ? code->strings[index] : nullptr;
          console->Output("\"%s\"", text ? text : "");
        }
        break;
      case VT_IMMEDIATE:
        // This value sits inside the instruction word itself, so there is no operand to check for
        // fit.
        console->Output("%d", Instr_Imm16(w));
        break;
      default:
        break;
    }
  } else if (top & 0x20) {
    // Branch distances count 4-byte words from the branch's own offset: 3 at offset 0x20 prints
    // 0x0000002c.
    console->Output("0x%08x", uint32_t(offset + Instr_Offset24(w) * 4));
  }
  console->Output("\n");
  return end;
}

void VM_Disassemble(const VMCodeView* code, tagIConsole* console) {
  if (!code || !code->bytecode) return;
  int32_t offset = 0;
  while (offset < code->length) {
    int32_t next = VM_DisassembleInstruction(code, offset, console);
    // Stops the walk if an instruction fails to move it forward, which would otherwise loop
    // forever.
    if (next <= offset) break;
    offset = next;
  }
}
