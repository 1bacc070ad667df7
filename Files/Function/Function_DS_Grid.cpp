/*
 * Implements the ds_grid_ built-ins as thin routines over CDS_Grid. A call typically checks its
 * argument count, finds the grid in g_DsGrids by the id in the first argument, converts the
 * coordinates and lets the grid do the work. Built-ins that differ only in operation, statistic or
 * wanted answer share one helper and pass it a constant. Regions take coordinates from CoordArg,
 * while disks keep theirs as reals. Setting and getting a cell also have quiet variants, which
 * DsGrid_SetAccessChecks swaps in by name.
 */
#include "Files/Function/Function_DS_Internal.h"

#include "Files/Support/DS_Grid.h"

using namespace DsBuiltin;

namespace {

// Finds the grid named by argument i and reports a missing one itself, so callers just return on
// null without a second message.
CDS_Grid* Grid(const ScriptValue* args, int32_t i) {
  CDS_Grid* g = g_DsGrids.Get(IdArg(args, i));
  if (!g) Ds_ReportMissing();
  return g;
}

}  // namespace

const char* const DS_MSG_GRID_RESIZE_ZERO = "Error: Can not resize a grid with a dimension of 0\n";
const char* const DS_MSG_GRID_TOO_LARGE = "Error: a grid can not hold that many cells\n";

// --- Grids

DS_BUILTIN(DsGridCreate) {
  if (!HaveArgs(argc, 2)) return;
  int32_t w = CoordArg(args, 0), h = CoordArg(args, 1);
  // The size is tested before an index is taken, so a refused grid leaves the table as it was and
  // the script gets -1.
  if (!CDS_Grid::SizeFits(w, h)) {
    Error_Report(DS_MSG_GRID_TOO_LARGE, false);
    Result_SetReal(result, -1);
    return;
  }
  Result_SetReal(result, DsGrid_NewIndex(w, h));
}

DS_BUILTIN(DsGridDestroy) {
  if (!HaveArgs(argc, 1)) return;
  int32_t id = IdArg(args, 0);
  if (!g_DsGrids.Valid(id)) {
    Ds_ReportMissing();
    return;
  }
  // The pointer is read before Release gives up the slot, and the grid is deleted only when the
  // table no longer holds it.
  CDS_Grid* g = g_DsGrids.slots[id];
  g_DsGrids.Release(id);
  delete g;
}

DS_BUILTIN(DsGridCopy) {
  if (!HaveArgs(argc, 2)) return;
  CDS_Grid* dst = Grid(args, 0);
  if (!dst) return;
  // The source is looked up only once the destination is found, so two bad ids give one report.
  if (CDS_Grid* src = Grid(args, 1)) dst->Copy(src);
}

DS_BUILTIN(DsGridResize) {
  if (!HaveArgs(argc, 3)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  // Tested on the reals, before rounding.
  if (!(RealArg(args, 1) > 0) || !(RealArg(args, 2) > 0)) {
    // Fatal as every fatal error is: the game ends with a failure status here.
    Error_Fatal("%s", DS_MSG_GRID_RESIZE_ZERO);
    // Keeps Resize from being reached with a refused dimension, should the call above come back.
    return;
  }
  // Resize answers false when it can't take the new size, which is reported as too many cells.
  if (!g->Resize(CoordArg(args, 1), CoordArg(args, 2))) Error_Report(DS_MSG_GRID_TOO_LARGE, false);
}

DS_BUILTIN(DsGridWidth) {
  // Set before the checks, so a bad call or a missing grid answers 0.
  Result_SetReal(result, 0);
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Grid* g = Grid(args, 0)) Result_SetReal(result, g->Width());
}

DS_BUILTIN(DsGridHeight) {
  Result_SetReal(result, 0);
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Grid* g = Grid(args, 0)) Result_SetReal(result, g->Height());
}

