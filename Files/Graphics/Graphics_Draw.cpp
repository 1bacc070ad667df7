/*
 * Turns drawing calls into vertices: each shape asks the device layer for room through Plain or
 * Textured, writes its vertices there, and draws nothing if no room is given. The shapes share the
 * draw state (a device-order colour with its alpha, and the circle tables) and the current depth.
 * Scripts can also build their own shape: GR_PrimitiveBegin picks the kind and texture, the vertex
 * calls append to one shared list, and GR_PrimitiveEnd copies it to the device. Textures for that
 * list come in as handles, which name either a texture slot or a page entry registered here.
 */
#include "Graphics/Graphics_Draw.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Colour.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

SDrawState g_DrawState;
// Read when a vertex is made, so a change affects later vertices only, even within one primitive
// list.
float g_GR_Depth = 0.0f;

namespace {
// Vertices past this number are dropped without a report, and the list is still drawn with those
// it has.
constexpr int32_t kMaxListVertices = 1001;

// The single list being built. The page sizes hold good only while entry is set, which is when
// Append maps texture coordinates into the entry's rectangle.
struct SPrimitiveList {
  int32_t kind;
  int32_t texture;  // the slot drawn with, -1 for none
  TPAGE_ENTRY* entry;
  float pageWidth, pageHeight;
  int32_t count;
  SVertexTextured vertices[kMaxListVertices];
};
SPrimitiveList g_list;

// Page handles: the n-th page entry asked for answers GR_PAGE_HANDLE_BASE + n.
// The array turns a handle into its entry; the map, keyed by the entry's
// address, finds an entry's handle without walking every handle given.
struct SPageHandle {
  TPAGE_ENTRY* entry;
  // Position in g_handles, and the handle's distance from GR_PAGE_HANDLE_BASE.
  int32_t index;
};
// Borrows the records; the map below frees them, so the two must be cleared together.
SPageHandle** g_handles = nullptr;
int32_t g_handleCount = 0, g_handleCapacity = 0;
Hash<SPageHandle>* g_handleOf = nullptr;  // owns the records

int32_t AddressKey(const TPAGE_ENTRY* e) {
  // Entries sit 22 bytes apart in the asset file: mixed, so the low bits the
  // map buckets by spread.
  return int32_t(uint32_t((uint64_t(reinterpret_cast<uintptr_t>(e)) * 0x9E3779B97F4A7C15ull) >> 32));
}

// Runs at static initialisation, so the circle tables are filled before the first shape is drawn.
// g_DrawState is defined earlier in the same source, so it is initialised first.
struct SInit {
  SInit() { GR_InitDrawState(); }
} g_init;

float OX() { return g_View.primitiveOffsetX; }
float OY() { return g_View.primitiveOffsetY; }

// 16 bytes is the size of one vertex: x, y, depth and colour at 4 bytes each. Every caller must
// check for null before writing.
SVertexColour* Plain(int32_t kind, int32_t n) {
  return static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(kind, nullptr, 16, uint32_t(n)));
}
// The vertex has two more floats, u and v, which makes 24 bytes. The texture passed is still null,
// so shapes using this are untextured.
SVertexTextured* Textured(int32_t kind, int32_t n) {
  return static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(kind, nullptr, 24, uint32_t(n)));
}
SVertexColour P(float x, float y, uint32_t c) { return SVertexColour{x, y, g_GR_Depth, c}; }
SVertexTextured T(float x, float y, uint32_t c) { return SVertexTextured{x, y, g_GR_Depth, c, 0, 0}; }
// For colours given per call: they take the current alpha, whereas g_DrawState.colour already has
// it built in.
uint32_t WithDrawAlpha(uint32_t colour) { return GR_DeviceColour(colour, g_DrawState.alpha); }

// True when v has no fraction: 20.0 passes, while 20.5 floors to 20 and fails.
bool Whole(float v) { return float(int32_t(std::floor(v))) == v; }

