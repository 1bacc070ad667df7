// The built-in variable table: variables the engine provides through a getter
// and usually a setter. A built-in variable's id is its table index, fixed by
// registration order.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Value.h"

class CInstance;

typedef bool (*BuiltinGetter)(CInstance* self, int32_t arrayIndex, ScriptValue* out);
typedef bool (*BuiltinSetter)(CInstance* self, int32_t arrayIndex, const ScriptValue* value);

struct SBuiltinVariable {
  char* name;  // owned
  BuiltinGetter getter;
  BuiltinSetter setter;
  uint8_t canSet;  // 1 exactly when a setter is present
  // argument0..15 give 0..15 and argument_count VARIABLE_ARGUMENT_COUNT_SLOT, so
  // the virtual machine reads them without the getter; -1 for the others.
  int8_t argumentSlot = -1;
  // Byte offset of the float member of the instance the getter returns as it
  // stands (x, y): the virtual machine reads it in place; -1 for the others.
  int16_t floatField = -1;
  // What the setter does with a real, for the built-ins whose setter takes
  // the real alone and neither runs code nor touches script variables (x, y,
  // ...): the machine stores through it without building a value and keeps
  // the variables it has found. Called with an instance; null for the others.
  void (*setReal)(CInstance* self, double value) = nullptr;
};
constexpr int8_t VARIABLE_ARGUMENT_COUNT_SLOT = 16;

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
constexpr int32_t VARIABLE_BUILTIN_LIMIT = 10000;  // ids below are built-in

extern SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltinVariableCount;

// Clears the table and registers every built-in variable in its fixed order
// (Variable_BuiltInList.h), with the script runtime's own routines; the other
// entries have none until their module binds them (start-up does).
void Variable_BuiltIn_Init();
// Gives a registered entry its routines; a read-only entry takes no setter.
void Variable_BuiltIn_Bind(int32_t id, BuiltinGetter getter, BuiltinSetter setter);
void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter);
int32_t Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_GetName(int32_t id);
// Frees every name and empties the table.
void Variable_BuiltIn_Free();

