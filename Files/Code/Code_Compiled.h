// The compiled game's descriptor: how a game linked into the executable hands
// the engine its asset image and its native routines.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

// A script's native routine; returns the result pointer.
typedef ScriptValue* (*CompiledScriptRoutine)(CInstance* self, CInstance* other, ScriptValue* result,
                                              int32_t argc, ScriptValue** args);
// An object event's native routine.
typedef void (*CompiledEventRoutine)(CInstance* self, CInstance* other);

// An entry of the compiled-function table; its position is its code index.
// Exactly one routine is set, so a routine is only ever called through its
// own signature.
struct SCompiledFunction {
  const char* name;
  CompiledScriptRoutine script;
  CompiledEventRoutine event;
};

// An entry of the variable or function reference table; the loader fills the id.
struct SRefEntry {
  const char* name;
  int32_t id;
};

struct GameDescriptor {
  const uint8_t* assetImage;  // embedded asset file, null when none
  uint32_t assetSize;
  int32_t globalCount;        // values in the compiled-globals array
  int32_t instanceSlotCount;  // variable slots of every instance
  int32_t compiledFunctionCount;
  SRefEntry* variableRefs;    // records ended by one with a null name
  SRefEntry* functionRefs;    // records ended by one with a null name
  const SCompiledFunction* compiledFunctions;
};

// The descriptor in use; null runs code from the asset file instead.
extern const GameDescriptor* g_GameDescriptor;
// Installs the descriptor (compiled-code mode while it is set).
void Code_SetGameDescriptor(const GameDescriptor* descriptor);
bool Code_CompiledMode();
// Entry `index` of the compiled-function table, or null outside it.
const SCompiledFunction* Code_GetCompiledFunction(int32_t index);
