/*
 * Gives scripts the ds_map_ functions on top of the slot table g_DsMaps. A routine usually rounds
 * its first argument to a slot number, looks up the CDS_Map there and forwards the key and value
 * arguments to it by pointer. The find forms share ReturnEntryPart, which returns either the key
 * or the value of an entry, and the four forms that nest a list or map share AddMarked, which also
 * consults g_DsLists. Saving to and loading from a file is passed on to the SecureSave functions.
 */
#include "Files/Function/Function_DS_Internal.h"

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_SecureSave.h"

using namespace DsBuiltin;

namespace {
const char* const MSG_INVALID_LIST_VALUE = "Invalid list index for value";
const char* const MSG_INVALID_MAP_VALUE = "Invalid map index for value";
}  // namespace

// --- Maps

DS_BUILTIN(DsMapCreate) {
  // None, or a bucket count.
  if (argc > 1) {
    // More than one argument is answered with -1 before a slot number is requested, so no map
    // comes into being.
    Error_Report(DS_MSG_ARGUMENT_COUNT, false);
    Result_SetReal(result, -1);
    return;
  }
  int32_t buckets = CDS_Map::DEFAULT_BUCKETS;
  // The count is truncated, so 16.9 asks for 16 buckets; without an argument the default stands.
  if (argc == 1) buckets = Ds_TruncateToInt(Ds_ArgNumber(&args[0]));
  int32_t id = DsMap_NewIndex();
  DsMap_Store(id, new CDS_Map(buckets));
  Result_SetReal(result, id);
}

DS_BUILTIN(DsMapDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // Passing true lets a script destroy the same map id twice without a report, provided the id
  // lies within the table.
  if (DestroyableInTable(g_DsMaps, id, true)) DsMap_DestroyById(id);
}

DS_SHARED_BUILTINS(Map, g_DsMaps)

DS_BUILTIN(DsMapAdd) {
  // Written first so that a wrong argument count or a missing map still answers 0; only a
  // successful Add turns it into 1.
  Result_SetReal(result, 0);
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) Result_SetReal(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(DsMapSet) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Set(&args[1], &args[2]);
}

DS_BUILTIN(DsMapSetPre) {
  if (!HaveArgs(argc, 3)) return;
  // The copy comes before the lookup, so result holds the new value even when the map is missing;
  // DsListSetPre copies only after its lookup succeeds.
  Result_Copy(result, &args[2]);
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Set(&args[1], &args[2]);
}

DS_BUILTIN(DsMapSetPost) {
  if (!HaveArgs(argc, 3)) return;
  CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0));
  if (!m) return;
  // Set is handed result directly, so the mark bits have to be stripped afterwards instead of
  // through ReturnUnmarked.
  m->Set(&args[1], &args[2], result);
  result->kind &= VALUE_KIND_MASK;
}

namespace {

// ds_map_add_list and its three twins: the value must be a plain real naming a
// live list (or map); it goes in marked, so the map owns that container.
void AddMarked(ScriptValue* result, int32_t argc, ScriptValue* args, bool isMap, bool replace) {
  // Each early return below relies on this 0 as its answer.
  Result_SetReal(result, 0);
  if (!HaveArgs(argc, 3)) return;
  CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0));
  if (!m) return;
  const ScriptValue* value = &args[2];
  // The whole kind is compared, without masking, so a real that already carries a mark is refused
  // too. A real 4.9 names container 4.
  int32_t nested = value->kind == VALUE_REAL ? Ds_TruncateToInt(value->real) : -1;
  // Lists and maps are numbered in separate tables, so 4 can name one of each; isMap decides which
  // table has to hold it.
  bool valid = value->kind == VALUE_REAL && (isMap ? g_DsMaps.Valid(nested) : g_DsLists.Valid(nested));
  if (!valid) {
    Error_Report(isMap ? MSG_INVALID_MAP_VALUE : MSG_INVALID_LIST_VALUE, false);
    return;
  }
  // The mark goes onto a local copy, which leaves the script's own argument a plain real.
  ScriptValue marked = *value;
  marked.kind = isMap ? VALUE_MARK_MAP : VALUE_MARK_LIST;
  // The outcome of Replace or Add becomes 1 or 0, so a valid nested id can still end in 0.
  bool outcome = replace ? m->Replace(&args[1], &marked) : m->Add(&args[1], &marked);
  Result_SetReal(result, outcome ? 1 : 0);
}

}  // namespace