DS_BUILTIN(DsGridClear) {
  if (!HaveArgs(argc, 2)) return;
  if (CDS_Grid* g = Grid(args, 0)) g->Clear(&args[1]);
}

namespace {

// Shared by the built-ins that change one cell. The operation is op, and which picks the answer: 0
// leaves result alone, 1 gives the value passed in, 2 gives what the cell held before. If a cell
// holds 5 and is set to 8, set_pre answers 8 and set_post answers 5.
void CombineCell(ScriptValue* result, int32_t argc, ScriptValue* args, int32_t op, int which) {
  if (!HaveArgs(argc, 4)) return;
  int32_t id = IdArg(args, 0);
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x = CoordArg(args, 1), y = CoordArg(args, 2);
  ScriptValue* cell = g->Cell(x, y);
  // Must run before the combine below, which overwrites the cell. A null cell leaves result
  // untouched.
  if (which == 2 && cell) Result_Copy(result, cell);  // set_post: the previous value
  // The value is handed back only if the grid accepted the change.
  if (g->CombineCell(id, op, x, y, &args[3]) && which == 1) Result_Copy(result, &args[3]);
}

// Applies op with one value, the sixth argument, to a region given by four coordinates.
void CombineRegion(int32_t argc, ScriptValue* args, int32_t op) {
  if (!HaveArgs(argc, 6)) return;
  if (CDS_Grid* g = Grid(args, 0))
    g->CombineRegion(op, CoordArg(args, 1), CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), &args[5]);
}

// Applies op to a disk given by centre x, centre y and radius. These go through RealArg and not
// CoordArg, so the grid receives them unrounded.
void CombineDisk(int32_t argc, ScriptValue* args, int32_t op) {
  if (!HaveArgs(argc, 5)) return;
  if (CDS_Grid* g = Grid(args, 0))
    g->CombineDisk(op, RealArg(args, 1), RealArg(args, 2), RealArg(args, 3), &args[4]);
}

// Combines a region of one grid into another. The destination comes first in the arguments and the
// source second, and nothing is changed unless both exist. The six coordinates are passed on in
// script order.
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
  // Asks the table directly because Grid would report a missing id.
  if (argc < 4) return;
  CDS_Grid* g = g_DsGrids.Get(IdArg(args, 0));
  if (!g) return;
  if (ScriptValue* c = g->Cell(CoordArg(args, 1), CoordArg(args, 2))) DsSlot_Store(c, &args[3]);
}

// Refusals leave result as the caller set it, whereas DsGridGet gives 0 for a cell that isn't
// there.
DS_BUILTIN(DsGridGetUnchecked) {
  if (argc < 3) return;
  CDS_Grid* g = g_DsGrids.Get(IdArg(args, 0));
  if (!g) return;
  if (ScriptValue* c = g->Cell(CoordArg(args, 1), CoordArg(args, 2))) Result_Copy(result, c);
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
  // A null cell means the position is outside the grid, and the script then gets 0.
  if (ScriptValue* c = g->Cell(CoordArg(args, 1), CoordArg(args, 2))) Result_Copy(result, c);
  else Result_SetReal(result, 0);
}

