// The ds_ built-ins, one source file per container (Function_DS_Stack,
// _Queue, _List, _Map, _Priority, _Grid), ds_exists, and the registration of
// every ds_ built-in in its fixed order. Values and keys taken from lists and
// maps come back without their marks; scripts never see them.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"

#define DS_BUILTIN(name) BUILTIN(F_##name)

DS_BUILTIN(DsSetPrecision);

DS_BUILTIN(DsStackCreate);
DS_BUILTIN(DsStackDestroy);
DS_BUILTIN(DsStackClear);
DS_BUILTIN(DsStackCopy);
DS_BUILTIN(DsStackSize);
DS_BUILTIN(DsStackEmpty);
DS_BUILTIN(DsStackPush);
DS_BUILTIN(DsStackPop);
DS_BUILTIN(DsStackTop);

DS_BUILTIN(DsQueueCreate);
DS_BUILTIN(DsQueueDestroy);
DS_BUILTIN(DsQueueClear);
DS_BUILTIN(DsQueueCopy);
DS_BUILTIN(DsQueueSize);
DS_BUILTIN(DsQueueEmpty);
DS_BUILTIN(DsQueueEnqueue);
DS_BUILTIN(DsQueueDequeue);
DS_BUILTIN(DsQueueHead);
DS_BUILTIN(DsQueueTail);

DS_BUILTIN(DsListCreate);
DS_BUILTIN(DsListDestroy);
DS_BUILTIN(DsListClear);
DS_BUILTIN(DsListCopy);
DS_BUILTIN(DsListSize);
DS_BUILTIN(DsListEmpty);
DS_BUILTIN(DsListAdd);
DS_BUILTIN(DsListInsert);
DS_BUILTIN(DsListReplace);
DS_BUILTIN(DsListDelete);
DS_BUILTIN(DsListFindIndex);
DS_BUILTIN(DsListFindValue);
DS_BUILTIN(DsListMarkAsList);
DS_BUILTIN(DsListMarkAsMap);
DS_BUILTIN(DsListSort);
DS_BUILTIN(DsListShuffle);
DS_BUILTIN(DsListSet);
DS_BUILTIN(DsListSetPost);
DS_BUILTIN(DsListSetPre);

DS_BUILTIN(DsMapCreate);
DS_BUILTIN(DsMapDestroy);
DS_BUILTIN(DsMapClear);
DS_BUILTIN(DsMapCopy);
DS_BUILTIN(DsMapSize);
DS_BUILTIN(DsMapEmpty);
DS_BUILTIN(DsMapAdd);
DS_BUILTIN(DsMapSet);
DS_BUILTIN(DsMapSetPre);
DS_BUILTIN(DsMapSetPost);
DS_BUILTIN(DsMapAddList);
DS_BUILTIN(DsMapAddMap);
DS_BUILTIN(DsMapReplace);
DS_BUILTIN(DsMapReplaceList);
DS_BUILTIN(DsMapReplaceMap);
DS_BUILTIN(DsMapDelete);
DS_BUILTIN(DsMapExists);
DS_BUILTIN(DsMapFindValue);
DS_BUILTIN(DsMapFindPrevious);
DS_BUILTIN(DsMapFindNext);
DS_BUILTIN(DsMapFindFirst);
DS_BUILTIN(DsMapFindLast);

DS_BUILTIN(DsPriorityCreate);
DS_BUILTIN(DsPriorityDestroy);
DS_BUILTIN(DsPriorityClear);
DS_BUILTIN(DsPriorityCopy);
DS_BUILTIN(DsPrioritySize);
DS_BUILTIN(DsPriorityEmpty);
DS_BUILTIN(DsPriorityAdd);
DS_BUILTIN(DsPriorityChangePriority);
DS_BUILTIN(DsPriorityFindPriority);
DS_BUILTIN(DsPriorityDeleteValue);
DS_BUILTIN(DsPriorityDeleteMin);
DS_BUILTIN(DsPriorityFindMin);
DS_BUILTIN(DsPriorityDeleteMax);
DS_BUILTIN(DsPriorityFindMax);

// "Illegal argument count": a routine called directly with fewer arguments than it reads.
extern const char* const DS_MSG_ARGUMENT_COUNT;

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
