/*
 * Registers built-in variables in a fixed array whose position is the variable's id, and answers
 * name lookups through an index that is handed entry numbers and reads the names back from the
 * array.
 */
#include "Files/Variable/Variable_Main.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/NameIndex.h"

SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
int32_t g_BuiltinVariableCount = 0;

namespace {
const char* BuiltInName(const void*, int32_t entry) { return g_BuiltinVariables[entry].name; }
// The first entry of each name: every variable name the compiler meets is looked up here.
CNameIndex g_Index(BuiltInName);
}  // namespace

STARTUP_CODE void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter) {
  // With 500 slots the ids run from 0 to 499; a 501st registration is reported and dropped.
  if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_MAX) {
    OutputConsole->Output("INTERNAL ERROR: Adding too many variables\n");
    return;
  }
  SBuiltinVariable& entry = g_BuiltinVariables[g_BuiltinVariableCount];
  MemoryManager::Free(entry.name);
  size_t n = strlen(name) + 1;
  entry.name = static_cast<char*>(MemoryManager::Alloc(uint32_t(n), "Variable_Main", __LINE__, false));
  memcpy(entry.name, name, n);
  entry.getter = getter;
  entry.setter = setter;
  entry.canSet = setter != nullptr ? 1 : 0;
  entry.argumentSlot = -1;
  // The entry's name must be in place by now, as the index reads it through BuiltInName; the count
  // still equals the new id.
  g_Index.Add(g_BuiltinVariableCount, false);
  ++g_BuiltinVariableCount;
}

int32_t Variable_BuiltIn_Find(const char* name) {
  return g_Index.Find(name);
}

const char* Variable_BuiltIn_GetName(int32_t id) {
  if (id < 0 || id >= g_BuiltinVariableCount) return "<unknown built-in variable>";
  return g_BuiltinVariables[id].name;
}

STARTUP_CODE void Variable_BuiltIn_Free() {
  // Cleared before the loop frees the names the index refers to.
  g_Index.Clear();
  for (int32_t i = 0; i < BUILTIN_VARIABLE_MAX; ++i) {
    MemoryManager::Free(g_BuiltinVariables[i].name);
    g_BuiltinVariables[i] = SBuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
}
