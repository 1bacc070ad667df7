#include "Graphics/Graphics_TextureSlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Base/Console.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Colour.h"
#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"
#include "Runner/Runner_Form.h"

bool g_CornerIds = false;

namespace {
STextureSlot** g_slots = nullptr;
int32_t g_slotCount = 0;
int32_t g_slotCapacity = 0;  // entries g_slots has room for
SFreeSlots g_freeSlots;      // freed slots, reused lowest first

STextureSlot* Slot(int32_t id) {
  if (id < 0 || id >= g_slotCount || !g_slots[id] || !g_slots[id]->inUse) return nullptr;
  return g_slots[id];
}

enum Corner { TL, TR, BR, BL };
uint32_t WithCorner(uint32_t colour, Corner c) {
  if (!g_CornerIds) return colour;
  colour &= ~0x00010001u;
  switch (c) {
    case TL: return colour;
    case TR: return colour | 1u;
    case BR: return colour | 0x10000u;
    default: return colour | 0x10001u;
  }
}

struct SPoint {
  float x, y;
};
SPoint Rotate(float lx, float ly, float x, float y, float angle, float threshold) {
  if (std::fabs(angle) < threshold) return SPoint{x + lx, y + ly};
  float c = std::cos(angle), s = std::sin(angle);
  return SPoint{x + lx * c + ly * s, y - lx * s + ly * c};
}

SVertexTextured V(SPoint p, uint32_t colour, float u, float v) {
  return SVertexTextured{p.x, p.y, g_GR_Depth, colour, u, v};
}

// Six vertices TL, TR, BR, BR, BL, TL.
bool EmitList(STexture* texture, const SPoint p[4], const uint32_t c[4], float u0, float v0, float u1, float v1,
              bool corners) {
  auto* v = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, texture, 24, 6));
  if (!v) return false;
  auto cc = [&](int32_t i) { return corners ? WithCorner(c[i], Corner(i)) : c[i]; };
  v[0] = V(p[TL], cc(TL), u0, v0);
  v[1] = V(p[TR], cc(TR), u1, v0);
  v[2] = V(p[BR], cc(BR), u1, v1);
  v[3] = v[2];
  v[4] = V(p[BL], cc(BL), u0, v1);
  v[5] = v[0];
  return true;
}

// Four vertices TL, TR, BR, BL as a fan.
bool EmitFan(STexture* texture, const SPoint p[4], const uint32_t c[4], float u0, float v0, float u1, float v1) {
  auto* v = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(HPT_TRIANGLEFAN, texture, 24, 4));
  if (!v) return false;
  v[0] = V(p[TL], c[TL], u0, v0);
  v[1] = V(p[TR], c[TR], u1, v0);
  v[2] = V(p[BR], c[BR], u1, v1);
  v[3] = V(p[BL], c[BL], u0, v1);
  return true;
}

void Rect(SPoint out[4], float left, float top, float right, float bottom, float x, float y, float angle,
          float threshold) {
  out[TL] = Rotate(left, top, x, y, angle, threshold);
  out[TR] = Rotate(right, top, x, y, angle, threshold);
  out[BR] = Rotate(right, bottom, x, y, angle, threshold);
  out[BL] = Rotate(left, bottom, x, y, angle, threshold);
}

uint32_t AlphaRound(float alpha) {
  long a = std::lround(alpha * 255.0f);
  return uint32_t(a < 0 ? 0 : a > 255 ? 255 : a);
}
uint32_t AlphaTrunc(float alpha) {
  float a = alpha * 255.0f;
  return uint32_t(a < 0 ? 0 : a > 255 ? 255 : int32_t(a));
}

STextureSlot* EntrySlot(const TPAGE_ENTRY* e) { return e ? Slot(e->Get(TPAGE_ENTRY::PAGE)) : nullptr; }

void FixCrop(TPAGE_ENTRY* e) {
  if (e->Get(TPAGE_ENTRY::CROPW) == 0) e->Set(TPAGE_ENTRY::CROPW, 1);
  if (e->Get(TPAGE_ENTRY::CROPH) == 0) e->Set(TPAGE_ENTRY::CROPH, 1);
}

void EntryUV(const TPAGE_ENTRY* e, const STextureSlot* s, float* u0, float* v0, float* u1, float* v1) {
  *u0 = float(e->Get(TPAGE_ENTRY::X)) * s->texelWidth;
  *v0 = float(e->Get(TPAGE_ENTRY::Y)) * s->texelHeight;
  *u1 = float(e->Get(TPAGE_ENTRY::X) + e->Get(TPAGE_ENTRY::W)) * s->texelWidth;
  *v1 = float(e->Get(TPAGE_ENTRY::Y) + e->Get(TPAGE_ENTRY::H)) * s->texelHeight;
}

