#include "Files/Function/Function_DS.h"

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/Support_SecureSave.h"

const char* const DS_MSG_GRID_RESIZE_ZERO = "Error: Can not resize a grid with a dimension of 0\n";
const char* const DS_MSG_GRID_TOO_LARGE = "Error: a grid can not hold that many cells\n";

namespace {

bool HaveArgs(int32_t argc, int32_t needed) {
  if (argc >= needed) return true;
  Error_Report(DS_MSG_ARGUMENT_COUNT, false);
  return false;
}

int32_t IdArg(const ScriptValue* args, int32_t i) { return Ds_RoundToInt(Ds_ArgNumber(&args[i])); }

// Coordinates and sizes: rounded, halves to even, clamped into the int32 range
// so that far corners still clip instead of wrapping; NaN counts as 0.
int32_t CoordArg(const ScriptValue* args, int32_t i) {
  double d = Ds_ArgNumber(&args[i]);
  if (std::isnan(d)) return 0;
  if (d <= -2147483647.0) return -2147483647;
  if (d >= 2147483647.0) return 2147483647;
  return int32_t(std::nearbyint(d));
}

double RealArg(const ScriptValue* args, int32_t i) { return Ds_ArgNumber(&args[i]); }

void ReturnReal(ScriptValue* result, double d) {
  Value_Free(result);
  Value_SetReal(result, d);
}

void ReturnCopy(ScriptValue* result, const ScriptValue* v) {
  Value_Free(result);
  Value_Copy(result, v);
}

CDS_Grid* Grid(const ScriptValue* args, int32_t i) {
  CDS_Grid* g = g_DsGrids.Get(IdArg(args, i));
  if (!g) Ds_ReportMissing();
  return g;
}

}  // namespace

// --- Containers of any kind

DS_BUILTIN(DsExists) {
  ReturnReal(result, 1);
  if (argc < 2) {
    ReturnReal(result, 0);
    return;
  }
  int32_t id = IdArg(args, 0);
  bool valid = false;
  switch (IdArg(args, 1)) {
    case DS_KIND_MAP: valid = g_DsMaps.Valid(id); break;
    case DS_KIND_LIST: valid = g_DsLists.Valid(id); break;
    case DS_KIND_STACK: valid = g_DsStacks.Valid(id); break;
    case DS_KIND_QUEUE: valid = g_DsQueues.Valid(id); break;
    case DS_KIND_GRID: valid = g_DsGrids.Valid(id); break;
    case DS_KIND_PRIORITY: valid = g_DsPriorities.Valid(id); break;
    default: break;
  }
  ReturnReal(result, valid ? 1 : 0);
}

// --- Grids

DS_BUILTIN(DsGridCreate) {
  if (!HaveArgs(argc, 2)) return;
  int32_t w = CoordArg(args, 0), h = CoordArg(args, 1);
  if (!CDS_Grid::SizeFits(w, h)) {
    Error_Report(DS_MSG_GRID_TOO_LARGE, false);
    ReturnReal(result, -1);
    return;
  }
  ReturnReal(result, DsGrid_NewIndex(w, h));
}

DS_BUILTIN(DsGridDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  if (!g_DsGrids.Valid(id)) {
    Ds_ReportMissing();
    return;
  }
  CDS_Grid* g = g_DsGrids.slots[id];
  g_DsGrids.slots[id] = nullptr;
  delete g;
}

DS_BUILTIN(DsGridCopy) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Grid* dst = Grid(args, 0);
  if (!dst) return;
  if (CDS_Grid* src = Grid(args, 1)) dst->Copy(src);
}

DS_BUILTIN(DsGridResize) {
  if (!HaveArgs(argc, 3)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  // Tested on the reals, before rounding.
  if (!(RealArg(args, 1) > 0) || !(RealArg(args, 2) > 0)) {
    Error_Report(DS_MSG_GRID_RESIZE_ZERO, true);
    return;
  }
  if (!g->Resize(CoordArg(args, 1), CoordArg(args, 2))) Error_Report(DS_MSG_GRID_TOO_LARGE, false);
}

DS_BUILTIN(DsGridWidth) {
  ReturnReal(result, 0);
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Grid* g = Grid(args, 0)) ReturnReal(result, g->Width());
}

