#include "Graphics_API/Graphics_Batch.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/ProfileScope.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Graphics_API/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

SBatchState g_Batch = {nullptr, -1, nullptr, false, 0, 0, nullptr, 10, 16384, 0, 0, 0, 0, 0, nullptr, nullptr};

namespace {
// Buffers beyond this many bytes are not made while one of them can be rewritten.
constexpr uint64_t kBatchBudgetBytes = uint64_t(128) << 20;

bool IsFormatId(uint32_t key) { return (key & GR_VERTEX_FORMAT_ID_BIT) != 0; }

// A list batch holds whole primitives only: lines by twos, triangles by threes.
bool WholePrimitives(int32_t kind, uint32_t count) {
  if (kind == 2) return count % 2 == 0;
  if (kind == 4) return count % 3 == 0;
  return true;
}

// The size names every byte asked for, even past what 32 bits hold.
void FatalBufferFailure(uint64_t bytes) {
  char text[256];
  snprintf(text, sizeof text,
           "Fatal Error: Can not create vertex buffer of size %llu bytes\n%d vertex buffers allocated with total size "
           "of %llu KB\n",
           static_cast<unsigned long long>(bytes), g_Batch.bufferCount,
           static_cast<unsigned long long>(g_Batch.totalBytes / 1024));
  Error_Fatal("%s", text);
}

// Bytes of `count` vertices, counted in 64 bits: a size no block can hold
// (or a vertex of no size) is refused before anything is made.
bool BufferBytes(uint32_t count, uint32_t stride, uint64_t* bytes) {
  *bytes = uint64_t(count) * stride;
  return stride > 0 && *bytes > 0 && *bytes <= MemoryManager::MAX_BLOCK;
}

void Link(SBatchBuffer* b) {
  b->previous = g_Batch.tail;
  b->next = nullptr;
  if (g_Batch.tail)
    g_Batch.tail->next = b;
  else
    g_Batch.head = b;
  g_Batch.tail = b;
}

void Lock(SBatchBuffer* b) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (b->flags & 1) return;
  b->lockStart = b->used;
  uint32_t flags = 0;
  bool dynamic = (b->flags & 2) != 0;
  if (!(b->flags & 4)) {
    b->flags |= 4;
    if (dynamic) flags = HLOCK_DISCARD;
  } else if (dynamic) {
    flags = b->used == 0 ? HLOCK_DISCARD : HLOCK_NOOVERWRITE;
  }
  uint32_t offset = b->used * b->stride;
  void* p = d && b->buffer ? d->LockVertexBuffer(b->buffer, offset, (b->capacity - b->used) * b->stride, flags) : nullptr;
  // The lock covers from `used` on; the write base is where vertex lockStart lands.
  b->lockedData = static_cast<uint8_t*>(p);
  if (p) b->flags |= 1;
}
}  // namespace

uint32_t GR_D3D_GetFVFStride(uint32_t format) {
  if (IsFormatId(format)) {
    CVertexFormat* f = VertexFormat_Get(int32_t(format));
    return f ? uint32_t(f->stride) : 0;
  }
  uint32_t s = 0;
  if (format & HFVF_XYZ) s += 12;
  if (format & HFVF_XYZRHW) s += 16;
  if (format & HFVF_NORMAL) s += 12;
  if (format & HFVF_DIFFUSE) s += 4;
  if (format & HFVF_TEX1) s += 8;
  return s;
}

int32_t SBatchBuffer::Create(uint32_t key, uint32_t count, bool dynamic) {
  IHostRenderDevice* d = GR_D3D_Device();
  formatKey = key;
  stride = GR_D3D_GetFVFStride(key);
  capacity = count;
  lastUse = 0;
  uint64_t bytes;
  bool fits = BufferBytes(count, stride, &bytes);
  uint32_t fvf = IsFormatId(key) ? 0 : key;
  buffer = nullptr;
  if (d && fits) {
    if (dynamic) {
      buffer = d->CreateVertexBuffer(uint32_t(bytes), HUSAGE_DYNAMIC, fvf, HPOOL_SYSTEMMEM);
      if (buffer) flags |= 2;
    } else {
      buffer = d->CreateVertexBuffer(uint32_t(bytes), HUSAGE_WRITEONLY, fvf, HPOOL_MANAGED);
    }
    if (!buffer) buffer = d->CreateVertexBuffer(uint32_t(bytes), HUSAGE_WRITEONLY, fvf, HPOOL_DEFAULT);
  }
  if (!buffer) {
    FatalBufferFailure(bytes);
    return 0;
  }
  ++g_Batch.bufferCount;
  g_Batch.totalBytes += bytes;
  return 1;
}

