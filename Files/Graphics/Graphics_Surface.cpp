/*
 * Keeps surfaces in a hash map by id, each owning one texture slot, and tracks which surface is
 * bound at each of the four render target indexes. Binding at index 0 saves the viewport, view,
 * culling flag and bound ids in a frame and pushes the device's targets; GR_Surface_ResetTarget
 * pops both, so the two stacks have to move together. Freeing or resizing unbinds a surface before
 * its texture goes. The application surface also has its size mirrored in g_AppSurface. The
 * drawing functions look the id up and pass its slot on, answering false for an unknown one.
 */
#include "Graphics/Graphics_Surface.h"

#include <cstring>
#include <new>

#include "Code/Code_Error.h"
#include "Graphics/Graphics_AppSurface.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Image.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Graphics_API/Graphics_RenderTarget.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

bool g_SkipSpriteCulling = false;

namespace {
Hash<SSurface>* g_map = nullptr;
int32_t g_nextId = 0;
int32_t g_bound[4] = {-1, -1, -1, -1};
// What surface_reset_target puts back: the view keeps its fractions (a camera
// that follows an instance has them every frame).
struct SFrame {
  int32_t viewport[4];
  float view[5];  // x, y, width, height, angle
  bool skipCulling;
  int32_t bound[4];
};
// Counted in words of 14 (GR_Surface_StackWords), as the stack has always been.
constexpr int32_t kFrameWords = 14;
// As words this is 36 * 14 = 504, the value at which GR_Surface_SetTarget refuses.
constexpr int32_t kMaxFrames = 36;
SFrame g_stack[kMaxFrames];
int32_t g_top = 0;
SSurfaceGUIHooks g_gui = {nullptr, nullptr};

Hash<SSurface>* Map() {
  // Made at first use and constructed inside a MEM_ALLOC block, so GR_Surface_ClearMap has to run
  // the destructor itself before freeing the block.
  if (!g_map) g_map = new (MEM_ALLOC(sizeof(Hash<SSurface>))) Hash<SSurface>(128, HASH_FREE);
  return g_map;
}

bool IsApp(int32_t id) { return id == g_AppSurface.surfaceId; }

// Unbinds the surface everywhere and frees its texture, but leaves the map entry: the caller
// deletes it or fills it anew.
void Release(SSurface* s) {
  // Only index 0 pushes a frame: resetting for a surface bound at 1 to 3
  // would pop the frame of whatever target index 0 holds.
  if (g_bound[0] == s->id) GR_Surface_ResetTarget();
  // Comes after the reset, which restores all four bound ids from its frame, so the ids tested are
  // the current ones.
  for (int32_t i = 1; i < 4; ++i)
    if (g_bound[i] == s->id) {
      GR_D3D_UnsetRenderTarget(i);
      g_bound[i] = -1;
    }
  GR_Texture_Free(s->textureSlot);
}

}  // namespace

void GR_Surface_SetGUIHooks(const SSurfaceGUIHooks& hooks) { g_gui = hooks; }
int32_t GR_Surface_BoundId(int32_t index) { return index >= 0 && index < 4 ? g_bound[index] : -1; }
int32_t GR_Surface_StackWords() { return g_top; }
// A frame still on the stack counts as a target too, even when no id is bound.
bool GR_Surface_AnyTarget() {
  for (int32_t id : g_bound)
    if (id != -1) return true;
  return g_top > 0;
}

// A negative id makes a new entry under the next unused number. Any other id must exist already
// and gets a new texture; its old slot is overwritten here, so it has to be released beforehand,
// as GR_Surface_Resize does.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
  SSurface* s;
  if (id < 0) {
    while (Map()->Find(g_nextId)) ++g_nextId;
    id = g_nextId++;
    s = static_cast<SSurface*>(MEM_ALLOC(sizeof(SSurface)));
    s->id = id;
    s->textureSlot = -1;
    Map()->Insert(id, s);
  } else {
    s = Map()->Find(id);
    if (!s) return -1;
  }
  int32_t slot = GR_Texture_Create(width, height, true);
  if (slot < 0) {
    if (IsApp(id)) g_AppSurface.width = g_AppSurface.height = 1;
    // The entry goes even if it existed before the call, so a resize that fails also ends the
    // surface.
    Map()->Delete(id, HASH_FREE);
    return -1;
  }
  s->textureSlot = slot;
  s->width = width;
  s->height = height;
  if (IsApp(id)) {
    g_AppSurface.width = width;
    g_AppSurface.height = height;
  }
  return id;
}