DS_BUILTIN(DsGridHeight) {
  ReturnReal(result, 0);
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Grid* g = Grid(args, 0)) ReturnReal(result, g->Height());
}

DS_BUILTIN(DsGridClear) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Grid* g = Grid(args, 0)) g->Clear(&args[1]);
}

namespace {

void CombineCell(ScriptValue* result, int32_t argc, ScriptValue* args, int32_t op, int which) {
  if (!HaveArgs(argc, 4)) return;
  int32_t id = IdArg(args, 0);
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x = CoordArg(args, 1), y = CoordArg(args, 2);
  ScriptValue* cell = g->Cell(x, y);
  if (which == 2 && cell) ReturnCopy(result, cell);  // set_post: the previous value
  if (g->CombineCell(id, op, x, y, &args[3]) && which == 1) ReturnCopy(result, &args[3]);
}

void CombineRegion(int32_t argc, ScriptValue* args, int32_t op) {
  if (!HaveArgs(argc, 6)) return;
  if (CDS_Grid* g = Grid(args, 0))
    g->CombineRegion(op, CoordArg(args, 1), CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), &args[5]);
}

void CombineDisk(int32_t argc, ScriptValue* args, int32_t op) {
  if (!HaveArgs(argc, 5)) return;
  if (CDS_Grid* g = Grid(args, 0))
    g->CombineDisk(op, RealArg(args, 1), RealArg(args, 2), RealArg(args, 3), &args[4]);
}

void CombineGridRegion(int32_t argc, ScriptValue* args, int32_t op) {
  if (!HaveArgs(argc, 8)) return;
  CDS_Grid* dst = Grid(args, 0);
  if (!dst) return;
  CDS_Grid* src = Grid(args, 1);
  if (!src) return;
  dst->CombineGridRegion(op, src, CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), CoordArg(args, 5),
                         CoordArg(args, 6), CoordArg(args, 7));
}

}  // namespace

DS_BUILTIN(DsGridSet) { CombineCell(result, argc, args, DS_COMBINE_SET, 0); }
DS_BUILTIN(DsGridSetPre) { CombineCell(result, argc, args, DS_COMBINE_SET, 1); }
DS_BUILTIN(DsGridSetPost) { CombineCell(result, argc, args, DS_COMBINE_SET, 2); }
DS_BUILTIN(DsGridAdd) { CombineCell(result, argc, args, DS_COMBINE_ADD, 0); }
DS_BUILTIN(DsGridMultiply) { CombineCell(result, argc, args, DS_COMBINE_MULTIPLY, 0); }

// Release mode skips the message and the report, but a bad id or cell is
// still refused: scripts must never reach outside a grid's cells.
DS_BUILTIN(DsGridSetUnchecked) {
  if (argc < 4) return;
  CDS_Grid* g = g_DsGrids.Get(IdArg(args, 0));
  if (!g) return;
  if (ScriptValue* c = g->Cell(CoordArg(args, 1), CoordArg(args, 2))) DsSlot_Store(c, &args[3]);
}

DS_BUILTIN(DsGridGetUnchecked) {
  if (argc < 3) return;
  CDS_Grid* g = g_DsGrids.Get(IdArg(args, 0));
  if (!g) return;
  if (ScriptValue* c = g->Cell(CoordArg(args, 1), CoordArg(args, 2))) ReturnCopy(result, c);
}

