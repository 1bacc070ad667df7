/*
 * Holds the ds_ built-ins that belong to no single container, and starts the registration of them
 * all. DsExists turns an id and a kind into a lookup in the matching table, and InitDSFunctions
 * adds the shared entries first and then calls each container's own registration.
 */
#include "Files/Function/Function_DS.h"

#include "Files/Function/Function_DS_Internal.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"

using namespace DsBuiltin;

const char* const DS_MSG_ARGUMENT_COUNT = "Illegal argument count";

DS_BUILTIN(DsSetPrecision) {
  if (!HaveArgs(argc, 1)) return;
  DsValue_SetPrecision(Ds_ArgNumber(&args[0]));
}


// --- Containers of any kind

DS_BUILTIN(DsExists) {
  Result_SetReal(result, 1);
  if (argc < 2) {
    Result_SetReal(result, 0);
    return;
  }
  int32_t id = IdArg(args, 0);
  bool valid = false;
  // Ids are looked up per kind, so the same number can be valid in one table and not in another.
  // An unknown kind leaves valid false and answers 0.
  switch (IdArg(args, 1)) {
    case DS_KIND_MAP: valid = g_DsMaps.Valid(id); break;
    case DS_KIND_LIST: valid = g_DsLists.Valid(id); break;
    case DS_KIND_STACK: valid = g_DsStacks.Valid(id); break;
    case DS_KIND_QUEUE: valid = g_DsQueues.Valid(id); break;
    case DS_KIND_GRID: valid = g_DsGrids.Valid(id); break;
    case DS_KIND_PRIORITY: valid = g_DsPriorities.Valid(id); break;
    default: break;
  }
  Result_SetReal(result, valid ? 1 : 0);
}


// --- Registration

STARTUP_CODE void InitDSFunctions() {
  static const SBuiltinEntry kShared[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
  };
  // Keep the order of these calls: the built-ins are registered in a fixed order.
  Builtin_AddAll(kShared);
  DsStack_RegisterBuiltins();
  DsQueue_RegisterBuiltins();
  DsList_RegisterBuiltins();
  DsMap_RegisterBuiltins();
  DsPriority_RegisterBuiltins();
  DsGrid_RegisterBuiltins();
}
