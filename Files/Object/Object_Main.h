// The object table: every object type by its index.
#pragma once
#include <cstdint>

#include "Platform/Hash.h"

class CObject;

// Numbers from here up name instances wherever a built-in takes an object or
// an instance: object indices stay below it.
constexpr int32_t INSTANCE_ID_BASE = 100000;

extern Hash<CObject>* Object_Table;
extern int32_t Object_Count;  // one more than the highest index handed out

void Object_InitTable();
// OBJT chunk: a count and one file offset per object (0 = empty slot).
// False when the chunk or an entry does not fit in the asset image.
bool Object_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image, uint32_t imageLength,
                      int32_t formatVersion);
// The OBJT loader as the chunk dispatch calls it: the kept asset file and its
// format version come from the reader.
bool Object_LoadFormChunk(const uint8_t* payload, uint32_t length, uint8_t* base);
// Registers the OBJT loader and the table reset with the chunk dispatch.
void Object_InstallLoader();
void Object_LinkParents();
bool Object_Prepare();
bool Object_Exists(int32_t index);
CObject* Object_Get(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* name);
// The new object's index: the next unused one, then (once every index below
// INSTANCE_ID_BASE has been handed out) the lowest deleted one; -1 while
// INSTANCE_ID_BASE objects exist.
int32_t Object_Add();
// Takes the object out of the table at once; the record (its handlers, one
// of which may be running, and its instance list a walk may hold) lives on
// until Object_FreeRetired.
bool Object_Delete(int32_t index);
// Between stages, when no game code runs: frees the deleted objects.
void Object_FreeRetired();
// Changes whenever a handler lookup may give another answer (a handler
// cleared, a parent changed, an object deleted): a walk that looked a
// handler up before looks again.
extern uint32_t Object_EventsGeneration;
void Object_ClearInstanceLists();
void Object_FreeAll();
