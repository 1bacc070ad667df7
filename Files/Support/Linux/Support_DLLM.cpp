// The system half of the external-function layer: dlopen and dlsym.
#include <dlfcn.h>

#include "Files/Support/Support_DLL.h"

void* DLL_OpenLibrary(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  // Symbols of one library stay out of the next one's lookups.
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* DLL_FindSymbol(void* module, const char* symbol) {
  if (module == nullptr || symbol == nullptr) return nullptr;
  return dlsym(module, symbol);
}

void DLL_CloseLibrary(void* module) {
  if (module != nullptr) dlclose(module);
}
