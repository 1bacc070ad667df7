/*
 * Builds 3D primitives and simple solid shapes out of vertices and hands them to the device or to
 * a recording. Begin picks the kind and texture, each add call goes through Put into one shared
 * array, and End submits what the array holds. When the array is full, FlushFull submits it early
 * and carries over the vertices the kind needs to go on. The shapes run whole begin/end cycles on
 * the same state, so drawing one drops the vertices of a primitive still under construction.
 */
#include "Graphics/Graphics_3DPrimitive.h"

#include <cmath>
#include <cstring>

#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_Recorder.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Graphics_Texture.h"

S3DPrimitiveState g_3DPrim = {{}, 0, 0, -1, nullptr, 1, 1, 1000, nullptr, 0};

namespace {
constexpr float kPi = 3.1415927f;

// The count at which Put flushes. Kind 4 takes three vertices a triangle, and 999 is the largest
// multiple of 3 that fits, so a flush never cuts a triangle in two.
int32_t LimitOf(int32_t kind) {
  if (kind == 0) return 0;
  return kind == 4 ? 999 : 1000;
}

// The draw colour as vertices carry it; bit 0 cleared marks it as taken from the draw colour.
uint32_t DrawColour() {
  // Only this path sets the flag, so a recording made purely of explicit colours leaves it as it
  // was.
  if (g_3DPrim.recording) g_3DPrim.recording->usedDrawColour = true;
  return g_DrawState.colour & ~1u;
}

// Turns coordinates relative to the texture entry into coordinates on its page. With X 256, CROPW
// 64 and a page 1024 wide, u 0.5 gives (32 + 256) / 1024 = 0.28125. Without an entry they stay as
// given.
void MapUV(float* u, float* v) {
  const TPAGE_ENTRY* e = g_3DPrim.entry;
  if (!e) return;
  *u = (*u * float(e->Get(TPAGE_ENTRY::CROPW)) + float(e->Get(TPAGE_ENTRY::X))) / g_3DPrim.textureWidth;
  *v = (*v * float(e->Get(TPAGE_ENTRY::CROPH)) + float(e->Get(TPAGE_ENTRY::Y))) / g_3DPrim.textureHeight;
}

void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  // The flush waits for the vertex that no longer fits, so a primitive ending exactly at the limit
  // goes out once, with no leftover piece of carried vertices.
  if (g_3DPrim.count >= g_3DPrim.flushLimit) GR_3D_FlushFull();
  // A kind without a limit (0) keeps nothing; the array never overflows.
  if (g_3DPrim.count >= 1000) return;
  g_3DPrim.vertices[g_3DPrim.count++] = SVertexNormalTextured{x, y, z, nx, ny, nz, colour, u, v};
}

// Shapes: texture repeat on around a complete begin/end cycle of their own.
struct ShapeScope {
  bool repeat;
  ShapeScope() : repeat(GR_GetTextureRepeat()) {
    // Flushed before the switch, so that what was queued earlier is still drawn with the caller's
    // repeat setting.
    GraphicsFlush();
    GR_SetTextureRepeat(true);
  }
  ~ShapeScope() {
    // The shape itself must go out while repeat is still on; only then does the caller's setting
    // come back.
    GraphicsFlush();
    GR_SetTextureRepeat(repeat);
  }
};

void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  MapUV(&u, &v);
  Put(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

// Cosines and sines around a full turn, with steps held to 3 .. 128. Entry `steps` repeats the
// first angle to close the ring, hence 129 places: 4 steps give 0, 90, 180, 270 and 360 degrees.
struct CircleTable {
  int32_t steps;
  float c[129], s[129];
  explicit CircleTable(int32_t n) {
    steps = n < 3 ? 3 : n > 128 ? 128 : n;
    for (int32_t i = 0; i <= steps; ++i) {
      float a = float(i) * 2 * kPi / float(steps);
      c[i] = std::cos(a);
      s[i] = std::sin(a);
    }
  }
};
}  // namespace

// The texture sizes keep their old values: MapUV reads them only with an entry set, and Begin sets
// both together. The recording is let go here, not freed.
void GR_3D_ResetPrimitiveState() {
  g_3DPrim.count = 0;
  g_3DPrim.kind = 0;
  g_3DPrim.textureSlot = -1;
  g_3DPrim.entry = nullptr;
  g_3DPrim.flushLimit = 1000;
  g_3DPrim.recording = nullptr;
}