DS_BUILTIN(DsGridSetRegion) { CombineRegion(argc, args, DS_COMBINE_SET); }
DS_BUILTIN(DsGridAddRegion) { CombineRegion(argc, args, DS_COMBINE_ADD); }
DS_BUILTIN(DsGridMultiplyRegion) { CombineRegion(argc, args, DS_COMBINE_MULTIPLY); }
DS_BUILTIN(DsGridSetDisk) { CombineDisk(argc, args, DS_COMBINE_SET); }
DS_BUILTIN(DsGridAddDisk) { CombineDisk(argc, args, DS_COMBINE_ADD); }
DS_BUILTIN(DsGridMultiplyDisk) { CombineDisk(argc, args, DS_COMBINE_MULTIPLY); }
DS_BUILTIN(DsGridSetGridRegion) { CombineGridRegion(argc, args, DS_COMBINE_SET); }
DS_BUILTIN(DsGridAddGridRegion) { CombineGridRegion(argc, args, DS_COMBINE_ADD); }
DS_BUILTIN(DsGridMultiplyGridRegion) { CombineGridRegion(argc, args, DS_COMBINE_MULTIPLY); }

DS_BUILTIN(DsGridGet) {
  if (!HaveArgs(argc, 3)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  if (ScriptValue* c = g->Cell(CoordArg(args, 1), CoordArg(args, 2))) ReturnCopy(result, c);
  else ReturnReal(result, 0);
}

namespace {

enum Stat { STAT_SUM, STAT_MEAN, STAT_MAX, STAT_MIN };

void RegionStat(ScriptValue* result, int32_t argc, ScriptValue* args, Stat s) {
  if (!HaveArgs(argc, 5)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x1 = CoordArg(args, 1), y1 = CoordArg(args, 2), x2 = CoordArg(args, 3), y2 = CoordArg(args, 4);
  switch (s) {
    case STAT_SUM: ReturnReal(result, g->RegionSum(x1, y1, x2, y2)); break;
    case STAT_MEAN: ReturnReal(result, g->RegionMean(x1, y1, x2, y2)); break;
    case STAT_MAX: g->RegionMax(x1, y1, x2, y2, result); break;
    case STAT_MIN: g->RegionMin(x1, y1, x2, y2, result); break;
  }
}

void DiskStat(ScriptValue* result, int32_t argc, ScriptValue* args, Stat s) {
  if (!HaveArgs(argc, 4)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  double x = RealArg(args, 1), y = RealArg(args, 2), r = RealArg(args, 3);
  switch (s) {
    case STAT_SUM: ReturnReal(result, g->DiskSum(x, y, r)); break;
    case STAT_MEAN: ReturnReal(result, g->DiskMean(x, y, r)); break;
    case STAT_MAX: g->DiskMax(x, y, r, result); break;
    case STAT_MIN: g->DiskMin(x, y, r, result); break;
  }
}

enum Search { SEARCH_EXISTS, SEARCH_X, SEARCH_Y };

void GiveSearch(ScriptValue* result, bool found, int32_t x, int32_t y, Search s) {
  switch (s) {
    case SEARCH_EXISTS: ReturnReal(result, found ? 1 : 0); break;
    case SEARCH_X: ReturnReal(result, found ? x : -1); break;
    case SEARCH_Y: ReturnReal(result, found ? y : -1); break;
  }
}

void RegionSearch(ScriptValue* result, int32_t argc, ScriptValue* args, Search s) {
  if (!HaveArgs(argc, 6)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x = -1, y = -1;
  bool found = g->RegionFind(CoordArg(args, 1), CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), &args[5],
                             &x, &y);
  GiveSearch(result, found, x, y, s);
}

void DiskSearch(ScriptValue* result, int32_t argc, ScriptValue* args, Search s) {
  if (!HaveArgs(argc, 5)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x = -1, y = -1;
  bool found = g->DiskFind(RealArg(args, 1), RealArg(args, 2), RealArg(args, 3), &args[4], &x, &y);
  GiveSearch(result, found, x, y, s);
}

}  // namespace

DS_BUILTIN(DsGridGetSum) { RegionStat(result, argc, args, STAT_SUM); }
DS_BUILTIN(DsGridGetMax) { RegionStat(result, argc, args, STAT_MAX); }
DS_BUILTIN(DsGridGetMin) { RegionStat(result, argc, args, STAT_MIN); }
DS_BUILTIN(DsGridGetMean) { RegionStat(result, argc, args, STAT_MEAN); }
DS_BUILTIN(DsGridGetDiskSum) { DiskStat(result, argc, args, STAT_SUM); }
DS_BUILTIN(DsGridGetDiskMax) { DiskStat(result, argc, args, STAT_MAX); }
DS_BUILTIN(DsGridGetDiskMin) { DiskStat(result, argc, args, STAT_MIN); }
DS_BUILTIN(DsGridGetDiskMean) { DiskStat(result, argc, args, STAT_MEAN); }
DS_BUILTIN(DsGridValueExists) { RegionSearch(result, argc, args, SEARCH_EXISTS); }
DS_BUILTIN(DsGridValueX) { RegionSearch(result, argc, args, SEARCH_X); }
DS_BUILTIN(DsGridValueY) { RegionSearch(result, argc, args, SEARCH_Y); }
DS_BUILTIN(DsGridValueDiskExists) { DiskSearch(result, argc, args, SEARCH_EXISTS); }
DS_BUILTIN(DsGridValueDiskX) { DiskSearch(result, argc, args, SEARCH_X); }
DS_BUILTIN(DsGridValueDiskY) { DiskSearch(result, argc, args, SEARCH_Y); }

DS_BUILTIN(DsGridShuffle) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Grid* g = Grid(args, 0)) g->Shuffle();
}

DS_BUILTIN(DsGridSort) {
  // Only the exact three-real form sorts; anything else is ignored without a report.
  if (argc != 3) return;
  for (int32_t i = 0; i < 3; ++i)
    if (args[i].kind != VALUE_REAL) return;
  CDS_Grid* g = g_DsGrids.Get(Ds_TruncateToInt(args[0].real));
  if (!g) {
    Ds_ReportMissing();
    return;
  }
  int32_t column = Ds_TruncateToInt(args[1].real);
  if (column < 0 || column >= g->Width()) return;
  g->SortByColumn(column, args[2].real > 0.5 ? 1 : -1);
}

void DsGrid_SetAccessChecks(bool checked) {
  Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
  Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}

// --- Text forms

namespace {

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

}  // namespace

DS_BUILTIN(DsStackWrite) { WriteText(result, argc, args, g_DsStacks); }
DS_BUILTIN(DsStackRead) { ReadText(argc, args, g_DsStacks); }
DS_BUILTIN(DsQueueWrite) { WriteText(result, argc, args, g_DsQueues); }
DS_BUILTIN(DsQueueRead) { ReadText(argc, args, g_DsQueues); }
DS_BUILTIN(DsListWrite) { WriteText(result, argc, args, g_DsLists); }
DS_BUILTIN(DsListRead) { ReadText(argc, args, g_DsLists); }
DS_BUILTIN(DsPriorityWrite) { WriteText(result, argc, args, g_DsPriorities); }
DS_BUILTIN(DsPriorityRead) { ReadText(argc, args, g_DsPriorities); }
DS_BUILTIN(DsGridWrite) { WriteText(result, argc, args, g_DsGrids); }
DS_BUILTIN(DsGridRead) { ReadText(argc, args, g_DsGrids); }
DS_BUILTIN(DsMapWrite) { WriteText(result, argc, args, g_DsMaps); }

// Maps round their id and have no legacy layout.
DS_BUILTIN(DsMapRead) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Map* m = g_DsMaps.Get(IdArg(args, 0));
  if (!m) {
    Ds_ReportMissing();
    return;
  }
  if (const char* text = Argument_GetString(args, 1)) m->ReadText(text);
}

// --- Machine-bound map files

DS_BUILTIN(DsMapSecureSave) {
  ReturnReal(result, 0);
  if (argc < 2 || args[1].Kind() != VALUE_STRING) return;
  SecureSave_SaveMap(IdArg(args, 0), args[1].str);
}

DS_BUILTIN(DsMapSecureLoad) {
  ReturnReal(result, -1);
  if (argc < 1 || args[0].Kind() != VALUE_STRING) return;
  ReturnReal(result, SecureSave_LoadMap(args[0].str));
}

// --- Registration

void InitDSFunctions() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int32_t argCount;
  };
  static const Entry kEntries[] = {
      {"ds_set_precision", F_DsSetPrecision, 1},
      {"ds_exists", F_DsExists, 2},
      {"ds_stack_create", F_DsStackCreate, 0},
      {"ds_stack_destroy", F_DsStackDestroy, 1},
      {"ds_stack_clear", F_DsStackClear, 1},
      {"ds_stack_copy", F_DsStackCopy, 2},
      {"ds_stack_size", F_DsStackSize, 1},
      {"ds_stack_empty", F_DsStackEmpty, 1},
      {"ds_stack_push", F_DsStackPush, -1},
      {"ds_stack_pop", F_DsStackPop, 1},
      {"ds_stack_top", F_DsStackTop, 1},
      {"ds_stack_write", F_DsStackWrite, 1},
      {"ds_stack_read", F_DsStackRead, 2},
      {"ds_queue_create", F_DsQueueCreate, 0},
      {"ds_queue_destroy", F_DsQueueDestroy, 1},
      {"ds_queue_clear", F_DsQueueClear, 1},
      {"ds_queue_copy", F_DsQueueCopy, 2},
      {"ds_queue_size", F_DsQueueSize, 1},
      {"ds_queue_empty", F_DsQueueEmpty, 1},
      {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
      {"ds_queue_dequeue", F_DsQueueDequeue, 1},
      {"ds_queue_head", F_DsQueueHead, 1},
      {"ds_queue_tail", F_DsQueueTail, 1},
      {"ds_queue_write", F_DsQueueWrite, 1},
      {"ds_queue_read", F_DsQueueRead, 2},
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
      {"ds_map_create", F_DsMapCreate, 0},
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
      {"ds_grid_create", F_DsGridCreate, 2},
      {"ds_grid_destroy", F_DsGridDestroy, 1},
      {"ds_grid_copy", F_DsGridCopy, 2},
      {"ds_grid_resize", F_DsGridResize, 3},
      {"ds_grid_width", F_DsGridWidth, 1},
      {"ds_grid_height", F_DsGridHeight, 1},
      {"ds_grid_clear", F_DsGridClear, 2},
      {"ds_grid_set", F_DsGridSet, 4},
      {"ds_grid_set_pre", F_DsGridSetPre, 4},
      {"ds_grid_set_post", F_DsGridSetPost, 4},
      {"ds_grid_add", F_DsGridAdd, 4},
      {"ds_grid_multiply", F_DsGridMultiply, 4},
      {"ds_grid_set_region", F_DsGridSetRegion, 6},
      {"ds_grid_add_region", F_DsGridAddRegion, 6},
      {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
      {"ds_grid_set_disk", F_DsGridSetDisk, 5},
      {"ds_grid_add_disk", F_DsGridAddDisk, 5},
      {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
      {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
      {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
      {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
      {"ds_grid_get", F_DsGridGet, 3},
      {"ds_grid_get_sum", F_DsGridGetSum, 5},
      {"ds_grid_get_max", F_DsGridGetMax, 5},
      {"ds_grid_get_min", F_DsGridGetMin, 5},
      {"ds_grid_get_mean", F_DsGridGetMean, 5},
      {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
      {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
      {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
      {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
      {"ds_grid_value_exists", F_DsGridValueExists, 6},
      {"ds_grid_value_x", F_DsGridValueX, 6},
      {"ds_grid_value_y", F_DsGridValueY, 6},
      {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
      {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
      {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
      {"ds_grid_shuffle", F_DsGridShuffle, 1},
      {"ds_grid_write", F_DsGridWrite, 1},
      {"ds_grid_read", F_DsGridRead, 2},
      {"ds_grid_sort", F_DsGridSort, 3},
  };
  static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 128, "the ds_ area registers 128 built-ins");
  for (const Entry& e : kEntries) Function_Add(e.name, e.routine, e.argCount);
}
