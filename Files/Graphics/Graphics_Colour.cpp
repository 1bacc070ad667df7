/*
 * Works on packed colour words a channel at a time: reorders them for the device, blends two of
 * them, and turns them into hue, saturation and value bytes and back. The functions share no
 * state, so call order does not matter. The three blends go through Channel, which rounds and
 * clamps, while the HSV pair goes through ToByte; the blends and the HSV conversion leave the top
 * byte of their result 0.
 */
#include "Graphics/Graphics_Colour.h"

#include <cmath>

int32_t Colour_UnitToByte(double x) {
  if (x > 1) x = 1;
  if (!(x > 0)) return 0;  // NaN too: no byte comes of it
  // Truncation means 0.5 gives 127 (from 127.5), and only 1 or more gives 255.
  return int32_t(x * 255);
}

uint32_t Colour_BGRToARGB(uint32_t c, uint32_t a) {
  return (a & 0xFF) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint32_t Colour_WithAlpha(uint32_t word, uint32_t a) { return (a & 0xFF) << 24 | (word & 0xFFFFFF); }

uint32_t Colour_ToARGB(uint32_t colour, double alpha) {
  return Colour_BGRToARGB(colour, uint32_t(Colour_UnitToByte(alpha)));
}

namespace {
uint32_t Channel(double v) {
  // So 126.5 becomes 126 and 127.5 becomes 128.
  double r = std::nearbyint(v);  // the default rounding mode: ties to even
  // A blend factor outside 0 to 1 can overshoot; without the clamp the excess would spill into the
  // neighbouring channel.
  if (r < 0) r = 0;
  if (r > 255) r = 255;
  return uint32_t(r);
}
}  // namespace

uint32_t GR_MergeColour(uint32_t c1, uint32_t c2, double t) {
  // The weight passes through float, so it can differ slightly from the double 1.0 - t used by the
  // two blends below.
  double d = double(float(1.0 - t));
  uint32_t out = 0;
  for (int32_t s = 0; s < 24; s += 8)
    out |= Channel(double((c1 >> s) & 0xFF) * d + double((c2 >> s) & 0xFF) * t) << s;
  return out;
}

uint32_t GR_MergeColourF(uint32_t c1, uint32_t c2, double t) {
  uint32_t out = 0;
  for (int32_t s = 0; s < 24; s += 8)
    out |= Channel(double((c2 >> s) & 0xFF) * t + double((c1 >> s) & 0xFF) * (1.0 - t)) << s;
  return out;
}

uint32_t Colour_Lerp(uint32_t c1, uint32_t c2, double t) {
  uint32_t out = 0;
  for (int32_t s = 0; s < 24; s += 8)
    out |= Channel(double((c1 >> s) & 0xFF) * (1.0 - t) + double((c2 >> s) & 0xFF) * t) << s;
  return out;
}

namespace {
uint8_t ToByte(float x) {
  // Adding a half rounds to nearest, so 0.5 gives 128 here but 127 in Colour_UnitToByte.
  int32_t v = int32_t(x * 255.0f + 0.5f);
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
}  // namespace

void Colour_ToHSV(uint32_t c, uint8_t out[3]) {
  float r = float(c & 0xFF) / 255.0f, g = float((c >> 8) & 0xFF) / 255.0f, b = float((c >> 16) & 0xFF) / 255.0f;
  float v = r > g ? (r > b ? r : b) : (g > b ? g : b);
  float m = r < g ? (r < b ? r : b) : (g < b ? g : b);
  float s = 0, h = 0;
  if (v != 0) {
    s = (v - m) / v;
    // A grey has v equal to m, so the divisions below would be by zero; its hue stays 0.
    if (s != 0) {
      if (v == r)
        h = 60 * (g - b) / (v - m);
      else if (v == g)
        h = 60 * (b - r) / (v - m) + 120;
      else
        h = 60 * (r - g) / (v - m) + 240;
      // Red largest with more blue than green comes out negative: magenta gives -60, which becomes
      // 300.
      if (h < 0) h += 360;
    }
  }
  int32_t hb = int32_t(h * 255.0f / 360.0f + 0.5f);
  out[0] = uint8_t(hb < 0 ? 0 : hb > 255 ? 255 : hb);
  out[1] = ToByte(s);
  out[2] = ToByte(v);
}

uint32_t Colour_FromHSV(const uint8_t p[3]) {
  float s = float(p[1]) / 255.0f, v = float(p[2]) / 255.0f;
  float r, g, b;
  if (s == 0) {
    r = g = b = v;
  } else {
    float h = float(p[0]) * 360.0f / 255.0f;
    // Hue byte 255 scales to exactly 360 degrees, which is red again and belongs in sector 0.
    if (h == 360.0f) h = 0;
    h /= 60.0f;
    int32_t k = int32_t(h);
    float f = h - float(k);
    float pp = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
    switch (k) {
      case 0: r = v; g = t; b = pp; break;
      case 1: r = q; g = v; b = pp; break;
      case 2: r = pp; g = v; b = t; break;
      case 3: r = pp; g = q; b = v; break;
      case 4: r = t; g = pp; b = v; break;
      default: r = v; g = pp; b = q; break;
    }
  }
  return uint32_t(ToByte(b)) << 16 | uint32_t(ToByte(g)) << 8 | ToByte(r);
}
