/*
 * Lets scripts call functions in native libraries whose signatures are known only at run time.
 * DLL_Define resolves a path and symbol into a table entry and returns its index; DLL_Call checks
 * script values against that entry, splits them into numbers and texts, and picks a prebuilt
 * routine of the matching shape. Entries with the same mapped path share one loaded module.
 * Freeing a library clears the module in its entries but keeps their slots, so indices stay stable
 * until DLL_FreeAll empties the table.
 */
#include "Files/Support/Support_DLL.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Files/Code/Code_Value.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Path.h"
#include "Platform/MemoryManager.h"

namespace {

DLL_FUNCTION** g_functions = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
bool g_callsDisabled = false;

// --- Call routines. Each function is called through a prototype of its own
// shape: one per result kind and combination of argument kinds for 0 to 4
// arguments, one per result kind and count for 5 to 16 reals. The compiler
// makes them all from these templates.

typedef const char* Text;

template <typename R, int N, int I, unsigned Mask, typename... A>
struct Mixed {
  static R Call(void* fn, const double* d, const Text* p, A... a) {
    if constexpr (I == N) {
      // The cast spells out the full prototype, so the compiler places each argument where the
      // platform's calling convention wants it. A library function with another signature would
      // read wrong values.
      return reinterpret_cast<R (*)(A...)>(fn)(a...);
    } else if constexpr (((Mask >> I) & 1u) != 0) {
      return Mixed<R, N, I + 1, Mask, A..., Text>::Call(fn, d, p, a..., p[I]);
    } else {
      return Mixed<R, N, I + 1, Mask, A..., double>::Call(fn, d, p, a..., d[I]);
    }
  }
};

template <typename R>
using MixedRoutine = R (*)(void*, const double*, const Text*);

// Routines for n arguments, indexed by the mask of string arguments.
template <typename R, int N, typename Seq>
struct MixedTable;
template <typename R, int N, unsigned... M>
struct MixedTable<R, N, std::integer_sequence<unsigned, M...>> {
  // M runs from 0 to 2^N - 1, so position and mask agree: for N = 2 there are four routines, and
  // entry 2 takes a number and then a text.
  static constexpr MixedRoutine<R> table[] = {&Mixed<R, N, 0, M>::Call...};
};

template <typename R, int N>
R CallMixedN(void* fn, unsigned mask, const double* d, const Text* p) {
  // The mask must stay below 2^N. DLL_Call ensures this by setting bits only for positions below
  // argc.
  return MixedTable<R, N, std::make_integer_sequence<unsigned, 1u << N>>::table[mask](fn, d, p);
}

template <typename R>
R CallMixed(void* fn, int32_t n, unsigned mask, const double* d, const Text* p) {
  switch (n) {
    case 0: return CallMixedN<R, 0>(fn, mask, d, p);
    case 1: return CallMixedN<R, 1>(fn, mask, d, p);
    case 2: return CallMixedN<R, 2>(fn, mask, d, p);
    case 3: return CallMixedN<R, 3>(fn, mask, d, p);
    default: return CallMixedN<R, 4>(fn, mask, d, p);
  }
}

// Turns each index of a pack into the type double, so a sequence of n indices expands to a
// prototype with n double parameters.
template <size_t>
using Real = double;

template <typename R, size_t... I>
R CallRealsN(void* fn, const double* d, std::index_sequence<I...>) {
  return reinterpret_cast<R (*)(Real<I>...)>(fn)(d[I]...);
}

// Serves counts from 5 to 16. The default case stands for 16, so a smaller count must go to
// CallMixed instead.
template <typename R>
R CallReals(void* fn, int32_t n, const double* d) {
  switch (n) {
    case 5: return CallRealsN<R>(fn, d, std::make_index_sequence<5>());
    case 6: return CallRealsN<R>(fn, d, std::make_index_sequence<6>());
    case 7: return CallRealsN<R>(fn, d, std::make_index_sequence<7>());
    case 8: return CallRealsN<R>(fn, d, std::make_index_sequence<8>());
    case 9: return CallRealsN<R>(fn, d, std::make_index_sequence<9>());
    case 10: return CallRealsN<R>(fn, d, std::make_index_sequence<10>());
    case 11: return CallRealsN<R>(fn, d, std::make_index_sequence<11>());
    case 12: return CallRealsN<R>(fn, d, std::make_index_sequence<12>());
    case 13: return CallRealsN<R>(fn, d, std::make_index_sequence<13>());
    case 14: return CallRealsN<R>(fn, d, std::make_index_sequence<14>());
    case 15: return CallRealsN<R>(fn, d, std::make_index_sequence<15>());
    default: return CallRealsN<R>(fn, d, std::make_index_sequence<16>());
  }
}

// A number argument as a double; false for any other kind.
bool NumberOf(const ScriptValue& v, double* out) {
  switch (v.Kind()) {
    case VALUE_REAL: *out = v.real; return true;
    case VALUE_INT32: *out = double(v.i32); return true;
    // Magnitudes above 2^53 may be rounded here, as a double cannot hold every 64-bit integer.
    case VALUE_INT64: *out = double(v.i64); return true;
    default: return false;
  }
}

// Releases only the entry's memory; closing the module is left to the caller, since other entries
// may share it.
void FreeEntry(DLL_FUNCTION* f) {
  MEM_FREE(f->path);
  MEM_FREE(f->symbol);
  MEM_FREE(f);
}

bool HasFolderPart(const char* path) { return std::strchr(path, '/') != nullptr || std::strchr(path, '\\') != nullptr; }

}  // namespace