// The part rectangle cut against the crop margins (shared by the part emitters).
struct SCut {
  float startX, startY, width, height, x, y;
};
SCut CutPart(const TPAGE_ENTRY* e, float left, float top, float width, float height, float x, float y, float xs,
             float ys, float angle) {
  SCut c{0, 0, width, height, x, y};
  float ox = e->Get(TPAGE_ENTRY::XOFFSET), oy = e->Get(TPAGE_ENTRY::YOFFSET);
  float ca = std::cos(angle), sa = std::sin(angle);
  if (ox > left) {
    float d = ox - left;
    c.width -= d;
    c.x += std::trunc(d * ca * xs);
    c.y -= std::trunc(d * sa * ys);
  } else {
    c.startX = left - ox;
  }
  if (oy > top) {
    float d = oy - top;
    c.height -= d;
    c.x += std::trunc(d * sa * xs);
    c.y += std::trunc(d * ca * ys);
  } else {
    c.startY = top - oy;
  }
  float cw = e->Get(TPAGE_ENTRY::CROPW), ch = e->Get(TPAGE_ENTRY::CROPH);
  if (c.width > cw) c.width = cw;
  if (c.height > ch) c.height = ch;
  return c;
}

// --- tiling: the work is bounded by what the current target can show.

// The current target's visible area in drawing coordinates, found by taking
// the corners of the clip square back through the whole transform onto the
// drawing plane (the current depth). Known: a bounding rectangle; nothing: the
// plane is seen edge-on; unknown: the plane's horizon is in sight (or the
// transform is not set up), so the area has no bound of its own.
enum EVisible { VISIBLE_KNOWN, VISIBLE_NOTHING, VISIBLE_UNKNOWN };
struct SArea {
  double left, top, right, bottom;
};
// The visible area itself: a convex quadrilateral (corners in order). A
// turned view shows far fewer tiles than its bounding rectangle holds.
struct SQuad {
  double x[4], y[4];
  void FromArea(const SArea& a) {
    x[0] = x[3] = a.left;
    x[1] = x[2] = a.right;
    y[0] = y[1] = a.top;
    y[2] = y[3] = a.bottom;
  }
  bool Upright() const { return x[0] == x[3] && x[1] == x[2] && y[0] == y[1] && y[2] == y[3]; }
  // The x range the quad covers between y0 and y1; false when it misses.
  bool Span(double y0, double y1, double* x0, double* x1) const {
    bool any = false;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int32_t i = 0; i < 4; ++i) {
      int32_t k = (i + 1) % 4;
      double ya = y[i], yb = y[k];
      if (std::max(ya, yb) < y0 || std::min(ya, yb) > y1) continue;
      double t0 = 0, t1 = 1;
      if (ya != yb) {
        t0 = (y0 - ya) / (yb - ya);
        t1 = (y1 - ya) / (yb - ya);
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, 1.0);
      }
      for (double t : {t0, t1}) {
        double px = x[i] + (x[k] - x[i]) * t;
        lo = std::min(lo, px);
        hi = std::max(hi, px);
      }
      any = true;
    }
    *x0 = lo;
    *x1 = hi;
    return any && std::isfinite(lo) && std::isfinite(hi);
  }
};
EVisible VisibleArea(SArea* a, SQuad* quad) {
  quad->FromArea(*a);
  const float(*m)[4] = g_View.matrices[MATRIX_WVP].m;
  double z = g_GR_Depth;
  // Row vector (x, y, 1) times h gives clip x, y and w.
  double h[3][3] = {{m[0][0], m[0][1], m[0][3]},
                    {m[1][0], m[1][1], m[1][3]},
                    {z * m[2][0] + m[3][0], z * m[2][1] + m[3][1], z * m[2][3] + m[3][3]}};
  double inv[3][3];
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      int32_t r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = h[r1][c1] * h[r2][c2] - h[r1][c2] * h[r2][c1];
    }
  double det = h[0][0] * inv[0][0] + h[0][1] * inv[1][0] + h[0][2] * inv[2][0];
  bool all0 = true;
  for (const auto& row : h)
    for (double v : row) all0 = all0 && v == 0;
  if (all0 || !std::isfinite(det)) return VISIBLE_UNKNOWN;
  if (det == 0) return VISIBLE_NOTHING;
  SArea out{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  SQuad q;
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int32_t i = 0; i < 4; ++i) {
    double cx = corners[i][0], cy = corners[i][1];
    // (cx, cy, 1) times the inverse: a point of the plane and 1 / its clip w.
    double p = (cx * inv[0][0] + cy * inv[1][0] + inv[2][0]) / det;
    double r = (cx * inv[0][1] + cy * inv[1][1] + inv[2][1]) / det;
    double w = (cx * inv[0][2] + cy * inv[1][2] + inv[2][2]) / det;
    if (!(w > 0)) return VISIBLE_UNKNOWN;
    q.x[i] = p / w;
    q.y[i] = r / w;
    out.left = std::min(out.left, q.x[i]);
    out.right = std::max(out.right, q.x[i]);
    out.top = std::min(out.top, q.y[i]);
    out.bottom = std::max(out.bottom, q.y[i]);
  }
  if (!std::isfinite(out.left + out.right + out.top + out.bottom)) return VISIBLE_UNKNOWN;
  *a = out;
  *quad = q;
  return VISIBLE_KNOWN;
}

