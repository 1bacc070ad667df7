#include "Files/Graphics/Graphics_BuiltInPages.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int32_t kSide = BUILTIN_SHAPE_SIDE;
constexpr int32_t kShapes = 14;
constexpr uint32_t kPageBytes = 16 + kSide * kSide * 4;
constexpr uint32_t kHeader = 4 + BUILTIN_PAGE_COUNT * 8;
constexpr uint32_t kFontBytes = 16 + BUILTIN_FONT_WIDTH * BUILTIN_FONT_HEIGHT * 4;
constexpr uint32_t kTableBytes = kHeader + kShapes * kPageBytes + kFontBytes;
constexpr int32_t kFontGlyphs = BUILTIN_FONT_LAST - BUILTIN_FONT_FIRST + 1;

// A 5 x 7 font, five column bytes per character with the top row in bit 0,
// for 32 to 126 and then ten symbols of our own for 127 to 136.
const uint8_t kColumns[kFontGlyphs][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x01, 0x01},
    {0x3E, 0x41, 0x41, 0x51, 0x32}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x04, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x7F, 0x20, 0x18, 0x20, 0x7F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x03, 0x04, 0x78, 0x04, 0x03}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x08, 0x54, 0x54, 0x54, 0x3C},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x02, 0x01, 0x02, 0x04, 0x02},
    // 127 block, 128-131 arrows right, left, up, down, 132 checker, 133 box, 134 dot, 135 degree, 136 heart
    {0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, {0x08, 0x08, 0x2A, 0x1C, 0x08}, {0x08, 0x1C, 0x2A, 0x08, 0x08},
    {0x04, 0x02, 0x7F, 0x02, 0x04}, {0x10, 0x20, 0x7F, 0x20, 0x10}, {0x55, 0x2A, 0x55, 0x2A, 0x55},
    {0x7F, 0x41, 0x41, 0x41, 0x7F}, {0x00, 0x1C, 0x1C, 0x1C, 0x00}, {0x00, 0x06, 0x09, 0x09, 0x06},
    {0x0C, 0x1E, 0x3C, 0x1E, 0x0C},
};

// Rectangles that keep the places other code knows: the space, "!", "0", "A",
// "F", "a", "~" and 136. The space's rectangle runs past the right edge: its
// own columns, the clear column before them and the part a wrap samples at
// the left edge hold no glyph, so a space draws nothing visible.
struct SPinned {
  int32_t ch;
  uint8_t x, y, w, h;
};
const SPinned kPinned[] = {{32, 255, 2, 7, 13}, {33, 7, 2, 7, 13},    {48, 0, 17, 11, 13},  {65, 14, 32, 11, 13},
                           {70, 72, 32, 10, 13}, {97, 11, 65, 9, 14}, {126, 143, 81, 8, 15}, {136, 134, 103, 13, 13}};

uint8_t g_rects[kFontGlyphs * 4];

