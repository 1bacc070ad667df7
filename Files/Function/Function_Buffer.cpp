#include "Files/Function/Function_Buffer.h"

#include <cstring>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Network.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {
IBuffer** g_buffers = nullptr;
int32_t g_bufferCapacity = 0;
}  // namespace

// --- slot table

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_bufferCapacity) return nullptr;
  return g_buffers[index];
}

int32_t Buffer_AllocSlot() {
  for (int32_t i = 0; i < g_bufferCapacity; ++i)
    if (!g_buffers[i]) return i;
  int32_t first = g_bufferCapacity;
  int32_t capacity = g_bufferCapacity == 0 ? 32 : g_bufferCapacity * 2;
  g_buffers = static_cast<IBuffer**>(MEM_REALLOC(g_buffers, sizeof(IBuffer*) * size_t(capacity)));
  for (int32_t i = first; i < capacity; ++i) g_buffers[i] = nullptr;
  g_bufferCapacity = capacity;
  return first;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  int32_t slot = Buffer_AllocSlot();
  IBuffer* b;
  if (kind == eBuffer_Fast) b = new Buffer_Fast(size, kind, alignment);
  else if (kind == eBuffer_Network) b = new Buffer_Network(size, kind, alignment);
  else b = new Buffer_Standard(size, kind, alignment);
  g_buffers[slot] = b;
  return slot;
}

int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns) {
  int32_t slot = Buffer_AllocSlot();
  g_buffers[slot] = new Buffer_Standard(data, size, eBuffer_Fixed, 1, owns);
  return slot;
}

void Buffer_Delete(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  g_buffers[index] = nullptr;
  delete b;
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_bufferCapacity; ++i) Buffer_Delete(i);
  MEM_FREE(g_buffers);
  g_buffers = nullptr;
  g_bufferCapacity = 0;
}

int32_t Buffer_SlotCapacity() { return g_bufferCapacity; }