void SBatchBuffer::Fill(const void* data, uint32_t bytes) {
  IHostRenderDevice* d = GR_D3D_Device();
  if ((flags & 1) || !data || !d || !buffer) return;
  uint64_t most = uint64_t(capacity) * stride;
  uint32_t n = bytes < most ? bytes : uint32_t(most);
  void* p = d->LockVertexBuffer(buffer, 0, n, (flags & 2) ? HLOCK_DISCARD : 0);
  if (!p) {
    Error_Report("Error: Could not update vertex buffer", false);
    return;
  }
  memcpy(p, data, n);
  if (!d->UnlockVertexBuffer(buffer)) Error_Report("Error: Could not unlock vertex buffer", false);
}

void SBatchBuffer::Unlock() {
  if (!(flags & 1)) return;
  if (IHostRenderDevice* d = GR_D3D_Device()) d->UnlockVertexBuffer(buffer);
  flags &= ~1u;
  lockedData = nullptr;
}

void SBatchBuffer::Release() {
  if (IHostRenderDevice* d = GR_D3D_Device()) d->ReleaseVertexBuffer(buffer);
  buffer = nullptr;
}

SBatchBuffer* GR_D3D_CreateBatchBuffer(uint32_t key, uint32_t count) {
  IHostRenderDevice* d = GR_D3D_Device();
  uint32_t capacity = count > g_Batch.minimumSize ? count : g_Batch.minimumSize;
  uint32_t stride = GR_D3D_GetFVFStride(key);
  uint64_t bytes;
  bool fits = BufferBytes(capacity, stride, &bytes);
  uint32_t fvf = IsFormatId(key) ? 0 : key;
  HostVertexBuffer* vb = nullptr;
  uint32_t flags = 0;
  if (d && fits) {
    vb = d->CreateVertexBuffer(uint32_t(bytes), HUSAGE_DYNAMIC, fvf, HPOOL_SYSTEMMEM);
    if (vb)
      flags = 2;
    else
      vb = d->CreateVertexBuffer(uint32_t(bytes), HUSAGE_WRITEONLY, fvf, HPOOL_DEFAULT);
  }
  if (!vb) {
    FatalBufferFailure(bytes);
    return nullptr;
  }
  auto* b = static_cast<SBatchBuffer*>(MEM_ALLOC(sizeof(SBatchBuffer)));
  b->flags = flags;
  b->buffer = vb;
  b->formatKey = key;
  b->stride = stride;
  b->capacity = capacity;
  b->lastUse = g_Batch.frame - 7;
  Link(b);
  ++g_Batch.bufferCount;
  g_Batch.totalBytes += bytes;
  return b;
}

SBatchBuffer* GR_D3D_FindBatchBuffer(uint32_t count, uint32_t key) {
  for (SBatchBuffer* b = g_Batch.head; b; b = b->next)
    if (b->formatKey == key && b->capacity - b->used >= count && b->lastUse + 4 < g_Batch.frame) return b;
  // A frame that draws more than the budget (a text of millions of glyphs)
  // rewrites a buffer whose vertices are drawn already, from its start with a
  // discarding lock, instead of holding every vertex of the frame at once.
  if (g_Batch.totalBytes >= kBatchBudgetBytes)
    for (SBatchBuffer* b = g_Batch.head; b; b = b->next)
      if (b->formatKey == key && b->capacity >= count && !(b->flags & 1)) {
        b->used = 0;
        return b;
      }
  return GR_D3D_CreateBatchBuffer(key, count);
}

void* GR_D3D_BeginPrimitive(int32_t kind, STexture* texture, uint32_t format, uint32_t count) {
  if (!GR_D3D_Device()) return nullptr;
  SBatchBuffer* b = g_Batch.current;
  uint32_t key = format;
  if (format == 16) key = GR_FVF_COLOUR;
  if (format == 24) key = GR_FVF_TEXTURED;
  if (format == 36) key = GR_FVF_NORMAL_TEXTURED;
  // Batches merge on the vertex layout itself: a format id of the same stride is another layout.
  // After an incomplete primitive nothing merges, so its stray vertices never pair with the next draw's.
  bool merge = b && kind == g_Batch.kind && g_Batch.textureValid && texture == g_Batch.texture &&
               key == g_Batch.formatKey && (g_Batch.kind == 1 || g_Batch.kind == 2 || g_Batch.kind == 4) &&
               uint64_t(b->used) + count <= b->capacity && g_RenderStateCache.renderDirty == 0 &&
               g_RenderStateCache.samplerDirty == 0 && b->lockedData &&
               WholePrimitives(g_Batch.kind, b->used - b->lockStart);
  if (!merge) {
    GraphicsFlush();
    g_Batch.kind = kind;
    g_Batch.texture = texture;
    g_Batch.textureValid = true;
    if (format == 36) g_Batch.last3DFormat = key;
    g_Batch.formatKey = key;
    g_Batch.stride = GR_D3D_GetFVFStride(key);
    if (g_Batch.stride == 0) {
      g_Batch.kind = -1;
      return nullptr;
    }
    b = GR_D3D_FindBatchBuffer(count, key);
    g_Batch.current = b;
    if (!b) {
      g_Batch.kind = -1;
      return nullptr;
    }
    Lock(b);
    g_Batch.writeBase = b->lockedData;
    if (!b->lockedData) {
      // A refused lock draws nothing: the open batch is dropped.
      g_Batch.kind = -1;
      g_Batch.current = nullptr;
      return nullptr;
    }
  }
  uint8_t* p = g_Batch.writeBase + (b->used - b->lockStart) * g_Batch.stride;
  b->used += count;
  return p;
}

