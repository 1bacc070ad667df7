// The buffer slot table that turns a script's buffer index into a buffer, the
// buffer_ built-ins, and buffer saves and loads in asynchronous groups.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"

#define BUFFER_BUILTIN(name) BUILTIN(F_##name)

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

// --- Asynchronous save and load groups

// One file of a group. Save entries carry a snapshot taken when the call was
// made; load entries name their buffer by slot and the serial the slot had then,
// so a buffer deleted (and its slot reused) before the group runs is never written.
struct SAsyncBufferEntry {
  SAsyncBufferEntry* next;
  int32_t bufferSlot;    // load entries
  uint32_t bufferSerial; // load entries
  char* fileName;
  uint8_t* snapshot;     // save entries
  int32_t size;
  int32_t offset;
};

// Puts an ASYNC_SAVE_LOAD_REQ_CONTEXT owning the entries on the request list; its id.
int32_t AsyncSaveLoad_Start(bool isSave, SAsyncBufferEntry* entries, const char* groupName, bool showDialog);
// The serial of the buffer now in a slot (each store takes a new one); 0 for an empty slot.
uint32_t Buffer_GetSerial(int32_t index);
// Drops the open group, its options and pending entries (end of the game, and tests).
void BufferAsync_Reset();

// --- Built-ins

BUFFER_BUILTIN(BufferCreate);
BUFFER_BUILTIN(BufferDelete);
BUFFER_BUILTIN(BufferWrite);
BUFFER_BUILTIN(BufferRead);
BUFFER_BUILTIN(BufferPoke);
BUFFER_BUILTIN(BufferPeek);
BUFFER_BUILTIN(BufferSeek);
BUFFER_BUILTIN(BufferSave);
BUFFER_BUILTIN(BufferSaveExt);
BUFFER_BUILTIN(BufferLoad);
BUFFER_BUILTIN(BufferLoadExt);
BUFFER_BUILTIN(BufferLoadPartial);
BUFFER_BUILTIN(BufferSaveAsync);
BUFFER_BUILTIN(BufferLoadAsync);
BUFFER_BUILTIN(BufferAsyncGroupBegin);
BUFFER_BUILTIN(BufferAsyncGroupEnd);
BUFFER_BUILTIN(BufferAsyncGroupOption);
BUFFER_BUILTIN(BufferCopy);
BUFFER_BUILTIN(BufferFill);
BUFFER_BUILTIN(BufferGetSize);
BUFFER_BUILTIN(BufferTell);
BUFFER_BUILTIN(BufferResize);
BUFFER_BUILTIN(BufferMD5);
BUFFER_BUILTIN(BufferSHA1);
BUFFER_BUILTIN(BufferBase64Encode);
BUFFER_BUILTIN(BufferBase64Decode);
BUFFER_BUILTIN(BufferBase64DecodeExt);
BUFFER_BUILTIN(BufferSizeof);
BUFFER_BUILTIN(BufferGetAddress);
BUFFER_BUILTIN(BufferSetSurface);
BUFFER_BUILTIN(BufferGetSurface);
BUFFER_BUILTIN(BufferCreateFromVertexBuffer);
BUFFER_BUILTIN(BufferCreateFromVertexBufferExt);
BUFFER_BUILTIN(BufferCopyFromVertexBuffer);

// Registers the buffer built-ins in their fixed order (their ids follow from it).
void InitBufferFunctions();