SSurface* GR_Surface_Find(int32_t id) { return g_map ? g_map->Find(id) : nullptr; }
bool GR_Surface_Exists(int32_t id) { return GR_Surface_Find(id) != nullptr; }

// The answer is the full number of surfaces whatever max is: with 5 surfaces and a max of 3, three
// ids are written and 5 is returned. A null out only counts.
int32_t GR_Surface_Ids(int32_t* out, int32_t max) {
  if (!g_map) return 0;
  int32_t n = 0;
  Hash<SSurface>::Iterator it;
  for (SSurface* s = g_map->First(&it); s; s = g_map->Next(&it), ++n)
    if (out && n < max) out[n] = s->id;
  return n;
}

void GR_Surface_Free(int32_t id, bool force) {
  // The application surface goes only when forced.
  if (IsApp(id) && !force) return;
  SSurface* s = GR_Surface_Find(id);
  if (!s) return;
  // Waiting vertices may use this texture, so they are drawn before it is freed.
  GraphicsFlush();
  Release(s);
  g_map->Delete(id, HASH_FREE);
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  SSurface* s = GR_Surface_Find(id);
  if (!s) return false;
  GraphicsFlush();
  Release(s);
  // The entry stays in the map with no texture until GR_Surface_Create fills it under the same id.
  s->textureSlot = -1;
  s->width = s->height = 0;
  if (IsApp(id)) g_AppSurface.width = g_AppSurface.height = 1;
  return GR_Surface_Create(width, height, id) >= 0;
}

int32_t GR_Surface_GetWidth(int32_t id) {
  // The application surface answers with its mirrored size, not the entry's own.
  if (IsApp(id) && GR_Surface_Exists(id)) return g_AppSurface.width;
  SSurface* s = GR_Surface_Find(id);
  return s ? s->width : -1;
}
int32_t GR_Surface_GetHeight(int32_t id) {
  if (IsApp(id) && GR_Surface_Exists(id)) return g_AppSurface.height;
  SSurface* s = GR_Surface_Find(id);
  return s ? s->height : -1;
}
int32_t GR_Surface_GetTexture(int32_t id) {
  SSurface* s = GR_Surface_Find(id);
  return s ? s->textureSlot : -1;
}

// Index 0 replaces the view and so saves a frame first; indexes 1 to 3 only add a target and leave
// view and stack alone.
bool GR_Surface_SetTarget(int32_t index, int32_t id) {
  if (index < 0 || index > 3 || !GR_D3D_Device()) return false;
  GraphicsFlush();
  SSurface* s = GR_Surface_Find(id);
  if (!s) return false;
  // Already bound at this index: nothing changes and no second frame is pushed.
  if (g_bound[index] == id) return true;
  STexture* t = GR_Texture_Get(s->textureSlot);
  if (!t) return false;
  if (g_top >= kMaxFrames * kFrameWords) return false;
  if (index > 0) {
    // A target the device refuses is not recorded as bound.
    if (!GR_D3D_SetRenderTarget(index, t)) return false;
    g_bound[index] = id;
    return true;
  }
  // The stack counts words, so a top of 28 means two frames are in use and frame 2 is written
  // next.
  SFrame& f = g_stack[g_top / kFrameWords];
  // Taken before anything is bound, so it holds the state that GR_Surface_ResetTarget must bring
  // back.
  f = {{g_View.viewportX, g_View.viewportY, g_View.viewportWidth, g_View.viewportHeight},
       {g_View.viewX, g_View.viewY, g_View.viewWidth, g_View.viewHeight, g_View.viewAngle},
       g_SkipSpriteCulling,
       {g_bound[0], g_bound[1], g_bound[2], g_bound[3]}};
  g_top += kFrameWords;
  if (!GR_D3D_PushRenderTargets()) {
    // The frame just pushed would belong to no target: take it back off.
    g_top -= kFrameWords;
    Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
               false);
    return false;
  }
  if (!GR_D3D_SetRenderTarget(0, t)) return false;
  GR_SetViewport(0, 0, s->width, s->height);
  // One view unit to a surface pixel, with the origin at the top left and no rotation.
  GR_SetView(0, 0, float(s->width), float(s->height), 0);
  g_bound[0] = id;
  return true;
}