// The most tiles a tiling may draw: one per pixel of the target, twice that
// with a margin for the tiles cut by its edges at any angle (at most about
// 5 x (w + h) of them for tiles one pixel wide). Smaller tiles cannot be
// told apart.
double MaxVisibleTiles() {
  double w = std::clamp(g_View.viewportWidth, 1, 16384), h = std::clamp(g_View.viewportHeight, 1, 16384);
  return 2.0 * (w + 4) * (h + 4);
}

// Tiles several times larger than a float can hold cannot be placed.
bool FitsFloat(double size) { return size < 1e37; }

bool RefuseTiles(double count) {
  if (count <= MaxVisibleTiles()) return false;
  DebugConsole->Output("draw tiled: %.0f tiles are smaller than the target's pixels, not drawn\n", count);
  return true;
}

// The tiles of one axis of a slot tiling: positions first + k x step for k
// in [from, to). The walk starts as the slot tiling does (the tile at or
// before the area's start) and runs to the area's end; tiles whose quad
// (position + lo to position + hi) misses the visible range are left out.
struct STileRange {
  double first, from, to;
};
STileRange SlotTileRange(double pos, bool tiled, double areaStart, double areaEnd, double step, double lo, double hi,
                         double visStart, double visEnd) {
  STileRange r{std::round(pos), 0, 0};
  if (!tiled) {
    r.to = r.first < areaEnd && r.first + std::max(lo, hi) >= visStart && r.first + std::min(lo, hi) <= visEnd;
    return r;
  }
  r.first = std::fmod(r.first, step);
  if (r.first > 0) r.first -= step;
  double from = areaStart > r.first + step ? std::ceil((areaStart - r.first) / step - 1) : 0;
  double to = std::ceil((areaEnd - r.first) / step);
  // One tile of slack each side: rounding never drops one that shows.
  double visFrom = std::floor((visStart - std::max(lo, hi) - r.first) / step) - 1;
  double visTo = std::ceil((visEnd - std::min(lo, hi) - r.first) / step) + 1;
  // Tile indices stay whole numbers in a double.
  r.from = std::max({from, visFrom, -9007199254740992.0});
  r.to = std::min({to, visTo, 9007199254740992.0});
  if (!(r.to > r.from)) r.from = r.to = 0;
  return r;
}

// UVs are measured against the texture actually made: a RAW page's texture
// is rounded up to powers of two, an image page's keeps the image's size.
float TexelSize(const STexture* record, int32_t imageSide, bool horizontal) {
  int32_t side = record && record->texture ? (horizontal ? record->Width() : record->Height()) : imageSide;
  return side > 0 ? 1.0f / float(side) : 1.0f;
}

// One axis of a tiling: tile k at first + k x step, its quad from there + lo
// to there + hi, for k in [from, to).
struct SAxis {
  double first, step, lo, hi, from, to;
};

// Calls f(row, first column, end column) for each row of tiles. An upright
// visible area takes every tile of the axes; a turned one only the columns
// whose quads meet it (one tile of slack each side, so that rounding never
// drops one that shows). Counts in doubles: nothing here depends on the
// tiles being few.
template <typename F>
void ForEachVisibleRow(const SAxis& cols, const SAxis& rows, const SQuad& vis, F f) {
  if (vis.Upright()) {
    if (cols.to > cols.from)
      for (int64_t j = int64_t(rows.from); j < int64_t(rows.to); ++j) f(j, cols.from, cols.to);
    return;
  }
  double rLo = std::min(rows.lo, rows.hi), rHi = std::max(rows.lo, rows.hi);
  double cLo = std::min(cols.lo, cols.hi), cHi = std::max(cols.lo, cols.hi);
  double margin = 0.5 * std::fabs(rows.step);
  for (int64_t j = int64_t(rows.from); j < int64_t(rows.to); ++j) {
    double ry = rows.first + double(j) * rows.step, x0, x1;
    if (!vis.Span(ry + rLo - margin, ry + rHi + margin, &x0, &x1)) continue;
    double k0 = std::max(cols.from, std::floor((x0 - cHi - cols.first) / cols.step) - 1);
    double k1 = std::min(cols.to, std::ceil((x1 - cLo - cols.first) / cols.step) + 1);
    if (k1 > k0) f(j, k0, k1);
  }
}

