/*
 * Holds the one pointer to the compiled game's descriptor, which also decides whether compiled
 * mode is on, and hands out function table entries with the index checked.
 */
#include "Files/Code/Code_Compiled.h"
#include "Platform/StartupCode.h"

const GameDescriptor* g_GameDescriptor = nullptr;

STARTUP_CODE void Code_SetGameDescriptor(const GameDescriptor* descriptor) { g_GameDescriptor = descriptor; }

bool Code_CompiledMode() { return g_GameDescriptor != nullptr; }

const SCompiledFunction* Code_GetCompiledFunction(int32_t index) {
  const GameDescriptor* d = g_GameDescriptor;
  if (d == nullptr || d->compiledFunctions == nullptr) return nullptr;
  if (index < 0 || index >= d->compiledFunctionCount) return nullptr;
  return &d->compiledFunctions[index];
}
