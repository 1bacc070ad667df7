// The 3D primitive layer: scripts' d3d_primitive_begin/vertex/end with lit,
// textured 36-byte vertices, and the six shape generators on top. While a
// model is drawn the output goes into the recording batch instead.
#pragma once
#include <cstdint>

#include "Graphics_API/Graphics_Batch.h"

class GraphicsRecorder;
struct TPAGE_ENTRY;

struct S3DPrimitiveState {
  SVertexNormalTextured vertices[1001];
  int32_t count;
  int32_t kind;
  int32_t textureSlot;  // -1: none
  TPAGE_ENTRY* entry;
  float textureWidth, textureHeight;
  int32_t flushLimit;
  GraphicsRecorder* recording;
  int32_t blockAt;  // the block's own write position
};
extern S3DPrimitiveState g_3DPrim;

void GR_3D_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_3D_PrimitiveEnd();
void GR_3D_FlushFull();
void GR_3D_AddVertex(float x, float y, float z);
void GR_3D_AddVertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_AddVertexTexture(float x, float y, float z, float u, float v);
void GR_3D_AddVertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_AddVertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_AddVertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_AddVertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_AddVertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                        uint32_t colour, float alpha);

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                         float vrepeat, int32_t steps);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                     float vrepeat);

// The colour word of an explicit vertex colour (bit 16 marks it explicit).
uint32_t GR_3D_ExplicitColour(uint32_t colour, float alpha);
void GR_3D_ResetPrimitiveState();
