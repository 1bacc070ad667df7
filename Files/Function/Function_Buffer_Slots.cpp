/*
 * Keeps the table that maps the integer handles used by scripts to IBuffer objects. Creation takes
 * a slot from Buffer_AllocSlot and then fills it through Store, which also stamps a new serial;
 * lookups go through Buffer_Get. The table owns its buffers: Buffer_Delete destroys one and offers
 * its slot for reuse, so a bare index may later name another buffer, and the serial tells the two
 * apart.
 */
#include "Files/Function/Function_Buffer_Internal.h"

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Network.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

namespace {
struct SBufferSlot {
  IBuffer* buffer;
  uint32_t serial;  // the serial of the buffer stored here
};
SBufferSlot* g_buffers = nullptr;
uint32_t g_nextSerial = 0;
int32_t g_bufferCount = 0, g_bufferCapacity = 0;
SFreeSlots g_freeBuffers;  // emptied slots below g_bufferCount, lowest first
constexpr STableGrowth kBufferGrowth{32, 1};  // doubled, from 32

void Store(int32_t slot, IBuffer* b) {
  // Skips 0 when the counter wraps, because Buffer_GetSerial answers 0 for an index without a
  // buffer.
  if (++g_nextSerial == 0) ++g_nextSerial;
  g_buffers[slot] = {b, g_nextSerial};
}
}  // namespace

// --- slot table

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_bufferCount) return nullptr;
  return g_buffers[index].buffer;
}

int32_t Buffer_AllocSlot() {
  return Table_TakeSlot(&g_buffers, &g_bufferCount, &g_bufferCapacity, &g_freeBuffers, kBufferGrowth);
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
  // The slot is emptied before the delete, so a second Buffer_Delete of the index finds null and
  // can't push the slot twice.
  g_buffers[index] = {nullptr, 0};
  g_freeBuffers.Push(index);
  delete b;
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_bufferCount; ++i) Buffer_Delete(i);
  MEM_FREE(g_buffers);
  g_buffers = nullptr;
  // g_nextSerial is not reset, so buffers made afterwards don't start again at the old serials.
  g_bufferCount = g_bufferCapacity = 0;
  g_freeBuffers.Clear();
}

int32_t Buffer_SlotCapacity() { return g_bufferCapacity; }

uint32_t Buffer_GetSerial(int32_t index) { return Buffer_Get(index) ? g_buffers[index].serial : 0; }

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