// Swaps the first and third colour bytes and puts alpha, clamped to 0 .. 1 and cut to a whole
// number, on top: 0x332211 with alpha 0.5 becomes 0x7F112233.
uint32_t GR_3D_ExplicitColour(uint32_t colour, float alpha) {
  float a = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  uint32_t ab = uint32_t(a * 255.0f);
  colour |= 1;
  return ab << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// Vertices not yet ended are discarded. A handle that resolves to neither a slot nor an entry
// leaves slot -1, which draws untextured.
void GR_3D_PrimitiveBegin(int32_t kind, int64_t texture) {
  g_3DPrim.count = 0;
  g_3DPrim.kind = kind;
  g_3DPrim.entry = nullptr;
  g_3DPrim.textureSlot = -1;
  g_3DPrim.flushLimit = LimitOf(kind);
  STextureHandle h = GR_TextureHandle_Resolve(texture);
  if (h.kind == TEXHANDLE_SLOT) g_3DPrim.textureSlot = h.slot;
  if (h.kind != TEXHANDLE_ENTRY) return;
  g_3DPrim.entry = h.entry;
  g_3DPrim.textureSlot = h.slot;
  g_3DPrim.textureWidth = float(h.texture->Width());
  g_3DPrim.textureHeight = float(h.texture->Height());
}

// Submits but does not clear the count; Begin and FlushFull do that. Kinds outside 1 .. 6 and
// empty primitives give nothing.
void GR_3D_PrimitiveEnd() {
  int32_t kind = g_3DPrim.kind, n = g_3DPrim.count;
  if (kind < 1 || kind > 6 || n <= 0) return;
  // A recording receives no texture from here, though the coordinates in the vertices are already
  // mapped to the page of the entry chosen in Begin.
  if (g_3DPrim.recording) {
    g_3DPrim.recording->AddPrimitive(kind, n, g_3DPrim.vertices);
    return;
  }
  STexture* t = g_3DPrim.textureSlot >= 0 ? GR_Texture_Get(g_3DPrim.textureSlot) : nullptr;
  // 36 is the vertex size: six floats, the colour and two floats, 4 bytes each. It has to agree
  // with the sizeof in the copy below. On null the primitive is dropped.
  void* p = GR_D3D_BeginPrimitive(kind, t, 36, uint32_t(n));
  if (p) memcpy(p, g_3DPrim.vertices, size_t(n) * sizeof(SVertexNormalTextured));
}

void GR_3D_FlushFull() {
  int32_t kind = g_3DPrim.kind, n = g_3DPrim.count;
  // Copied out first, because the carried vertices are written over the start of the same array.
  SVertexNormalTextured first = g_3DPrim.vertices[0];
  SVertexNormalTextured last = n > 0 ? g_3DPrim.vertices[n - 1] : first;
  SVertexNormalTextured beforeLast = n > 1 ? g_3DPrim.vertices[n - 2] : first;
  GR_3D_PrimitiveEnd();
  g_3DPrim.count = 0;
  if (n <= 0) return;
  SVertexNormalTextured* v = g_3DPrim.vertices;
  switch (kind) {
    case 3:
      // A line strip goes on from its last point.
      v[0] = last;
      g_3DPrim.count = 1;
      break;
    case 6:
      // A fan needs its centre and its last rim point: the next vertex then forms the triangle
      // first, last, new.
      v[0] = first;
      v[1] = last;
      g_3DPrim.count = 2;
      break;
    case 5:
      // Facing alternates along a strip, so the next triangle must keep its parity. After 5
      // vertices the next is triangle 3, an odd one; the repeated vertex makes triangle 0 empty
      // and puts it at place 1, odd again. At Put's limit of 1000 the count is even.
      if (n % 2 == 0) {
        v[0] = beforeLast;
        v[1] = last;
        g_3DPrim.count = 2;
      } else {
        // A repeated vertex keeps the facing of the triangles that follow.
        v[0] = beforeLast;
        v[1] = beforeLast;
        v[2] = last;
        g_3DPrim.count = 3;
      }
      break;
    default: break;
  }
}

// The variants without texture coordinates store 0, 0 directly, not through MapUV.
void GR_3D_AddVertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }
void GR_3D_AddVertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, GR_3D_ExplicitColour(colour, alpha), 0, 0);
}
void GR_3D_AddVertexTexture(float x, float y, float z, float u, float v) {
  MapUV(&u, &v);
  Put(x, y, z, 0, 0, 0, DrawColour(), u, v);
}
void GR_3D_AddVertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  MapUV(&u, &v);
  Put(x, y, z, 0, 0, 0, GR_3D_ExplicitColour(colour, alpha), u, v);
}
void GR_3D_AddVertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Put(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}
void GR_3D_AddVertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  Put(x, y, z, nx, ny, nz, GR_3D_ExplicitColour(colour, alpha), 0, 0);
}
void GR_3D_AddVertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  MapUV(&u, &v);
  Put(x, y, z, nx, ny, nz, DrawColour(), u, v);
}
void GR_3D_AddVertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                        uint32_t colour, float alpha) {
  MapUV(&u, &v);
  Put(x, y, z, nx, ny, nz, GR_3D_ExplicitColour(colour, alpha), u, v);
}

