/*
 * Resolves a variable id to its storage and reads or writes it there. An id below
 * VARIABLE_BUILTIN_LIMIT goes through the getter or setter in the built-in table; other ids go to
 * a value list, either the instance's own or the shared list of globals. The target forms find
 * their instances through the routines held in g_VariableInstances, so those have to be installed
 * first. The globals are a list plus a separate array of declared flags, and the two are saved,
 * loaded, replaced and freed together.
 */
#include "Files/Variable/Variable_Access.h"

#include <cstdio>
#include <cstring>

#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/Variable_BuiltInList.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Variable/Variable_Main.h"

// Starts with listOffset at -1 and both routines null, so until an access is installed a user
// variable reads as missing and a target visits no instance.
SVariableInstanceAccess g_VariableInstances = {};
uint8_t* g_GlobalDefined = nullptr;
// Bytes allocated at g_GlobalDefined. Change both together: Variable_GlobalDefined trusts this
// bound before it indexes the array.
int32_t g_GlobalDefinedLength = 0;

namespace {
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t GLOBAL_FLAGS_INITIAL = 10000;
constexpr int32_t GLOBAL_FLAGS_STEP = 1000;

CVariableList* g_Globals = nullptr;

ScriptValue* Slot(CInstance* inst, int32_t slot) { return g_VariableInstances.slot ? g_VariableInstances.slot(inst, slot) : nullptr; }

// Calls visit on every instance the target names, in search order; visit
// returns false to stop.
template <typename Visit>
void ForEachTarget(int32_t target, bool withActivationQueue, Visit visit) {
  if (g_VariableInstances.forEachTarget == nullptr) return;
  // The lambda captures nothing, so it converts to the plain function pointer the routine takes;
  // the real visitor travels as the context. It lives on this stack frame, so the routine may not
  // keep the pointer after it returns.
  g_VariableInstances.forEachTarget(
      target, withActivationQueue, [](CInstance* inst, void* context) { return (*static_cast<Visit*>(context))(inst); },
      &visit);
}

// A built-in that reads as a number (x, score, alarm[i]); the script
// arguments take any value.
bool ReadsAsNumber(CInstance* inst, int32_t id) {
  const SBuiltinVariable& b = g_BuiltinVariables[id];
  if (id == BV_argument || b.argumentSlot >= 0 || b.getter == nullptr) return false;
  // The type is judged from what the getter gives now at index 0, as the table holds no declared
  // type. error_last reads as text, for example, so it still accepts a string.
  ScriptValue now;
  Value_SetUndefined(&now);
  bool number = b.getter(inst, 0, &now) &&
                (now.Kind() == VALUE_REAL || now.Kind() == VALUE_INT32 || now.Kind() == VALUE_INT64);
  Value_Free(&now);
  return number;
}

// A user variable of an instance without its own list reads as a missing one.
bool ReadMissing(ScriptValue* out) {
  Value_Free(out);
  return Variable_ReadUnset(out);
}
}  // namespace

STARTUP_CODE void Variable_SetInstanceAccess(const SVariableInstanceAccess& access) { g_VariableInstances = access; }

const SVariableInstanceAccess& Variable_InstanceAccess() { return g_VariableInstances; }

bool Variable_GetValue(CInstance* inst, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  if (id >= VARIABLE_BUILTIN_LIMIT) {
    CVariableList* list = Variable_ListOf(inst);
    // Only user ids get here without a list; a built-in is read through its getter even when the
    // instance has none.
    if (list == nullptr) return ReadMissing(out);
    return list->Get(id, arrayIndex, out);
  }
  // An entry no module has bound reads as an unknown variable.
  if (id < 0 || id >= g_BuiltinVariableCount || g_BuiltinVariables[id].getter == nullptr) return false;
  return g_BuiltinVariables[id].getter(inst, arrayIndex, out);
}

