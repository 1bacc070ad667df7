// The constant table: the engine's named constants, then the game's user and
// extension constants. Later entries shadow earlier ones of the same name.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

struct ConstantTable {
  char** names;          // owned copies (null allowed)
  ScriptValue* values;   // owned by the table
  int32_t count;
  int32_t capacity;      // entries the two arrays have room for
};
extern ConstantTable g_Constants;

// Resource tables asked before the constants, in this order; a resource name
// always wins over a constant. Each resource module sets its lookup.
enum ConstantResource : int32_t {
  CONSTANT_RES_OBJECT = 0,
  CONSTANT_RES_SPRITE,
  CONSTANT_RES_SOUND,
  CONSTANT_RES_AUDIO,
  CONSTANT_RES_BACKGROUND,
  CONSTANT_RES_PATH,
  CONSTANT_RES_FONT,
  CONSTANT_RES_TIMELINE,
  CONSTANT_RES_SCRIPT,
  CONSTANT_RES_ROOM,
  CONSTANT_RES_SHADER,  // a game stored as text has no other way to name its shaders
  CONSTANT_RES_COUNT
};

void ConstantAdd(const char* name, const ScriptValue* value);
void ConstantAddReal(const char* name, double value);
// A resource index (as a real), else a copy of the newest constant of that name.
bool ConstantFind(const char* name, ScriptValue* out);
// The newest constant whose name matches ignoring ASCII case; borrowed, or null.
const ScriptValue* ConstantFindNoCase(const char* name);
// Adds a constant under the trimmed name when it is a valid identifier; shows
// "Constant name <name>  is not valid." otherwise.
bool ConstantAddUser(const char* name, const char* valueText);
void ConstantFreeAll();

// The game's user constants, {name, value text} in the option chunk's order;
// the option reader hands them over, Code_Constant_Prepare defines them.
struct SUserConstant {
  const char* name;
  const char* value;
};
void Code_Constant_SetUserConstants(const SUserConstant* constants, int32_t count);
bool Code_Constant_Prepare();

// The engine's constants (368, or 366 while external calls are disabled),
// then the platform-service constants.
void RegisterEngineConstants();

// Set by "-steam" and by the asset header's flag 0x1000: no calling-convention
// constants and no external-call built-ins.
extern uint8_t Run_ExternalCallsDisabled;
