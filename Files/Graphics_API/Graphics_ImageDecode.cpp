// DDS, BMP and TGA images into 32-bit pixels (words 0xAARRGGBB, rows top
// first). Every size is checked against the bytes given before anything is
// read; an image that cannot be decoded gives null and one log line saying why.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/Bytes.h"
#include "Graphics_API/Graphics_Image.h"
#include "Host/Host_RenderDevice.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_FormCheck.h"

namespace {
uint32_t* Refuse(const char* kind, const char* why) { return Image_Refuse(kind, why); }

// The product is formed in size_t, and the decoders pass the size through Image_SizeAllowed first.
// The memory is requested raw, so a decoder has to write each pixel itself, skipped ones included.
uint32_t* NewPixels(uint32_t w, uint32_t h) {
  return static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(w) * h * 4));
}

// A channel of `value` under `mask`, scaled to 0..255 (a missing mask reads `absent`).
uint32_t Channel(uint32_t value, uint32_t mask, uint32_t absent) {
  // This return also protects the loop below, which would never find a set bit in a zero mask.
  if (!mask) return absent;
  int32_t shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  // The field's own largest value maps to 255. With mask 0x7C00 the shift is 10 and max is 31, so
  // a field of 31 gives 255 and a field of 16 gives 16 * 255 / 31 = 131.
  return ((value & mask) >> shift) * 255u / max;
}

// The masks come in the order red, green, blue, alpha. A missing colour mask reads 0 but a missing
// alpha mask reads 255, so formats without alpha come out opaque.
uint32_t Masked(uint32_t v, const uint32_t masks[4]) {
  return Channel(v, masks[3], 255) << 24 | Channel(v, masks[0], 0) << 16 | Channel(v, masks[1], 0) << 8 |
         Channel(v, masks[2], 0);
}

}  // namespace

namespace {
// A DX10 header's pixel format as a block format, or as bytes a pixel with
// channel masks (red, green, blue, alpha); false for one not read.
bool DxgiFormat(uint32_t dxgi, HostFormat* blocks, uint32_t* bytes, uint32_t masks[4]) {
  *blocks = HFMT_UNKNOWN;
  // Returns true so that each case below can fill the masks and report success in one statement.
  auto set = [&](uint32_t n, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    *bytes = n;
    masks[0] = r, masks[1] = g, masks[2] = b, masks[3] = a;
    return true;
  };
  switch (dxgi) {
    case 70: case 71: case 72: *blocks = HFMT_DXT1; return true;    // BC1
    case 73: case 74: case 75: *blocks = HFMT_DXT3; return true;    // BC2
    case 76: case 77: case 78: *blocks = HFMT_DXT5; return true;    // BC3
    case 27: case 28: case 29: return set(4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);  // R8G8B8A8
    case 87: case 90: case 91: return set(4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);  // B8G8R8A8
    case 88: case 92: case 93: return set(4, 0xFF0000, 0xFF00, 0xFF, 0);            // B8G8R8X8
    case 85: return set(2, 0xF800, 0x07E0, 0x001F, 0);                              // B5G6R5
    case 86: return set(2, 0x7C00, 0x03E0, 0x001F, 0x8000);                         // B5G5R5A1
    case 115: return set(2, 0x0F00, 0x00F0, 0x000F, 0xF000);                        // B4G4R4A4
    // With no colour masks at all, the caller takes this for an alpha-only image.
    case 65: return set(1, 0, 0, 0, 0xFF);                                          // A8
    default: return false;
  }
}

uint32_t* DecodeBlocks(HostFormat format, const uint8_t* p, uint32_t left, uint32_t w, uint32_t h) {
  // Sides round up to whole 4 x 4 blocks, since a partly used block is still stored in full. A 5 x
  // 5 image needs 2 x 2 = 4 blocks: 32 bytes as DXT1, 64 bytes in the other formats.
  uint64_t blocks = uint64_t((w + 3) / 4) * ((h + 3) / 4);
  if (blocks * (format == HFMT_DXT1 ? 8 : 16) > left) return Refuse("DDS", "the file holds fewer blocks than its size needs");
  uint32_t* out = NewPixels(w, h);
  HostRender_DecodeBlocks(format, p, int32_t(w), int32_t(h), out);
  return out;
}
}  // namespace