// An empty out means the path was refused, and callers test for that. A file found under the game
// folder wins over a bare name left to the system's search.
void DLL_MapPath(char* out, int32_t capacity, const char* path) {
  if (out == nullptr || capacity <= 0) return;
  out[0] = 0;
  if (path == nullptr || path[0] == 0) return;
  char mapped[DLL_PATH_SIZE];
  LoadSave_BundleFileName(mapped, sizeof mapped, path);
  const char* game = Platform_GetGameFolder();
  if (mapped[0] != 0 && game != nullptr && Path_After(mapped, game) != nullptr && File_Exists(mapped)) {
    Path_Copy(out, size_t(capacity), mapped);
    return;
  }
  // Only a bare name goes to the system's search; a folder part elsewhere
  // than the game folder is refused.
  if (!HasFolderPart(path)) Path_Copy(out, size_t(capacity), path);
}

int32_t DLL_Define(const char* path, const char* symbol, int32_t convention, int32_t argCount,
                   const bool* argIsString, bool resultIsString) {
  (void)convention;
  if (path == nullptr || symbol == nullptr || symbol[0] == 0) return -1;
  if (argCount < 0 || argCount > DLL_MAX_ARGUMENTS) return -1;
  int32_t strings = 0;
  for (int32_t i = 0; i < argCount; ++i)
    if (argIsString != nullptr && argIsString[i]) ++strings;
  // Mixed shapes double in number with each argument, so they are built only for short lists;
  // longer ones must be all numbers.
  if (argCount > DLL_MAX_MIXED_ARGUMENTS && strings > 0) return -1;

  char mapped[DLL_PATH_SIZE];
  DLL_MapPath(mapped, sizeof mapped, path);
  if (mapped[0] == 0) return -1;

  void* module = nullptr;
  // Reuses the module of a live entry with the same path. Entries cleared by DLL_Free hold null,
  // so defining after a free loads the library again under a new index, while the old indices stay
  // dead.
  for (int32_t i = 0; i < g_count; ++i)
    if (std::strcmp(g_functions[i]->path, mapped) == 0) module = g_functions[i]->module;
  bool loadedHere = false;
  if (module == nullptr) {
    module = DLL_OpenLibrary(mapped);
    if (module == nullptr) return -1;
    loadedHere = true;
  }

  bool stdcall = false;
  void* entry = DLL_FindSymbol(module, symbol);
  if (entry == nullptr) {
    int32_t bytes = 0;
    // The fallback name carries the argument size of 32-bit stdcall: 4 bytes for a text pointer, 8
    // for a double. One text and two numbers give "_name@20".
    for (int32_t i = 0; i < argCount; ++i) bytes += argIsString != nullptr && argIsString[i] ? 4 : 8;
    char decorated[320];
    std::snprintf(decorated, sizeof decorated, "_%s@%d", symbol, int(bytes));
    entry = DLL_FindSymbol(module, decorated);
    stdcall = true;
  }
  if (entry == nullptr) {
    // A library loaded only for this failed definition is not kept.
    if (loadedHere) DLL_CloseLibrary(module);
    return -1;
  }

  if (g_count == g_capacity) {
    int32_t capacity = g_count + 5;
    g_functions = static_cast<DLL_FUNCTION**>(MEM_REALLOC(g_functions, sizeof(DLL_FUNCTION*) * size_t(capacity)));
    g_capacity = capacity;
  }
  DLL_FUNCTION* f = static_cast<DLL_FUNCTION*>(MEM_ALLOC(sizeof(DLL_FUNCTION)));
  f->path = String_Dup(mapped);
  f->module = module;
  f->symbol = String_Dup(symbol);
  f->entry = entry;
  f->stdcall = stdcall ? 1 : 0;
  f->argCount = argCount;
  for (int32_t i = 0; i < argCount; ++i) f->argKinds[i] = argIsString != nullptr && argIsString[i] ? 1 : 0;
  f->resultKind = resultIsString ? 1 : 0;
  g_functions[g_count] = f;
  return g_count++;
}

