// The game descriptor that compiled game code fills: what the loader needs to
// know of the code linked into the executable.
#pragma once
#include <cstdint>

struct ScriptValue;

// One entry of a reference table: a name and the id the loader resolves.
struct SNameRef {
  const char* name;
  int32_t id;
};

struct SCompiledFunction {
  const char* name;
  void (*routine)();
};

struct GameDescriptor {
  const uint8_t* asset;          // embedded asset file, or null
  uint32_t assetLength;
  int32_t globalCount;           // global values of the compiled code
  int32_t instanceSlotCount;     // per-instance variable slots
  int32_t functionCount;
  SNameRef* variableRefs;        // terminated by a null name
  SNameRef* functionRefs;        // terminated by a null name
  const SCompiledFunction* functions;  // indexed by code index
};
