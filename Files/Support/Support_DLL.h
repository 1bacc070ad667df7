// Functions of external shared libraries: the table of defined functions
// (external_define and the extension packages fill it) and calls into them
// with up to 16 arguments, each a double or a text pointer, answering a
// double or a text. This machine has one calling convention, so functions
// found under either convention's name are called the same way.
#pragma once
#include <cstdint>

struct ScriptValue;

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
constexpr int32_t DLL_MAX_MIXED_ARGUMENTS = 4;  // strings only up to this count
constexpr int32_t DLL_PATH_SIZE = 1024;

struct DLL_FUNCTION {
  char* path;    // the library's path as mapped when the entry was made
  void* module;  // null after DLL_Free
  char* symbol;
  void* entry;
  int32_t stdcall;  // found under the decorated stdcall name
  int32_t argCount;
  int32_t argKinds[DLL_MAX_ARGUMENTS];  // 0 real, 1 string
  int32_t resultKind;                   // 0 real, 1 string
};

// The new entry's index, or -1: too many arguments, strings among more than
// four, a library that cannot be found or loaded, or no such function. The
// convention argument is accepted and not used.
int32_t DLL_Define(const char* path, const char* symbol, int32_t convention, int32_t argCount,
                   const bool* argIsString, bool resultIsString);
// Sets the result to the real 0, then calls entry `index` when it exists,
// its library is loaded, the count matches its definition and each argument
// is of its declared kind (a number for a real, a string for a string).
void DLL_Call(int32_t index, int32_t argc, const ScriptValue* args, ScriptValue* result);
// Unloads the library that entries were defined from; their indices stay,
// and calls through them do nothing.
void DLL_Free(const char* path);

int32_t DLL_Count();
const DLL_FUNCTION* DLL_Get(int32_t index);

// "-ext": calls answer the real 0 without reaching the library.
void DLL_SetCallsDisabled(bool disabled);
bool DLL_CallsDisabled();

// Unloads every library and frees the table (process exit, and tests).
void DLL_FreeAll();

// Mapping of a library name: a file of that name in the game folder, else a
// bare name (no folder part) left to the system's library search; anything
// else, and names inside the save area, are refused (empty text). The save
// area is writable by the game and by what it downloads, so code is never
// loaded from there.
void DLL_MapPath(char* out, int32_t capacity, const char* path);

// The system half: load, look up, unload.
void* DLL_OpenLibrary(const char* path);
void* DLL_FindSymbol(void* module, const char* symbol);
void DLL_CloseLibrary(void* module);
