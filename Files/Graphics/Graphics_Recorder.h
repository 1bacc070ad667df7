// The graphics recorder: while a model is drawn the 3D layer's primitives
// go into a batch instead of the device, turned into plain triangle, line
// and point lists; the batch is uploaded once into static vertex buffers
// and drawn from them, recoloured when the draw colour changes.
#pragma once
#include <cstdint>

#include "Graphics_API/Graphics_Batch.h"

struct STexture;
struct HostVertexBuffer;

struct SRecorderList {
  SVertexNormalTextured* vertices;
  HostVertexBuffer* buffer;
  int32_t count;
  int32_t capacity;
};

class GraphicsRecorder {
 public:
  GraphicsRecorder* next;
  GraphicsRecorder* previous;
  int32_t recordedColour;  // -2 while made, 0 when no vertex took the draw colour
  int64_t textureValue;
  STexture* texture;
  SRecorderList lists[3];  // triangles, lines, points
  bool usedDrawColour;     // set by the 3D layer while recording

  enum { TRIANGLES = 0, LINES = 1, POINTS = 2 };
  void Init();
  void AddPrimitive(int32_t kind, int32_t count, const SVertexNormalTextured* vertices);
  // Room for n more vertices (their start is the old count); -1 shrinks to fit. Null when out of memory.
  SVertexNormalTextured* Reserve(int32_t list, int32_t n);
  void Recolour(uint32_t drawColour);
  void FreeArrays();
};

void Model3D_SubmitBuffers(GraphicsRecorder* batch, float x, float y, float z);
HostVertexBuffer* Model3D_CreateVertexBuffer(const SVertexNormalTextured* vertices, int32_t count);
void Model3D_ReleaseBuffers(GraphicsRecorder* batch);
