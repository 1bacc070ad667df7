/*
 * Turns primitives into plain triangle, line and point lists and draws them from device vertex
 * buffers. AddPrimitive unrolls strips and fans into a list with room from Reserve.
 * Model3D_SubmitBuffers uploads a list that has no buffer yet and reuses the buffer from then on,
 * so changed vertices show only after the buffer is released, as Recolour does.
 */
#include "Graphics/Graphics_Recorder.h"

#include <cstring>

#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

void GraphicsRecorder::Init() {
  memset(this, 0, sizeof *this);
  recordedColour = -2;
  textureValue = -1;
}

// Growing raises the count at once, so a caller reads the old count first and then fills the new
// places. The answer is the start of the whole list, and it may have moved: pointers from before
// the call are stale.
SVertexNormalTextured* GraphicsRecorder::Reserve(int32_t which, int32_t n) {
  SRecorderList& l = lists[which];
  if (n == 0) return l.vertices;
  if (n == -1) {
    if (l.count != l.capacity) {
      SVertexNormalTextured* fit = nullptr;
      if (l.count > 0) {
        fit = static_cast<SVertexNormalTextured*>(MEM_ALLOC(sizeof(SVertexNormalTextured) * size_t(l.count)));
        memcpy(fit, l.vertices, sizeof(SVertexNormalTextured) * size_t(l.count));
      }
      MEM_FREE(l.vertices);
      l.vertices = fit;
      l.capacity = l.count;
    }
    return l.vertices;
  }
  if (n < 0) return nullptr;
  int64_t need = int64_t(l.count) + n;
  // Keeps the doubling below within int32: a capacity under 2^30 doubles to less than 2^31.
  if (need > 0x3FFFFFFF) return nullptr;
  if (need > l.capacity) {
    // The first request sets the capacity. Adding 6, 6 and then 3 vertices gives capacities of 6,
    // 12 and 24.
    int64_t cap = l.capacity == 0 ? n : l.capacity;
    while (cap < need) cap *= 2;
    auto* grown = static_cast<SVertexNormalTextured*>(MEM_ALLOC(sizeof(SVertexNormalTextured) * size_t(cap)));
    if (l.count > 0) memcpy(grown, l.vertices, sizeof(SVertexNormalTextured) * size_t(l.count));
    MEM_FREE(l.vertices);
    l.vertices = grown;
    l.capacity = int32_t(cap);
  }
  l.count += n;
  return l.vertices;
}

void GraphicsRecorder::AddPrimitive(int32_t kind, int32_t count, const SVertexNormalTextured* v) {
  if (count <= 0 || !v) return;
  switch (kind) {
    case 2:
    case 4: {
      int32_t list = kind == 4 ? TRIANGLES : LINES;
      // Read before Reserve, which moves the count past the new vertices.
      int32_t at = lists[list].count;
      SVertexNormalTextured* out = Reserve(list, count);
      if (out) memcpy(out + at, v, sizeof(SVertexNormalTextured) * size_t(count));
      break;
    }
    case 3: {
      if (count < 2) return;
      int32_t at = lists[LINES].count;
      // Each inner point ends one line and starts the next: 4 points give 3 lines, so 6 vertices.
      SVertexNormalTextured* out = Reserve(LINES, 2 * (count - 1));
      if (!out) return;
      for (int32_t i = 0; i + 1 < count; ++i) {
        out[at++] = v[i];
        out[at++] = v[i + 1];
      }
      break;
    }
    case 5: {
      if (count < 3) return;
      int32_t at = lists[TRIANGLES].count;
      SVertexNormalTextured* out = Reserve(TRIANGLES, 3 * (count - 2));
      if (!out) return;
      for (int32_t i = 0; i + 2 < count; ++i) {
        if (i % 2 == 0) {
          out[at++] = v[i];
          out[at++] = v[i + 1];
          out[at++] = v[i + 2];
        } else {
          // Every second triangle of a strip winds the other way. Writing it backwards, 3, 2, 1
          // for i = 1, gives it the facing of its neighbours.
          out[at++] = v[i + 2];
          out[at++] = v[i + 1];
          out[at++] = v[i];
        }
      }
      break;
    }
    case 6: {
      if (count < 3) return;
      int32_t at = lists[TRIANGLES].count;
      SVertexNormalTextured* out = Reserve(TRIANGLES, 3 * (count - 2));
      if (!out) return;
      // All triangles share vertex 0: 5 vertices give 0 1 2, 0 2 3 and 0 3 4.
      for (int32_t k = 1; k + 1 < count; ++k) {
        out[at++] = v[0];
        out[at++] = v[k];
        out[at++] = v[k + 1];
      }
      break;
    }
    // Any kind not handled above ends up as points.
    default: {
      int32_t at = lists[POINTS].count;
      SVertexNormalTextured* out = Reserve(POINTS, count);
      if (out) memcpy(out + at, v, sizeof(SVertexNormalTextured) * size_t(count));
      break;
    }
  }
}

