/*
 * Keeps a growing list of word copies that it owns, in the order they were added, and hands them
 * out by index; clearing frees them and leaves the list ready to be filled again.
 */
#include "Files/Runner/Runner_Parameters.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace {
char** g_words = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;

void AddRange(const char* text, size_t length) {
  if (g_count == g_capacity) {
    // Capacity starts at 16 and doubles when full, so the 17th word grows the array to 32.
    g_capacity = g_capacity ? g_capacity * 2 : 16;
    g_words = static_cast<char**>(MEM_REALLOC(g_words, sizeof(char*) * size_t(g_capacity)));
  }
  g_words[g_count++] = String_DupRange(text, length);
}
}  // namespace

STARTUP_CODE void Parameters_Clear() {
  for (int32_t i = 0; i < g_count; i++) MEM_FREE(g_words[i]);
  MEM_FREE(g_words);
  g_words = nullptr;
  g_count = g_capacity = 0;
}

STARTUP_CODE void Parameters_Add(const char* word) {
  if (word) AddRange(word, strlen(word));
}

int32_t Parameters_Count() { return g_count; }

const char* Parameters_Get(int32_t index) { return index >= 0 && index < g_count ? g_words[index] : nullptr; }