// Rule 5: the coloured rectangle, also the health bar's pieces.
void ColourRect(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                bool outline) {
  // Only the second corner takes the view offset, and it does so before the corners are sorted
  // into left, right, top and bottom.
  x2 += OX();
  y2 += OY();
  float l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1, t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
  // A whole right or bottom edge is pushed out slightly, so 20 becomes 20.01 while 20.5 stays as
  // it is.
  if (Whole(r)) r += 0.01f;
  if (Whole(b)) b += 0.01f;
  SVertexTextured* v = Textured(outline ? HPT_LINESTRIP : HPT_TRIANGLEFAN, 5);
  if (!v) return;
  uint32_t d1 = WithDrawAlpha(c1), d2 = WithDrawAlpha(c2), d3 = WithDrawAlpha(c3), d4 = WithDrawAlpha(c4);
  v[0] = T(l, t, d1);
  v[1] = T(r, t, d2);
  v[2] = T(r, b, d3);
  v[3] = T(l, b, d4);
  // Repeating the first corner closes the outline strip; in the filled fan it only adds a triangle
  // of no area.
  v[4] = T(l, t, d1);
}

// Rule 4, filled: the top-left corner is not offset, the bottom-right is.
void FilledRect(float x1, float y1, float x2, float y2, uint32_t c) {
  SVertexTextured* v = Textured(HPT_TRIANGLELIST, 6);
  if (!v) return;
  v[0] = T(x1, y1, c);
  v[1] = T(x2 + OX(), y1, c);
  v[2] = T(x2 + OX(), y2 + OY(), c);
  v[3] = v[2];
  v[4] = T(x1, y2 + OY(), c);
  v[5] = v[0];
}
}  // namespace

// Each channel keeps its low 8 bits and is not clamped, so 256 becomes 0.
uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b) {
  return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

uint32_t GR_DeviceColour(uint32_t c, uint32_t a) { return Colour_BGRToARGB(c, a); }

uint32_t GR_AlphaByte(double alpha) { return uint32_t(Colour_UnitToByte(alpha)); }

// The colour is stored ready for the device, so the shapes can use it without converting it for
// each vertex.
void GR_SetColour(uint32_t colour) { g_DrawState.colour = GR_DeviceColour(colour, g_DrawState.alpha); }

void GR_SetAlpha(double alpha) {
  g_DrawState.alpha = GR_AlphaByte(alpha);
  // The stored colour carries a copy of the alpha in its top byte, so both must change together or
  // shapes would keep the old one.
  g_DrawState.colour = (g_DrawState.colour & 0xFFFFFF) | g_DrawState.alpha << 24;
}

uint32_t GR_GetColour() {
  uint32_t c = g_DrawState.colour;
  // Swaps red and blue back to script order and leaves the alpha in the top byte: a stored
  // 0xFF0000FF answers 0xFFFF0000.
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
}

float GR_GetAlpha() { return float(g_DrawState.alpha) / 255.0f; }

void GR_DrawClear(uint32_t colour) { GR_D3D_Clear(colour, 1.0f, 0, 7); }

void GR_DrawClearAlpha(uint32_t colour, double alpha) {
  GR_D3D_Clear((colour & 0xFFFFFF) | GR_AlphaByte(alpha) << 24, 1.0f, 0, 7);
}

void GR_SetCirclePrecision(int32_t n) {
  if (n < 4) n = 4;
  if (n > 64) n = 64;
  // Rounds down to a multiple of 4, so 30 becomes 28. The rounded rectangle gives each corner
  // exactly a quarter of the steps.
  n = n / 4 * 4;
  g_DrawState.precision = n;
  // Fills n + 1 entries, the last at the full turn, so shapes can read entry i + 1 without
  // wrapping. At the largest precision that is 65 entries.
  for (int32_t i = 0; i <= n; ++i) {
    float a = float(2.0 * M_PI * i / n);
    g_DrawState.cosTable[i] = std::cos(a);
    g_DrawState.sinTable[i] = std::sin(a);
  }
}

void GR_InitDrawState() {
  g_DrawState.colour = 0xFF000000u;
  g_DrawState.alpha = 255;
  GR_SetCirclePrecision(24);
}

void GR_DrawPoint(float x, float y) {
  if (SVertexColour* v = Plain(HPT_POINTLIST, 1)) v[0] = P(x + OX(), y + OY(), g_DrawState.colour);
}

void GR_DrawPointColour(float x, float y, uint32_t colour) {
  if (SVertexColour* v = Plain(HPT_POINTLIST, 1)) v[0] = P(x + OX(), y + OY(), WithDrawAlpha(colour));
}

void GR_DrawLine(float x1, float y1, float x2, float y2) {
  SVertexColour* v = Plain(HPT_LINELIST, 2);
  if (!v) return;
  v[0] = P(x1 + OX(), y1 + OY(), g_DrawState.colour);
  v[1] = P(x2 + OX(), y2 + OY(), g_DrawState.colour);
}

void GR_DrawLineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  SVertexColour* v = Plain(HPT_LINELIST, 2);
  if (!v) return;
  v[0] = P(x1 + OX(), y1 + OY(), WithDrawAlpha(c1));
  v[1] = P(x2 + OX(), y2 + OY(), WithDrawAlpha(c2));
}