void GR_D3D_UnreserveVertices(uint32_t count) {
  if (!g_Batch.current) return;
  SBatchBuffer* b = g_Batch.current;
  b->used = count > b->used - b->lockStart ? b->lockStart : b->used - count;
}

void GR_D3D_DrawBatch(int32_t kind, uint32_t count) {
  IHostRenderDevice* d = GR_D3D_Device();
  SBatchBuffer* b = g_Batch.current;
  if (!d || !b) return;
  int64_t prims;
  switch (kind) {
    case 2: prims = count / 2; break;
    case 3: prims = int64_t(count) - 1; break;
    case 4: prims = count / 3; break;
    case 5:
    case 6: prims = int64_t(count) - 2; break;
    default: prims = count; break;
  }
  if (prims <= 0) return;
  b->Unlock();
  if (IsFormatId(b->formatKey)) {
    CVertexFormat* f = VertexFormat_Get(int32_t(b->formatKey));
    d->SetFVF(0);
    d->SetVertexDeclaration(f ? f->declaration : nullptr);
  } else
    d->SetFVF(b->formatKey);
  d->SetStreamSource(b->buffer, b->lockStart * b->stride, b->stride);
  // A surface drawn into itself is drawn from a copy of what it held.
  STargetCopies copies;
  GR_D3D_BindTargetCopies(&copies);
  d->DrawPrimitive(kind, 0, uint32_t(prims));
  GR_D3D_ReleaseTargetCopies(&copies);
  ++g_Batch.drawCalls;
}

void GraphicsFlush() {
  ProfilerScope scope(PROF_GraphicsFlush);
  if (g_Batch.kind != -1 && g_Batch.current) {
    GR_D3D_SetTexture(g_Batch.baseStage, g_Batch.texture);
    SBatchBuffer* b = g_Batch.current;
    GR_D3D_DrawBatch(g_Batch.kind, b->used - b->lockStart);
    // A batch too short for one primitive leaves the buffer locked: its vertices
    // are dropped, or the next batch from this lock would start with them.
    if (b->flags & 1) b->used = b->lockStart;
    if (g_Graphics.smallBuffers) b->used = b->capacity;
  }
  g_Batch.kind = -1;
  g_Batch.textureValid = false;
  g_Batch.stride = 0;
  g_RenderStateCache.Flush();
}

void GR_D3D_EndFrameBuffers() {
  for (SBatchBuffer* b = g_Batch.head; b; b = b->next) {
    if (b->lockedData && (b->flags & 1)) b->Unlock();
    if (b->flags & 4) {
      b->used = 0;
      b->lastUse = g_Batch.frame;
      b->flags &= ~4u;
    }
  }
  ++g_Batch.frame;
  g_Batch.current = nullptr;
  g_Batch.kind = -1;
  if (g_Graphics.smallBuffers) g_Batch.minimumSize = 4096;
}

void GR_D3D_FreeBatchBuffers() {
  SBatchBuffer* b = g_Batch.head;
  while (b) {
    SBatchBuffer* next = b->next;
    b->Unlock();
    b->Release();
    MEM_FREE(b);
    b = next;
  }
  g_Batch.head = g_Batch.tail = g_Batch.current = nullptr;
  g_Batch.kind = -1;
  g_Batch.textureValid = false;
  g_Batch.bufferCount = 0;
  g_Batch.totalBytes = 0;
}

void GR_D3D_DrawVertexBuffer(int32_t kind, int32_t count, STexture* texture, SBatchBuffer* buffer) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!buffer || count <= 0 || !d) return;
  GraphicsFlush();
  GR_D3D_SetTexture(g_Batch.baseStage, texture);
  SBatchBuffer* saved = g_Batch.current;
  g_Batch.current = buffer;
  uint32_t start = buffer->lockStart;
  buffer->lockStart = 0;
  GR_D3D_DrawBatch(kind, uint32_t(count));
  buffer->lockStart = start;
  g_Batch.current = saved;
}

void GR_Batch_ForgetTexture(const STexture* texture, bool onStage) {
  if (!texture) return;
  // Vertices queued with the texture were drawn by an order already given:
  // they reach the device while it still exists.
  if (g_Batch.kind != -1 && g_Batch.current && (g_Batch.texture == texture || onStage)) GraphicsFlush();
  if (g_Batch.texture == texture) g_Batch.texture = nullptr;
}