// The two flags are isMap and then replace.
DS_BUILTIN(DsMapAddList) { AddMarked(result, argc, args, false, false); }
DS_BUILTIN(DsMapAddMap) { AddMarked(result, argc, args, true, false); }
DS_BUILTIN(DsMapReplaceList) { AddMarked(result, argc, args, false, true); }
DS_BUILTIN(DsMapReplaceMap) { AddMarked(result, argc, args, true, true); }

DS_BUILTIN(DsMapReplace) {
  Result_SetReal(result, 0);
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) Result_SetReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(DsMapDelete) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) m->Delete(&args[1]);
}

DS_BUILTIN(DsMapExists) {
  if (!HaveArgs(argc, 2)) return;
  // The test is on the entry, not on its value, so a key that stores undefined still counts as
  // present.
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) Result_SetReal(result, m->Find(&args[1]) ? 1 : 0);
}

namespace {

// Common ending of the find forms: a null entry becomes undefined, otherwise the chosen half is
// copied out without marks.
void ReturnEntryPart(ScriptValue* result, const DsMapEntry* e, bool key) {
  if (e) ReturnUnmarked(result, key ? &e->key : &e->value);
  else Result_SetUndefined(result);
}

}  // namespace

DS_BUILTIN(DsMapFindValue) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->Find(&args[1]), false);
}

DS_BUILTIN(DsMapFindPrevious) {
  if (!HaveArgs(argc, 2)) return;
  // The neighbour and end forms pass true and so return a key, which the script can use for the
  // next step or for ds_map_find_value.
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindPrevious(&args[1]), true);
}

DS_BUILTIN(DsMapFindNext) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindNext(&args[1]), true);
}

DS_BUILTIN(DsMapFindFirst) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindFirst(), true);
}

DS_BUILTIN(DsMapFindLast) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Map* m = Lookup(g_DsMaps, IdArg(args, 0))) ReturnEntryPart(result, m->FindLast(), true);
}

DS_BUILTIN(DsMapWrite) { WriteText(result, argc, args, g_DsMaps); }

// Maps round their id and have no legacy layout.
DS_BUILTIN(DsMapRead) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Map* m = g_DsMaps.Get(IdArg(args, 0));
  if (!m) {
    Ds_ReportMissing();
    return;
  }
  // The map is looked up before the text is examined, and a null text leaves the map as it was.
  if (const char* text = Argument_GetString(args, 1)) m->ReadText(text);
}

// --- Machine-bound map files

DS_BUILTIN(DsMapSecureSave) {
  Result_SetReal(result, 0);
  // The kind is checked before str is read, because str is meaningful only for a string; a refusal
  // here makes no report.
  if (argc < 2 || args[1].Kind() != VALUE_STRING) return;
  SecureSave_SaveMap(IdArg(args, 0), args[1].str);
}

DS_BUILTIN(DsMapSecureLoad) {
  // A missing or non-string name ends with this -1, again without a report.
  Result_SetReal(result, -1);
  if (argc < 1 || args[0].Kind() != VALUE_STRING) return;
  Result_SetReal(result, SecureSave_LoadMap(args[0].str));
}

// --- Registration

STARTUP_CODE void DsMap_RegisterBuiltins() {
  // Creation is entered with -1 because it accepts either no argument or one.
  static const SBuiltinEntry kEntries[] = {
    {"ds_map_create", F_DsMapCreate, -1},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
  };
  Builtin_AddAll(kEntries);
}