// Plain storage: the table is engine data, fixed in size and never freed.
uint8_t g_table[kTableBytes];
bool g_made = false;

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Value noise from a fixed hash, so the images never touch the game's random sequence.
float Hash(int32_t x, int32_t y, uint32_t salt) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
float Noise(float x, float y, uint32_t salt) {
  int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
  float fx = x - float(ix), fy = y - float(iy);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(ix, iy, salt), b = Hash(ix + 1, iy, salt), c = Hash(ix, iy + 1, salt), d = Hash(ix + 1, iy + 1, salt);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
float Turbulence(float x, float y, uint32_t salt) {
  return 0.5f * Noise(x / 8, y / 8, salt) + 0.3f * Noise(x / 4, y / 4, salt + 1) + 0.2f * Noise(x / 2, y / 2, salt + 2);
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float Smooth(float edge, float width, float v) { return Clamp01((edge - v) / width + 0.5f); }

// Coverage 0..1 of shape `shape` at the pixel centre (px, py).
float Coverage(int32_t shape, float px, float py) {
  const float cx = kSide / 2.0f, cy = kSide / 2.0f;
  float dx = px - cx, dy = py - cy;
  float r = std::sqrt(dx * dx + dy * dy);
  float a = std::atan2(dy, dx);
  switch (shape) {
    case 0: return std::fabs(dx) < 1 && std::fabs(dy) < 1 ? 1.0f : 0.0f;  // pixel
    case 1: return Smooth(30, 1.5f, r);                                    // disk
    case 2: return 1;                                                      // square
    case 3: return Smooth(2, 1, std::fabs(dy));                            // line
    case 4: {                                                              // star
      float k = std::cos(2.5f * (a + 1.5707964f));
      float edge = 13 + 17 * std::pow(std::fabs(k), 6.0f);
      return Smooth(edge, 1.5f, r);
    }
    case 5: return Smooth(1.5f, 1, std::fabs(r - 29));                     // circle
    case 6: return Clamp01(std::exp(-(r - 24) * (r - 24) / 18.0f));        // ring
    case 7: return Clamp01(1 - r / 31) * Smooth(31, 1, r);                 // sphere
    case 8: {                                                              // flare
      float core = Clamp01(1 - r / 32);
      return Clamp01(core * core * core + 0.4f * Clamp01(1 - std::fabs(dy) / 1.5f) * core +
                     0.4f * Clamp01(1 - std::fabs(dx) / 1.5f) * core);
    }
    case 9: {                                                              // spark
      float fall = Clamp01(1 - r / 32);
      float arms = std::pow(std::fabs(std::cos(2 * a)), 40.0f);
      return Clamp01(fall * fall * (0.3f + arms));
    }
    case 10:                                                               // explosion
      return Clamp01((1 - r / 30) * 1.6f) * (0.55f + 0.45f * Turbulence(px, py, 10));
    case 11:                                                               // cloud
      return Clamp01(1 - r / 32) * Turbulence(px, py, 11);
    case 12: {                                                             // smoke
      float fall = Clamp01(1 - r / 32);
      return fall * fall * (0.4f + 0.6f * Turbulence(px, py, 12));
    }
    default: {                                                             // snow
      float arm = std::fabs(std::sin(3 * a)) * r;
      return Clamp01(Smooth(1.5f, 1, arm) * Smooth(28, 1.5f, r) + Smooth(4, 1, r));
    }
  }
}

bool Overlaps(const uint8_t* r, int32_t x, int32_t y, int32_t w, int32_t h) {
  // One clear pixel between glyphs so filtering never bleeds a neighbour in.
  return x < r[0] + r[2] + 1 && r[0] < x + w + 1 && y < r[1] + r[3] + 1 && r[1] < y + h + 1;
}

// Lays the glyphs out: the pinned ones where they are, the others in rows.
void LayOutFont() {
  bool placed[kFontGlyphs] = {};
  for (const SPinned& p : kPinned) {
    uint8_t* r = g_rects + (p.ch - BUILTIN_FONT_FIRST) * 4;
    r[0] = p.x, r[1] = p.y, r[2] = p.w, r[3] = p.h;
    placed[p.ch - BUILTIN_FONT_FIRST] = true;
  }
  const uint8_t spaceKeep[4] = {0, 2, 7, 13};  // where a wrapped space would sample
  int32_t x = 0, y = 2;
  for (int32_t i = 0; i < kFontGlyphs; ++i) {
    if (placed[i]) continue;
    int32_t c0 = 0, c1 = 4;
    while (c0 < 4 && kColumns[i][c0] == 0) ++c0;
    while (c1 > c0 && kColumns[i][c1] == 0) --c1;
    int32_t w = (c1 - c0 + 1) * 2 + 1, h = 13;
    for (;;) {
      if (x + w > BUILTIN_FONT_WIDTH) {
        x = 0;
        y += 15;
      }
      bool clash = Overlaps(spaceKeep, x, y, w, h);
      for (int32_t k = 0; k < kFontGlyphs && !clash; ++k)
        if (placed[k]) clash = Overlaps(g_rects + k * 4, x, y, w, h);
      if (!clash) break;
      ++x;
    }
    uint8_t* r = g_rects + i * 4;
    r[0] = uint8_t(x), r[1] = uint8_t(y), r[2] = uint8_t(w), r[3] = uint8_t(h);
    placed[i] = true;
    x += w + 1;
  }
}

// Draws every glyph into its rectangle: columns twice as wide, centred; the
// seven rows stretched over the rectangle's height less one.
void DrawFont(uint8_t* px) {
  for (int32_t i = 1; i < kFontGlyphs; ++i) {
    const uint8_t* r = g_rects + i * 4;
    int32_t c0 = 0, c1 = 4;
    while (c0 < 4 && kColumns[i][c0] == 0) ++c0;
    while (c1 > c0 && kColumns[i][c1] == 0) --c1;
    int32_t inner = (c1 - c0 + 1) * 2, left = r[0] + (r[2] - 1 - inner) / 2, rows = r[3] - 1;
    for (int32_t dy = 0; dy < rows; ++dy) {
      int32_t bit = dy * 7 / rows;
      for (int32_t dx = 0; dx < inner; ++dx) {
        int32_t col = c0 + dx / 2, tx = left + dx, ty = r[1] + dy;
        if ((kColumns[i][col] >> bit & 1) == 0) continue;
        if (tx < 0 || tx >= BUILTIN_FONT_WIDTH || ty < 0 || ty >= BUILTIN_FONT_HEIGHT) continue;
        px[(size_t(ty) * BUILTIN_FONT_WIDTH + tx) * 4 + 3] = 255;
      }
    }
  }
}

void Make() {
  memset(g_table, 0, sizeof g_table);
  Put32(g_table, BUILTIN_PAGE_COUNT);
  for (int32_t s = 0; s < kShapes; ++s) {
    uint32_t offset = kHeader + uint32_t(s) * kPageBytes;
    Put32(g_table + 4 + (s + 1) * 8, kPageBytes);
    Put32(g_table + 8 + (s + 1) * 8, offset);
    uint8_t* page = g_table + offset;
    memcpy(page, "RAW ", 4);
    Put32(page + 4, kSide);
    Put32(page + 8, kSide);
    Put32(page + 12, 0);
    uint8_t* px = page + 16;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x, px += 4) {
        px[0] = px[1] = px[2] = 255;
        px[3] = uint8_t(Clamp01(Coverage(s, float(x) + 0.5f, float(y) + 0.5f)) * 255.0f + 0.5f);
      }
  }
  uint32_t offset = kHeader + kShapes * kPageBytes;
  Put32(g_table + 4 + BUILTIN_FONT_PAGE * 8, kFontBytes);
  Put32(g_table + 8 + BUILTIN_FONT_PAGE * 8, offset);
  uint8_t* page = g_table + offset;
  memcpy(page, "RAW ", 4);
  Put32(page + 4, BUILTIN_FONT_WIDTH);
  Put32(page + 8, BUILTIN_FONT_HEIGHT);
  Put32(page + 12, 0);
  uint8_t* px = page + 16;
  for (int32_t i = 0; i < BUILTIN_FONT_WIDTH * BUILTIN_FONT_HEIGHT; ++i) px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
  LayOutFont();
  DrawFont(px);
  g_made = true;
}
}  // namespace

const uint8_t* GR_BuiltInPages(uint32_t* size) {
  if (!g_made) Make();
  if (size) *size = kTableBytes;
  return g_table;
}

const uint8_t* GR_BuiltInFontRects() {
  if (!g_made) Make();
  return g_rects;
}