// The visible tiles, or -1 when they are too many for the target (said on
// the debug output) and the tiling is not drawn.
int64_t CountVisibleTiles(const SAxis& cols, const SAxis& rows, const SQuad& vis) {
  if (RefuseTiles(rows.to - rows.from)) return -1;
  double total = 0;
  ForEachVisibleRow(cols, rows, vis, [&](int64_t, double k0, double k1) { total += k1 - k0; });
  if (RefuseTiles(total)) return -1;
  return int64_t(total);
}

// Hands out six-vertex tiles from requests of at most the tiled-vertex
// budget, so a tiling of any size is a few triangle-list draws.
class CTileWriter {
 public:
  CTileWriter(STexture* texture, int64_t tiles) : texture_(texture), left_(tiles) {}
  SVertexTextured* Next() {
    if (room_ == 0) {
      room_ = std::min<int64_t>(left_, GR_D3D_GetMaxTiledVertices() / 6);
      at_ = static_cast<SVertexTextured*>(
          GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, texture_, 24, uint32_t(room_ * 6)));
      if (!at_) {
        room_ = 0;
        return nullptr;
      }
      left_ -= room_;
    }
    --room_;
    SVertexTextured* v = at_;
    at_ += 6;
    return v;
  }

 private:
  STexture* texture_;
  int64_t left_, room_ = 0;
  SVertexTextured* at_ = nullptr;
};

int32_t NewSlot(STexture* record, int32_t w, int32_t h, float tw, float th) {
  int32_t id = GR_Texture_AllocSlot();
  if (id < 0) {
    GR_D3D_FreeTexture(record);
    return -1;
  }
  STextureSlot* s = g_slots[id];
  s->texture = record;
  s->width = int16_t(w);
  s->height = int16_t(h);
  s->texelWidth = tw;
  s->texelHeight = th;
  s->inUse = 1;
  return id;
}
}  // namespace

// --- slot table

int32_t GR_Texture_AllocSlot() {
  if (g_freeSlots.Count() == 0 && g_slotCount >= GR_TEXTURE_SLOT_LIMIT) {
    DebugConsole->Output("Texture not made: all %d texture slots are in use\n", GR_TEXTURE_SLOT_LIMIT);
    return -1;
  }
  int32_t id = Table_TakeSlot(&g_slots, &g_slotCount, &g_slotCapacity, &g_freeSlots, STableGrowth{16, 1});
  if (!g_slots[id])
    g_slots[id] =
        static_cast<STextureSlot*>(MemoryManager::Alloc(sizeof(STextureSlot), "Graphics_Texture", __LINE__, true));
  return id;
}

int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget) {
  STexture* r = GR_D3D_CreateTexture(width, height, 1, renderTarget ? 1 : 0, 6);
  // A texture that cannot be made gives no slot.
  if (!r) return -1;
  return NewSlot(r, width, height, 1.0f / float(r->Width()), 1.0f / float(r->Height()));
}

int32_t GR_Texture_CreateFromRecord(STexture* record, int32_t width, int32_t height) {
  return NewSlot(record, width, height, 1.0f / float(width), 1.0f / float(height));
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, uint8_t* data, uint32_t size) {
  STextureInfo info{};
  STexture* r;
  if (width > 0 && height > 0 && uint64_t(width) * height * 4 == size)
    r = GR_D3D_CreateTextureFromPixels(reinterpret_cast<const uint32_t*>(data), width, height, &info);
  else
    r = GR_D3D_CreateTextureFromPage(data, size, &info, 6);
  return NewSlot(r, width, height, TexelSize(r, info.width, true), TexelSize(r, info.height, false));
}

int32_t GR_Texture_CreateFromPage(const uint8_t* data, uint32_t size, int32_t) {
  // RAW blocks are converted in place; a copy keeps the file image as read,
  // so a second load of the same image converts the same bytes again.
  uint8_t* copy = nullptr;
  if (data && size) {
    copy = static_cast<uint8_t*>(MEM_ALLOC_RAW(size));
    memcpy(copy, data, size);
  }
  STextureInfo info{};
  STexture* r = GR_D3D_CreateTextureFromPage(copy, size, &info, 6);
  MEM_FREE(copy);
  return NewSlot(r, info.width, info.height, TexelSize(r, info.width, true), TexelSize(r, info.height, false));
}

