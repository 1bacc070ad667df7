#include "Files/Graphics/Graphics_BuiltInPages.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int32_t kSide = BUILTIN_SHAPE_SIDE;
constexpr int32_t kShapes = 14;
constexpr uint32_t kPageBytes = 16 + kSide * kSide * 4;
constexpr uint32_t kHeader = 4 + BUILTIN_PAGE_COUNT * 8;
constexpr uint32_t kTableBytes = kHeader + kShapes * kPageBytes;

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
  g_made = true;
}
}  // namespace

const uint8_t* GR_BuiltInPages(uint32_t* size) {
  if (!g_made) Make();
  if (size) *size = kTableBytes;
  return g_table;
}
