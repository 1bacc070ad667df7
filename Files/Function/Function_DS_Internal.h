// What the ds_ built-in files share: argument reading, results, slot lookups
// and the per-container registration routines InitDSFunctions calls in order.
#pragma once
#include <cmath>

#include "Files/Code/Code_Builtin.h"
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_DS.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Grid.h"

namespace DsBuiltin {

// Routines read their arguments by position; a direct call with fewer is refused.
inline bool HaveArgs(int32_t argc, int32_t needed) {
  return argc >= needed || Argument_HaveOrReport(argc, needed, DS_MSG_ARGUMENT_COUNT);
}

inline int32_t IdArg(const ScriptValue* args, int32_t i) { return Ds_RoundToInt(Ds_ArgNumber(&args[i])); }
inline int32_t IdArgTruncated(const ScriptValue* args, int32_t i) { return Ds_TruncateToInt(Ds_ArgNumber(&args[i])); }

// Coordinates and sizes: rounded, halves to even, clamped into the int32 range
// so that far corners still clip instead of wrapping; NaN names no cell (as a
// size it makes an empty grid, as any size below 1 does).
inline int32_t CoordArg(const ScriptValue* args, int32_t i) {
  double d = Ds_ArgNumber(&args[i]);
  if (std::isnan(d)) return DS_GRID_NO_CELL;
  if (d <= -2147483647.0) return -2147483647;
  if (d >= 2147483647.0) return 2147483647;
  return int32_t(std::nearbyint(d));
}

inline double RealArg(const ScriptValue* args, int32_t i) { return Ds_ArgNumber(&args[i]); }

// The container an id argument names, or null after the missing-structure report.
template <typename T>
T* Lookup(const TDsSlotTable<T>& table, int32_t id) {
  T* c = table.Get(id);
  if (!c) Ds_ReportMissing();
  return c;
}

// Values and keys out of lists and maps lose their marks.
inline void ReturnUnmarked(ScriptValue* result, const ScriptValue* v) {
  Result_Copy(result, v);
  result->kind &= VALUE_KIND_MASK;
}

// Copies an unmarked value or real 0 (empty stack, queue or priority queue).
inline void ReturnValueOrZero(ScriptValue* result, const ScriptValue* v) {
  if (v) Result_Copy(result, v);
  else Result_SetReal(result, 0);
}

// Destroy forms: lists and maps ignore an emptied slot inside the table.
template <typename T>
bool DestroyableInTable(const TDsSlotTable<T>& table, int32_t id, bool quietWhenEmptied) {
  if (table.Valid(id)) return true;
  if (!(quietWhenEmptied && id >= 0 && id < table.count)) Ds_ReportMissing();
  return false;
}

template <typename T>
void DestroySlot(TDsSlotTable<T>& table, int32_t id) {
  T* c = table.slots[id];
  table.Release(id);
  delete c;
}

// --- The forms lists, maps, stacks, queues and priority queues share

template <typename T>
void ClearIn(int32_t argc, ScriptValue* args, const TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 1)) return;
  if (T* c = Lookup(table, IdArg(args, 0))) c->Clear();
}

template <typename T>
void CopyIn(int32_t argc, ScriptValue* args, const TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 2)) return;
  T* dst = Lookup(table, IdArg(args, 0));
  if (!dst) return;
  T* src = Lookup(table, IdArg(args, 1));
  if (src) dst->Copy(src);
}

template <typename T>
void SizeIn(ScriptValue* result, int32_t argc, ScriptValue* args, const TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 1)) return;
  if (T* c = Lookup(table, IdArg(args, 0))) Result_SetReal(result, c->Size());
}

template <typename T>
void EmptyIn(ScriptValue* result, int32_t argc, ScriptValue* args, const TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 1)) return;
  if (T* c = Lookup(table, IdArg(args, 0))) Result_SetReal(result, c->Empty() ? 1 : 0);
}

// Stacks, queues and priority queues: an emptied slot is reported like a missing one.
template <typename T>
void DestroyIn(int32_t argc, ScriptValue* args, TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  if (DestroyableInTable(table, id, false)) DestroySlot(table, id);
}

// The shared forms' built-ins of one container: F_Ds<Kind>Clear, Copy, Size
// and Empty; the slot containers (stacks, queues, priority queues) add Destroy.
#define DS_SHARED_BUILTINS(Kind, table)                                          \
  DS_BUILTIN(Ds##Kind##Clear) { DsBuiltin::ClearIn(argc, args, table); }         \
  DS_BUILTIN(Ds##Kind##Copy) { DsBuiltin::CopyIn(argc, args, table); }           \
  DS_BUILTIN(Ds##Kind##Size) { DsBuiltin::SizeIn(result, argc, args, table); }   \
  DS_BUILTIN(Ds##Kind##Empty) { DsBuiltin::EmptyIn(result, argc, args, table); }
#define DS_SLOT_BUILTINS(Kind, table) \
  DS_BUILTIN(Ds##Kind##Destroy) { DsBuiltin::DestroyIn(argc, args, table); } \
  DS_SHARED_BUILTINS(Kind, table)

// --- Text forms
template <typename T>
void WriteText(ScriptValue* result, int32_t argc, ScriptValue* args, const TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 1)) return;
  T* c = table.Get(IdArg(args, 0));
  if (!c) {
    Ds_ReportMissing();
    return;
  }
  c->WriteText(result);
}

// The id and the legacy flag go through the integer argument check (truncated);
// a text that is not a string is reported there and nothing is read.
template <typename T>
void ReadText(int32_t argc, ScriptValue* args, const TDsSlotTable<T>& table) {
  if (!HaveArgs(argc, 2)) return;
  T* c = table.Get(Argument_GetInt(args, 0));
  if (!c) {
    Ds_ReportMissing();
    return;
  }
  const char* text = Argument_GetString(args, 1);
  if (!text) return;
  bool legacy = argc > 2 && Argument_GetInt(args, 2) > 0;
  c->ReadText(text, legacy);
}

}  // namespace DsBuiltin

// One per container, each adding its ds_ built-ins in their fixed order.
void DsStack_RegisterBuiltins();
void DsQueue_RegisterBuiltins();
void DsList_RegisterBuiltins();
void DsMap_RegisterBuiltins();
void DsPriority_RegisterBuiltins();
void DsGrid_RegisterBuiltins();
