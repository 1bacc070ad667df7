#include "Files/Code/Code_LineInfo.h"

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

char g_lineText[256];

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the UTF-8 character starting at p (1 for a stray byte).
size_t CharLength(const char* p) {
  unsigned char c = static_cast<unsigned char>(*p);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  for (size_t i = 1; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(p[i]))) return i;
  return n;
}

const char kDirective[] = "#line ";
constexpr size_t kDirectiveLength = sizeof(kDirective) - 1;

}  // namespace

const VM_LINE_ENTRY* VM_FindDebugLine(const VM_LINE_ENTRY* table, int32_t count, int32_t offset) {
  if (!table) return nullptr;
  const VM_LINE_ENTRY* found = nullptr;
  for (int32_t i = 0; i < count && table[i].codeOffset <= offset; ++i) found = &table[i];
  return found;
}

const char* VM_GetSourceLineText(const VM_LINE_ENTRY* entry, const char* source) {
  if (!entry || !source) return "<unknown source line>";
  // The position counts bytes, as the compiler records it and as the line
  // number counts it, so both name the same line whatever text comes before.
  const int64_t length = int64_t(std::strlen(source));
  int64_t k = entry->sourcePos;
  if (k > length) k = length - 1;
  if (k < 0) k = 0;
  const char* lineStart = source;
  for (int64_t i = k - 1; i >= 0; --i) {
    if (source[i] == '\n') {
      lineStart = source + i + 1;
      break;
    }
  }
  size_t used = 0;
  // Stops at either line-break byte, so a file with bare line feeds still gives one line.
  for (const char* p = lineStart; *p && *p != '\r' && *p != '\n';) {
    size_t n = CharLength(p);
    if (used + n > sizeof(g_lineText) - 1) break;
    std::memcpy(g_lineText + used, p, n);
    used += n;
    p += n;
  }
  g_lineText[used] = '\0';
  return g_lineText;
}

int32_t VM_ResolveLineDirective(const VM_LINE_ENTRY* entry, const char* source, char** name) {
  if (!entry || !source) return -1;
  int64_t length = int64_t(std::strlen(source));
  int64_t p = entry->sourcePos;
  if (p < 0) return -1;
  if (p > length) p = length - 1;
  int32_t count = 0;
  const char* directive = nullptr;
  for (int64_t i = p - 1; i >= 0; --i) {
    if (source[i] != '\n') continue;
    if (std::strncmp(source + i + 1, kDirective, kDirectiveLength) == 0) {
      directive = source + i + 1;
      break;
    }
    ++count;
  }
  if (!directive) return count + 1;

  const char* s = directive + kDirectiveLength;
  const char* nameStart = s;
  while (*s && *s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') ++s;
  const char* nameEnd = s;
  while (*s == ' ' || *s == '\t') ++s;
  long n = std::strtol(s, nullptr, 10);
  if (n > INT32_MAX / 2) n = INT32_MAX / 2;
  if (n < INT32_MIN / 2) n = INT32_MIN / 2;
  if (name) {
    size_t len = size_t(nameEnd - nameStart);
    char* copy = static_cast<char*>(MEM_ALLOC_RAW(len + 1));
    std::memcpy(copy, nameStart, len);
    copy[len] = '\0';
    *name = copy;
  }
  // The line break that ends the directive's own line was counted too.
  return int32_t(n) + count - 1;
}
