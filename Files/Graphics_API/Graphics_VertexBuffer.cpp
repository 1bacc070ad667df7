/*
 * Keeps script-built vertex data in a table of heap-allocated records and draws it. Bytes gather
 * in a record's growable block; once it has a finished format and vertices, submitting copies them
 * into the batcher. Freezing moves the data into a device buffer and frees the block, so later
 * submits draw straight from that buffer. Emptied slots are recorded in a free list that creation
 * draws on, so an id can come back for a different buffer.
 */
#include "Graphics_API/Graphics_VertexBuffer.h"

#include <cstring>

#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Graphics_API/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

namespace {
SVertexBuffer** g_buffers = nullptr;
int32_t g_count = 0, g_capacity = 0;
SFreeSlots g_free;  // emptied slots below g_count, lowest first
constexpr STableGrowth kGrowth{32, 1};  // doubled, from 32

// Frees the wrapper too, since Freeze allocated it apart from the device buffer it holds. The null
// check lets this run on buffers that were never frozen.
void ReleaseStatic(SVertexBuffer* b) {
  if (!b->staticBuffer) return;
  b->staticBuffer->Release();
  MEM_FREE(b->staticBuffer);
  b->staticBuffer = nullptr;
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t size) {
  // Storage past one block or refused by the heap is a failure the caller names
  // with its size. Cleared: pages of a large block are only touched as they are written.
  uint8_t* data = nullptr;
  // Tried before a slot is taken, so a refused size leaves the table unchanged. Size 0 is valid
  // and starts with no block.
  if (size && !(data = static_cast<uint8_t*>(MEM_TRY_ALLOC(size)))) return -1;
  int32_t id = Table_TakeSlot(&g_buffers, &g_count, &g_capacity, &g_free, kGrowth);
  auto* b = static_cast<SVertexBuffer*>(MEM_ALLOC(sizeof(SVertexBuffer)));
  memset(b, 0, sizeof *b);
  b->data = data;
  b->capacity = size;
  g_buffers[id] = b;
  return id;
}

SVertexBuffer* VertexBuffer_Get(int32_t id) { return id >= 0 && id < g_count ? g_buffers[id] : nullptr; }
int32_t VertexBuffer_Capacity() { return g_capacity; }

void VertexBuffer_Delete(int32_t id) {
  SVertexBuffer* b = VertexBuffer_Get(id);
  if (!b) return;
  MEM_FREE(b->data);
  ReleaseStatic(b);
  MEM_FREE(b);
  g_buffers[id] = nullptr;
  g_free.Push(id);
}

STARTUP_CODE void VertexBuffer_FreeAll() {
  // Delete still reads the table and pushes onto the free list, so both are dropped only after
  // this loop.
  for (int32_t i = 0; i < g_count; ++i) VertexBuffer_Delete(i);
  MEM_FREE(g_buffers);
  g_buffers = nullptr;
  g_count = g_capacity = 0;
  g_free.Clear();
}

void VertexBuffer_ReleaseStatic() {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_buffers[i]) ReleaseStatic(g_buffers[i]);
}

// With capacity 100, stride 20 and 150 bytes needed, one step gives 100 + 50 + 20 = 170. A stride
// of 0 gets a single step, as a capacity of 0 would otherwise never grow. On failure the old block
// and capacity stay as they were.
bool VertexBuffer_Grow(SVertexBuffer* b, uint32_t bytes, uint32_t stride) {
  if (uint64_t(b->writePosition) + bytes <= b->capacity) return true;
  uint64_t cap = b->capacity;
  do {
    cap = cap + cap / 2 + stride;
    if (cap > MemoryManager::MAX_BLOCK) return false;
  } while (cap < uint64_t(b->writePosition) + bytes && stride > 0);
  if (cap < uint64_t(b->writePosition) + bytes) return false;
  auto* grown = static_cast<uint8_t*>(MEM_REALLOC(b->data, size_t(cap)));
  if (!grown) return false;
  // Only the added tail is cleared; written vertices are kept.
  memset(grown + b->capacity, 0, size_t(cap - b->capacity));
  b->data = grown;
  b->capacity = uint32_t(cap);
  return true;
}

bool VertexBuffer_Freeze(SVertexBuffer* b) {
  if (!b || b->frozen || !b->finished || b->vertexCount <= 0 || b->finished->stride <= 0 || !GR_D3D_Device())
    return false;
  auto* s = static_cast<SBatchBuffer*>(MEM_ALLOC(sizeof(SBatchBuffer)));
  memset(s, 0, sizeof *s);
  if (!s->Create(uint32_t(b->finished->id), uint32_t(b->vertexCount), false) || !s->buffer) {
    s->Release();
    MEM_FREE(s);
    return false;
  }
  // Copies the smaller of what was written and what the vertices need, so trailing bytes of a
  // partial vertex stay out.
  uint64_t most = uint64_t(b->vertexCount) * uint32_t(b->finished->stride);
  uint32_t bytes = uint32_t(b->writePosition < most ? b->writePosition : most);
  s->Fill(b->data, bytes);
  b->staticBuffer = s;
  b->frozen = 1;
  MEM_FREE(b->data);
  b->data = nullptr;
  return true;
}

void VertexBuffer_Submit(SVertexBuffer* b, int32_t kind, int64_t texture) {
  if (!b) return;
  STexture* t = GR_TextureFromHandle(texture);
  // The block is gone once frozen, so after the static buffer is released this draws nothing.
  if (b->frozen) {
    if (b->staticBuffer) GR_D3D_DrawVertexBuffer(kind, b->vertexCount, t, b->staticBuffer);
    return;
  }
  CVertexFormat* f = b->finished;
  if (!f || f->stride <= 0 || b->vertexCount <= 0 || !b->data) return;
  uint64_t bytes = uint64_t(b->vertexCount) * uint32_t(f->stride);
  // Never read past the block, whatever the count says.
  if (bytes > b->capacity) return;
  void* p = GR_D3D_BeginPrimitive(kind, t, uint32_t(f->id), uint32_t(b->vertexCount));
  if (p) memcpy(p, b->data, size_t(bytes));
}
