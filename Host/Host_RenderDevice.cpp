#include "Host/Host_RenderDevice.h"

#include <cstddef>
#include <cstdlib>

namespace {
uint32_t Word16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }

uint32_t From565(uint32_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}

// One 4x4 colour block (8 bytes); `threeColour` allows the transparent mode of DXT1.
void ColourBlock(const uint8_t* b, bool threeColour, uint32_t out[16]) {
  uint32_t c0 = Word16(b), c1 = Word16(b + 2);
  uint32_t p[4];
  p[0] = From565(c0) | 0xFF000000u;
  p[1] = From565(c1) | 0xFF000000u;
  auto mix = [&](uint32_t w0, uint32_t w1, uint32_t d) {
    uint32_t r = 0;
    for (int32_t s = 0; s < 24; s += 8) r |= ((((p[0] >> s) & 0xFF) * w0 + ((p[1] >> s) & 0xFF) * w1) / d) << s;
    return r | 0xFF000000u;
  };
  if (c0 > c1 || !threeColour) {
    p[2] = mix(2, 1, 3);
    p[3] = mix(1, 2, 3);
  } else {
    p[2] = mix(1, 1, 2);
    p[3] = 0;
  }
  uint32_t bits = Word16(b + 4) | Word16(b + 6) << 16;
  for (int32_t i = 0; i < 16; ++i) out[i] = p[(bits >> (2 * i)) & 3];
}

void AlphaExplicit(const uint8_t* b, uint32_t px[16]) {
  for (int32_t i = 0; i < 16; ++i) {
    uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 0xF;
    px[i] = (px[i] & 0xFFFFFF) | (a * 17) << 24;
  }
}

void AlphaInterpolated(const uint8_t* b, uint32_t px[16]) {
  uint32_t a[8] = {b[0], b[1]};
  if (a[0] > a[1]) {
    for (uint32_t i = 1; i < 7; ++i) a[i + 1] = (a[0] * (7 - i) + a[1] * i) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) a[i + 1] = (a[0] * (5 - i) + a[1] * i) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int32_t i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
  for (int32_t i = 0; i < 16; ++i) px[i] = (px[i] & 0xFFFFFF) | a[(bits >> (3 * i)) & 7] << 24;
}
}  // namespace

void HostRender_DecodeBlocks(HostFormat format, const uint8_t* blocks, int32_t w, int32_t h, uint32_t* out) {
  bool one = format == HFMT_DXT1, explicitAlpha = format == HFMT_DXT2 || format == HFMT_DXT3;
  size_t blockBytes = one ? 8 : 16;
  int32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
  for (int32_t by = 0; by < bh; ++by)
    for (int32_t bx = 0; bx < bw; ++bx) {
      const uint8_t* b = blocks + (size_t(by) * size_t(bw) + size_t(bx)) * blockBytes;
      uint32_t px[16];
      ColourBlock(one ? b : b + 8, one, px);
      if (!one) explicitAlpha ? AlphaExplicit(b, px) : AlphaInterpolated(b, px);
      for (int32_t y = 0; y < 4 && by * 4 + y < h; ++y)
        for (int32_t x = 0; x < 4 && bx * 4 + x < w; ++x)
          out[size_t(by * 4 + y) * size_t(w) + size_t(bx * 4 + x)] = px[y * 4 + x];
    }
}

uint32_t HostRender_VertexCount(int32_t kind, uint32_t n) {
  switch (kind) {
    case HPT_LINELIST: return n * 2;
    case HPT_LINESTRIP: return n + 1;
    case HPT_TRIANGLELIST: return n * 3;
    case HPT_TRIANGLESTRIP:
    case HPT_TRIANGLEFAN: return n + 2;
    default: return n;
  }
}

// Mesa skips compiling a source its disk cache has seen compile, and the
// skipped compile leaves no log: a warning would count once and never again.
// Off only for games with shaders, since the cache spares every start the
// driver's own compiles (about a second on llvmpipe); a user's setting stands.
void HostRender_KeepEveryCompileMessage() { setenv("MESA_SHADER_CACHE_DISABLE", "true", 0); }

const HostCaps& HostRender_Capabilities() {
  // Four targets, shader model 3 style programs (GLSL), table and vertex fog.
  static const HostCaps kCaps = {4, 0xFFFE0300u, 0xFFFF0300u, true, true, 4096};
  return kCaps;
}

bool HostRender_FormatSupported(HostFormat f) {
  switch (f) {
    case HFMT_A8R8G8B8:
    case HFMT_X8R8G8B8:
    case HFMT_A4R4G4B4:
    case HFMT_R16F:
    case HFMT_R32F:
    case HFMT_D16:
    case HFMT_D32:
    case HFMT_D24S8:
    case HFMT_DXT1:
    case HFMT_DXT2:
    case HFMT_DXT3:
    case HFMT_DXT4:
    case HFMT_DXT5: return true;
    default: return false;
  }
}