void DLL_Call(int32_t index, int32_t argc, const ScriptValue* args, ScriptValue* result) {
  Value_Free(result);
  // Set before the checks, so each early return below leaves the script with 0.
  Value_SetReal(result, 0.0);
  if (index < 0 || index >= g_count) return;
  const DLL_FUNCTION* f = g_functions[index];
  if (argc != f->argCount || f->module == nullptr || f->entry == nullptr) return;

  // Every argument is checked against its declared kind before the call: a
  // text pointer made from a number would hand the library a wild address.
  double reals[DLL_MAX_ARGUMENTS] = {};
  Text texts[DLL_MAX_ARGUMENTS] = {};
  unsigned mask = 0;
  for (int32_t i = 0; i < argc; ++i) {
    if (f->argKinds[i] == 1) {
      if (args[i].Kind() != VALUE_STRING) return;
      texts[i] = args[i].str != nullptr ? args[i].str : "";
      mask |= 1u << i;
    } else if (!NumberOf(args[i], &reals[i])) {
      return;
    }
  }
  // Tested after the arguments, just before native code would run; a disabled call also answers 0.
  if (g_callsDisabled) return;

  if (f->resultKind == 1) {
    Text text = argc <= DLL_MAX_MIXED_ARGUMENTS ? CallMixed<Text>(f->entry, argc, mask, reals, texts)
                                                : CallReals<Text>(f->entry, argc, reals);
    // The library keeps its own text; the result holds a copy.
    Value_Free(result);
    result->kind = VALUE_STRING;
    result->flags = 0;
    // A null text still gives a string result, with a null pointer in it.
    result->str = text != nullptr ? String_Dup(text) : nullptr;
  } else {
    double value = argc <= DLL_MAX_MIXED_ARGUMENTS ? CallMixed<double>(f->entry, argc, mask, reals, texts)
                                                   : CallReals<double>(f->entry, argc, reals);
    Value_SetReal(result, value);
  }
}

// The path goes through the same mapping as in DLL_Define, so that it compares equal to the stored
// one. Entries remain in the table, and DLL_Call answers 0 for them because their module is null.
void DLL_Free(const char* path) {
  if (path == nullptr) return;
  char mapped[DLL_PATH_SIZE];
  DLL_MapPath(mapped, sizeof mapped, path);
  if (mapped[0] == 0) return;
  bool closed = false;
  for (int32_t i = 0; i < g_count; ++i) {
    DLL_FUNCTION* f = g_functions[i];
    if (std::strcmp(f->path, mapped) != 0) continue;
    // Several entries may share the one load, so only the first live one closes it.
    if (f->module != nullptr && !closed) {
      DLL_CloseLibrary(f->module);
      closed = true;
    }
    f->module = nullptr;
  }
}

int32_t DLL_Count() { return g_count; }

const DLL_FUNCTION* DLL_Get(int32_t index) {
  return index >= 0 && index < g_count ? g_functions[index] : nullptr;
}

// Affects DLL_Call alone; defining and freeing still work while calls are off.
STARTUP_CODE void DLL_SetCallsDisabled(bool disabled) { g_callsDisabled = disabled; }
bool DLL_CallsDisabled() { return g_callsDisabled; }

void DLL_FreeAll() {
  for (int32_t i = 0; i < g_count; ++i) {
    DLL_FUNCTION* f = g_functions[i];
    if (f->module != nullptr) {
      // Entries of one path share one load of the library; close it once.
      void* module = f->module;
      DLL_CloseLibrary(module);
      // Starts at i so the entry's own module is cleared too. The path is compared as well because
      // two paths may yield the same handle, and each of those loads needs its own close.
      for (int32_t j = i; j < g_count; ++j)
        if (g_functions[j]->module == module && std::strcmp(g_functions[j]->path, f->path) == 0)
          g_functions[j]->module = nullptr;
    }
    FreeEntry(f);
  }
  // Resetting the table restarts indices at 0, so an index kept from before could later name a
  // different function.
  MEM_FREE(g_functions);
  g_functions = nullptr;
  g_count = 0;
  g_capacity = 0;
}
