// Surfaces: off-screen render-target slots filed under integer ids, drawn
// into with surface_set_target and back with surface_reset_target. A stack
// of 14-word frames restores the viewport, the 2D view and the bound ids;
// below it the device render-target stack restores the device targets.
#pragma once
#include <cstdint>

class TBitmap;

struct SSurface {
  int32_t id;
  int32_t textureSlot;  // -1 while the surface has no texture
  int32_t width, height;
};

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
SSurface* GR_Surface_Find(int32_t id);
bool GR_Surface_Exists(int32_t id);
// The ids of the surfaces in the table's order, up to max of them; the
// result is how many there are in all.
int32_t GR_Surface_Ids(int32_t* out, int32_t max);
void GR_Surface_Free(int32_t id, bool force);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
bool GR_Surface_SetTarget(int32_t index, int32_t id);
bool GR_Surface_ResetTarget();
// The end of a frame: every target still set is reset, so the next frame
// starts with an empty surface stack, drawing to the screen.
void GR_Surface_EndFrame();
void GR_Surface_FreeAll();
// Drops every record without touching textures (the slot table is going too).
void GR_Surface_ClearMap();
int32_t GR_Surface_BoundId(int32_t index);
int32_t GR_Surface_StackWords();
// True while any surface (the application surface too) is a drawing target.
bool GR_Surface_AnyTarget();
bool GR_Surface_Draw(int32_t id, float x, float y);
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                         uint32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaX,
                          float areaY, float areaW, float areaH, uint32_t colour, float alpha);
// The image is w x h; what lies outside the surface is transparent black.
TBitmap* GR_Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// The rectangle a screen read takes: from (0, 0) at the least, cut to the
// current view's visible area; false when nothing of it is left.
bool GR_ScreenReadRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
TBitmap* GR_ReadScreenToBitmap(int32_t x, int32_t y, int32_t w, int32_t h);
uint32_t GR_GetScreenPixel(int32_t x, int32_t y);

// Room drawing's GUI layer: while it is drawn, a reset target re-applies the GUI projection.
struct SSurfaceGUIHooks {
  bool (*drawingGUI)();
  void (*setProjection)();
};
void GR_Surface_SetGUIHooks(const SSurfaceGUIHooks& hooks);
// The sprite-culling skip flag of 3D drawing, saved with each surface frame.
extern bool g_SkipSpriteCulling;