// Reads the fixed header, then takes one of two ways: block formats go through DecodeBlocks and
// return early, while plain pixels are read through channel masks. A DX10 header is translated
// into one or the other. Only the first w x h image after the headers is read, so whatever follows
// it in the file is ignored.
uint32_t* Image_DecodeDDS(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  // 128 bytes are the 4-byte signature plus the 124-byte header, whose own size field must say
  // 124. The fixed offsets read below all lie inside them.
  if (size < 128 || memcmp(data, "DDS ", 4) != 0 || Form_ReadU32(data + 4) != 124)
    return Refuse("DDS", "the header is cut short");
  // The height is stored before the width.
  uint32_t h = Form_ReadU32(data + 12), w = Form_ReadU32(data + 16);
  uint32_t pfFlags = Form_ReadU32(data + 80), fourCC = Form_ReadU32(data + 84), bits = Form_ReadU32(data + 88);
  uint32_t masks[4] = {Form_ReadU32(data + 92), Form_ReadU32(data + 96), Form_ReadU32(data + 100),
                       Form_ReadU32(data + 104)};
  if (!Image_SizeAllowed(w, h, "DDS")) return nullptr;
  const uint8_t* p = data + 128;
  uint32_t left = size - 128;
  uint32_t* out = nullptr;
  if (pfFlags & 0x4 && fourCC == Form_Tag("DX10")) {
    // The extended header: format, dimension, flags, array size, more flags.
    if (left < 20) return Refuse("DDS", "the DX10 header is cut short");
    uint32_t dxgi = Form_ReadU32(p), dimension = Form_ReadU32(p + 4), arraySize = Form_ReadU32(p + 12);
    // An array of several textures is accepted, but only its first one is decoded.
    if (dimension != 3 || arraySize < 1) return Refuse("DDS", "its DX10 header holds no two-dimensional texture");
    HostFormat blocks;
    uint32_t bytes = 0;
    if (!DxgiFormat(dxgi, &blocks, &bytes, masks))
      return Refuse("DDS", "its DX10 format is not a BC1-BC3, 8-bit colour, 16-bit colour or alpha one");
    p += 20;
    left -= 20;
    if (blocks != HFMT_UNKNOWN) {
      out = DecodeBlocks(blocks, p, left, w, h);
    } else {
      bits = bytes * 8;
      // Rewrites the flags as an older header would have them, which also clears 0x4, so the plain
      // pixel path below takes over. Format 85 becomes 16 bits with flags 0x40, and format 65
      // becomes 8 bits with flags 0x3.
      pfFlags = (masks[0] ? 0x40 : 0x2) | (masks[3] ? 0x1 : 0);
    }
  } else if (pfFlags & 0x4) {  // four-character code
    HostFormat kind = fourCC == Form_Tag("DXT1") ? HFMT_DXT1
                      : fourCC == Form_Tag("DXT2") || fourCC == Form_Tag("DXT3") ? HFMT_DXT3
                      : fourCC == Form_Tag("DXT4") || fourCC == Form_Tag("DXT5") ? HFMT_DXT5
                                                                                : HFMT_UNKNOWN;
    if (kind == HFMT_UNKNOWN) return Refuse("DDS", "its pixel format code is not one of DXT1 to DXT5 or DX10");
    out = DecodeBlocks(kind, p, left, w, h);
  }
  // DecodeBlocks has already logged the reason, so no second line is written.
  if (pfFlags & 0x4 && !out) return nullptr;
  if (out) {
    *width = int32_t(w);
    *height = int32_t(h);
    return out;
  }
  bool rgb = pfFlags & 0x40, luminance = pfFlags & 0x20000, alphaOnly = pfFlags & 0x2 && !rgb && !luminance;
  if (!rgb && !luminance && !alphaOnly) return Refuse("DDS", "its pixel format is neither colour, luminance nor alpha");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Refuse("DDS", "its bits per pixel are not 8, 16, 24 or 32");
  // Without the alpha flag the mask field is not to be relied on. Zero makes Channel answer 255
  // for colour and luminance, and makes the alpha-only branch fall back to the low byte.
  if (!(pfFlags & 0x1)) masks[3] = 0;  // no alpha channel
  uint32_t bytes = bits / 8;
  // Rows are taken as packed, with no padding between them: 10 x 10 at 24 bits needs 300 bytes.
  if (uint64_t(w) * h * bytes > left) return Refuse("DDS", "the file holds fewer pixels than its size needs");
  out = NewPixels(w, h);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    uint32_t v = 0;
    // Joins the bytes lowest first, so the masks apply to the same word whatever the pixel's
    // width.
    for (uint32_t k = 0; k < bytes; ++k) v |= uint32_t(p[i * bytes + k]) << (8 * k);
    if (luminance) {
      // Luminance is read through the red mask and repeated in all three colour channels.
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

namespace {
// Run-length rows (8 or 4 bits an index), bottom row first: runs of one
// index, literal runs padded to 16 bits, line ends, deltas and the end.
// Pixels the runs skip keep palette entry 0; runs past the edge are cut.
// Null when the data ends before the end mark or the last row's end.
template <typename Colour>
uint32_t* DecodeBmpRuns(const uint8_t* p, uint32_t size, uint32_t w, uint32_t h, uint32_t bpp, Colour colour) {
  uint32_t* out = NewPixels(w, h);
  // An end mark may come early and deltas may jump over pixels, so the whole image gets a defined
  // colour before any run is read.
  for (size_t i = 0; i < size_t(w) * h; ++i) out[i] = colour(0);
  const uint8_t* end = p + size;
  uint32_t x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](uint32_t index) {
    // The row test matters as much as the column test: line ends and deltas can carry y past the
    // top row, where h - 1 - y would wrap round.
    if (x < w && y < h) out[size_t(h - 1 - y) * w + x] = colour(index);
    ++x;
  };
  // With 4 bits an index, the high half of a byte comes first and the halves alternate along the
  // run. A count of 3 with byte 0x12 writes 1, 2, 1.
  auto nibble = [&](uint32_t byte, uint32_t k) { return bpp == 8 ? byte : (k & 1) ? byte & 0xF : byte >> 4; };
  while (end - p >= 2) {
    uint32_t count = p[0], value = p[1];
    p += 2;
    // A count above zero is a run of that length. Zero is an escape, and the second byte then says
    // which: 0 line end, 1 end mark, 2 delta, and from 3 up the length of a literal run.
    if (count) {
      for (uint32_t k = 0; k < count && x < w; ++k) put(nibble(value, k));
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return out;
    } else if (value == 2) {
      // Leaving the loop here ends in the row check at the bottom, so data cut at this point is
      // still accepted if all rows were ended.
      if (end - p < 2) break;
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      // A literal run of 5 indexes at 4 bits takes 3 bytes and is padded to 4.
      size_t bytes = bpp == 8 ? value : (value + 1) / 2;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (size_t(end - p) < bytes) break;
      for (uint32_t k = 0; k < value && x < w; ++k) put(nibble(p[bpp == 8 ? k : k / 2], k));
      // The padding byte may be absent at the very end of the data, so p stops at end and does not
      // step past it.
      p += padded < size_t(end - p) ? padded : size_t(end - p);
    }
  }
  // Without an end mark the data must at least have ended every row.
  if (y >= h) return out;
  MEM_FREE(out);
  return nullptr;
}
}  // namespace

// Settles size, row order, masks and palette from the header first, then decodes either through
// DecodeBmpRuns or row by row. The 12-byte header and those of 40 bytes and more differ in field
// widths and palette entry size, and share the code after that.
uint32_t* Image_DecodeBMP(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  // 26 bytes are the 14-byte file header plus the smallest image header, 12 bytes.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return Refuse("BMP", "the header is cut short");
  uint32_t pixelsAt = Form_ReadU32(data + 10), headerSize = Form_ReadU32(data + 14);
  int64_t w, h;
  uint32_t bpp, compression = 0, paletteCount = 0, paletteEntry = 4;
  if (headerSize == 12) {
    w = Bytes_ReadU16(data + 18);
    // Read as signed, because a negative height marks rows stored top first.
    h = int16_t(Bytes_ReadU16(data + 20));
    bpp = Bytes_ReadU16(data + 24);
    paletteEntry = 3;
  } else {
    if (headerSize < 40 || uint64_t(14) + headerSize > size) return Refuse("BMP", "the header is cut short");
    w = int32_t(Form_ReadU32(data + 18));
    // Kept in 64 bits, so that negating even the lowest 32-bit height below cannot overflow.
    h = int32_t(Form_ReadU32(data + 22));
    bpp = Bytes_ReadU16(data + 28);
    compression = Form_ReadU32(data + 30);
    paletteCount = Form_ReadU32(data + 46);
  }
  bool topDown = h < 0;
  if (h < 0) h = -h;
  if (!Image_SizeAllowed(w, h, "BMP")) return nullptr;
  bool runs = compression == 1 || compression == 2;
  if (compression != 0 && compression != 3 && compression != 6 && !runs)
    return Refuse("BMP", "embedded JPEG and PNG compressions are not read");
  // Compression 1 goes with 8 bits and 2 with 4 bits. Top-down order is refused because
  // DecodeBmpRuns counts its rows from the bottom.
  if (runs && (bpp != (compression == 1 ? 8u : 4u) || topDown))
    return Refuse("BMP", "its run-length compression does not fit its bits per pixel or row order");
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3 || compression == 6) {
    // Masks follow a 40-byte header, or sit inside a larger one.
    if (uint64_t(14) + 40 + (compression == 6 ? 16 : 12) > size) return Refuse("BMP", "the colour masks are cut short");
    // Offset 54 is 14 + 40. The fourth mask ends at byte 70, so it is read only with compression
    // 6, whose size was checked just above, or with a header of at least 56 bytes, which covers
    // it.
    for (int32_t k = 0; k < (compression == 6 || headerSize >= 56 ? 4 : 3); ++k) masks[k] = Form_ReadU32(data + 54 + 4 * k);
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    // The alpha mask stays zero, so the fourth byte of such pixels is ignored and they come out
    // opaque.
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Refuse("BMP", "its bits per pixel are not 1, 4, 8, 16, 24 or 32");
  const uint8_t* palette = data + 14 + headerSize;
  if (bpp <= 8) {
    // A count of zero means a full palette, and a count too large for the index width is cut to
    // it: 256 entries at 8 bits, 16 at 4.
    if (!paletteCount || paletteCount > (1u << bpp)) paletteCount = 1u << bpp;
    if (uint64_t(14) + headerSize + uint64_t(paletteCount) * paletteEntry > size)
      return Refuse("BMP", "the palette is cut short");
  }
  // Must come before size - pixelsAt is used below, as that unsigned difference would wrap.
  if (pixelsAt > size) return Refuse("BMP", "the file holds fewer pixels than its size needs");
  auto paletteColour = [&](uint32_t index) {
    // A short palette can be overrun by an index in the pixels. Such an index takes entry 0, which
    // keeps the read inside the checked palette.
    if (index >= paletteCount) index = 0;
    const uint8_t* e = palette + index * paletteEntry;
    return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
  };
  if (runs) {
    uint32_t* out = DecodeBmpRuns(data + pixelsAt, size - pixelsAt, uint32_t(w), uint32_t(h), bpp, paletteColour);
    if (!out) return Refuse("BMP", "its run-length data is cut short");
    *width = int32_t(w);
    *height = int32_t(h);
    return out;
  }
  // Rows are padded to 4 bytes. Five pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
  // 16 bytes, of which 15 are used.
  uint64_t rowBytes = ((uint64_t(w) * bpp + 31) / 32) * 4;
  if (rowBytes * uint64_t(h) > size - pixelsAt) return Refuse("BMP", "the file holds fewer pixels than its size needs");
  uint32_t* out = NewPixels(uint32_t(w), uint32_t(h));
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = data + pixelsAt + rowBytes * uint64_t(topDown ? y : h - 1 - y);
    uint32_t* o = out + size_t(y) * size_t(w);
    for (int64_t x = 0; x < w; ++x) {
      if (bpp <= 8) {
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 reads byte 1
        // with shift 8 - 4 - 4 = 0, its low half.
        o[x] = paletteColour((row[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1u << bpp) - 1));
      } else if (bpp == 24) {
        const uint8_t* e = row + x * 3;
        o[x] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
      } else {
        uint32_t v = bpp == 16 ? Bytes_ReadU16(row + x * 2) : Form_ReadU32(row + x * 4);
        o[x] = Masked(v, masks);
      }
    }
  }
  *width = int32_t(w);
  *height = int32_t(h);
  return out;
}

