#include "Files/Code/Code_Variable.h"

#include <cstring>

#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {
char** g_Names = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;

char* CopyName(const char* name) {
  if (name == nullptr) return nullptr;
  size_t n = strlen(name) + 1;
  char* p = static_cast<char*>(MEM_ALLOC_RAW(n));
  memcpy(p, name, n);
  return p;
}

bool SameName(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return strcmp(a, b) == 0;
}
}  // namespace

int32_t Code_Variable_Find(const char* name) {
  for (int32_t i = 0; i < g_Count; ++i) {
    if (SameName(g_Names[i], name)) return VARIABLE_USER_BASE + i;
  }
  return -1;
}

int32_t Code_Variable_FindOrAdd(const char* name) {
  int32_t id = Code_Variable_Find(name);
  if (id >= 0) return id;
  if (g_Count == g_Capacity) {
    // The table grows by exactly one entry per new name.
    g_Capacity = g_Count + 1;
    g_Names = static_cast<char**>(MEM_REALLOC(g_Names, sizeof(char*) * g_Capacity));
  }
  g_Names[g_Count] = CopyName(name);
  return VARIABLE_USER_BASE + g_Count++;
}

int32_t Code_Variable_Count() { return g_Count; }


void Code_Variable_FreeAll() {
  for (int32_t i = 0; i < g_Count; ++i) MEM_FREE(g_Names[i]);
  MEM_FREE(g_Names);
  g_Names = nullptr;
  g_Count = g_Capacity = 0;
}

const char* Variable_GetName(int32_t id) {
  if (id < VARIABLE_USER_BASE) return Variable_BuiltIn_GetName(id);
  int32_t n = id - VARIABLE_USER_BASE;
  if (n >= g_Count) return "<unknown variable>";
  return g_Names[n];
}
