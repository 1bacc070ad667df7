// Drawing of CSprite: frames become quads of the page-entry or slot emitters.
#include <cmath>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Base/ProfileScope.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {
// Angles reach the draw methods in degrees and the bitmap emitters take radians, so 90 becomes
// about 1.5708. The skeleton and vector branches pass the angle on unconverted.
constexpr float kDegToRad = 3.1415927410125732f / 180.0f;
}

void CSprite::DrawError() const {
  // A run without a graphics device draws nothing by design; only a real
  // device that refuses a frame is worth a line.
  if (GR_D3D_Device() == nullptr) return;
  // An unnamed sprite prints an empty string, because a null pointer must not reach %s.
  DebugConsole->Output("Error attempting to draw sprite %s\n", name != nullptr ? name : "");
}

// Tests the box that reaches rx and ry either side of (x, y) against the visible rectangle. With
// visibleLeft 0, x -50 and rx 40, 40 < 50 holds and the sprite is skipped; with rx 50 it just
// touches the edge and is still drawn.
bool CSprite::Culled(float x, float y, float rx, float ry) const {
  return ry < g_View.visibleTop - y || ry < y - g_View.visibleBottom || rx < g_View.visibleLeft - x ||
         rx < x - g_View.visibleRight;
}

// Skeleton and vector sprites get the raw frame number, since DrawVectorFrame wraps it itself;
// only the bitmap branch uses the reduced index.
void CSprite::Draw(int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
  ProfilerScope scope(PROF_SpriteDraw);
  // An empty sprite leaves before ReduceFrame, as there is no frame an index could name.
  if (frameCount <= 0) return;
  int32_t f = ReduceFrame(frame);
  if (!GR_3D_GetMode() && !g_SkipSpriteCulling && kind != SPRITE_KIND_SKELETON) {
    // The larger scaled radius serves both axes, so the test holds at any rotation. A radius of 20
    // with xs -2 and ys 1 gives 40 both ways; fabs keeps mirrored sprites from producing a
    // negative reach.
    float r = std::max(std::fabs(boundingRadius * xs), std::fabs(boundingRadius * ys));
    if (Culled(x, y, r, r)) return;
  }
  if (kind == SPRITE_KIND_SKELETON) {
    if (skeleton != nullptr) skeleton->DrawFrame(frame, x, y, xs, ys, angle, colour, alpha);
    return;
  }
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVectorFrame(frame, float(xOrigin), float(yOrigin), x, y, xs, ys, angle, colour, alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  // Page entries win over texture slots when the sprite has both. A frame without a slot passes -1
  // to the slot emitter, and a false result from either emitter ends in DrawError.
  bool ok = pageEntries != nullptr
                ? GR_PageEntry_DrawExt(pageEntries[f], float(xOrigin), float(yOrigin), x, y, xs, ys, angle * kDegToRad,
                                       colour, alpha)
                : GR_Texture_DrawExt(f < textureCount ? textures[f] : -1, float(xOrigin), float(yOrigin), x, y, xs, ys,
                                     angle * kDegToRad, colour, alpha);
  if (!ok) DrawError();
}

// Draws at scale 1, unrotated, in white and at full alpha. The plain emitters have no origin
// argument, so the origin is taken off the position here, while the vector branch still hands it
// on.
void CSprite::DrawSimple(int32_t frame, float x, float y) {
  ProfilerScope scope(PROF_SpriteDrawSimple);
  if (frameCount <= 0) return;
  int32_t f = ReduceFrame(frame);
  // Culling needs GR_Surface_BoundId(0) to be negative, because the visible rectangle belongs to
  // the view and says nothing about a bound surface.
  if (GR_Surface_BoundId(0) < 0 && !g_SkipSpriteCulling && kind != SPRITE_KIND_SKELETON) {
    float r = float(boundingRadius);
    if (Culled(x, y, r, r)) return;
  }
  if (kind == SPRITE_KIND_SKELETON) {
    if (skeleton != nullptr) skeleton->DrawFrame(frame, x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVectorFrame(frame, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  bool ok = pageEntries != nullptr ? GR_PageEntry_Draw(pageEntries[f], x - xOrigin, y - yOrigin)
                                   : GR_Texture_Draw(f < textureCount ? textures[f] : -1, x - xOrigin, y - yOrigin);
  if (!ok) DrawError();
}

// Turns a wanted size into scales: a 64-wide sprite drawn 128 wide gets xs 2. The origin is passed
// as 0, so (x, y) is the top left corner, and nothing is culled.
void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  // The width and height tests keep the divisions below from dividing by zero. A negative target
  // size draws nothing; it does not mirror the sprite.
  if (frameCount <= 0 || w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  float xs = w / float(width), ys = h / float(height);
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVectorFrame(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  int32_t f = ReduceFrame(frame);
  bool ok = pageEntries != nullptr
                ? GR_PageEntry_DrawExt(pageEntries[f], 0, 0, x, y, xs, ys, 0, colour, alpha)
                : GR_Texture_DrawExt(f < textureCount ? textures[f] : -1, 0, 0, x, y, xs, ys, 0, colour, alpha);
  if (!ok) DrawError();
}

// Draws a rectangle of one bitmap frame. The sprite's origin plays no part, and the rectangle goes
// to the emitter without being clipped to the frame here.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                       uint32_t colour, float alpha) {
  if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
  int32_t f = ReduceFrame(frame);
  bool ok = pageEntries != nullptr
                ? GR_PageEntry_DrawPart(pageEntries[f], left, top, w, h, x, y, xs, ys, 0, colour, alpha)
                : GR_Texture_DrawPart(f < textureCount ? textures[f] : -1, left, top, w, h, x, y, xs, ys, 0, colour,
                                      alpha);
  if (!ok) DrawError();
}

// Like DrawPart, but with a rotation, one colour for each of four corners and a culling test. The
// origin is ignored here too, so callers must allow for it in x and y.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                          float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
  int32_t f = ReduceFrame(frame);
  if (GR_Surface_BoundId(0) < 0 && !g_SkipSpriteCulling) {
    float rx = std::fabs(boundingRadius * xs), ry = std::fabs(boundingRadius * ys);
    if (Culled(x, y, rx, ry)) return;
  }
  float a = angle * kDegToRad;
  bool ok = pageEntries != nullptr
                ? GR_PageEntry_DrawGeneral(pageEntries[f], left, top, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha)
                : GR_Texture_DrawGeneral(f < textureCount ? textures[f] : -1, left, top, w, h, x, y, xs, ys, a, c1, c2,
                                         c3, c4, alpha);
  if (!ok) DrawError();
}

// Takes four free corners, so there is no position or radius to cull with. It works through page
// entries alone: a bitmap sprite that has only texture slots draws nothing.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (frameCount <= 0 || pageEntries == nullptr || kind != SPRITE_KIND_BITMAP) return;
  int32_t f = ReduceFrame(frame);
  if (!GR_PageEntry_DrawPos(pageEntries[f], x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawError();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaLeft,
                        float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (frameCount > 0 && kind == SPRITE_KIND_VECTOR) {
    // Vector tiles always cover the area both ways.
    DrawVectorTiled(frame, x, y, xs, ys, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    return;
  }
  if (frameCount <= 0 || kind != SPRITE_KIND_BITMAP) return;
  // Bitmap tiling is left to the emitter, which gets both tiling flags and the area; vector
  // sprites have already returned after drawing their tiles one by one.
  int32_t f = ReduceFrame(frame);
  bool ok = pageEntries != nullptr
                ? GR_PageEntry_DrawTiled(pageEntries[f], float(xOrigin), float(yOrigin), x, y, xs, ys, htiled, vtiled,
                                         areaLeft, areaTop, areaWidth, areaHeight, colour, alpha)
                : GR_Texture_DrawTiled(f < textureCount ? textures[f] : -1, float(xOrigin), float(yOrigin), x, y, xs,
                                       ys, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
  if (!ok) DrawError();
}