// Tests only header fields for plausible values: a known image type, a map flag of 0 or 1, a
// usable depth and a size above zero. Image_DecodeTGA repeats it, so it may be called without
// sniffing first.
bool Image_LooksLikeTGA(const uint8_t* data, uint32_t size) {
  if (size < 18) return false;
  uint8_t mapType = data[1], type = data[2], bpp = data[16];
  bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  return known && mapType <= 1 && (bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32) &&
         Bytes_ReadU16(data + 12) > 0 && Bytes_ReadU16(data + 14) > 0;
}

uint32_t* Image_DecodeTGA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!Image_LooksLikeTGA(data, size)) return Refuse("TGA", "the header is not one of a TGA image");
  uint32_t idLength = data[0], type = data[2], mapLength = Bytes_ReadU16(data + 5), mapEntryBits = data[7];
  uint32_t w = Bytes_ReadU16(data + 12), h = Bytes_ReadU16(data + 14), bpp = data[16], descriptor = data[17];
  // The run-length types 9, 10 and 11 are types 1, 2 and 3 plus 8, so the low three bits give the
  // kind for both.
  bool mapped = (type & 7) == 1, grey = (type & 7) == 3, rle = type >= 9;
  if (!Image_SizeAllowed(w, h, "TGA")) return nullptr;
  if (mapped && (data[1] != 1 || bpp != 8)) return Refuse("TGA", "a colour-mapped image needs a map and 8-bit indexes");
  if (!mapped && !grey && bpp == 8) return Refuse("TGA", "a true-colour image needs 15, 16, 24 or 32 bits a pixel");
  uint32_t mapEntryBytes = (mapEntryBits + 7) / 8;
  // A map is skipped whenever the file has one, even if the pixels do not use it. With no id and
  // 256 entries of 24 bits, the pixels start at 18 + 768 = 786.
  uint64_t at = 18 + uint64_t(idLength) + (data[1] ? uint64_t(mapLength) * mapEntryBytes : 0);
  if (at > size) return Refuse("TGA", "the colour map is cut short");
  const uint8_t* map = data + 18 + idLength;
  uint32_t pixelBytes = (bpp + 7) / 8;
  auto colour = [&](const uint8_t* p, uint32_t bytes, bool fromMap) -> uint32_t {
    // Multiplying by 0x010101 repeats the grey byte in three channels: 0x80 becomes 0x808080. Only
    // the first byte of a wider grey pixel is used.
    if (grey && !fromMap) return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    if (bytes == 2) {
      uint16_t v = Bytes_ReadU16(p);
      const uint32_t m[4] = {0x7C00, 0x03E0, 0x001F, 0};
      return Masked(v, m);
    }
    if (bytes == 3) return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    // Four bytes in the order blue, green, red, alpha already read as 0xAARRGGBB.
    return Form_ReadU32(p);
  };
  auto pixel = [&](const uint8_t* p) -> uint32_t {
    if (!mapped) return colour(p, pixelBytes, false);
    uint32_t index = p[0];
    // An index outside the map, or a map whose entries are not 2 to 4 bytes, gives transparent
    // black and reads nothing from the map.
    if (index >= mapLength || mapEntryBytes < 2 || mapEntryBytes > 4) return 0;
    return colour(map + index * mapEntryBytes, mapEntryBytes, true);
  };
  // Nothing is reserved for pixels the file cannot hold: raw pixels take their
  // bytes each, and a run packet (a head and at least one pixel) gives at most 128.
  uint64_t left = size - at, most = rle ? left / (1 + pixelBytes) * 128 : left / pixelBytes;
  if (uint64_t(w) * h > most) return Refuse("TGA", "the file is too small for the size it claims");
  uint32_t* out = NewPixels(w, h);
  size_t count = size_t(w) * h, i = 0;
  const uint8_t* p = data + at;
  const uint8_t* end = data + size;
  bool cut = false;
  // Counts pixels over the whole image and not by row, so a packet may run on from one row into
  // the next. What a packet holds beyond the last pixel is dropped.
  while (i < count) {
    if (!rle) {
      if (size_t(end - p) < pixelBytes) { cut = true; break; }
      out[i++] = pixel(p);
      p += pixelBytes;
      continue;
    }
    if (p >= end) { cut = true; break; }
    // The low seven bits hold the length less one and the high bit marks a repeated pixel: 0x83
    // repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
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
      // The break above leaves only the inner loop, so the flag has to end the outer one as well.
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
        // Swapping in place over half the rows needs no second block. With an odd height the
        // middle row stays where it is.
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
  // The low four descriptor bits count the alpha bits. When they are zero, the fourth byte of a
  // 32-bit pixel is not alpha, and a zero there would make the image invisible.
  if (bpp == 16 || bpp == 15 || (bpp == 32 && !(descriptor & 0xF)))
    for (size_t k = 0; k < count; ++k) out[k] |= 0xFF000000u;  // no alpha bits in the image
  *width = int32_t(w);
  *height = int32_t(h);
  return out;
}
