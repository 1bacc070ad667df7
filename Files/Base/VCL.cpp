/*
 * Trims a text at both ends and stores the result as a tracked copy, which the holder owns until
 * the next trim or VCL_Free.
 */
#include "Files/Base/VCL.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
// Non-ASCII bytes count as blanks too (signed-byte test).
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

void Take(VCLText* holder, const char* from, size_t length) {
  char* copy = static_cast<char*>(MEM_ALLOC_RAW(length + 1));
  // Copied before the old text is freed, so the source may lie in the holder's own text.
  std::memcpy(copy, from, length);
  copy[length] = '\0';
  if (holder->text) MEM_FREE(holder->text);
  holder->text = copy;
}
}  // namespace

void VCL_Trim(VCLText* holder, const char* text) {
  if (!holder) return;
  if (!text) {
    if (holder->text) MEM_FREE(holder->text);
    holder->text = nullptr;
    return;
  }
  size_t n = std::strlen(text);
  size_t first = 0;
  while (first < n && IsBlank(text[first])) ++first;
  if (first == n) {
    Take(holder, text, 0);
    return;
  }
  // The byte at first is not blank, so at least one character is left.
  size_t last = n - 1;
  while (last > first && IsBlank(text[last])) --last;
  Take(holder, text + first, last - first + 1);
}

void VCL_Free(VCLText* holder) {
  if (holder && holder->text) {
    MEM_FREE(holder->text);
    holder->text = nullptr;
  }
}

void VCL_End() {}