bool GR_Surface_ResetTarget() {
  if (!GR_D3D_Device()) return false;
  GraphicsFlush();
  // The device's targets are popped first. When there are none the frames stay untouched, and
  // GR_Surface_EndFrame drops them.
  if (!GR_D3D_PopRenderTargets()) return false;
  if (g_top == 0) {
    g_bound[0] = -1;
    return false;
  }
  g_top -= kFrameWords;
  const SFrame& f = g_stack[g_top / kFrameWords];
  for (int32_t i = 0; i < 4; ++i) g_bound[i] = f.bound[i];
  g_SkipSpriteCulling = f.skipCulling;
  // During GUI drawing the hook sets the projection afresh in place of the frame's saved viewport
  // and view.
  if (g_gui.drawingGUI && g_gui.drawingGUI() && g_gui.setProjection) {
    g_gui.setProjection();
  } else {
    GR_SetViewport(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
    GR_SetView(f.view[0], f.view[1], f.view[2], f.view[3], f.view[4]);
  }
  return true;
}

void GR_Surface_EndFrame() {
  // Undone as surface_reset_target undoes them, the view and bound ids included.
  while (g_top > 0)
    if (!GR_Surface_ResetTarget()) break;
  // Frames whose device targets are gone already go all the same.
  g_top = 0;
  g_bound[0] = -1;
}

STARTUP_CODE void GR_Surface_FreeAll() {
  if (g_map) {
    Hash<SSurface>::Iterator it;
    for (SSurface* s = g_map->First(&it); s; s = g_map->Next(&it)) Release(s);
    // The entries go only after the walk, so the iterator never stands on a freed surface.
    g_map->Clear(HASH_FREE);
  }
  g_AppSurface.surfaceId = APPSURFACE_NOT_MADE;
}

// Only forgets the entries and resets the numbering. Textures are not freed here, so live surfaces
// need GR_Surface_FreeAll first.
void GR_Surface_ClearMap() {
  if (g_map) {
    g_map->~Hash<SSurface>();
    MEM_FREE(g_map);
    g_map = nullptr;
  }
  g_nextId = 0;
  g_top = 0;
  for (auto& b : g_bound) b = -1;
}

bool GR_Surface_Draw(int32_t id, float x, float y) {
  SSurface* s = GR_Surface_Find(id);
  return s && GR_Texture_Draw(s->textureSlot, x, y);
}

bool GR_Surface_DrawExt(int32_t id, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
  SSurface* s = GR_Surface_Find(id);
  // Angles come in degrees and are passed on in radians: 90 becomes about 1.5708.
  return s && GR_Texture_DrawExt(s->textureSlot, 0, 0, x, y, xs, ys, angle * 0.017453292f, colour, alpha);
}

bool GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha) {
  SSurface* s = GR_Surface_Find(id);
  // The sizes checked here are divisors below. A width of 200 for a surface 100 wide gives a scale
  // of 2.
  if (!s || w <= 0 || h <= 0 || s->width <= 0 || s->height <= 0) return false;
  return GR_Texture_DrawExt(s->textureSlot, 0, 0, x, y, w / float(s->width), h / float(s->height), 0, colour, alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                         uint32_t colour, float alpha) {
  SSurface* s = GR_Surface_Find(id);
  return s && GR_Texture_DrawPart(s->textureSlot, left, top, w, h, x, y, xs, ys, 0, colour, alpha);
}

bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xs, float ys,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  SSurface* s = GR_Surface_Find(id);
  return s && GR_Texture_DrawGeneral(s->textureSlot, left, top, w, h, x, y, xs, ys, angle * 0.017453292f, c1, c2, c3,
                                     c4, alpha);
}

bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xs, float ys, bool htiled, bool vtiled, float areaX,
                          float areaY, float areaW, float areaH, uint32_t colour, float alpha) {
  SSurface* s = GR_Surface_Find(id);
  return s && GR_Texture_DrawTiled(s->textureSlot, 0, 0, x, y, xs, ys, htiled, vtiled, areaX, areaY, areaW, areaH,
                                   colour, alpha);
}