// Vertices are picked by value: those holding the recorded colour take the fresh one, the rest
// keep theirs. The recorded colour must therefore change last, after the loop has compared against
// it.
void GraphicsRecorder::Recolour(uint32_t drawColour) {
  uint32_t fresh = drawColour & ~1u;
  for (SRecorderList& l : lists)
    for (int32_t i = 0; i < l.count; ++i)
      if (l.vertices[i].colour == uint32_t(recordedColour)) l.vertices[i].colour = fresh;
  Model3D_ReleaseBuffers(this);
  recordedColour = int32_t(fresh);
}

void GraphicsRecorder::FreeArrays() {
  Model3D_ReleaseBuffers(this);
  for (SRecorderList& l : lists) {
    MEM_FREE(l.vertices);
    l.vertices = nullptr;
    l.count = l.capacity = 0;
  }
}

void Model3D_ReleaseBuffers(GraphicsRecorder* batch) {
  IHostRenderDevice* d = GR_D3D_Device();
  for (SRecorderList& l : batch->lists) {
    if (l.buffer && d) d->ReleaseVertexBuffer(l.buffer);
    l.buffer = nullptr;
  }
}

HostVertexBuffer* Model3D_CreateVertexBuffer(const SVertexNormalTextured* vertices, int32_t count) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || count <= 0 || !vertices) return nullptr;
  // The same 36 bytes a vertex as the stride given to SetStreamSource.
  uint32_t bytes = uint32_t(count) * 36;
  HostVertexBuffer* b = d->CreateVertexBuffer(bytes, HUSAGE_WRITEONLY, GR_FVF_NORMAL_TEXTURED, HPOOL_MANAGED);
  if (!b) return nullptr;
  void* p = d->LockVertexBuffer(b, 0, 0, 0);
  if (!p) {
    d->ReleaseVertexBuffer(b);
    return nullptr;
  }
  memcpy(p, vertices, bytes);
  d->UnlockVertexBuffer(b);
  return b;
}

void Model3D_SubmitBuffers(GraphicsRecorder* batch, float x, float y, float z) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || !batch) return;
  // Vertices still waiting in the batcher are drawn before the world matrix changes under them.
  GraphicsFlush();
  SMatrix world, offset, moved;
  GR_D3D_GetMatrix(MATRIX_WORLD, &world.m[0][0]);
  Matrix_Identity(&offset);
  offset.m[3][0] = x;
  offset.m[3][1] = y;
  offset.m[3][2] = z;
  // The offset applies before the world matrix: under a world scaled by 2, an x of 10 moves the
  // model by 20.
  Matrix_Multiply(&moved, offset, world);
  GR_D3D_SetMatrix(MATRIX_WORLD, &moved.m[0][0]);
  bool repeat = GR_GetTextureRepeat();
  GR_SetTextureRepeat(true);
  g_RenderStateCache.Flush();
  GR_D3D_SetTexture(g_Batch.baseStage, batch->texture);
  static const int32_t kKinds[3] = {HPT_TRIANGLELIST, HPT_LINELIST, HPT_POINTLIST};
  // A surface drawn into itself is drawn from a copy of what it held.
  STargetCopies copies;
  GR_D3D_BindTargetCopies(&copies);
  for (int32_t i = 0; i < 3; ++i) {
    SRecorderList& l = batch->lists[i];
    if (l.count <= 0) continue;
    if (!l.buffer) {
      batch->Reserve(i, -1);
      l.buffer = Model3D_CreateVertexBuffer(l.vertices, l.count);
      // A failed upload skips this list for now; the next draw tries again.
      if (!l.buffer) continue;
    }
    // Leftover vertices are dropped: 7 of them make 2 triangles.
    uint32_t prims = i == 0 ? uint32_t(l.count / 3) : i == 1 ? uint32_t(l.count / 2) : uint32_t(l.count);
    if (prims == 0) continue;
    d->SetStreamSource(l.buffer, 0, 36);
    d->SetFVF(GR_FVF_NORMAL_TEXTURED);
    d->DrawPrimitive(kKinds[i], 0, prims);
  }
  GR_D3D_ReleaseTargetCopies(&copies);
  // The device was used past the batcher, so its notion of a current run no longer holds.
  g_Batch.current = nullptr;
  g_Batch.kind = -1;
  GR_SetTextureRepeat(repeat);
  GR_D3D_SetMatrix(MATRIX_WORLD, &world.m[0][0]);
}