namespace {
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t d1, uint32_t d2) {
  float X1 = x1 + OX(), Y1 = y1 + OY(), X2 = x2 + OX(), Y2 = y2 + OY();
  float L = std::sqrt((X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1));
  // Two equal ends give no direction, and the division below would be by zero.
  if (L == 0) return;
  // px and py are the line's direction scaled to half the width; turned a quarter, they lead from
  // the line to its edges. A line from (0,0) to (10,0) of width 4 gives px 2 and py 0, so its
  // corners lie at y 2 and y -2.
  float w = width * 0.5f, px = (X2 - X1) * w / L, py = (Y2 - Y1) * w / L;
  SVertexColour* v = Plain(HPT_TRIANGLEFAN, 4);
  if (!v) return;
  v[0] = P(X1 - py, Y1 + px, d1);
  v[1] = P(X2 - py, Y2 + px, d2);
  v[2] = P(X2 + py, Y2 - px, d2);
  v[3] = P(X1 + py, Y1 - px, d1);
}
}  // namespace

void GR_DrawLineWidth(float x1, float y1, float x2, float y2, float width) {
  WideLine(x1, y1, x2, y2, width, g_DrawState.colour, g_DrawState.colour);
}

void GR_DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  WideLine(x1, y1, x2, y2, width, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void GR_DrawRectangle(float x1, float y1, float x2, float y2, bool outline) {
  // Sorted before the view offset is added, unlike in ColourRect.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  uint32_t c = g_DrawState.colour;
  if (!outline) {
    FilledRect(x1, y1, x2, y2, c);
    return;
  }
  float ox = OX(), oy = OY();
  float xs[5] = {x1 + ox, x2 + ox, x2 + ox, x1 + ox, x1 + ox}, ys[5] = {y1 + oy, y1 + oy, y2 + oy, y2 + oy, y1 + oy};
  if (SVertexTextured* v = Textured(HPT_LINESTRIP, 5))
    for (int32_t i = 0; i < 5; ++i) v[i] = T(xs[i], ys[i], c);
  // The corners are drawn again as points, since line rasterisation may leave out a pixel at a
  // segment's end.
  if (SVertexTextured* v = Textured(HPT_POINTLIST, 4))
    for (int32_t i = 0; i < 4; ++i) v[i] = T(xs[i], ys[i], c);
}

void GR_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, bool outline) {
  ColourRect(x1, y1, x2, y2, c1, c2, c3, c4, outline);
}

