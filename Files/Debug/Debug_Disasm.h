// The bytecode disassembler: one text line per instruction, for the
// machine's instruction trace and code dumps.
#pragma once
#include <cstdint>

class tagIConsole;
struct VMCodeView;

// The name the disassembler prints for a word's top byte ("unknown" when none).
const char* VM_OpcodeName(uint32_t topByte);
// ".d", ".f", ".i", ".l", ".b", ".v", ".s", ".e", or "" for other types.
const char* VM_TypeSuffix(uint32_t type);

// Prints the instruction at offset and answers the offset of the next one.
int32_t VM_DisassembleInstruction(const VMCodeView* code, int32_t offset, tagIConsole* console);
// Prints every instruction of the code.
void VM_Disassemble(const VMCodeView* code, tagIConsole* console);
