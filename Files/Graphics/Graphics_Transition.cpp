/*
 * Keeps a table of room transition kinds as two parallel arrays indexed by kind, one of function
 * ids and one of name copies that the table owns, plus a separate step count. Registration grows
 * both arrays together, and the getters check a kind against the shared size before reading.
 * Teardown frees the names before the arrays that hold them, then restores the starting state.
 */
#include "Files/Graphics/Graphics_Transition.h"

#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

namespace {
int32_t g_steps = 80;
int32_t g_size = 0;
int32_t* g_functions = nullptr;
char** g_names = nullptr;

constexpr int32_t kMaxKind = 999999;
constexpr int32_t kBuiltinKinds = 21;
}  // namespace

void Transition_SetSteps(int32_t n) { g_steps = n < 1 ? 1 : n; }
int32_t Transition_GetSteps() { return g_steps; }

void Transition_Register(int32_t kind, const char* name, int32_t functionId) {
  if (kind < 1 || kind > kMaxKind) return;
  // Growth leaves room to spare: kind 21 on an empty table makes 1021 entries, so kinds up to 1020
  // fit without another reallocation. New entries need their -1 and null, because the getters and
  // the name code below read them.
  if (kind >= g_size) {
    int32_t size = kind + 1000;
    g_functions = static_cast<int32_t*>(MEM_REALLOC(g_functions, size_t(size) * sizeof(int32_t)));
    g_names = static_cast<char**>(MEM_REALLOC(g_names, size_t(size) * sizeof(char*)));
    for (int32_t i = g_size; i < size; ++i) {
      g_functions[i] = -1;
      g_names[i] = nullptr;
    }
    g_size = size;
  }
  g_functions[kind] = functionId;
  char*& slot = g_names[kind];
  // The function id is already stored, so a null name drops only the text.
  if (name == nullptr) {
    MEM_FREE(slot);
    slot = nullptr;
    return;
  }
  size_t n = strlen(name) + 1;
  // Reuse the old text's block when it is large enough.
  if (slot == nullptr || size_t(MemoryManager::GetSize(slot)) < n) {
    MEM_FREE(slot);
    slot = static_cast<char*>(MEM_ALLOC_RAW(n));
  }
  memcpy(slot, name, n);
}

bool Transition_Define(int32_t kind, const char* functionName) {
  int32_t id = -1;
  if (functionName == nullptr || !Function_Find(functionName, &id)) return false;
  Transition_Register(kind, functionName, id);
  return true;
}

bool TransFunctionExists(int32_t kind) {
  if (kind >= 1 && kind <= kBuiltinKinds) return true;
  DebugConsole->Output("TransFunctionExists()\n");
  return false;
}

int32_t Transition_GetFunction(int32_t kind) { return kind >= 0 && kind < g_size ? g_functions[kind] : -1; }
const char* Transition_GetName(int32_t kind) { return kind >= 0 && kind < g_size ? g_names[kind] : nullptr; }

STARTUP_CODE void Transition_Free() {
  for (int32_t i = 0; i < g_size; ++i) MEM_FREE(g_names[i]);
  MEM_FREE(g_names);
  MEM_FREE(g_functions);
  g_names = nullptr;
  g_functions = nullptr;
  g_size = 0;
  g_steps = 80;
}
