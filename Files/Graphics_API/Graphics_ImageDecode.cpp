// DDS, BMP and TGA images into 32-bit pixels (words 0xAARRGGBB, rows top
// first). Every size is checked against the bytes given before anything is
// read; an image that cannot be decoded gives null and one log line saying why.
#include <cstring>

#include "Debug/Debug_Console.h"
#include "Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_FormCheck.h"

namespace {
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t* Refuse(const char* kind, const char* why) {
  DebugConsole->Output("%s image not decoded: %s\n", kind, why);
  return nullptr;
}

uint32_t* NewPixels(uint32_t w, uint32_t h) {
  return static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(w) * h * 4));
}

// A channel of `value` under `mask`, scaled to 0..255 (a missing mask reads `absent`).
uint32_t Channel(uint32_t value, uint32_t mask, uint32_t absent) {
  if (!mask) return absent;
  int32_t shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  return ((value & mask) >> shift) * 255u / max;
}

uint32_t Masked(uint32_t v, const uint32_t masks[4]) {
  return Channel(v, masks[3], 255) << 24 | Channel(v, masks[0], 0) << 16 | Channel(v, masks[1], 0) << 8 |
         Channel(v, masks[2], 0);
}

uint32_t From565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}

// One 4x4 colour block (8 bytes); `threeColour` allows the transparent mode of the 8-byte format.
void ColourBlock(const uint8_t* b, bool threeColour, uint32_t out[16]) {
  uint16_t c0 = U16(b), c1 = U16(b + 2);
  uint32_t p[4];
  p[0] = From565(c0) | 0xFF000000u;
  p[1] = From565(c1) | 0xFF000000u;
  auto mix = [&](int32_t w0, int32_t w1, int32_t d) {
    uint32_t r = 0;
    for (int32_t s = 0; s < 24; s += 8)
      r |= ((((p[0] >> s) & 0xFF) * w0 + ((p[1] >> s) & 0xFF) * w1) / d) << s;
    return r | 0xFF000000u;
  };
  if (c0 > c1 || !threeColour) {
    p[2] = mix(2, 1, 3);
    p[3] = mix(1, 2, 3);
  } else {
    p[2] = mix(1, 1, 2);
    p[3] = 0;
  }
  uint32_t bits = Form_ReadU32(b + 4);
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
    for (int32_t i = 1; i < 7; ++i) a[i + 1] = (a[0] * (7 - i) + a[1] * i) / 7;
  } else {
    for (int32_t i = 1; i < 5; ++i) a[i + 1] = (a[0] * (5 - i) + a[1] * i) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int32_t i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
  for (int32_t i = 0; i < 16; ++i) px[i] = (px[i] & 0xFFFFFF) | a[(bits >> (3 * i)) & 7] << 24;
}
}  // namespace

uint32_t* Image_DecodeDDS(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (size < 128 || memcmp(data, "DDS ", 4) != 0 || Form_ReadU32(data + 4) != 124)
    return Refuse("DDS", "the header is cut short");
  uint32_t h = Form_ReadU32(data + 12), w = Form_ReadU32(data + 16);
  uint32_t pfFlags = Form_ReadU32(data + 80), fourCC = Form_ReadU32(data + 84), bits = Form_ReadU32(data + 88);
  uint32_t masks[4] = {Form_ReadU32(data + 92), Form_ReadU32(data + 96), Form_ReadU32(data + 100),
                       Form_ReadU32(data + 104)};
  if (!Image_SizeAllowed(w, h, "DDS")) return nullptr;
  const uint8_t* p = data + 128;
  uint32_t left = size - 128;
  if (pfFlags & 0x4) {  // four-character code
    int32_t kind = fourCC == Form_Tag("DXT1") ? 1
                   : fourCC == Form_Tag("DXT2") || fourCC == Form_Tag("DXT3") ? 3
                   : fourCC == Form_Tag("DXT4") || fourCC == Form_Tag("DXT5") ? 5
                                                                             : 0;
    if (!kind) return Refuse("DDS", "its pixel format code is not one of DXT1 to DXT5");
    uint32_t blockBytes = kind == 1 ? 8 : 16, bw = (w + 3) / 4, bh = (h + 3) / 4;
    if (uint64_t(bw) * bh * blockBytes > left) return Refuse("DDS", "the file holds fewer blocks than its size needs");
    uint32_t* out = NewPixels(w, h);
    for (uint32_t by = 0; by < bh; ++by)
      for (uint32_t bx = 0; bx < bw; ++bx) {
        const uint8_t* b = p + (size_t(by) * bw + bx) * blockBytes;
        uint32_t px[16];
        ColourBlock(kind == 1 ? b : b + 8, kind == 1, px);
        if (kind == 3) AlphaExplicit(b, px);
        if (kind == 5) AlphaInterpolated(b, px);
        for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y)
          for (uint32_t x = 0; x < 4 && bx * 4 + x < w; ++x) out[size_t(by * 4 + y) * w + bx * 4 + x] = px[y * 4 + x];
      }
    *width = int32_t(w);
    *height = int32_t(h);
    return out;
  }
  bool rgb = pfFlags & 0x40, luminance = pfFlags & 0x20000, alphaOnly = pfFlags & 0x2 && !rgb && !luminance;
  if (!rgb && !luminance && !alphaOnly) return Refuse("DDS", "its pixel format is neither colour, luminance nor alpha");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Refuse("DDS", "its bits per pixel are not 8, 16, 24 or 32");
  if (!(pfFlags & 0x1)) masks[3] = 0;  // no alpha channel
  uint32_t bytes = bits / 8;
  if (uint64_t(w) * h * bytes > left) return Refuse("DDS", "the file holds fewer pixels than its size needs");
  uint32_t* out = NewPixels(w, h);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < bytes; ++k) v |= uint32_t(p[i * bytes + k]) << (8 * k);
    if (luminance) {
      uint32_t l = Channel(v, masks[0], 0);
      out[i] = Channel(v, masks[3], 255) << 24 | l << 16 | l << 8 | l;
    } else if (alphaOnly) {
      out[i] = Channel(v, masks[3] ? masks[3] : 0xFF, 255) << 24;
    } else {
      out[i] = Masked(v, masks);
    }
  }
  *width = int32_t(w);
  *height = int32_t(h);
  return out;
}

