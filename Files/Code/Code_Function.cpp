/*
 * Keeps the built-in functions in one growing array and resolves called names to ids. Function_Add
 * fills the array and the name index together; Function_Find tries scripts and extensions before
 * that index and shifts their numbers into separate ranges, so an id alone tells its kind. Growth
 * may move the array, so pointers into it, names included, last only until the next Function_Add.
 */
#include "Files/Code/Code_Function.h"

#include <cstring>

#include "Files/Code/Code_Services.h"
#include "Platform/MemoryManager.h"
#include "Platform/NameIndex.h"

SBuiltinFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
int32_t g_BuiltinFunctionCapacity = 0;

namespace {
// The index is given entry numbers and reads names through the current array pointer, so a moved
// array does not upset it.
const char* BuiltinName(const void*, int32_t entry) { return g_BuiltinFunctions[entry].name; }
// The first built-in of each name: every call the compiler meets looks here.
CNameIndex g_BuiltinIndex(BuiltinName);
}  // namespace

// The answer is the new entry's id plus one: the first call returns 1 for id 0.
STARTUP_CODE int32_t Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount) {
  if (!name) name = "";
  if (g_BuiltinFunctionCount >= g_BuiltinFunctionCapacity) {
    g_BuiltinFunctionCapacity += FUNCTION_GROW_BY;
    MemoryManager::ReAllocRef(g_BuiltinFunctions,
                              uint32_t(g_BuiltinFunctionCapacity * sizeof(SBuiltinFunction)), __FILE__,
                              __LINE__);
  }
  SBuiltinFunction& e = g_BuiltinFunctions[g_BuiltinFunctionCount];
  size_t n = std::strlen(name);
  if (n >= size_t(FUNCTION_NAME_SIZE)) {
    Code_Console(CODE_CONSOLE_DEBUG)->Output("Function_Add: name too long, cut to %d characters: %s\n", FUNCTION_NAME_SIZE - 1,
                         name);
    n = FUNCTION_NAME_SIZE - 1;
  }
  std::memcpy(e.name, name, n);
  // At most 63 characters were copied, so at least one zero ends the name.
  std::memset(e.name + n, 0, FUNCTION_NAME_SIZE - n);
  e.routine = routine;
  e.argCount = argCount;
  // The name must be in place before this call, and the count not yet raised: it is still the new
  // entry's id.
  g_BuiltinIndex.Add(g_BuiltinFunctionCount, false);
  return ++g_BuiltinFunctionCount;
}

// The id and argument count stay as registered.
void Function_Replace(const char* name, BuiltinRoutine routine) {
  int32_t i = g_BuiltinIndex.Find(name);
  if (i >= 0) g_BuiltinFunctions[i].routine = routine;
}

bool Function_Find(const char* name, int32_t* id) {
  int32_t dummy;
  if (!id) id = &dummy;
  *id = -1;
  if (!name || !name[0]) return false;
  const SCodeServices& services = g_CodeServices;
  if (services.ResourceFind[CONSTANT_RES_SCRIPT]) {
    int32_t n = services.ResourceFind[CONSTANT_RES_SCRIPT](name);
    if (n >= 0) {
      *id = FUNCTION_SCRIPT_BASE + n;
      return true;
    }
  }
  if (services.ExtensionFind) {
    int32_t n = services.ExtensionFind(name);
    if (n >= 0) {
      *id = FUNCTION_EXTENSION_BASE + n;
      return true;
    }
  }
  *id = g_BuiltinIndex.Find(name);
  return *id >= 0;
}

int32_t Function_GetArgCount(int32_t id) {
  // The highest range is tested first, since 500003 would also pass the script test.
  if (id >= FUNCTION_EXTENSION_BASE)
    return g_CodeServices.ExtensionArgCount ? g_CodeServices.ExtensionArgCount(id - FUNCTION_EXTENSION_BASE) : -100;
  if (id >= FUNCTION_SCRIPT_BASE) return -1;
  if (id >= 0 && id < g_BuiltinFunctionCount) return g_BuiltinFunctions[id].argCount;
  return -100;
}

const char* Function_GetName(int32_t id) {
  if (id < 0 || id >= g_BuiltinFunctionCount) return nullptr;
  return g_BuiltinFunctions[id].name;
}

BuiltinRoutine Function_GetRoutine(int32_t id) {
  if (id < 0 || id >= g_BuiltinFunctionCount) return nullptr;
  return g_BuiltinFunctions[id].routine;
}

STARTUP_CODE void Function_FreeTable() {
  // Cleared while the names it refers to still exist. The resets below let Function_Add start
  // again from id 0.
  g_BuiltinIndex.Clear();
  if (g_BuiltinFunctions) MEM_FREE(g_BuiltinFunctions);
  g_BuiltinFunctions = nullptr;
  g_BuiltinFunctionCount = 0;
  g_BuiltinFunctionCapacity = 0;
}
