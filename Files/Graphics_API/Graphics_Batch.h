// Primitive batching: drawing code asks for room for N vertices of a kind,
// texture and vertex format and writes them straight into a locked device
// vertex buffer. Requests of the same list kind, texture and format merge
// into one draw call while the buffer has room and no render state waits.
// A buffer is rewritten from its start only after four frames of rest.
#pragma once
#include <cstdint>

#include "Host/Host_RenderDevice.h"

struct STexture;

struct SVertexColour {
  float x, y, z;
  uint32_t colour;
};
struct SVertexTextured {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct SVertexNormalTextured {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SVertexColour) == 16, "vertex layout");
static_assert(sizeof(SVertexTextured) == 24, "vertex layout");
static_assert(sizeof(SVertexNormalTextured) == 36, "vertex layout");

constexpr uint32_t GR_FVF_COLOUR = 0x42, GR_FVF_TEXTURED = 0x142, GR_FVF_NORMAL_TEXTURED = 0x152;
constexpr uint32_t GR_VERTEX_FORMAT_ID_BIT = 0x1000000;

struct SBatchBuffer {
  SBatchBuffer* previous;
  SBatchBuffer* next;
  uint32_t flags;  // bit 0 locked, bit 1 dynamic, bit 2 used this frame
  HostVertexBuffer* buffer;
  uint32_t formatKey;
  uint32_t stride;
  uint32_t lockStart;
  uint32_t used;
  uint32_t capacity;
  uint8_t* lockedData;
  uint64_t lastUse;

  // The frozen vertex buffers of scripts use single records.
  int32_t Create(uint32_t formatKey, uint32_t count, bool dynamic);
  void Fill(const void* data, uint32_t bytes);
  void Unlock();
  void Release();
  bool IsValid() const { return true; }
};

// Null when the device refused the lock (the caller then writes nothing).
void* GR_D3D_BeginPrimitive(int32_t kind, STexture* texture, uint32_t format, uint32_t count);
void GraphicsFlush();
void GR_D3D_UnreserveVertices(uint32_t count);
uint32_t GR_D3D_GetFVFStride(uint32_t format);
void GR_D3D_EndFrameBuffers();
SBatchBuffer* GR_D3D_FindBatchBuffer(uint32_t count, uint32_t key);
SBatchBuffer* GR_D3D_CreateBatchBuffer(uint32_t key, uint32_t count);
void GR_D3D_DrawBatch(int32_t kind, uint32_t count);
void GR_D3D_FreeBatchBuffers();
inline int32_t GR_D3D_GetMaxTiledVertices() { return 65536; }
void GR_D3D_DrawVertexBuffer(int32_t kind, int32_t count, STexture* texture, SBatchBuffer* buffer);

// Batcher state read by others and by tests.
struct SBatchState {
  SBatchBuffer* current;
  int32_t kind;
  STexture* texture;
  bool textureValid;  // false after a flush: matches no texture
  uint32_t stride;
  uint32_t formatKey;
  uint8_t* writeBase;
  uint64_t frame;
  uint32_t minimumSize;
  int32_t bufferCount;
  uint64_t totalBytes;
  int32_t drawCalls;
  int32_t baseStage;
  uint32_t last3DFormat;
  SBatchBuffer* head;
  SBatchBuffer* tail;
};
extern SBatchState g_Batch;
// A texture about to be freed: the open batch is drawn first when it uses
// the texture or the texture is bound to a stage (`onStage`), and no batch
// texture is left dangling.
void GR_Batch_ForgetTexture(const STexture* texture, bool onStage);
