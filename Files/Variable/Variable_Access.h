// Variable access by id: an instance's built-in and own variables, the
// globals, and variables reached through a target (all instances, an object,
// an instance id). Ids below 10,000 are built-in; 100,000 + n is user name n.
#pragma once
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"

class CInstance;
class CVariableList;
class IBuffer;
class CBufferReader;

// What variable access needs of instances, installed by the instance module
// when start-up registers the variables. Until then no instance has variables
// of its own or slots, and no target names an instance.
struct SVariableInstanceAccess {
  // Byte offset in an instance of the pointer to its own variables (null when
  // it has none); -1 until installed. An offset, not a routine: the machine
  // reaches the list on every access to a user variable.
  int32_t listOffset = -1;
  // Slot n of the compiled game's per-instance slots, or null.
  ScriptValue* (*slot)(CInstance* inst, int32_t n);
  // Calls visit on each instance the target names, in search order, until it
  // answers false; withActivationQueue adds the activation-change queue (reads only).
  void (*forEachTarget)(int32_t target, bool withActivationQueue, bool (*visit)(CInstance* inst, void* context),
                        void* context);
};
void Variable_SetInstanceAccess(const SVariableInstanceAccess& access);
const SVariableInstanceAccess& Variable_InstanceAccess();
// The installed access (owned by Variable_Access.cpp): read inline, as the
// machine reaches an instance's own variables on every access to them.
extern SVariableInstanceAccess g_VariableInstances;
// The instance's own variables; null for no instance or none of its own.
inline CVariableList* Variable_ListOf(CInstance* inst) {
  if (!inst || g_VariableInstances.listOffset < 0) return nullptr;
  CVariableList* list;
  std::memcpy(&list, reinterpret_cast<const char*>(inst) + g_VariableInstances.listOffset, sizeof(list));
  return list;
}

bool Variable_GetValue(CInstance* inst, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetValue(CInstance* inst, int32_t id, int32_t arrayIndex, const ScriptValue* value);

// Targets: -3 every usable instance of the current room, 0..99,999 an object
// and its descendants (then the queued changes), 100,000 and above an id.
// `found` (when given) tells whether the target named an instance at all, so a
// read the instance refuses is not taken for a missing instance.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out, bool* found = nullptr);
// Writes every match; no instance at all for -3, an object or an id is fatal.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value);
// The same targets for the compiled game's per-instance slots.
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, const ScriptValue* value);

// Globals and the ids a globalvar declaration made global.
void Variable_InitGlobals();
CVariableList* Variable_Globals();
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out);
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value);
// The globalvar flags by user variable (owned by Variable_Access.cpp): read
// inline, as the machine asks on every access to a variable of scope -6.
extern uint8_t* g_GlobalDefined;
extern int32_t g_GlobalDefinedLength;
__attribute__((always_inline)) inline bool Variable_GlobalDefined(int32_t id) {
  const int32_t n = id - VARIABLE_USER_BASE;
  return n >= 0 && n < g_GlobalDefinedLength && g_GlobalDefined[n] != 0;
}
int32_t Variable_GlobalDefinedLength();
struct SVariableNode* Variable_DefineGlobal(int32_t id);
// False when a value could not be written whole (Value_SerialiseError says why).
bool Variable_SaveGlobals(IBuffer* buffer);
// Read then applied: a block that is cut short or damaged changes nothing.
bool Variable_LoadGlobals(IBuffer* buffer);

// A globals block read aside, so that a saved game is applied only once all
// of it has been read.
struct SSavedGlobals {
  CVariableList* globals = nullptr;
  uint8_t* defined = nullptr;
  int32_t definedLength = 0;
};
// Fills out (which the caller frees in any case); false with the reader's reason.
bool Variable_ReadGlobals(CBufferReader& reader, SSavedGlobals* out);
// Makes the read block the globals and empties it.
void Variable_ApplyGlobals(SSavedGlobals* saved);
void Variable_FreeSavedGlobals(SSavedGlobals* saved);

// The built-in index of a built-in name, else the user id (added when new).
int32_t Variable_Lookup(const char* name);

// Teardown: built-in names, the globals and the defined flags.
void Variable_Free();