// The corners are used as given, without the view offset. An outline needs a fourth vertex that
// returns to the first.
void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  uint32_t c = g_DrawState.colour;
  SVertexTextured* v = Textured(outline ? HPT_LINESTRIP : HPT_TRIANGLELIST, outline ? 4 : 3);
  if (!v) return;
  v[0] = T(x1, y1, c);
  v[1] = T(x2, y2, c);
  v[2] = T(x3, y3, c);
  if (outline) v[3] = v[0];
}

void GR_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline) {
  SVertexTextured* v = Textured(outline ? HPT_LINESTRIP : HPT_TRIANGLELIST, outline ? 4 : 3);
  if (!v) return;
  v[0] = T(x1, y1, WithDrawAlpha(c1));
  v[1] = T(x2, y2, WithDrawAlpha(c2));
  v[2] = T(x3, y3, WithDrawAlpha(c3));
  if (outline) v[3] = v[0];
}

// Expects device colours, so callers convert script colours first. The corners may come in either
// order, and the centre colour is used only when filled.
void GR_DrawEllipseShape(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline) {
  int32_t n = g_DrawState.precision;
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  // Scales the unit circle to the radii: for radii of 10 around (50,50), entry 0 gives (60,50).
  auto rimPoint = [&](int32_t i) {
    return T(g_DrawState.cosTable[i] * rx + cx, g_DrawState.sinTable[i] * ry + cy, rim);
  };
  if (outline) {
    SVertexTextured* v = Textured(HPT_LINESTRIP, n + 1);
    if (v)
      for (int32_t i = 0; i <= n; ++i) v[i] = rimPoint(i);
    return;
  }
  // One separate triangle per step, so a precision of 24 takes 72 vertices.
  SVertexTextured* v = Textured(HPT_TRIANGLELIST, 3 * n);
  if (!v) return;
  for (int32_t i = 0; i < n; ++i) {
    v[3 * i] = T(cx, cy, centre);
    v[3 * i + 1] = rimPoint(i);
    v[3 * i + 2] = rimPoint(i + 1);
  }
}

void GR_DrawCircle(float x, float y, float r, bool outline) {
  GR_DrawEllipseShape(x - r, y - r, x + r, y + r, g_DrawState.colour, g_DrawState.colour, outline);
}
void GR_DrawCircleColour(float x, float y, float r, uint32_t centre, uint32_t rim, bool outline) {
  GR_DrawEllipseShape(x - r, y - r, x + r, y + r, WithDrawAlpha(centre), WithDrawAlpha(rim), outline);
}
void GR_DrawEllipse(float x1, float y1, float x2, float y2, bool outline) {
  GR_DrawEllipseShape(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}
void GR_DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t rim, bool outline) {
  GR_DrawEllipseShape(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(rim), outline);
}

void GR_DrawRoundRectShape(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t rim,
                           bool outline) {
  int32_t n = g_DrawState.precision;
  float W = std::fabs(x2 - x1), H = std::fabs(y2 - y1);
  // cw and ch are the full width and height of a corner's ellipse. Capping them keeps hx and hy
  // from going negative, which would make the corner arcs cross over.
  if (cw > W) cw = W;
  if (ch > H) ch = H;
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, hx = W / 2 - cw / 2, hy = H / 2 - ch / 2;
  // One centre, four arcs of n / 4 + 1 points and one closing point make n + 6; a precision of 24
  // gives 30.
  SVertexTextured* v = Textured(outline ? HPT_LINESTRIP : HPT_TRIANGLEFAN, n + 6);
  if (!v) return;
  int32_t k = 0;
  v[k++] = T(cx, cy, centre);
  // The arc centres, in the order the table's quarters run: the first quarter has positive cosine
  // and sine, so it belongs to the corner with the larger x and y. With a width of 100 and cw 20,
  // hx is 40.
  const float ax[4] = {cx + hx, cx - hx, cx - hx, cx + hx}, ay[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
  for (int32_t q = 0; q < 4; ++q)
    for (int32_t i = q * n / 4; i <= (q + 1) * n / 4; ++i)
      v[k++] = T(g_DrawState.cosTable[i] * cw * 0.5f + ax[q], g_DrawState.sinTable[i] * ch * 0.5f + ay[q], rim);
  // The first rim point again, which joins the last arc to the first.
  v[k++] = v[1];
  // An outline must not start from the centre, so that vertex becomes a second copy of the first
  // rim point.
  if (outline) v[0] = v[1];
}

void GR_DrawRoundRect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (Whole(x2)) x2 += 0.01f;
  if (Whole(y2)) y2 += 0.01f;
  GR_DrawRoundRectShape(x1, y1, x2, y2, cw, ch, g_DrawState.colour, g_DrawState.colour, outline);
}