namespace {
// `pixels` holds w x h words (the read-back's block is always the asked size).
TBitmap* BitmapFromPixels(const uint32_t* pixels, int32_t w, int32_t h) {
  TBitmap* b = TBitmap_Create();
  b->SetFormat(7);
  b->SetWidth(w);
  b->SetHeight(h);
  int32_t pitch = 0;
  uint8_t* base = static_cast<uint8_t*>(b->Lock(0, nullptr, &pitch));
  if (pixels && base)
    for (int32_t y = 0; y < h; ++y) memcpy(base + int64_t(y) * pitch, pixels + int64_t(y) * w, size_t(w) * 4);
  b->Unlock(base);
  return b;
}
}  // namespace

TBitmap* GR_Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!GR_D3D_Device()) return nullptr;
  // What is still waiting in the batcher has to reach the surface before it is read.
  GraphicsFlush();
  SSurface* s = GR_Surface_Find(id);
  STexture* t = s ? GR_Texture_Get(s->textureSlot) : nullptr;
  if (!t) return nullptr;
  uint32_t* pixels = GR_D3D_ReadTexturePixels(t, x, y, w, h);
  if (!pixels) return nullptr;
  TBitmap* b = BitmapFromPixels(pixels, w, h);
  MEM_FREE(pixels);
  return b;
}

bool GR_ScreenReadRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  int32_t vw = g_View.visibleRight - g_View.visibleLeft, vh = g_View.visibleBottom - g_View.visibleTop;
  // The sum is taken in 64 bits so that a huge width cannot wrap. In a view 640 wide, x 600 with w
  // 100 leaves 40; x 700 leaves -60, which the last line turns down.
  if (int64_t(*x) + *w > vw) *w = vw - *x;
  if (int64_t(*y) + *h > vh) *h = vh - *y;
  return *w >= 1 && *h >= 1;
}

TBitmap* GR_ReadScreenToBitmap(int32_t x, int32_t y, int32_t w, int32_t h) {
  // A view over a vast room could ask for more than a bitmap's size can count.
  if (!GR_ScreenReadRect(&x, &y, &w, &h) || int64_t(w) * h > IMAGE_MAX_PIXELS) return nullptr;
  int32_t vw = g_View.visibleRight - g_View.visibleLeft, vh = g_View.visibleBottom - g_View.visibleTop;
  // Passed by address, so the read-back can answer with another size than the one asked for.
  int32_t rw = w, rh = h;
  uint32_t* pixels = GR_D3D_ReadScreenPixels(vw, vh, x, y, &rw, &rh);
  // Made at the asked size before the read is checked, so a failed read still gives a bitmap, just
  // with no pixels copied.
  TBitmap* b = BitmapFromPixels(nullptr, w, h);
  if (pixels) {
    int32_t pitch = 0;
    uint8_t* base = static_cast<uint8_t*>(b->Lock(0, nullptr, &pitch));
    // Source rows lie rw words apart, and only the part both sizes share is copied.
    for (int32_t row = 0; row < rh && row < h; ++row)
      memcpy(base + int64_t(row) * pitch, pixels + int64_t(row) * rw, size_t(rw < w ? rw : w) * 4);
    b->Unlock(base);
    MEM_FREE(pixels);
  }
  return b;
}

uint32_t GR_GetScreenPixel(int32_t x, int32_t y) {
  // A surface target (the application surface, a view's) is read over its own
  // size, which may pass the window's; the back buffer over the drawing area.
  int32_t w = 1, h = 1, lw = g_View.drawWidth, lh = g_View.drawHeight;
  if (const STexture* bound = GR_D3D_BoundTargetTexture(0)) {
    lw = bound->Width();
    lh = bound->Height();
  }
  uint32_t* p = GR_D3D_ReadScreenPixels(lw, lh, x, y, &w, &h);
  if (!p) return 0;
  uint32_t c = p[0];
  MEM_FREE(p);
  // Swaps the lowest and third bytes and keeps the other two: 0xFF112233 becomes 0xFF332211.
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
}
