// The buffer slot table that turns a script's buffer index into a buffer, the
// buffer_ built-ins, and buffer saves and loads in asynchronous groups.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

class IBuffer;

// The buffer in a slot, or null for a negative index, one past the table or an empty slot.
IBuffer* Buffer_Get(int32_t index);
// The lowest empty slot; a full table grows to 32 slots, then doubles.
int32_t Buffer_AllocSlot();
// Kind 3 a fast buffer, kind 5 a network buffer, any other kind a standard one.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed standard buffer of alignment 1 over the memory (freed with it when owns is set).
int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns);
// Deletes the buffer in the slot and empties it; no use-count check.
void Buffer_Delete(int32_t index);
// Deletes every buffer and frees the table (end of the game, and tests).
void Buffer_FreeAll();
int32_t Buffer_SlotCapacity();
