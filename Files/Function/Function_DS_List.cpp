/*
 * Gives scripts the ds_list_ functions on top of the slot table g_DsLists. Apart from creation, a
 * routine turns its first argument into a slot number, fetches the CDS_List stored there and
 * passes the work to it, writing any answer into result. When the lookup fails, result stays as
 * the caller passed it. Values are returned without their mark bits, while the element in the list
 * keeps its own. DsList_RegisterBuiltins ties the routines to their script names.
 */
#include "Files/Function/Function_DS_Internal.h"

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"

using namespace DsBuiltin;

// --- Lists

DS_BUILTIN(DsListCreate) {
  int32_t id = DsList_NewIndex();
  // The new list is stored under its number before the id is returned, so the script receives an
  // id that already names a list.
  DsList_Store(id, new CDS_List());
  Result_SetReal(result, id);
}

DS_BUILTIN(DsListDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  // With a table count of 5, destroying an already emptied slot 3 is silent, while id 5 or -1 is
  // reported.
  if (DestroyableInTable(g_DsLists, id, true)) DsList_DestroyById(id);
}

DS_SHARED_BUILTINS(List, g_DsLists)

DS_BUILTIN(DsListAdd) {
  if (argc < 2) {  // the id alone adds nothing and is reported like a missing structure
    Ds_ReportMissing();
    return;
  }
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  // An id followed by three values makes three Add calls, in argument order.
  for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}

DS_BUILTIN(DsListInsert) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Insert(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListReplace) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Replace(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListDelete) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Delete(IdArg(args, 1));
}

DS_BUILTIN(DsListFindIndex) {
  if (!HaveArgs(argc, 2)) return;
  // The id is truncated here but rounded in DsListFindValue, so 2.7 names list 2 here and list 3
  // there.
  if (CDS_List* l = Lookup(g_DsLists, IdArgTruncated(args, 0))) Result_SetReal(result, l->FindIndex(&args[1]));
}

DS_BUILTIN(DsListFindValue) {
  if (!HaveArgs(argc, 2)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  // A position without an element gives undefined, which differs from a missing list, where result
  // is not written.
  if (ScriptValue* v = l->Get(IdArg(args, 1))) ReturnUnmarked(result, v);
  else Result_SetUndefined(result);
}

namespace {

// Marks the element inside the list, since Get returns a pointer to the stored value, and then
// returns it unmarked. Without an element at that position, nothing changes.
void MarkListValue(ScriptValue* result, int32_t argc, ScriptValue* args, uint32_t mark) {
  if (!HaveArgs(argc, 2)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  ScriptValue* v = l->Get(IdArg(args, 1));
  if (!v) return;
  v->kind |= mark;
  ReturnUnmarked(result, v);
}

}  // namespace

DS_BUILTIN(DsListMarkAsList) { MarkListValue(result, argc, args, VALUE_MARK_LIST); }
DS_BUILTIN(DsListMarkAsMap) { MarkListValue(result, argc, args, VALUE_MARK_MAP); }

DS_BUILTIN(DsListSort) {
  if (!HaveArgs(argc, 2)) return;
  // The order flag is a number: 0.5 and above passes true, anything lower or NaN passes false.
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Sort(Ds_ArgNumber(&args[1]) >= 0.5);
}

DS_BUILTIN(DsListShuffle) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Shuffle();
}

DS_BUILTIN(DsListSet) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_List* l = Lookup(g_DsLists, IdArg(args, 0))) l->Set(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListSetPost) {
  if (!HaveArgs(argc, 3)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  int32_t pos = IdArg(args, 1);
  // Leaving here keeps the masking below away from a result that Set was never asked to fill.
  if (pos < 0) return;
  l->Set(pos, &args[2], result);
  result->kind &= VALUE_KIND_MASK;
}

DS_BUILTIN(DsListSetPre) {
  if (!HaveArgs(argc, 3)) return;
  CDS_List* l = Lookup(g_DsLists, IdArg(args, 0));
  if (!l) return;
  // The answer is taken from the argument, not from the list, so it does not depend on what Set
  // does with the position.
  Result_Copy(result, &args[2]);
  l->Set(IdArg(args, 1), &args[2]);
}

DS_BUILTIN(DsListWrite) { WriteText(result, argc, args, g_DsLists); }

DS_BUILTIN(DsListRead) { ReadText(argc, args, g_DsLists); }

// --- Registration

STARTUP_CODE void DsList_RegisterBuiltins() {
  // The last field is the argument count; -1 stands for a varying one, as DsListAdd loops up to
  // argc.
  static const SBuiltinEntry kEntries[] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
  };
  Builtin_AddAll(kEntries);
}