uint32_t* Image_DecodeBMP(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return Refuse("BMP", "the header is cut short");
  uint32_t pixelsAt = Form_ReadU32(data + 10), headerSize = Form_ReadU32(data + 14);
  int64_t w, h;
  uint32_t bpp, compression = 0, paletteCount = 0, paletteEntry = 4;
  if (headerSize == 12) {
    w = U16(data + 18);
    h = int16_t(U16(data + 20));
    bpp = U16(data + 24);
    paletteEntry = 3;
  } else {
    if (headerSize < 40 || uint64_t(14) + headerSize > size) return Refuse("BMP", "the header is cut short");
    w = int32_t(Form_ReadU32(data + 18));
    h = int32_t(Form_ReadU32(data + 22));
    bpp = U16(data + 28);
    compression = Form_ReadU32(data + 30);
    paletteCount = Form_ReadU32(data + 46);
  }
  bool topDown = h < 0;
  if (h < 0) h = -h;
  if (!Image_SizeAllowed(w, h, "BMP")) return nullptr;
  if (compression != 0 && compression != 3 && compression != 6)
    return Refuse("BMP", "run-length and embedded compressions are not read");
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3 || compression == 6) {
    // Masks follow a 40-byte header, or sit inside a larger one.
    if (uint64_t(14) + 40 + (compression == 6 ? 16 : 12) > size) return Refuse("BMP", "the colour masks are cut short");
    for (int32_t k = 0; k < (compression == 6 || headerSize >= 56 ? 4 : 3); ++k) masks[k] = Form_ReadU32(data + 54 + 4 * k);
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Refuse("BMP", "its bits per pixel are not 1, 4, 8, 16, 24 or 32");
  const uint8_t* palette = data + 14 + headerSize;
  if (bpp <= 8) {
    if (!paletteCount || paletteCount > (1u << bpp)) paletteCount = 1u << bpp;
    if (uint64_t(14) + headerSize + uint64_t(paletteCount) * paletteEntry > size)
      return Refuse("BMP", "the palette is cut short");
  }
  uint64_t rowBytes = ((uint64_t(w) * bpp + 31) / 32) * 4;
  if (pixelsAt > size || rowBytes * uint64_t(h) > size - pixelsAt)
    return Refuse("BMP", "the file holds fewer pixels than its size needs");
  uint32_t* out = NewPixels(uint32_t(w), uint32_t(h));
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = data + pixelsAt + rowBytes * uint64_t(topDown ? y : h - 1 - y);
    uint32_t* o = out + size_t(y) * size_t(w);
    for (int64_t x = 0; x < w; ++x) {
      if (bpp <= 8) {
        uint32_t index = (row[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1u << bpp) - 1);
        if (index >= paletteCount) index = 0;
        const uint8_t* e = palette + index * paletteEntry;
        o[x] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
      } else if (bpp == 24) {
        const uint8_t* e = row + x * 3;
        o[x] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
      } else {
        uint32_t v = bpp == 16 ? U16(row + x * 2) : Form_ReadU32(row + x * 4);
        o[x] = Masked(v, masks);
      }
    }
  }
  *width = int32_t(w);
  *height = int32_t(h);
  return out;
}