void GR_DrawRoundRectColour(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t rim,
                            bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (Whole(x2)) x2 += 0.01f;
  if (Whole(y2)) y2 += 0.01f;
  GR_DrawRoundRectShape(x1, y1, x2, y2, cw, ch, WithDrawAlpha(centre), WithDrawAlpha(rim), outline);
}

void GR_DrawArrow(float x1, float y1, float x2, float y2, float size) {
  float L = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (L == 0) return;
  // The head is never longer than the line itself.
  float s = size < L ? size : L;
  float ux = s * (x2 - x1) / L, uy = s * (y2 - y1) / L;
  GR_DrawLine(x1, y1, x2, y2);
  uint32_t c = g_DrawState.colour;
  SVertexTextured* v = Textured(HPT_TRIANGLELIST, 3);
  if (!v) return;
  // The head's base lies s back from the tip and reaches a third of s to each side. A line from
  // (0,0) to (10,0) with size 6 puts the base corners at (4,2) and (4,-2).
  v[0] = T(x2 - ux - uy / 3, y2 - uy + ux / 3, c);
  v[1] = T(x2, y2, c);
  v[2] = T(x2 - ux + uy / 3, y2 - uy - ux / 3, c);
}

void GR_DrawButton(float x1, float y1, float x2, float y2, bool up) {
  uint32_t light = WithDrawAlpha(0xFFFFFF), dark = WithDrawAlpha(0x808080);
  // The bevel is two triangles that meet on the diagonal from top right to bottom left. A raised
  // button has its top-left half light; a pressed one swaps the two shades.
  uint32_t a = up ? light : dark, b = up ? dark : light;
  if (SVertexTextured* v = Textured(HPT_TRIANGLELIST, 3)) {
    v[0] = T(x1, y1, a);
    v[1] = T(x2, y1, a);
    v[2] = T(x1, y2, a);
  }
  if (SVertexTextured* v = Textured(HPT_TRIANGLELIST, 3)) {
    v[0] = T(x1, y2, b);
    v[1] = T(x2, y1, b);
    v[2] = T(x2, y2, b);
  }
  float l = x1 + 2, r = x2 - 2, t = y1 + 2, bo = y2 - 2;
  // On a button under 4 units wide or high the 2-unit insets cross, so they are put back in order.
  if (l > r) std::swap(l, r);
  if (t > bo) std::swap(t, bo);
  FilledRect(l, t, r, bo, g_DrawState.colour);
}

