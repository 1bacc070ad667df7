/*
 * Gives each variable name an id by appending it to a growing array and indexing it by text. A
 * lookup that misses in FindOrAdd leads to an append, and Variable_GetName goes back from id to
 * text. A null name bypasses the index and is found through its remembered entry number.
 */
#include "Files/Code/Code_Variable.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/NameIndex.h"

namespace {
char** g_Names = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;
const char* NameOf(const void*, int32_t entry) { return g_Names[entry]; }
// Every use of a name in compiled code looks it up here.
CNameIndex g_Index(NameOf);
int32_t g_FirstNull = -1;  // the first entry added with a null name

}  // namespace

int32_t Code_Variable_Find(const char* name) {
  int32_t n = name == nullptr ? g_FirstNull : g_Index.Find(name);
  return n >= 0 ? VARIABLE_USER_BASE + n : -1;
}

int32_t Code_Variable_FindOrAdd(const char* name) {
  int32_t id = Code_Variable_Find(name);
  if (id >= 0) return id;
  if (g_Count == g_Capacity) {
    g_Capacity = g_Capacity < 64 ? 64 : g_Capacity * 2;
    g_Names = static_cast<char**>(MEM_REALLOC(g_Names, sizeof(char*) * g_Capacity));
  }
  g_Names[g_Count] = String_Dup(name);
  // The index reads names through NameOf, so the entry is stored before it is added.
  if (name == nullptr) g_FirstNull = g_Count;
  else g_Index.Add(g_Count, false);
  return VARIABLE_USER_BASE + g_Count++;
}

int32_t Code_Variable_Count() { return g_Count; }


void Code_Variable_FreeAll() {
  g_Index.Clear();
  g_FirstNull = -1;
  for (int32_t i = 0; i < g_Count; ++i) MEM_FREE(g_Names[i]);
  MEM_FREE(g_Names);
  g_Names = nullptr;
  g_Count = g_Capacity = 0;
}

const char* Variable_GetName(int32_t id) {
  if (id < VARIABLE_USER_BASE) return Variable_BuiltIn_GetName(id);
  int32_t n = id - VARIABLE_USER_BASE;
  // With three entries, 100002 names entry 2 and 100003 gets the placeholder.
  if (n >= g_Count) return "<unknown variable>";
  return g_Names[n];
}