bool Image_LooksLikeTGA(const uint8_t* data, uint32_t size) {
  if (size < 18) return false;
  uint8_t mapType = data[1], type = data[2], bpp = data[16];
  bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  return known && mapType <= 1 && (bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32) &&
         U16(data + 12) > 0 && U16(data + 14) > 0;
}

uint32_t* Image_DecodeTGA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!Image_LooksLikeTGA(data, size)) return Refuse("TGA", "the header is not one of a TGA image");
  uint32_t idLength = data[0], type = data[2], mapLength = U16(data + 5), mapEntryBits = data[7];
  uint32_t w = U16(data + 12), h = U16(data + 14), bpp = data[16], descriptor = data[17];
  bool mapped = (type & 7) == 1, grey = (type & 7) == 3, rle = type >= 9;
  if (!Image_SizeAllowed(w, h, "TGA")) return nullptr;
  if (mapped && (data[1] != 1 || bpp != 8)) return Refuse("TGA", "a colour-mapped image needs a map and 8-bit indexes");
  uint32_t mapEntryBytes = (mapEntryBits + 7) / 8;
  uint64_t at = 18 + uint64_t(idLength) + (data[1] ? uint64_t(mapLength) * mapEntryBytes : 0);
  if (at > size) return Refuse("TGA", "the colour map is cut short");
  const uint8_t* map = data + 18 + idLength;
  uint32_t pixelBytes = (bpp + 7) / 8;
  auto colour = [&](const uint8_t* p, uint32_t bytes, bool fromMap) -> uint32_t {
    if (grey && !fromMap) return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    if (bytes == 2) {
      uint16_t v = U16(p);
      const uint32_t m[4] = {0x7C00, 0x03E0, 0x001F, 0};
      return Masked(v, m);
    }
    if (bytes == 3) return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return Form_ReadU32(p);
  };
  auto pixel = [&](const uint8_t* p) -> uint32_t {
    if (!mapped) return colour(p, pixelBytes, false);
    uint32_t index = p[0];
    if (index >= mapLength || mapEntryBytes < 2 || mapEntryBytes > 4) return 0;
    return colour(map + index * mapEntryBytes, mapEntryBytes, true);
  };
  uint32_t* out = NewPixels(w, h);
  size_t count = size_t(w) * h, i = 0;
  const uint8_t* p = data + at;
  const uint8_t* end = data + size;
  bool cut = false;
  while (i < count) {
    if (!rle) {
      if (size_t(end - p) < pixelBytes) { cut = true; break; }
      out[i++] = pixel(p);
      p += pixelBytes;
      continue;
    }
    if (p >= end) { cut = true; break; }
    uint32_t head = *p++, run = (head & 0x7F) + 1;
    if (head & 0x80) {
      if (size_t(end - p) < pixelBytes) { cut = true; break; }
      uint32_t v = pixel(p);
      p += pixelBytes;
      for (uint32_t k = 0; k < run && i < count; ++k) out[i++] = v;
    } else {
      for (uint32_t k = 0; k < run && i < count; ++k) {
        if (size_t(end - p) < pixelBytes) { cut = true; break; }
        out[i++] = pixel(p);
        p += pixelBytes;
      }
      if (cut) break;
    }
  }
  if (cut) {
    MEM_FREE(out);
    return Refuse("TGA", "the file holds fewer pixels than its size needs");
  }
  // Rows are stored bottom first unless the descriptor says top first; bit 4 turns columns.
  if (!(descriptor & 0x20))
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t t = out[size_t(y) * w + x];
        out[size_t(y) * w + x] = out[size_t(h - 1 - y) * w + x];
        out[size_t(h - 1 - y) * w + x] = t;
      }
  if (descriptor & 0x10)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w / 2; ++x) {
        uint32_t t = out[size_t(y) * w + x];
        out[size_t(y) * w + x] = out[size_t(y) * w + w - 1 - x];
        out[size_t(y) * w + w - 1 - x] = t;
      }
  if (bpp == 16 || bpp == 15 || (bpp == 32 && !(descriptor & 0xF)))
    for (size_t k = 0; k < count; ++k) out[k] |= 0xFF000000u;  // no alpha bits in the image
  *width = int32_t(w);
  *height = int32_t(h);
  return out;
}