namespace {

// Picks the statistic, so that the region and disk forms each need only one routine for four
// built-ins.
enum Stat { STAT_SUM, STAT_MEAN, STAT_MAX, STAT_MIN };

// Sum and mean come back as numbers and are stored here. Max and min are given result to fill in
// themselves, since a cell holds a ScriptValue and not just a number.
void RegionStat(ScriptValue* result, int32_t argc, ScriptValue* args, Stat s) {
  if (!HaveArgs(argc, 5)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x1 = CoordArg(args, 1), y1 = CoordArg(args, 2), x2 = CoordArg(args, 3), y2 = CoordArg(args, 4);
  switch (s) {
    case STAT_SUM: Result_SetReal(result, g->RegionSum(x1, y1, x2, y2)); break;
    case STAT_MEAN: Result_SetReal(result, g->RegionMean(x1, y1, x2, y2)); break;
    case STAT_MAX: g->RegionMax(x1, y1, x2, y2, result); break;
    case STAT_MIN: g->RegionMin(x1, y1, x2, y2, result); break;
  }
}

// The disk counterpart of RegionStat, with centre and radius kept as reals.
void DiskStat(ScriptValue* result, int32_t argc, ScriptValue* args, Stat s) {
  if (!HaveArgs(argc, 4)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  double x = RealArg(args, 1), y = RealArg(args, 2), r = RealArg(args, 3);
  switch (s) {
    case STAT_SUM: Result_SetReal(result, g->DiskSum(x, y, r)); break;
    case STAT_MEAN: Result_SetReal(result, g->DiskMean(x, y, r)); break;
    case STAT_MAX: g->DiskMax(x, y, r, result); break;
    case STAT_MIN: g->DiskMin(x, y, r, result); break;
  }
}

enum Search { SEARCH_EXISTS, SEARCH_X, SEARCH_Y };

// Turns one search into the answer a built-in wants. A match at column 3, row 5 gives 1, 3 or 5
// for the three kinds; no match gives 0, -1 or -1.
void GiveSearch(ScriptValue* result, bool found, int32_t x, int32_t y, Search s) {
  switch (s) {
    case SEARCH_EXISTS: Result_SetReal(result, found ? 1 : 0); break;
    case SEARCH_X: Result_SetReal(result, found ? x : -1); break;
    case SEARCH_Y: Result_SetReal(result, found ? y : -1); break;
  }
}

// Each call searches afresh, so a script asking for x and then y runs the search twice, and the
// two belong together only if the grid hasn't changed in between.
void RegionSearch(ScriptValue* result, int32_t argc, ScriptValue* args, Search s) {
  if (!HaveArgs(argc, 6)) return;
  CDS_Grid* g = Grid(args, 0);
  if (!g) return;
  int32_t x = -1, y = -1;
  bool found = g->RegionFind(CoordArg(args, 1), CoordArg(args, 2), CoordArg(args, 3), CoordArg(args, 4), &args[5],
                             &x, &y);
  GiveSearch(result, found, x, y, s);
}

// Works as RegionSearch does, but over a disk, so the value looked for is the fifth argument and
// not the sixth.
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
  // The arguments are known to be reals by now, so they are truncated directly. Unlike a wrong
  // form, a missing grid is reported.
  CDS_Grid* g = g_DsGrids.Get(Ds_TruncateToInt(args[0].real));
  if (!g) {
    Ds_ReportMissing();
    return;
  }
  int32_t column = Ds_TruncateToInt(args[1].real);
  // A column outside the grid is ignored silently, and the cells keep their order.
  if (column < 0 || column >= g->Width()) return;
  // The flag is compared with 0.5 and not with 0: 1 passes direction 1, while 0 and 0.5 both pass
  // -1.
  g->SortByColumn(column, args[2].real > 0.5 ? 1 : -1);
}

// Only these two names are switched; ds_grid_set_pre, ds_grid_add and the others keep their
// checking routines. The strings must match those in kEntries, and both variants of a pair must
// read their arguments in the same order.
void DsGrid_SetAccessChecks(bool checked) {
  Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
  Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}

DS_BUILTIN(DsGridWrite) { WriteText(result, argc, args, g_DsGrids); }

DS_BUILTIN(DsGridRead) { ReadText(argc, args, g_DsGrids); }

// --- Registration

STARTUP_CODE void DsGrid_RegisterBuiltins() {
  // The number in an entry is the argument count, and must agree with what its routine checks:
  // ds_grid_set_region has 6 here and CombineRegion asks for 6. The unchecked routines aren't
  // listed, as they take over existing names through DsGrid_SetAccessChecks. Keep the order of the
  // entries, which is part of the fixed registration order.
  static const SBuiltinEntry kEntries[] = {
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
  Builtin_AddAll(kEntries);
}
