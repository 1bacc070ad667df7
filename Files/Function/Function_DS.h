// The grid built-ins, the text-form and map-file built-ins, ds_exists, and
// the registration of every ds_ built-in in its fixed order.
#pragma once
#include <cstdint>

#include "Files/Function/Function_Data_Structures.h"

DS_BUILTIN(DsExists);

DS_BUILTIN(DsGridCreate);
DS_BUILTIN(DsGridDestroy);
DS_BUILTIN(DsGridCopy);
DS_BUILTIN(DsGridResize);
DS_BUILTIN(DsGridWidth);
DS_BUILTIN(DsGridHeight);
DS_BUILTIN(DsGridClear);
DS_BUILTIN(DsGridSet);
DS_BUILTIN(DsGridSetUnchecked);
DS_BUILTIN(DsGridSetPre);
DS_BUILTIN(DsGridSetPost);
DS_BUILTIN(DsGridAdd);
DS_BUILTIN(DsGridMultiply);
DS_BUILTIN(DsGridSetRegion);
DS_BUILTIN(DsGridAddRegion);
DS_BUILTIN(DsGridMultiplyRegion);
DS_BUILTIN(DsGridSetDisk);
DS_BUILTIN(DsGridAddDisk);
DS_BUILTIN(DsGridMultiplyDisk);
DS_BUILTIN(DsGridSetGridRegion);
DS_BUILTIN(DsGridAddGridRegion);
DS_BUILTIN(DsGridMultiplyGridRegion);
DS_BUILTIN(DsGridGet);
DS_BUILTIN(DsGridGetUnchecked);
DS_BUILTIN(DsGridGetSum);
DS_BUILTIN(DsGridGetMax);
DS_BUILTIN(DsGridGetMin);
DS_BUILTIN(DsGridGetMean);
DS_BUILTIN(DsGridGetDiskSum);
DS_BUILTIN(DsGridGetDiskMax);
DS_BUILTIN(DsGridGetDiskMin);
DS_BUILTIN(DsGridGetDiskMean);
DS_BUILTIN(DsGridValueExists);
DS_BUILTIN(DsGridValueX);
DS_BUILTIN(DsGridValueY);
DS_BUILTIN(DsGridValueDiskExists);
DS_BUILTIN(DsGridValueDiskX);
DS_BUILTIN(DsGridValueDiskY);
DS_BUILTIN(DsGridShuffle);
DS_BUILTIN(DsGridSort);

DS_BUILTIN(DsStackWrite);
DS_BUILTIN(DsStackRead);
DS_BUILTIN(DsQueueWrite);
DS_BUILTIN(DsQueueRead);
DS_BUILTIN(DsListWrite);
DS_BUILTIN(DsListRead);
DS_BUILTIN(DsMapWrite);
DS_BUILTIN(DsMapRead);
DS_BUILTIN(DsPriorityWrite);
DS_BUILTIN(DsPriorityRead);
DS_BUILTIN(DsGridWrite);
DS_BUILTIN(DsGridRead);

DS_BUILTIN(DsMapSecureSave);
DS_BUILTIN(DsMapSecureLoad);

// Registers the 128 ds_ built-ins in their fixed order, ds_grid_set and
// ds_grid_get with their validating routines.
void InitDSFunctions();

// true: ds_grid_set and ds_grid_get validate and log; false: the release-mode
// routines, which still refuse a bad id or cell, silently.
void DsGrid_SetAccessChecks(bool checked);

// Messages of this area besides the missing-structure one.
extern const char* const DS_MSG_GRID_RESIZE_ZERO;  // "Error: Can not resize a grid with a dimension of 0\n"
extern const char* const DS_MSG_GRID_TOO_LARGE;
