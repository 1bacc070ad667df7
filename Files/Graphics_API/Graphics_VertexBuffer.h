// The vertex buffers that scripts build in their own vertex formats: a
// growable byte block per buffer, optionally frozen into a static device
// buffer. Ids are slots of one table; a free slot is null.
#pragma once
#include <cstdint>

class CVertexFormat;
struct SBatchBuffer;

struct SVertexBuffer {
  uint8_t* data;
  uint32_t capacity;
  uint32_t writePosition;
  int32_t elementCounter;
  int32_t elementCount;
  uint32_t writtenMask;
  int32_t vertexCount;
  uint8_t frozen;
  CVertexFormat* building;
  CVertexFormat* finished;
  SBatchBuffer* staticBuffer;
};

// A new buffer of size bytes (zero-filled); its id, or -1 when no memory could be had.
int32_t VertexBuffer_Create(uint32_t size);
SVertexBuffer* VertexBuffer_Get(int32_t id);
void VertexBuffer_Delete(int32_t id);
// Makes room for `bytes` more at the write position (growing by half plus one stride).
bool VertexBuffer_Grow(SVertexBuffer* buffer, uint32_t bytes, uint32_t stride);
bool VertexBuffer_Freeze(SVertexBuffer* buffer);
// Draws a buffer with a finished format: a frozen one from its static buffer, else through the batcher.
void VertexBuffer_Submit(SVertexBuffer* buffer, int32_t kind, int64_t texture);
// The device goes away: every static buffer is released.
void VertexBuffer_ReleaseStatic();
// Every buffer freed and the table emptied (tests, and a restarted game).
void VertexBuffer_FreeAll();
int32_t VertexBuffer_Capacity();