namespace {
int32_t PageService(const uint8_t* image, uint32_t length, int32_t, bool flag) {
  return GR_Texture_CreateFromPage(image, length, flag ? 1 : 0);
}
}  // namespace

STARTUP_CODE void GR_Texture_InstallPageLoader() { Form_Services().TextureCreateFromPage = PageService; }

int32_t GR_Texture_CreateFromBitmap(CBitmap32* bitmap) {
  if (!bitmap || !bitmap->valid) return -1;
  return GR_Texture_CreateFromData(bitmap->width, bitmap->height, reinterpret_cast<uint8_t*>(bitmap->pixels),
                                   uint32_t(bitmap->width) * bitmap->height * 4);
}

int32_t GR_Texture_CreateAlphaTexture(int32_t width, int32_t height, const uint8_t* coverage) {
  if (width < 1 || height < 1 || !coverage) return -1;
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(width) * height * 4));
  for (int32_t i = 0; i < width * height; ++i) pixels[i] = 0x00FFFFFFu | uint32_t(coverage[i]) << 24;
  int32_t id = GR_Texture_Create(width, height, false);
  bool ok = id >= 0 && GR_D3D_UpdateTexture(g_slots[id]->texture, 0, width, height, pixels);
  MEM_FREE(pixels);
  if (!ok) {
    GR_Texture_Free(id);
    return -1;
  }
  return id;
}

bool GR_Texture_Exists(int32_t id) { return Slot(id) != nullptr; }
STexture* GR_Texture_Get(int32_t id) {
  STextureSlot* s = Slot(id);
  return s ? s->texture : nullptr;
}
const STextureSlot* GR_Texture_GetSlot(int32_t id) { return Slot(id); }
int32_t GR_Texture_Count() { return g_slotCount; }

void GR_Texture_Free(int32_t id) {
  if (id < 0 || id >= g_slotCount) return;
  STextureSlot* s = g_slots[id];
  if (!s->inUse) return;
  GR_D3D_FreeTexture(s->texture);
  s->texture = nullptr;
  s->inUse = 0;
  g_freeSlots.Push(id);
}

STARTUP_CODE void GR_Texture_FreeAll() {
  for (int32_t i = 0; i < g_slotCount; ++i) {
    GR_Texture_Free(i);
    MEM_FREE(g_slots[i]);
  }
  MEM_FREE(g_slots);
  g_slots = nullptr;
  g_slotCount = 0;
  g_slotCapacity = 0;
  g_freeSlots.Clear();
  GR_Surface_ClearMap();
}

void GR_Texture_EmptyTable() {
  for (int32_t i = 0; i < g_slotCount; ++i) MEM_FREE(g_slots[i]);
  MEM_FREE(g_slots);
  g_slots = nullptr;
  g_slotCount = 0;
  g_slotCapacity = 0;
  g_freeSlots.Clear();
}

float GR_Texture_GetUExtent(int32_t id) {
  STextureSlot* s = Slot(id);
  return s ? float(s->width) * s->texelWidth : 1.0f;
}
float GR_Texture_GetVExtent(int32_t id) {
  STextureSlot* s = Slot(id);
  return s ? float(s->height) * s->texelHeight : 1.0f;
}

void GR_Texture_Preload(int32_t id) {
  STexture* t = GR_Texture_Get(id);
  if (t && t->texture && GR_D3D_Device()) GR_D3D_Device()->PreLoad(t->texture);
}
void GR_Texture_SetPriority(int32_t id, int32_t priority) {
  STexture* t = GR_Texture_Get(id);
  if (t && t->texture && GR_D3D_Device()) GR_D3D_Device()->SetPriority(t->texture, uint32_t(priority));
}
void GR_Texture_FlushAll() {
  GR_D3D_VisitTextures([](STexture*) {});
}

// --- slot emitters

bool GR_Texture_Draw(int32_t id, float x, float y) {
  STextureSlot* s = Slot(id);
  if (!s) return false;
  SPoint p[4];
  Rect(p, 0, 0, s->width, s->height, x, y, 0, 1);
  uint32_t white = 0x00FFFFFFu | g_DrawState.alpha << 24;
  uint32_t c[4] = {white, white, white, white};
  return EmitList(s->texture, p, c, 0, 0, GR_Texture_GetUExtent(id), GR_Texture_GetVExtent(id), true);
}

