#include "Files/Function/Function_Buffer_Internal.h"

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Network.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

namespace {
IBuffer** g_buffers = nullptr;
uint32_t* g_serials = nullptr;  // per slot: the serial of the buffer stored there
uint32_t g_nextSerial = 0;
int32_t g_bufferCapacity = 0;
SFreeSlots g_freeBuffers;  // empty slots, lowest first

void Store(int32_t slot, IBuffer* b) {
  g_buffers[slot] = b;
  if (++g_nextSerial == 0) ++g_nextSerial;
  g_serials[slot] = g_nextSerial;
}
}  // namespace

// --- slot table

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_bufferCapacity) return nullptr;
  return g_buffers[index];
}

int32_t Buffer_AllocSlot() {
  int32_t free = g_freeBuffers.PopLowest();
  if (free >= 0) return free;
  int32_t first = g_bufferCapacity;
  int32_t capacity = g_bufferCapacity == 0 ? 32 : g_bufferCapacity * 2;
  g_buffers = static_cast<IBuffer**>(MEM_REALLOC(g_buffers, sizeof(IBuffer*) * size_t(capacity)));
  g_serials = static_cast<uint32_t*>(MEM_REALLOC(g_serials, sizeof(uint32_t) * size_t(capacity)));
  for (int32_t i = first; i < capacity; ++i) {
    g_buffers[i] = nullptr;
    g_serials[i] = 0;
    if (i > first) g_freeBuffers.Push(i);
  }
  g_bufferCapacity = capacity;
  return first;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  int32_t slot = Buffer_AllocSlot();
  IBuffer* b;
  if (kind == eBuffer_Fast) b = new Buffer_Fast(size, kind, alignment);
  else if (kind == eBuffer_Network) b = new Buffer_Network(size, kind, alignment);
  else b = new Buffer_Standard(size, kind, alignment);
  Store(slot, b);
  return slot;
}

int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns) {
  int32_t slot = Buffer_AllocSlot();
  Store(slot, new Buffer_Standard(data, size, eBuffer_Fixed, 1, owns));
  return slot;
}

void Buffer_Delete(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  g_buffers[index] = nullptr;
  g_serials[index] = 0;
  g_freeBuffers.Push(index);
  delete b;
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_bufferCapacity; ++i) Buffer_Delete(i);
  MEM_FREE(g_buffers);
  MEM_FREE(g_serials);
  g_buffers = nullptr;
  g_serials = nullptr;
  g_bufferCapacity = 0;
  g_freeBuffers.Clear();
}

int32_t Buffer_SlotCapacity() { return g_bufferCapacity; }

uint32_t Buffer_GetSerial(int32_t index) { return Buffer_Get(index) ? g_serials[index] : 0; }

int32_t Buffer_StoreNewOrReport(IBuffer* b, bool ok) {
  if (!ok) {
    delete b;
    Error_Report("Cannot load buffer file", false);
    return -1;
  }
  int32_t slot = Buffer_AllocSlot();
  Store(slot, b);
  return slot;
}