void GR_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t mincol,
                      uint32_t midcol, uint32_t maxcol, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    ColourRect(x1, y1, x2, y2, back, back, back, back, false);
    // The background's border is drawn only along with the background; the bar's own border below
    // depends on showBorder alone.
    if (showBorder) ColourRect(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  if (amount < 0) amount = 0;
  if (amount > 100) amount = 100;
  if (amount == 0) return;
  float t = amount / 100;
  float bx1 = x1, bx2 = x2, by1 = y1, by2 = y2;
  // Picks the edge that moves: by default the bar grows from x1 towards x2, 1 grows from x2, 2
  // from y1 and 3 from y2. At amount 25 over x 0 to 200, the default ends at 50 and direction 1
  // starts at 150.
  switch (direction) {
    case 1: bx1 = x2 - (x2 - x1) * t; break;
    case 2: by2 = y1 + (y2 - y1) * t; break;
    case 3: by1 = y2 - (y2 - y1) * t; break;
    default: bx2 = x1 + (x2 - x1) * t; break;
  }
  // Blends in two halves that meet at midcol: 25 is halfway from mincol to midcol, 50 is midcol
  // itself, and 75 is halfway from midcol to maxcol.
  uint32_t c = amount > 50 ? GR_MergeColourF(midcol, maxcol, (amount - 50) / 50.0)
                           : GR_MergeColourF(mincol, midcol, amount / 50.0);
  ColourRect(bx1, by1, bx2, by2, c, c, c, c, false);
  if (showBorder) ColourRect(bx1, by1, bx2, by2, 0, 0, 0, 0, true);
}

// --- primitive list

void GR_PrimitiveBegin(int32_t kind, int64_t texture) {
  // Starting a list discards whatever the previous one held.
  g_list.count = 0;
  g_list.kind = kind;
  // These defaults stand for no texture, and remain if the handle turns out to be unknown, so such
  // a list is drawn untextured.
  g_list.texture = -1;
  g_list.entry = nullptr;
  STextureHandle h = GR_TextureHandle_Resolve(texture);
  if (h.kind == TEXHANDLE_NONE) return;
  if (h.kind == TEXHANDLE_UNKNOWN) {
    Error_Report("Illegal texture supplied.", true);
    return;
  }
  g_list.texture = h.slot;
  // With a plain slot, texture coordinates span the whole texture and are passed on unchanged.
  if (h.kind == TEXHANDLE_SLOT) return;
  g_list.entry = h.entry;
  g_list.pageWidth = float(h.texture->Width());
  g_list.pageHeight = float(h.texture->Height());
}

namespace {
void Append(float x, float y, uint32_t colour, float u, float v) {
  if (g_list.count >= kMaxListVertices) return;
  if (g_list.entry) {
    const TPAGE_ENTRY* e = g_list.entry;
    // Maps 0 to 1 across the entry's rectangle on its page: with X 64, CROPW 32 and a page 256
    // wide, a u of 0.5 becomes (64 + 16) / 256, or 0.3125.
    u = (float(e->Get(TPAGE_ENTRY::X)) + u * float(e->Get(TPAGE_ENTRY::CROPW))) / g_list.pageWidth;
    v = (float(e->Get(TPAGE_ENTRY::Y)) + v * float(e->Get(TPAGE_ENTRY::CROPH))) / g_list.pageHeight;
  }
  g_list.vertices[g_list.count++] = SVertexTextured{x, y, g_GR_Depth, colour, u, v};
}
}  // namespace

void GR_PrimitiveVertex(float x, float y) {
  if (g_list.count < kMaxListVertices) g_list.vertices[g_list.count++] = T(x, y, g_DrawState.colour);
}
void GR_PrimitiveVertexColour(float x, float y, uint32_t colour, double alpha) {
  if (g_list.count < kMaxListVertices)
    g_list.vertices[g_list.count++] = T(x, y, GR_DeviceColour(colour, GR_AlphaByte(alpha)));
}
void GR_PrimitiveVertexTexture(float x, float y, float u, float v) { Append(x, y, g_DrawState.colour, u, v); }
void GR_PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha) {
  // The alpha comes from the call, not from the draw state.
  Append(x, y, GR_DeviceColour(colour, GR_AlphaByte(alpha)), u, v);
}

void GR_PrimitiveEnd() {
  // A kind outside 1 to 6 or an empty list draws nothing. The list is not emptied here, so the
  // count stays readable and another call would draw the same vertices again.
  if (g_list.kind < 1 || g_list.kind > 6 || g_list.count == 0) return;
  STexture* texture = g_list.texture >= 0 ? GR_Texture_Get(g_list.texture) : nullptr;
  auto* v = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(g_list.kind, texture, 24, uint32_t(g_list.count)));
  if (!v) return;
  for (int32_t i = 0; i < g_list.count; ++i) v[i] = g_list.vertices[i];
}

