#include "Files/Variable/Variable_Main.h"

#include <cstring>

#include "Files/Debug/Debug_Console.h"
#include "Platform/MemoryManager.h"

SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
int32_t g_BuiltinVariableCount = 0;

void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter) {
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
  ++g_BuiltinVariableCount;
}

int32_t Variable_BuiltIn_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
    if (g_BuiltinVariables[i].name && strcmp(g_BuiltinVariables[i].name, name) == 0) return i;
  }
  return -1;
}

const char* Variable_BuiltIn_GetName(int32_t id) {
  if (id < 0 || id >= g_BuiltinVariableCount) return "<unknown built-in variable>";
  return g_BuiltinVariables[id].name;
}

void Variable_BuiltIn_Free() {
  for (int32_t i = 0; i < BUILTIN_VARIABLE_MAX; ++i) {
    MemoryManager::Free(g_BuiltinVariables[i].name);
    g_BuiltinVariables[i] = SBuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
}