bool Variable_SetValue(CInstance* inst, int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id < 0 || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].canSet) return false;
    // One rule for text given to a number variable: refused with its reason,
    // the variable unchanged, the game going on (the store is handled).
    if (value->Kind() == VALUE_STRING && ReadsAsNumber(inst, id)) {
      // The name is cut at 80 characters, so the longest message is 20 + 80 + 35 = 135 characters
      // and fits.
      char text[200];
      std::snprintf(text, sizeof text, "Variable set failed %.80s - a number is needed, not a string",
                    g_BuiltinVariables[id].name ? g_BuiltinVariables[id].name : "");
      Error_Report(text, false);
      return true;
    }
    return g_BuiltinVariables[id].setter(inst, arrayIndex, value);
  }
  // An instance without a list drops the write, and the answer is still true.
  if (CVariableList* list = Variable_ListOf(inst)) list->Set(id, arrayIndex, const_cast<ScriptValue*>(value));
  return true;
}

// The visitor stops at the first instance, so that one alone decides the result. False with
// `found` true means the instance refused the read; false with `found` false means there was no
// instance, and out is untouched.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out, bool* found) {
  bool result = false, any = false;
  ForEachTarget(target, true, [&](CInstance* inst) {
    any = true;
    result = Variable_GetValue(inst, id, arrayIndex, out);
    return false;
  });
  if (found) *found = any;
  return result;
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  // Other negative targets are turned away before the search, so they give false and do not reach
  // the fatal error below.
  if (target < 0 && target != TARGET_ALL) return false;
  bool result = false, found = false;
  ForEachTarget(target, false, [&](CInstance* inst) {
    found = true;
    // Each match overwrites the result, so the caller gets the answer of the last instance
    // visited.
    result = Variable_SetValue(inst, id, arrayIndex, value);
    return true;
  });
  if (!found) Error_Fatal("Unable to find any instance for object index '%d'", target);
  return result;
}

bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, ScriptValue* out) {
  bool found = false;
  ForEachTarget(target, true, [&](CInstance* inst) {
    ScriptValue* v = Slot(inst, slot);
    // Unlike Variable_GetOnTarget, the search goes on past an instance without this slot; the
    // first one that has it supplies the value.
    if (v == nullptr) return true;
    Value_ArrayGet(out, v, arrayIndex);
    found = true;
    return false;
  });
  return found;
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, const ScriptValue* value) {
  if (target < 0 && target != TARGET_ALL) return false;
  ForEachTarget(target, false, [&](CInstance* inst) {
    if (ScriptValue* v = Slot(inst, slot)) Value_SetElement(v, const_cast<ScriptValue*>(value), arrayIndex);
    return true;
  });
  return true;
}

STARTUP_CODE void Variable_InitGlobals() {
  // The old list and flags are released first, so a repeated call replaces them without a leak.
  delete g_Globals;
  g_Globals = new CVariableList();
  MemoryManager::Free(g_GlobalDefined);
  g_GlobalDefined = static_cast<uint8_t*>(MEM_ALLOC(GLOBAL_FLAGS_INITIAL));
  g_GlobalDefinedLength = GLOBAL_FLAGS_INITIAL;
}

CVariableList* Variable_Globals() { return g_Globals; }

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out) {
  if (g_Globals == nullptr) return ReadMissing(out);
  return g_Globals->Get(id, arrayIndex, out);
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  // The list is made on demand, so a global can be stored before Variable_InitGlobals. Storing
  // does not set the declared flag; Variable_DefineGlobal does that.
  if (g_Globals == nullptr) g_Globals = new CVariableList();
  g_Globals->Set(id, arrayIndex, const_cast<ScriptValue*>(value));
}

int32_t Variable_GlobalDefinedLength() { return g_GlobalDefinedLength; }

