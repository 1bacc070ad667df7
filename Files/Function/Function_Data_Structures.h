// The ds_ built-in routines: argument checks and conversions, one container
// operation, the result. Values and keys taken from lists and maps come back
// without their marks; scripts never see them.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

// Stamps out one signature for the whole family: DS_BUILTIN(DsListAdd) becomes void F_DsListAdd
// with a result slot, two instance pointers, an argument count and an argument array. The same
// macro serves a declaration, when a semicolon follows, and a definition, when a body follows. The
// instance pointers have no names, so a body written with it cannot use them. The other parameters
// carry maybe_unused, so a routine that ignores its arguments or sets no result still builds
// without warnings.
#define DS_BUILTIN(name)                                                                        \
  void F_##name([[maybe_unused]] ScriptValue* result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc, \
                [[maybe_unused]] ScriptValue* args)

DS_BUILTIN(DsSetPrecision);

// These are plain functions with external linkage. A definition written by hand with other
// parameter types would compile as a separate overload and leave the name declared here unresolved
// at link time, so definitions are best opened with the macro too.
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