bool GR_Texture_DrawExt(int32_t id, float xo, float yo, float x, float y, float xs, float ys, float angle,
                        uint32_t colour, float alpha) {
  STextureSlot* s = Slot(id);
  if (!s) return false;
  if (s->width == 0 || s->height == 0) {
    s->width = s->height = 8;
    s->texelWidth = s->texelHeight = 0.125f;
  }
  float left = -xo * xs, top = -yo * ys;
  SPoint p[4];
  Rect(p, left, top, left + s->width * xs, top + s->height * ys, x, y, angle, 0.001f);
  uint32_t col = Colour_ToARGB(colour, alpha);
  uint32_t c[4] = {col, col, col, col};
  return EmitList(s->texture, p, c, 0, 0, GR_Texture_GetUExtent(id), GR_Texture_GetVExtent(id), false);
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha) {
  STextureSlot* s = Slot(id);
  if (!s) return false;
  SPoint p[4];
  Rect(p, 0, 0, width * xs, height * ys, x, y, angle, 0.001f);
  uint32_t col = Colour_ToARGB(colour, alpha);
  uint32_t c[4] = {col, col, col, col};
  return EmitFan(s->texture, p, c, left * s->texelWidth, top * s->texelHeight, (left + width) * s->texelWidth,
                 (top + height) * s->texelHeight);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                            float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  STextureSlot* s = Slot(id);
  if (!s) return false;
  uint32_t a = AlphaTrunc(alpha);
  uint32_t c[4] = {Colour_BGRToARGB(c1, a), Colour_BGRToARGB(c2, a), Colour_BGRToARGB(c3, a), Colour_BGRToARGB(c4, a)};
  float W = width * xs, H = height * ys;
  SPoint p[4];
  if (std::fabs(angle) < 0.01f)
    Rect(p, 0, 0, W, H, x, y, 0, 1);
  else
    Rect(p, -0.5f, -0.5f, W, H, x, y, angle, 0.01f);
  return EmitFan(s->texture, p, c, left * s->texelWidth, top * s->texelHeight, (left + width) * s->texelWidth,
                 (top + height) * s->texelHeight);
}

bool GR_Texture_DrawTiled(int32_t id, float xo, float yo, float x, float y, float xs, float ys, bool htiled,
                          bool vtiled, float areaX, float areaY, float areaW, float areaH, uint32_t colour,
                          float alpha) {
  STextureSlot* s = Slot(id);
  if (!s) return false;
  double tw = std::trunc(double(s->width) * xs), th = std::trunc(double(s->height) * ys);
  if (!(tw > 0) || !(th > 0)) return false;
  double left = -double(xs) * xo, right = left + double(s->width) * xs;
  double top = -double(ys) * yo, bottom = top + double(s->height) * ys;
  if (!FitsFloat(tw + th + std::fabs(left) + std::fabs(right) + std::fabs(top) + std::fabs(bottom)) ||
      !std::isfinite(x) || !std::isfinite(y))
    return false;
  // Without a bound of its own the area is the caller's.
  SArea vis{double(areaX), double(areaY), double(areaX) + areaW, double(areaY) + areaH};
  SQuad quad;
  if (VisibleArea(&vis, &quad) == VISIBLE_NOTHING) return true;
  STileRange c = SlotTileRange(x, htiled, areaX, double(areaX) + areaW, tw, left, right, vis.left, vis.right);
  STileRange r = SlotTileRange(y, vtiled, areaY, double(areaY) + areaH, th, top, bottom, vis.top, vis.bottom);
  SAxis cols{c.first, tw, left, right, c.from, c.to}, rows{r.first, th, top, bottom, r.from, r.to};
  int64_t tiles = CountVisibleTiles(cols, rows, quad);
  if (tiles < 0) return false;
  uint32_t col = Colour_BGRToARGB(colour, AlphaRound(alpha));
  float u1 = GR_Texture_GetUExtent(id), v1 = GR_Texture_GetVExtent(id);
  // Triangle lists, as the page tiling writes them, so that the tiles share
  // draws; each quad is split along the same diagonal as a fan of it.
  CTileWriter out(s->texture, tiles);
  bool ok = true;
  ForEachVisibleRow(cols, rows, quad, [&](int64_t j, double k0, double k1) {
    float t = float(r.first + double(j) * th + top), b = float(r.first + double(j) * th + bottom);
    for (int64_t i = int64_t(k0); ok && i < int64_t(k1); ++i) {
      double cx = c.first + double(i) * tw;
      float l = float(cx + left), rt = float(cx + right);
      SVertexTextured* v = out.Next();
      if (!v) {
        ok = false;
        break;
      }
      v[0] = V(SPoint{l, t}, col, 0, 0);
      v[1] = V(SPoint{rt, t}, col, u1, 0);
      v[2] = V(SPoint{rt, b}, col, u1, v1);
      v[3] = v[2];
      v[4] = V(SPoint{l, b}, col, 0, v1);
      v[5] = v[0];
    }
  });
  return ok;
}