SVariableNode* Variable_DefineGlobal(int32_t id) {
  if (id < VARIABLE_USER_BASE) return nullptr;
  int32_t n = id - VARIABLE_USER_BASE;
  if (n >= g_GlobalDefinedLength) {
    // Grows in whole steps until n fits: with 10,000 flags, n = 10,000 gives 11,000 and n = 12,500
    // gives 13,000.
    int32_t length = g_GlobalDefinedLength;
    while (length <= n) length += GLOBAL_FLAGS_STEP;
    g_GlobalDefined = static_cast<uint8_t*>(MEM_REALLOC(g_GlobalDefined, length));
    // Reallocation leaves the added bytes undefined; without this, ids never declared could read
    // as global.
    memset(g_GlobalDefined + g_GlobalDefinedLength, 0, size_t(length - g_GlobalDefinedLength));
    g_GlobalDefinedLength = length;
  }
  g_GlobalDefined[n] = 1;
  if (g_Globals == nullptr) g_Globals = new CVariableList();
  return g_Globals->FindOrAdd(id);
}

// Writes the list, then the flag count, then one S32 per flag. Variable_ReadGlobals reads in this
// same order, so change both together.
bool Variable_SaveGlobals(IBuffer* buffer) {
  if (g_Globals == nullptr) g_Globals = new CVariableList();
  bool ok = g_Globals->Save(buffer);
  double count = g_GlobalDefinedLength;
  buffer->Write(eBuffer_S32, &count);
  for (int32_t i = 0; i < g_GlobalDefinedLength; ++i) {
    double flag = g_GlobalDefined[i];
    buffer->Write(eBuffer_S32, &flag);
  }
  return ok;
}

bool Variable_ReadGlobals(CBufferReader& r, SSavedGlobals* out) {
  // Overwrites the pointers in out without freeing them, so out must come in empty. After a
  // failure it may hold a list or flags that the caller still has to free.
  out->globals = new CVariableList();
  if (!out->globals->Load(r)) return false;
  // Each flag was saved as four bytes, which is the entry size given here; the count is checked
  // before it sizes the allocation.
  int32_t count = r.Count(4, "global flag count out of range");
  if (!r.ok) return false;
  out->defined = count > 0 ? static_cast<uint8_t*>(MEM_ALLOC(count)) : nullptr;
  out->definedLength = count;
  for (int32_t i = 0; i < count; ++i) out->defined[i] = r.S() != 0 ? 1 : 0;
  return r.ok;
}

// Ownership of the list and flags passes from saved to the globals. Emptying saved afterwards
// keeps a later Variable_FreeSavedGlobals from freeing what is now live.
void Variable_ApplyGlobals(SSavedGlobals* saved) {
  delete g_Globals;
  g_Globals = saved->globals != nullptr ? saved->globals : new CVariableList();
  MemoryManager::Free(g_GlobalDefined);
  g_GlobalDefined = saved->defined;
  g_GlobalDefinedLength = saved->definedLength;
  *saved = SSavedGlobals{};
}

void Variable_FreeSavedGlobals(SSavedGlobals* saved) {
  delete saved->globals;
  MemoryManager::Free(saved->defined);
  *saved = SSavedGlobals{};
}

bool Variable_LoadGlobals(IBuffer* buffer) {
  CBufferReader r(buffer);
  SSavedGlobals saved;
  bool ok = Variable_ReadGlobals(r, &saved);
  if (ok) Variable_ApplyGlobals(&saved);
  // Runs on both paths: after success saved is already empty, after failure it releases whatever
  // part was read.
  Variable_FreeSavedGlobals(&saved);
  return ok;
}

int32_t Variable_Lookup(const char* name) {
  // Built-in names win, so a user variable cannot take the name of one.
  int32_t id = Variable_BuiltIn_Find(name);
  return id >= 0 ? id : Code_Variable_FindOrAdd(name);
}

STARTUP_CODE void Variable_Free() {
  Variable_BuiltIn_Free();
  delete g_Globals;
  g_Globals = nullptr;
  MemoryManager::Free(g_GlobalDefined);
  // The pointer and length are cleared so that a later Variable_InitGlobals does not free the
  // block twice and Variable_GlobalDefined answers false.
  g_GlobalDefined = nullptr;
  g_GlobalDefinedLength = 0;
}