// Six faces of two triangles, 36 vertices in one batch. Each table lists the two coordinates that
// vary over a face; the loops below add the fixed one and the normal. Opposite faces run in
// opposite directions, so with x1 < x2, y1 < y2 and z1 < z2 all wind the same way seen from
// outside.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  ShapeScope scope;
  GR_3D_PrimitiveBegin(4, texture);
  struct C { float a, b, u, v; };
  const C zface1[6] = {{x1, y1, 0, 0}, {x1, y2, 0, vr}, {x2, y2, hr, vr}, {x2, y2, hr, vr}, {x2, y1, hr, 0}, {x1, y1, 0, 0}};
  const C zface2[6] = {{x1, y1, 0, 0}, {x2, y1, hr, 0}, {x2, y2, hr, vr}, {x2, y2, hr, vr}, {x1, y2, 0, vr}, {x1, y1, 0, 0}};
  const C yface2[6] = {{x1, z1, 0, 0}, {x1, z2, 0, vr}, {x2, z2, hr, vr}, {x2, z2, hr, vr}, {x2, z1, hr, 0}, {x1, z1, 0, 0}};
  const C xface2[6] = {{y2, z1, 0, 0}, {y2, z2, 0, vr}, {y1, z2, hr, vr}, {y1, z2, hr, vr}, {y1, z1, hr, 0}, {y2, z1, 0, 0}};
  const C yface1[6] = {{x2, z1, 0, 0}, {x2, z2, 0, vr}, {x1, z2, hr, vr}, {x1, z2, hr, vr}, {x1, z1, hr, 0}, {x2, z1, 0, 0}};
  const C xface1[6] = {{y1, z1, 0, 0}, {y1, z2, 0, vr}, {y2, z2, hr, vr}, {y2, z2, hr, vr}, {y2, z1, hr, 0}, {y1, z1, 0, 0}};
  for (const C& c : zface1) ShapeVertex(c.a, c.b, z1, 0, 0, -1, c.u, c.v);
  for (const C& c : zface2) ShapeVertex(c.a, c.b, z2, 0, 0, 1, c.u, c.v);
  for (const C& c : yface2) ShapeVertex(c.a, y2, c.b, 0, 1, 0, c.u, c.v);
  for (const C& c : xface2) ShapeVertex(x2, c.a, c.b, 1, 0, 0, c.u, c.v);
  for (const C& c : yface1) ShapeVertex(c.a, y1, c.b, 0, -1, 0, c.u, c.v);
  for (const C& c : xface1) ShapeVertex(x1, c.a, c.b, -1, 0, 0, c.u, c.v);
  GR_3D_PrimitiveEnd();
}

namespace {
// Fits the ellipse into the x/y box. At 128 steps the side has 258 vertices and a lid 130, so no
// batch reaches the flush limit.
void RoundBody(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
               bool closed, int32_t steps, bool cone) {
  ShapeScope scope;
  CircleTable t(steps);
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  int32_t n = t.steps;
  // A cone comes to a point at z2, so it gets only the lid at z1.
  if (closed && !cone) {
    GR_3D_PrimitiveBegin(6, texture);
    ShapeVertex(cx, cy, z2, 0, 0, 1, 0, vr);
    for (int32_t i = 0; i <= n; ++i) ShapeVertex(t.c[i] * rx + cx, t.s[i] * ry + cy, z2, 0, 0, 1, 0, vr);
    GR_3D_PrimitiveEnd();
  }
  GR_3D_PrimitiveBegin(5, texture);
  for (int32_t i = 0; i <= n; ++i) {
    // The last pair stands where the first did but carries u = hr, not 0, so the texture closes at
    // the seam. With 4 steps and hr 2, u runs 0, 0.5, 1, 1.5, 2.
    float u = float(i) * hr / float(n);
    if (cone)
      ShapeVertex(cx, cy, z2, 0, 0, 1, u, vr);
    else
      ShapeVertex(t.c[i] * rx + cx, t.s[i] * ry + cy, z2, t.c[i], t.s[i], 0, u, vr);
    ShapeVertex(t.c[i] * rx + cx, t.s[i] * ry + cy, z1, t.c[i], t.s[i], 0, u, 0);
  }
  GR_3D_PrimitiveEnd();
  if (closed) {
    GR_3D_PrimitiveBegin(6, texture);
    ShapeVertex(cx, cy, z1, 0, 0, -1, 0, 0);
    // Walked backwards, so this lid faces down where the one at z2 faces up.
    for (int32_t i = n; i >= 0; --i) ShapeVertex(t.c[i] * rx + cx, t.s[i] * ry + cy, z1, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
  }
}
}  // namespace

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                        bool closed, int32_t steps) {
  RoundBody(x1, y1, z1, x2, y2, z2, texture, hr, vr, closed, steps, false);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                    bool closed, int32_t steps) {
  RoundBody(x1, y1, z1, x2, y2, z2, texture, hr, vr, closed, steps, true);
}