// --- page-entry emitters

bool GR_PageEntry_Draw(TPAGE_ENTRY* e, float x, float y) {
  STextureSlot* s = EntrySlot(e);
  if (!s) return false;
  FixCrop(e);
  float l = x + e->Get(TPAGE_ENTRY::XOFFSET), t = y + e->Get(TPAGE_ENTRY::YOFFSET);
  SPoint p[4];
  Rect(p, l, t, l + e->Get(TPAGE_ENTRY::CROPW), t + e->Get(TPAGE_ENTRY::CROPH), 0, 0, 0, 1);
  uint32_t white = 0x00FFFFFFu | g_DrawState.alpha << 24;
  uint32_t c[4] = {white, white, white, white};
  float u0, v0, u1, v1;
  EntryUV(e, s, &u0, &v0, &u1, &v1);
  return EmitList(s->texture, p, c, u0, v0, u1, v1, true);
}

bool GR_PageEntry_DrawPos(TPAGE_ENTRY* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, uint32_t colour, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (!s) return false;
  SPoint p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  uint32_t col = Colour_ToARGB(colour, alpha);
  uint32_t c[4] = {col, col, col, col};
  float u0, v0, u1, v1;
  EntryUV(e, s, &u0, &v0, &u1, &v1);
  return EmitList(s->texture, p, c, u0, v0, u1, v1, true);
}

bool GR_PageEntry_DrawExt(TPAGE_ENTRY* e, float xo, float yo, float x, float y, float xs, float ys, float angle,
                          uint32_t colour, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (!s) return false;
  FixCrop(e);
  float left = (e->Get(TPAGE_ENTRY::XOFFSET) - xo) * xs, top = (e->Get(TPAGE_ENTRY::YOFFSET) - yo) * ys;
  SPoint p[4];
  Rect(p, left, top, left + e->Get(TPAGE_ENTRY::CROPW) * xs, top + e->Get(TPAGE_ENTRY::CROPH) * ys, x, y, angle,
       0.001f);
  uint32_t col = Colour_ToARGB(colour, alpha);
  uint32_t c[4] = {col, col, col, col};
  float u0, v0, u1, v1;
  EntryUV(e, s, &u0, &v0, &u1, &v1);
  return EmitList(s->texture, p, c, u0, v0, u1, v1, true);
}

bool GR_PageEntry_DrawPart(TPAGE_ENTRY* e, float left, float top, float width, float height, float x, float y,
                           float xs, float ys, float angle, uint32_t colour, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (!s) return false;
  SCut cut = CutPart(e, left, top, width, height, x, y, xs, ys, angle);
  SPoint p[4];
  Rect(p, 0, 0, cut.width * xs, cut.height * ys, cut.x, cut.y, angle, 0.001f);
  float cw = e->Get(TPAGE_ENTRY::CROPW), ch = e->Get(TPAGE_ENTRY::CROPH);
  float sx = float(e->Get(TPAGE_ENTRY::W)) / (cw != 0 ? cw : 1), sy = float(e->Get(TPAGE_ENTRY::H)) / (ch != 0 ? ch : 1);
  float rx = e->Get(TPAGE_ENTRY::X), ry = e->Get(TPAGE_ENTRY::Y);
  float u0 = (rx + sx * cut.startX) * s->texelWidth, u1 = (rx + sx * cut.startX + sx * cut.width) * s->texelWidth;
  float v0 = (ry + sy * cut.startY) * s->texelHeight, v1 = (ry + sy * cut.startY + sy * cut.height) * s->texelHeight;
  uint32_t col = Colour_ToARGB(colour, alpha);
  auto* v = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, s->texture, 24, 6));
  if (!v) return false;
  v[0] = V(p[TL], WithCorner(col, TL), u0, v0);
  v[1] = V(p[TR], WithCorner(col, TR), u1, v0);
  v[2] = V(p[BL], WithCorner(col, BL), u0, v1);
  v[3] = v[1];
  v[4] = V(p[BR], WithCorner(col, BR), u1, v1);
  v[5] = v[2];
  return true;
}

