/*
 * Gives scripts the ds_priority_ functions on top of the slot table g_DsPriorities. A routine
 * finds the CDS_Priority its first argument names and lets it do the ordering and searching. The
 * find forms copy a value the queue points to, whereas the delete-min and delete-max forms hand
 * result to the queue to fill. DsPriority_RegisterBuiltins publishes the routines under their
 * script names.
 */
#include "Files/Function/Function_DS_Internal.h"

#include "Files/Support/DS_Priority.h"

using namespace DsBuiltin;

// --- Priority queues

DS_BUILTIN(DsPriorityCreate) { Result_SetReal(result, DsPriority_NewIndex()); }

// Defines the destroy, clear, copy, size and empty routines that the registration table below
// refers to.
DS_SLOT_BUILTINS(Priority, g_DsPriorities)

DS_BUILTIN(DsPriorityAdd) {
  if (!HaveArgs(argc, 3)) return;
  // The value comes first and its priority second, the same argument order as in ChangePriority.
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->Add(&args[1], &args[2]);
}

DS_BUILTIN(DsPriorityChangePriority) {
  if (!HaveArgs(argc, 3)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(DsPriorityFindPriority) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!p) return;
  // A value that is not found gives undefined, so it cannot be confused with a real priority of 0.
  if (ScriptValue* v = p->FindPriority(&args[1])) Result_Copy(result, v);
  else Result_SetUndefined(result);
}

DS_BUILTIN(DsPriorityDeleteValue) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->DeleteValue(&args[1]);
}

DS_BUILTIN(DsPriorityDeleteMin) {
  if (!HaveArgs(argc, 1)) return;
  // The queue writes result itself, so no pointer to a removed element has to be copied here.
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->DeleteMin(result);
}

DS_BUILTIN(DsPriorityDeleteMax) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0))) p->DeleteMax(result);
}

DS_BUILTIN(DsPriorityFindMin) {
  if (!HaveArgs(argc, 1)) return;
  CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!p) return;
  // Nothing to find gives undefined here, where the stack and queue reads answer real 0.
  if (ScriptValue* v = p->FindMin()) Result_Copy(result, v);
  else Result_SetUndefined(result);
}

DS_BUILTIN(DsPriorityFindMax) {
  if (!HaveArgs(argc, 1)) return;
  CDS_Priority* p = Lookup(g_DsPriorities, IdArg(args, 0));
  if (!p) return;
  if (ScriptValue* v = p->FindMax()) Result_Copy(result, v);
  else Result_SetUndefined(result);
}

DS_BUILTIN(DsPriorityWrite) { WriteText(result, argc, args, g_DsPriorities); }

DS_BUILTIN(DsPriorityRead) { ReadText(argc, args, g_DsPriorities); }

// --- Registration

STARTUP_CODE void DsPriority_RegisterBuiltins() {
  // No entry uses -1, since each of these functions is registered with a fixed argument count.
  static const SBuiltinEntry kEntries[] = {
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
  };
  Builtin_AddAll(kEntries);
}
