// Small image files built byte by byte for the decoder and page tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace ImageFiles {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP with a 40-byte header; `extra` (palette or masks) before the pixel rows.
inline Bytes Bmp(int32_t w, int32_t h, uint32_t bpp, uint32_t compression, const Bytes& extra, const Bytes& rows) {
  Bytes b(54 + extra.size());
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, uint32_t(b.size()));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(w));
  Put32(b, 22, uint32_t(h));
  Put16(b, 26, 1);
  Put16(b, 28, bpp);
  Put32(b, 30, compression);
  if (!extra.empty()) memcpy(b.data() + 54, extra.data(), extra.size());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// A palette of `entries` (blue, green, red, unused): 0 black, 1 red, 2 green, 3 blue, 4 white.
inline Bytes Palette(size_t entries) {
  Bytes p(entries * 4, 0);
  p[4 + 2] = 0xFF;
  p[8 + 1] = 0xFF;
  p[12] = 0xFF;
  p[16] = p[17] = p[18] = 0xFF;
  return p;
}

// A DDS header of w x h: four-character code or masked colour (bits, r, g, b, a masks).
inline Bytes Dds(uint32_t w, uint32_t h, const char* fourCC, uint32_t flags, uint32_t bits, uint32_t r, uint32_t g,
                 uint32_t bl, uint32_t a, const Bytes& data) {
  Bytes b(128);
  memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  Put32(b, 12, h);
  Put32(b, 16, w);
  Put32(b, 76, 32);
  Put32(b, 80, fourCC ? 0x4 : flags);
  if (fourCC) memcpy(b.data() + 84, fourCC, 4);
  Put32(b, 88, bits);
  Put32(b, 92, r);
  Put32(b, 96, g);
  Put32(b, 100, bl);
  Put32(b, 104, a);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The DX10 header after a DDS header whose code is "DX10": format, dimension, array size.
inline Bytes Dx10(uint32_t format, uint32_t dimension, uint32_t arraySize, const Bytes& data) {
  Bytes b(20, 0);
  Put32(b, 0, format);
  Put32(b, 4, dimension);
  Put32(b, 12, arraySize);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace ImageFiles