bool GR_PageEntry_DrawGeneral(TPAGE_ENTRY* e, float left, float top, float width, float height, float x, float y,
                              float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (!s) return false;
  uint32_t a = AlphaRound(alpha);
  SCut cut = CutPart(e, left, top, width, height, x, y, xs, ys, angle);
  SPoint p[4];
  Rect(p, 0, 0, cut.width * xs, cut.height * ys, cut.x, cut.y, angle, 0.01f);
  uint32_t c[4] = {Colour_BGRToARGB(c1, a), Colour_BGRToARGB(c2, a), Colour_BGRToARGB(c3, a), Colour_BGRToARGB(c4, a)};
  float rx = e->Get(TPAGE_ENTRY::X), ry = e->Get(TPAGE_ENTRY::Y);
  return EmitList(s->texture, p, c, (rx + cut.startX) * s->texelWidth, (ry + cut.startY) * s->texelHeight,
                  (rx + cut.startX + cut.width) * s->texelWidth, (ry + cut.startY + cut.height) * s->texelHeight, true);
}

bool GR_PageEntry_DrawTiled(TPAGE_ENTRY* e, float xo, float yo, float x, float y, float xs, float ys, bool htiled,
                            bool vtiled, float, float, float, float, uint32_t colour, float alpha) {
  STextureSlot* s = EntrySlot(e);
  if (!s || !(xs >= 0.0001f) || !(ys >= 0.0001f)) return false;
  if (!htiled && !vtiled) return GR_PageEntry_DrawExt(e, xo, yo, x, y, xs, ys, 0, colour, alpha);
  double pw = double(e->Get(TPAGE_ENTRY::ORIGW)) * xs, ph = double(e->Get(TPAGE_ENTRY::ORIGH)) * ys;
  if (!(pw > 0) || !(ph > 0) || !FitsFloat(pw + ph) || !std::isfinite(x) || !std::isfinite(y)) return false;
  SArea vis{double(g_View.visibleLeft), double(g_View.visibleTop), double(g_View.visibleRight),
            double(g_View.visibleBottom)};
  SQuad quad;
  if (VisibleArea(&vis, &quad) == VISIBLE_NOTHING) return true;
  double x0 = x, y0 = y, spanX = pw, spanY = ph;
  if (htiled) {
    x0 = vis.left + std::fmod(x0 - vis.left, pw) - pw;
    spanX = (((vis.right - vis.left) + (pw - 1)) / pw + 2) * pw;
  }
  if (vtiled) {
    y0 = vis.top + std::fmod(y0 - vis.top, ph) - ph;
    spanY = (((vis.bottom - vis.top) + (ph - 1)) / ph + 2) * ph;
  }
  double n = std::trunc(spanX / pw), m = std::trunc(spanY / ph);
  if (!(n >= 1) || !(m >= 1)) return false;
  double w = double(e->Get(TPAGE_ENTRY::CROPW)) * xs, h = double(e->Get(TPAGE_ENTRY::CROPH)) * ys;
  double offX = double(e->Get(TPAGE_ENTRY::XOFFSET)) * xs, offY = double(e->Get(TPAGE_ENTRY::YOFFSET)) * ys;
  SAxis cols{x0, pw, offX, offX + w, 0, n}, rows{y0, ph, offY, offY + h, 0, m};
  // Of the n x m tiles over the visible area's bounding rectangle, those
  // that meet the area itself.
  int64_t tiles = CountVisibleTiles(cols, rows, quad);
  if (tiles < 0) return false;
  float u0, v0, u1, v1;
  EntryUV(e, s, &u0, &v0, &u1, &v1);
  uint32_t col = Colour_ToARGB(colour, alpha);
  CTileWriter out(s->texture, tiles);
  bool ok = true;
  ForEachVisibleRow(cols, rows, quad, [&](int64_t j, double k0, double k1) {
    float top = float(y0 + offY + double(j) * ph);
    float bottom = float(double(top) + h);
    for (int64_t t = int64_t(k0); ok && t < int64_t(k1); ++t) {
      float left = float(x0 + offX + double(t) * pw);
      float right = float(double(left) + w);
      SPoint tl{left, top}, tr{right, top}, br{right, bottom}, bl{left, bottom};
      SVertexTextured* v = out.Next();
      if (!v) {
        ok = false;
        break;
      }
      v[0] = V(bl, WithCorner(col, TL), u0, v1);
      v[1] = V(tl, WithCorner(col, TR), u0, v0);
      v[2] = V(tr, WithCorner(col, BR), u1, v0);
      v[3] = V(tr, WithCorner(col, BR), u1, v0);
      v[4] = V(br, WithCorner(col, BL), u1, v1);
      v[5] = V(bl, WithCorner(col, TL), u0, v1);
    }
  });
  return ok;
}