// One strip per ring, from the pole at z2 (v 0) down to the one at z1 (v = vr); 5 steps give 3
// rings. Normals are those of a unit sphere.
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr,
                         float vr, int32_t steps) {
  ShapeScope scope;
  CircleTable t(steps);
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  int32_t n = t.steps, rings = (n + 1) / 2;
  for (int32_t r = 0; r < rings; ++r) {
    // A ring's lower angle comes from the same expression as the next ring's upper one, so their
    // shared edge matches exactly.
    float a0 = float(r) * kPi / float(rings), a1 = float(r + 1) * kPi / float(rings);
    float s0 = std::sin(a0), c0 = std::cos(a0), s1 = std::sin(a1), c1 = std::cos(a1);
    GR_3D_PrimitiveBegin(5, texture);
    for (int32_t j = 0; j <= n; ++j) {
      float u = float(j) * hr / float(n);
      ShapeVertex(t.c[j] * s0 * rx + cx, t.s[j] * s0 * ry + cy, c0 * rz + cz, t.c[j] * s0, t.s[j] * s0, c0, u,
                  float(r) * vr / float(rings));
      ShapeVertex(t.c[j] * s1 * rx + cx, t.s[j] * s1 * ry + cy, c1 * rz + cz, t.c[j] * s1, t.s[j] * s1, c1, u,
                  float(r + 1) * vr / float(rings));
    }
    GR_3D_PrimitiveEnd();
  }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  float length = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
  // A wall without length in x/y has no normal; leaving here avoids dividing by zero, and no flush
  // has happened yet.
  if (length == 0) return;
  ShapeScope scope;
  // The x/y direction turned by a right angle: a wall from (0, 0) to (10, 0) gets the normal (0,
  // -1, 0).
  float nx = (y2 - y1) / length, ny = -(x2 - x1) / length;
  GR_3D_PrimitiveBegin(6, texture);
  GR_3D_AddVertexNormalTexture(x1, y1, z1, nx, ny, 0, 0, 0);
  GR_3D_AddVertexNormalTexture(x2, y2, z1, nx, ny, 0, hr, 0);
  GR_3D_AddVertexNormalTexture(x2, y2, z2, nx, ny, 0, hr, vr);
  GR_3D_AddVertexNormalTexture(x1, y1, z2, nx, ny, 0, 0, vr);
  GR_3D_PrimitiveEnd();
}

// The floor may slope along x, from z1 at x1 to z2 at x2, and stays level along y. Thus only x and
// z enter the length and the normal: a level floor with x1 < x2 gets (0, 0, 1).
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  float length = std::sqrt((z2 - z1) * (z2 - z1) + (x2 - x1) * (x2 - x1));
  if (length == 0) return;
  ShapeScope scope;
  float nx = -(z2 - z1) / length, nz = (x2 - x1) / length;
  GR_3D_PrimitiveBegin(6, texture);
  GR_3D_AddVertexNormalTexture(x1, y1, z1, nx, 0, nz, 0, 0);
  GR_3D_AddVertexNormalTexture(x1, y2, z1, nx, 0, nz, 0, vr);
  GR_3D_AddVertexNormalTexture(x2, y2, z2, nx, 0, nz, hr, vr);
  GR_3D_AddVertexNormalTexture(x2, y1, z2, nx, 0, nz, hr, 0);
  GR_3D_PrimitiveEnd();
}
