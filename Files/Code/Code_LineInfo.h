// Line information of bytecode: from a code offset to the source position, the
// text of that source line and its line number as "#line " directives give it.
#pragma once
#include <cstdint>

// One line-table entry; tables are in ascending code order.
struct VM_LINE_ENTRY {
  int32_t codeOffset;  // bytes from the start of the bytecode
  int32_t sourcePos;   // byte offset into the code's source text
};

// The last entry at or before the offset; null without a table or when the
// first entry is already beyond it.
const VM_LINE_ENTRY* VM_FindDebugLine(const VM_LINE_ENTRY* table, int32_t count, int32_t offset);

// The source line of the entry, up to its line end, in a shared buffer valid
// until the next call; "<unknown source line>" without an entry.
const char* VM_GetSourceLineText(const VM_LINE_ENTRY* entry, const char* source);

// The line number of the entry counted from the nearest "#line name N"
// directive above it that follows a line feed (the line after the directive
// is N; one on the text's first line is not one), else from the start of the
// text; -1 without an entry. When name is given and a directive was
// found, *name receives a tracked copy of the directive's name (caller frees).
int32_t VM_ResolveLineDirective(const VM_LINE_ENTRY* entry, const char* source, char** name);
