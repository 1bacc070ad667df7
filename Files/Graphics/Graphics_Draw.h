// The 2D drawing layer below the draw built-ins: the draw colour and alpha,
// clearing the target, the untextured shapes and the script-built primitive
// list. Every shape writes its vertices straight into the batcher.
#pragma once
#include <cstdint>

#include "Graphics/Graphics_TextureSlot.h"

struct SDrawState {
  uint32_t colour;  // device colour; its top byte is always the alpha
  uint32_t alpha;   // 0-255
  int32_t precision;
  float cosTable[65];
  float sinTable[65];
};
extern SDrawState g_DrawState;
// The z of every 2D vertex (d3d_set_depth; 0 while 3D mode is off).
extern float g_GR_Depth;

uint32_t GR_MakeColour(int32_t red, int32_t green, int32_t blue);
// The device colour of a colour word and an alpha byte.
uint32_t GR_DeviceColour(uint32_t colour, uint32_t alphaByte);
uint32_t GR_AlphaByte(double alpha);
void GR_SetColour(uint32_t colour);
void GR_SetAlpha(double alpha);
uint32_t GR_GetColour();
float GR_GetAlpha();
void GR_DrawClear(uint32_t colour);
void GR_DrawClearAlpha(uint32_t colour, double alpha);
void GR_SetCirclePrecision(int32_t n);
void GR_InitDrawState();

void GR_DrawPoint(float x, float y);
void GR_DrawPointColour(float x, float y, uint32_t colour);
void GR_DrawLine(float x1, float y1, float x2, float y2);
void GR_DrawLineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_DrawLineWidth(float x1, float y1, float x2, float y2, float width);
void GR_DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_DrawRectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, bool outline);
void GR_DrawRoundRect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline);
void GR_DrawRoundRectColour(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t rim,
                            bool outline);
void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline);
void GR_DrawCircle(float x, float y, float r, bool outline);
void GR_DrawCircleColour(float x, float y, float r, uint32_t centre, uint32_t rim, bool outline);
void GR_DrawEllipse(float x1, float y1, float x2, float y2, bool outline);
void GR_DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline);
void GR_DrawEllipseShape(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline);
void GR_DrawRoundRectShape(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t rim,
                           bool outline);
void GR_DrawArrow(float x1, float y1, float x2, float y2, float size);
void GR_DrawButton(float x1, float y1, float x2, float y2, bool up);
void GR_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t mincol,
                      uint32_t midcol, uint32_t maxcol, int32_t direction, bool showBack, bool showBorder);

void GR_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_PrimitiveVertex(float x, float y);
void GR_PrimitiveVertexColour(float x, float y, uint32_t colour, double alpha);
void GR_PrimitiveVertexTexture(float x, float y, float u, float v);
void GR_PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha);
void GR_PrimitiveEnd();
int32_t GR_PrimitiveCount();

// Texture handles in script values: a slot is its own number; a page entry is
// registered and answered as a number from GR_PAGE_HANDLE_BASE up, above
// every slot number, so that no handle names both.
constexpr int64_t GR_PAGE_HANDLE_BASE = GR_TEXTURE_SLOT_LIMIT;
int64_t GR_PageEntry_Handle(struct TPAGE_ENTRY* entry);
void GR_PageEntry_ClearHandles();

// What a handle names, for every reader of texture handles. -1 names nothing
// (TEXHANDLE_NONE); a slot number names that slot while it is live; a page
// handle names its entry and the slot of the entry's page while that is live;
// anything else (a slot not live, an unknown entry, another negative) is
// TEXHANDLE_UNKNOWN.
enum ETextureHandleKind { TEXHANDLE_NONE, TEXHANDLE_SLOT, TEXHANDLE_ENTRY, TEXHANDLE_UNKNOWN };
struct STextureHandle {
  ETextureHandleKind kind;
  int32_t slot;               // the slot drawn with; -1 for none and unknown
  struct TPAGE_ENTRY* entry;  // a page handle's entry
  struct STexture* texture;   // the slot's texture
};
STextureHandle GR_TextureHandle_Resolve(int64_t handle);
// The texture a handle names: null for none and unknown.
struct STexture* GR_TextureFromHandle(int64_t handle);
