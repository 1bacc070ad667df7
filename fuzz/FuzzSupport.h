// Shared by the fuzz targets: quiet consoles, calls of registered built-ins
// by name as the virtual machine makes them, and the tracked allocator's
// totals checked around every input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Runner/Runner_Connect.h"
#include "Platform/MemoryManager.h"

namespace fuzz {

class CNullConsole : public tagIConsole {
 public:
  void Output(const char*, ...) override {}
};

// Log lines would slow every input down and hide libFuzzer's own report.
inline void Quiet() {
  static CNullConsole null;
  // The runtime writes through the consoles as in a game.
  Runner_ConnectCodeWithoutGame();
  if (!std::getenv("TOLVA_FUZZ_VERBOSE")) {
    std::freopen("/dev/null", "w", stdout);
    DebugConsole = &null;
    OutputConsole = &null;
  }
  Error_ResetState();
  Error_SetDisplay(false);
}

// A script argument: a real or a copied text.
struct SArg {
  ScriptValue v;
  SArg(double d) { Value_SetReal(&v, d); }            // NOLINT: argument lists read better without casts
  SArg(const char* text) { Value_SetString(&v, text); }  // NOLINT
};

// Calls the built-in registered under name; the result is the caller's to free.
inline ScriptValue Call(const char* name, std::initializer_list<SArg> list) {
  ScriptValue args[8];
  int32_t n = 0;
  for (const SArg& a : list) args[n++] = a.v;  // the arguments move in and are freed below
  ScriptValue result;
  Value_SetReal(&result, 0);
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    std::fprintf(stderr, "fuzz: built-in %s is not registered\n", name);
    std::abort();
  }
  g_CurrentBuiltinName = name;
  Function_GetRoutine(id)(&result, nullptr, nullptr, n, args);
  g_CurrentBuiltinName = nullptr;
  for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
  return result;
}

// Calls for the effect only.
inline void Run(const char* name, std::initializer_list<SArg> list) {
  ScriptValue r = Call(name, list);
  Value_Free(&r);
}

inline double CallReal(const char* name, std::initializer_list<SArg> list) {
  ScriptValue r = Call(name, list);
  double d = r.Kind() == VALUE_REAL ? r.real : -1;
  Value_Free(&r);
  return d;
}

// Every block an input made must be gone when it is done. Slot tables that
// grew keep their larger storage (a reallocation, so the block count stays),
// which moves the byte baseline but is no leak.
class CTotals {
 public:
  CTotals() : bytes_(MemoryManager::BytesInUse()), blocks_(MemoryManager::BlockCount()) {}
  bool Same() {
    int32_t bytes = MemoryManager::BytesInUse();
    if (MemoryManager::BlockCount() != blocks_ || bytes < bytes_) return false;
    bytes_ = bytes;
    return true;
  }
  void Report(const char* what) const {
    std::fprintf(stderr, "fuzz: tracked memory leaked by the %s: %d blocks, %d bytes\n", what,
                 MemoryManager::BlockCount() - blocks_, MemoryManager::BytesInUse() - bytes_);
  }

 private:
  int32_t bytes_, blocks_;
};

// Runs one input with the leak check. Modules that make something once and
// keep it (a cache, a table) do so on their first use: an input that leaves
// blocks behind runs a second time, and only blocks left again are a leak.
// TOLVA_FUZZ_LEAK_TRACE=1 goes on after a leak, so that the leak checker can
// name the blocks no one holds.
inline int Checked(const uint8_t* data, size_t size, void (*input)(const uint8_t*, size_t)) {
  CTotals totals;
  input(data, size);
  if (totals.Same()) return 0;
  CTotals again;
  input(data, size);
  if (again.Same()) return 0;
  again.Report("input");
  if (!std::getenv("TOLVA_FUZZ_LEAK_TRACE")) std::abort();
  return 0;
}

}  // namespace fuzz