int32_t GR_PrimitiveCount() { return g_list.count; }

int64_t GR_PageEntry_Handle(TPAGE_ENTRY* entry) {
  // -1 is also what GR_TextureHandle_Resolve reads as no texture.
  if (!entry) return -1;
  // Constructed in memory from MEM_ALLOC, which is why GR_PageEntry_ClearHandles calls the
  // destructor by hand.
  if (!g_handleOf) g_handleOf = new (MEM_ALLOC(sizeof(Hash<SPageHandle>))) Hash<SPageHandle>(64, HASH_FREE);
  int32_t key = AddressKey(entry);
  // Different entries can share a 32-bit key, so the entry's address is compared too. An entry
  // seen before gets its old handle back.
  for (Hash<SPageHandle>::Node* n = g_handleOf->FindNode(key); n; n = n->Next)
    if (n->Key == key && n->Value->entry == entry) return GR_PAGE_HANDLE_BASE + n->Value->index;
  auto* h = static_cast<SPageHandle*>(MEM_ALLOC(sizeof(SPageHandle)));
  *h = SPageHandle{entry, g_handleCount};
  g_handleOf->Insert(key, h);
  // Room must be made before the store. The record already carries g_handleCount as its index, so
  // the count may only advance once the record is in that place.
  Table_GrowForOne(&g_handles, g_handleCount, &g_handleCapacity);
  g_handles[g_handleCount] = h;
  return GR_PAGE_HANDLE_BASE + g_handleCount++;
}

STextureHandle GR_TextureHandle_Resolve(int64_t handle) {
  // Stays unknown unless a branch below succeeds. The slot range is tested before the page
  // handles, so GR_PAGE_HANDLE_BASE must not lie below GR_TEXTURE_SLOT_LIMIT.
  STextureHandle h{TEXHANDLE_UNKNOWN, -1, nullptr, nullptr};
  if (handle == -1) {
    h.kind = TEXHANDLE_NONE;
  } else if (handle >= 0 && handle < GR_TEXTURE_SLOT_LIMIT) {
    if (GR_Texture_Exists(int32_t(handle))) {
      h.kind = TEXHANDLE_SLOT;
      h.slot = int32_t(handle);
      h.texture = GR_Texture_Get(h.slot);
    }
  } else if (handle >= GR_PAGE_HANDLE_BASE && handle - GR_PAGE_HANDLE_BASE < g_handleCount) {
    TPAGE_ENTRY* e = g_handles[handle - GR_PAGE_HANDLE_BASE]->entry;
    int32_t page = e->Get(TPAGE_ENTRY::PAGE);
    // An entry counts only while its page has a texture; otherwise the handle answers unknown,
    // with no slot or entry set.
    if ((h.texture = GR_Texture_Get(page))) {
      h.kind = TEXHANDLE_ENTRY;
      h.slot = page;
      h.entry = e;
    }
  }
  return h;
}

// Answers null both for no texture and for an unknown handle; a caller that must tell them apart
// needs the full resolve.
STexture* GR_TextureFromHandle(int64_t handle) { return GR_TextureHandle_Resolve(handle).texture; }

// Ends every page handle given so far: numbering restarts at GR_PAGE_HANDLE_BASE, so an old handle
// is unknown until its number is given out again, perhaps to another entry.
void GR_PageEntry_ClearHandles() {
  if (g_handleOf) {
    // Frees the records too, so the pointers in g_handles must not be followed after this.
    g_handleOf->~Hash<SPageHandle>();
    MEM_FREE(g_handleOf);
    g_handleOf = nullptr;
  }
  MEM_FREE(g_handles);
  g_handles = nullptr;
  g_handleCount = g_handleCapacity = 0;
}
