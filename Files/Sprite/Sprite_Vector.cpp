/*
 * Decodes a binary vector sprite into a tree of items and frames and draws it as triangle lists.
 * LoadVector reads items first, then frames with their placements, then run-length masks; a fault
 * frees the whole tree and leaves the sprite without vector data. DrawVectorFrame builds one
 * matrix per frame and walks the placements in order, using the stencil buffer for clipping masks.
 * Each mesh passes through the shared lists g_Inner and g_Outer, so TransformPoints must run right
 * before Emit, and two draws must not overlap.
 */
#include "Files/Sprite/Sprite_Vector.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Bytes.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Reads little-endian words from a body of known size; any read past the end
// clears `ok` and gives zeroes, so callers check once per section.
struct SReader {
  const uint8_t* data;
  uint32_t size;
  // Never passes size, which is what keeps size - pos from wrapping below zero.
  uint32_t pos;
  // Once false it stays false, so a later read cannot hide an earlier failure.
  bool ok;

  uint32_t Left() const { return ok ? size - pos : 0; }
  bool Need(uint64_t n) {
    // The 64-bit argument lets callers pass products and sums of 32-bit counts without their
    // wrapping to a small number.
    if (!ok || n > size - pos) ok = false;
    return ok;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    const uint8_t* p = data + pos;
    pos += 4;
    return Bytes_ReadU32(p);
  }
  int32_t I32() { return int32_t(U32()); }
  float F32() {
    uint32_t w = U32();
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
  // 4 bytes red, green, blue, alpha as an ARGB word.
  uint32_t RGBA() {
    uint32_t w = U32();
    // The bytes 10 20 30 FF (hex) are read as 0xFF302010 and come back as 0xFF102030.
    uint32_t r = w & 0xFF, g = (w >> 8) & 0xFF, b = (w >> 16) & 0xFF, a = w >> 24;
    return a << 24 | r << 16 | g << 8 | b;
  }
  // Gives a pointer into the body, not a copy, so it is good only while the caller keeps the body.
  const uint8_t* Bytes(uint32_t n) {
    if (!Need(n)) return nullptr;
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  }
  void Align() {
    // Pads to a multiple of 4 counted from the body's start: position 5 skips 3 bytes, position 8
    // skips none.
    uint32_t pad = (4 - (pos & 3)) & 3;
    if (Need(pad)) pos += pad;
  }
  // A count whose elements of `unit` bytes each must still fit in the body.
  bool Count(int32_t n, uint32_t unit) { return ok && n >= 0 && Need(uint64_t(n) * unit); }
};

// The stored 3 x 3 becomes the 4 x 4 row-vector matrix.
void ReadMatrix(SReader& r, SMatrix* out) {
  // All nine values are read to keep the position right, but the last three are not used. The
  // third value of each of the first two rows is the translation and lands in row 3.
  float m[9];
  for (float& v : m) v = r.F32();
  Matrix_Identity(out);
  out->m[0][0] = m[0];
  out->m[0][1] = m[3];
  out->m[1][0] = m[1];
  out->m[1][1] = m[4];
  out->m[3][0] = m[2];
  out->m[3][1] = m[5];
}

template <typename T>
T* AllocArray(int32_t n) {
  // A count of 0 gives null. The readers leave some fields unset and free partly filled arrays, so
  // they rely on the new memory being zeroed.
  return n > 0 ? static_cast<T*>(MEM_ALLOC(sizeof(T) * size_t(n))) : nullptr;
}

float* ReadReals(SReader& r, int32_t n) {
  // Checks the whole list against the body before allocating. Null also results from n = 0, so
  // callers judge failure by r.ok and not by the pointer.
  if (!r.Count(n, 4)) return nullptr;
  float* out = AllocArray<float>(n);
  for (int32_t i = 0; i < n; ++i) out[i] = r.F32();
  return out;
}

// Index words keep their low 16 bits; every index must name one of `limit` points.
uint16_t* ReadIndices(SReader& r, int32_t n, int32_t limit, bool* bad) {
  // The bad flag is only ever set here, so one flag can gather the result of several lists.
  if (!r.Count(n, 4)) return nullptr;
  uint16_t* out = AllocArray<uint16_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    out[i] = uint16_t(r.U32() & 0xFFFF);
    if (out[i] >= limit) *bad = true;
  }
  return out;
}

void FreeFill(SVectorFill* f) {
  MEM_FREE(f->ratios);
  MEM_FREE(f->stopColours);
  // A negative slot means no texture, because slot 0 is a real one.
  if (f->texture >= 0) GR_Texture_Free(f->texture);
  f->texture = -1;
}

void FreeMesh(SVectorMesh* m) {
  MEM_FREE(m->fillXY);
  MEM_FREE(m->fillIndices);
  MEM_FREE(m->lineXY);
  MEM_FREE(m->lineIndices);
  MEM_FREE(m->fillEdgeIndices);
  MEM_FREE(m->fillFringeXY);
  MEM_FREE(m->lineEdgeIndices);
  MEM_FREE(m->lineFringeXY);
}

// Walks only as far as the stored counts, which is why ReadShape must keep them in step with what
// it has allocated.
void FreeItem(SVectorItem* item) {
  for (int32_t s = 0; s < item->subshapeCount; ++s) {
    SVectorSubshape* sub = &item->subshapes[s];
    for (int32_t i = 0; i < sub->fillCount; ++i) FreeFill(&sub->fills[i]);
    for (int32_t i = 0; i < sub->meshCount; ++i) FreeMesh(&sub->meshes[i]);
    MEM_FREE(sub->fills);
    MEM_FREE(sub->lineColours);
    MEM_FREE(sub->meshes);
  }
  MEM_FREE(item->subshapes);
  if (item->texture >= 0) GR_Texture_Free(item->texture);
  item->texture = -1;
}

bool ReadMesh(SReader& r, int32_t version, SVectorMesh* m) {
  // The mesh header grew with the version: 8 words up to version 4, 10 in version 5 and 12 after
  // that. Counts that an older header lacks stay 0.
  int32_t words = version <= 4 ? 8 : version == 5 ? 10 : 12;
  int32_t h[12] = {};
  for (int32_t i = 0; i < words; ++i) h[i] = r.I32();
  if (!r.ok) return false;
  m->fillStyle = h[1];
  m->lineStyle = h[2];
  m->points = h[3];
  int32_t pairs = h[4];
  m->fillTriangles = h[5];
  m->linePoints = h[6];
  m->lineTriangles = h[7];
  m->fillEdges = h[8];
  m->fillFringes = h[9];
  m->lineEdges = h[10];
  m->lineFringes = h[11];
  // Points past 65,536 are kept but never drawn (16-bit indices cannot name them);
  // counts the body could never hold are refused before any doubling.
  if (m->points < 0 || m->points > 0x3FFFFFFF || m->linePoints < 0 || m->linePoints > 0x3FFFFFFF) return false;
  // These limits keep 3 * triangles and 2 * count within a signed 32-bit integer in the calls
  // below.
  if (m->fillTriangles < 0 || m->lineTriangles < 0 || m->fillEdges < 0 || m->lineEdges < 0 || pairs < 0 ||
      m->fillFringes < 0 || m->lineFringes < 0 || m->fillTriangles > 0x7FFFFFFF / 3)
    return false;
  if (m->lineTriangles > 0x7FFFFFFF / 3 || m->fillEdges > 0x3FFFFFFF || m->lineEdges > 0x3FFFFFFF ||
      pairs > 0x3FFFFFFF || m->fillFringes > 0x3FFFFFFF || m->lineFringes > 0x3FFFFFFF)
    return false;
  bool bad = false;
  // The lists follow one another with no markers between them, so these reads must stay in this
  // order.
  m->fillXY = ReadReals(r, 2 * m->points);
  // The pair list is not used for drawing.
  if (r.Count(2 * pairs, 4)) r.pos += uint32_t(8 * pairs);
  m->fillIndices = ReadIndices(r, 3 * m->fillTriangles, m->points, &bad);
  m->lineXY = ReadReals(r, 2 * m->linePoints);
  m->lineIndices = ReadIndices(r, 3 * m->lineTriangles, m->linePoints, &bad);
  m->fillEdgeIndices = ReadIndices(r, 2 * m->fillEdges, m->points, &bad);
  m->fillFringeXY = ReadReals(r, 2 * m->fillFringes);
  m->lineEdgeIndices = ReadIndices(r, 2 * m->lineEdges, m->linePoints, &bad);
  m->lineFringeXY = ReadReals(r, 2 * m->lineFringes);
  // Fringe offsets go one per point; other counts leave the mesh without fringes.
  if (m->fillFringes != m->points) {
    // EmitVertex looks up a fringe offset by point index, so a list shorter than the points would
    // be read past its end.
    MEM_FREE(m->fillFringeXY);
    m->fillFringeXY = nullptr;
    m->fillFringes = 0;
  }
  if (m->lineFringes != m->linePoints) {
    MEM_FREE(m->lineFringeXY);
    m->lineFringeXY = nullptr;
    m->lineFringes = 0;
  }
  return r.ok && !bad;
}

bool ReadShape(SReader& r, int32_t version, SVectorData* data, int32_t itemsRead, SVectorItem* item) {
  for (float& b : item->bounds) b = r.F32();
  int32_t count = r.I32();
  // 12 bytes are the three count words that each subshape has at the least. A count the body
  // cannot hold is refused before memory is reserved for it.
  if (!r.Count(count, 12)) return false;
  item->subshapes = AllocArray<SVectorSubshape>(count);
  item->subshapeCount = count;
  for (int32_t s = 0; s < item->subshapeCount; ++s) {
    SVectorSubshape* sub = &item->subshapes[s];
    int32_t nfs = r.I32(), nls = r.I32(), nm = r.I32();
    // The units are again minimum sizes: a type word per fill, a colour per line style and the
    // 8-word header of the shortest mesh.
    if (!r.Count(nfs, 4) || !r.Count(nls, 4) || !r.Count(nm, 32)) return false;
    sub->fills = AllocArray<SVectorFill>(nfs);
    sub->fillCount = nfs;
    for (int32_t i = 0; i < nfs; ++i) {
      SVectorFill* f = &sub->fills[i];
      f->texture = -1;
      f->bitmapItem = -1;
      Matrix_Identity(&f->matrix);
      int32_t type = r.I32();
      if (type == eVectorFill_Solid) {
        f->type = type;
        f->colour = r.RGBA();
      } else if (type == eVectorFill_Gradient) {
        f->type = type;
        f->gradientKind = r.I32();
        ReadMatrix(r, &f->matrix);
        int32_t stops = r.I32();
        // A stop is two words, ratio and colour, so 8 bytes is its exact size.
        if (!r.Count(stops, 8)) return false;
        f->stopCount = stops;
        f->ratios = AllocArray<uint8_t>(stops);
        f->stopColours = AllocArray<uint32_t>(stops);
        for (int32_t k = 0; k < stops; ++k) {
          int32_t ratio = r.I32();
          // Ratios are held in a byte, so 300 becomes 255 and -5 becomes 0 instead of wrapping.
          f->ratios[k] = uint8_t(ratio < 0 ? 0 : ratio > 255 ? 255 : ratio);
          f->stopColours[k] = r.RGBA();
        }
        VectorGradient_CreateTexture(f);
      } else if (type == eVectorFill_Bitmap) {
        f->type = type;
        f->bitmapKind = r.I32();
        int32_t id = r.I32();
        ReadMatrix(r, &f->matrix);
        // Turns the stored id into an item index. Only items before this shape are searched, so a
        // bitmap must precede the shapes that use it; without a match bitmapItem stays -1 and the
        // fill is not drawn.
        for (int32_t k = 0; k < itemsRead; ++k)
          if (data->items[k].id == id) {
            f->bitmapItem = k;
            break;
          }
      }
      if (!r.ok) return false;
    }
    sub->lineColours = AllocArray<uint32_t>(nls);
    sub->lineCount = nls;
    for (int32_t i = 0; i < nls; ++i) sub->lineColours[i] = r.RGBA();
    sub->meshes = AllocArray<SVectorMesh>(nm);
    for (int32_t i = 0; i < nm; ++i) {
      // Counted before reading so that a refused mesh is freed with the rest.
      sub->meshCount = i + 1;
      if (!ReadMesh(r, version, &sub->meshes[i])) return false;
    }
  }
  return r.ok;
}

}  // namespace

uint32_t VectorGradient_ColourAt(const SVectorFill& g, int32_t position) {
  if (g.stopCount <= 0) return 0;
  if (position < 0) position = 0;
  if (position > 255) position = 255;
  // Positions before the first stop take its colour, and those past the last stop take the last
  // colour.
  if (position < g.ratios[0]) return g.stopColours[0];
  // Finds the first stop at or beyond the position, so i - 1 and i enclose it. This expects the
  // ratios in rising order.
  int32_t i = 1;
  while (i < g.stopCount && g.ratios[i] < position) ++i;
  if (i >= g.stopCount) return g.stopColours[g.stopCount - 1];
  int32_t r0 = g.ratios[i - 1], r1 = g.ratios[i];
  // The weight runs from 0 to 256. With ratios 0 and 255, position 128 gives 32768 / 255 = 128, an
  // even mix. Two stops with the same ratio take the earlier colour and avoid a division by zero.
  int32_t d = r0 == r1 ? 0 : ((position - r0) * 256) / (r1 - r0);
  uint32_t a = g.stopColours[i - 1], b = g.stopColours[i], out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // Each product is rounded down on its own, so two channels of 255 mix to 127 + 127 = 254 at
    // weight 128. Alpha is mixed like the colours.
    uint32_t c = ((ca * uint32_t(256 - d)) >> 8) + ((cb * uint32_t(d)) >> 8);
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}

namespace {
// Texture bytes are blue, green, red, alpha in memory, as the device reads them.
void PutPixel(uint8_t* p, uint32_t argb) {
  p[0] = uint8_t(argb);
  p[1] = uint8_t(argb >> 8);
  p[2] = uint8_t(argb >> 16);
  p[3] = uint8_t(argb >> 24);
}

// Keeps the slot for freeing and the record for drawing. The record is null when no texture could
// be made, and the drawing code tests that.
void KeepTexture(int32_t slot, int32_t* texture, STexture** record) {
  *texture = slot;
  *record = slot >= 0 && GR_Texture_Exists(slot) ? GR_Texture_Get(slot) : nullptr;
}
}  // namespace

void VectorGradient_CreateTexture(SVectorFill* g) {
  int32_t w, h;
  // Kind 0 is a strip with one texel per position, and kind 1 a 64 x 64 disc. Other kinds make no
  // texture, so their fills are skipped when drawing.
  if (g->gradientKind == 0) {
    w = 256;
    h = 1;
  } else if (g->gradientKind == 1) {
    w = h = 64;
  } else {
    return;
  }
  uint8_t* px = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * h * 4));
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      int32_t pos = col;
      if (g->gradientKind == 1) {
        // The centre is texel 31 and the radius 31 texels, so column 62 on the middle row is
        // position 255. Column 63 gives 263, which VectorGradient_ColourAt clamps, as it does the
        // corners.
        double dx = col - 31, dy = row - 31;
        pos = int32_t(std::sqrt(dx * dx + dy * dy) / 31.0 * 255.0);
      }
      PutPixel(px + (size_t(row) * w + col) * 4, VectorGradient_ColourAt(*g, pos));
    }
  KeepTexture(GR_Texture_CreateFromData(w, h, px, uint32_t(w * h * 4)), &g->texture, &g->record);
  MEM_FREE(px);
}

// Also frees a tree that is only partly read, since LoadVector raises each count before it fills
// the entry.
void VectorData_Free(SVectorData* data) {
  if (data == nullptr) return;
  for (int32_t i = 0; i < data->itemCount; ++i) FreeItem(&data->items[i]);
  MEM_FREE(data->items);
  for (int32_t i = 0; i < data->frameCount; ++i) MEM_FREE(data->frames[i].placements);
  MEM_FREE(data->frames);
  MEM_FREE(data);
}

void CSprite::FreeVectorData() {
  VectorData_Free(vector);
  vector = nullptr;
}

// The three blocks lie one after another in the body. A bitmap that cannot be decoded leaves the
// item without a texture and does not fail the sprite.
void CSprite::DecodeVectorBitmap(SVectorItem* item, int32_t format, int32_t w, int32_t h, const uint8_t* blocks,
                                 uint32_t l1, uint32_t l2, uint32_t l3, const uint8_t* tables, uint32_t tableSize) {
  const uint8_t* b1 = blocks;
  const uint8_t* b2 = blocks + l1;
  const uint8_t* b3 = blocks + l1 + l2;
  uint32_t* pixels = nullptr;
  bool png = false;
  int32_t dw = 0, dh = 0;
  // Format 0 may keep its JPEG tables once for the whole sprite, so they are put in front of this
  // item's data before decoding. Without tables the data is decoded as a complete JPEG by the next
  // branch.
  if (format == 0 && tables != nullptr && tableSize > 0) {
    uint8_t* joined = static_cast<uint8_t*>(MEM_ALLOC_RAW(size_t(tableSize) + l1 + 1));
    memcpy(joined, tables, tableSize);
    memcpy(joined + tableSize, b1, l1);
    pixels = LoadJPEGFromMemory(joined, tableSize + l1, &dw, &dh, 0);
    MEM_FREE(joined);
  } else if (format <= 2 && format >= 0) {
    pixels = LoadJPEGFromMemory(b1, l1, &dw, &dh, 0);
    // Format 2 carries its alpha in the second block, compressed. Pixels beyond the end of that
    // data keep the alpha the decoder gave them.
    if (pixels != nullptr && format == 2 && l2 > 0) {
      CStream packed(0);
      packed.Write(b2, int32_t(l2));
      packed.SetPosition(0);
      CStream alpha(0);
      packed.Inflate(&alpha);
      // Only as many alpha bytes as both the data and the image hold.
      int64_t n = int64_t(dw) * dh;
      if (alpha.GetSize() < n) n = alpha.GetSize();
      for (int64_t i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0x00FFFFFF) | uint32_t(alpha.GetData()[i]) << 24;
    }
  } else if (format == 3) {
    ReleasePNGReader();
    pixels = LoadPNGFromMemory(b1, l1, &dw, &dh, 0);
    png = true;
  } else if (format == 4) {
    pixels = LoadGIFFromMemory(b1, l1, &dw, &dh, 0);
  } else if (format == 5 || format == 8 || format == 6 || format == 7 || format == 9) {
    // The limit of 16384 a side caps the pixel buffer at 1 GB.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
    // The bitmap's own bytes bound its size: nothing is reserved or walked for
    // pixels they cannot hold (indexes in rows of 4-byte steps, or 4 bytes a pixel).
    bool indexed = format == 5 || format == 8;
    // The last row needs no padding: a 5 x 3 indexed bitmap takes 2 * 8 + 5 = 21 bytes, while 4
    // bytes a pixel would take 60.
    uint64_t need = indexed ? uint64_t((uint32_t(w) + 3) & ~3u) * uint32_t(h - 1) + uint32_t(w) : uint64_t(w) * h * 4;
    if (need > l1) {
      DebugConsole->Output("Vector sprite bitmap refused: %d x %d needs %llu bytes, %u given\n", w, h,
                           static_cast<unsigned long long>(need), l1);
      return;
    }
    dw = w;
    dh = h;
    pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * h * 4));
    if (format == 5 || format == 8) {
      uint32_t stride = (uint32_t(w) + 3) & ~3u;
      // The palette is the third block, 4 bytes an entry. An index past its end skips the pixel,
      // so the block is never read beyond l3.
      uint32_t entries = l3 / 4;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint64_t at = uint64_t(y) * stride + uint32_t(x);
          if (at >= l1) continue;
          uint32_t e = b1[at];
          if (e >= entries) continue;
          const uint8_t* c = b3 + 4 * e;
          // Both the palette and the direct pixels are stored red, green, blue, alpha; here they
          // become one ARGB word.
          pixels[size_t(y) * w + x] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    } else {
      uint64_t n = l1 / 4;
      if (n > uint64_t(w) * h) n = uint64_t(w) * h;
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* c = b1 + 4 * i;
        pixels[i] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      }
    }
  }
  if (pixels == nullptr) {
    // The PNG reader holds the memory of its pixels, so it is released by its own call, even after
    // a failure, and never through MEM_FREE.
    if (png) ReleasePNGReader();
    return;
  }
  size_t count = size_t(dw) * dh;
  // The extra byte keeps the request above zero when the image has no pixels.
  uint8_t* bytes = static_cast<uint8_t*>(MEM_ALLOC(count * 4 + 1));
  for (size_t i = 0; i < count; ++i) PutPixel(bytes + i * 4, pixels[i]);
  if (png) ReleasePNGReader();
  else MEM_FREE(pixels);
  KeepTexture(GR_Texture_CreateFromData(dw, dh, bytes, uint32_t(count * 4)), &item->texture, &item->record);
  MEM_FREE(bytes);
  // The decoded size replaces the stored one, because DrawVectorPlacement divides texture
  // coordinates by it.
  item->width = dw;
  item->height = dh;
}

void CSprite::SetMasksFromRuns(const uint8_t* const* runs, const uint32_t* lengths, int32_t count) {
  if (runs == nullptr || lengths == nullptr) return;
  FreeMasks();
  // The old masks are already gone at this point, so a sprite that is not precise ends up with
  // none.
  if (!precise || count == 0 || width <= 0 || height <= 0) return;
  int32_t size = width * height;
  masks = static_cast<SSpriteMask*>(MEM_ALLOC(sizeof(SSpriteMask) * size_t(count)));
  maskCount = count;
  for (int32_t m = 0; m < count; ++m) {
    masks[m].size = size;
    masks[m].bytes = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
    int32_t at = 0;
    for (uint32_t i = 0; i < lengths[m] && at < size; ++i) {
      // The top bit is the mask value and the low 7 bits the run length less one: 0x83 writes four
      // ones and 0x03 four zeroes.
      uint8_t b = runs[m][i];
      int32_t n = (b & 0x7F) + 1;
      // A run that would pass the end of the mask is cut to the room left.
      if (n > size - at) n = size - at;
      memset(masks[m].bytes + at, b >> 7, size_t(n));
      at += n;
    }
  }
  hasMasks = true;
}

bool CSprite::LoadVector(const uint8_t* body, uint32_t size, int32_t xo, int32_t yo) {
  if (body == nullptr) return false;
  // The old data goes before the new is read, so after a failed load the sprite has no vector data
  // at all.
  FreeVectorData();
  SReader r{body, size, 0, true};
  SVectorData* d = static_cast<SVectorData*>(MEM_ALLOC(sizeof(SVectorData)));
  uint32_t head = r.U32();
  // The top bit of the first word tells whether a version word follows, and the rest is the size
  // of the JPEG tables. 0x80000010 means a version word and 16 bytes of tables; without the bit
  // the version is 4.
  uint32_t tableSize = head & 0x7FFFFFFF;
  d->version = (head & 0x80000000u) ? r.I32() : 4;
  const uint8_t* tables = tableSize > 0 ? r.Bytes(tableSize) : nullptr;
  r.Align();
  int32_t ni = r.I32();
  const char* fault = nullptr;
  if (!r.Count(ni, 8)) fault = "the item count does not fit";
  if (fault == nullptr) {
    d->items = AllocArray<SVectorItem>(ni);
    for (int32_t i = 0; i < ni && fault == nullptr; ++i) {
      SVectorItem* item = &d->items[i];
      // Raised before the item is read, so that VectorData_Free also reaches an item that fails
      // halfway.
      d->itemCount = i + 1;
      item->texture = -1;
      item->kind = r.I32();
      item->id = r.I32();
      if (item->kind == eVectorItem_Shape) {
        if (!ReadShape(r, d->version, d, i, item)) fault = "a shape does not fit or names points it lacks";
      } else if (item->kind == eVectorItem_Bitmap) {
        int32_t format = r.I32(), w = r.I32(), h = r.I32();
        uint32_t l1 = r.U32(), l2 = r.U32(), l3 = r.U32();
        // The lengths are added in 64 bits for the check. Once it passes, the 32-bit sum cannot
        // wrap either.
        const uint8_t* blocks = r.Need(uint64_t(l1) + l2 + l3) ? r.Bytes(l1 + l2 + l3) : nullptr;
        r.Align();
        if (!r.ok) {
          fault = "a bitmap does not fit";
          break;
        }
        item->width = w;
        item->height = h;
        DecodeVectorBitmap(item, format, w, h, blocks, l1, l2, l3, tables, tables ? tableSize : 0);
      }
    }
  }
  int32_t nk = 0, maskW = 0, maskH = 0;
  if (fault == nullptr) {
    r.U32();
    int32_t nf = r.I32();
    d->left = r.F32() * VECTOR_UNIT;
    d->right = r.F32() * VECTOR_UNIT;
    d->top = r.F32() * VECTOR_UNIT;
    d->bottom = r.F32() * VECTOR_UNIT;
    nk = r.I32();
    maskW = r.I32();
    maskH = r.I32();
    // 20 bytes are the five words that start each frame. The frame count is checked here; the
    // masks are checked once the frames are read.
    if (!r.Count(nf, 20) || nk < 0 || nk > 0x3FFFFFFF) fault = "the frames header does not fit";
    if (fault == nullptr) {
      d->frames = AllocArray<SVectorFrame>(nf);
      d->frameCount = nf;
      for (int32_t f = 0; f < nf && fault == nullptr; ++f) {
        SVectorFrame* fr = &d->frames[f];
        int32_t np = r.I32();
        fr->left = r.F32() * VECTOR_UNIT;
        fr->right = r.F32() * VECTOR_UNIT;
        fr->top = r.F32() * VECTOR_UNIT;
        fr->bottom = r.F32() * VECTOR_UNIT;
        // 100 is the exact size of a placement: 4 integers, 8 colour terms, 4 bounds and 9 matrix
        // values, 25 words in all. The loop below can therefore not run out of data.
        if (!r.Count(np, 100)) {
          fault = "a frame's placements do not fit";
          break;
        }
        fr->placements = AllocArray<SVectorPlacement>(np);
        fr->count = np;
        for (int32_t p = 0; p < np; ++p) {
          SVectorPlacement* pl = &fr->placements[p];
          pl->visible = r.I32() != 0;
          pl->item = r.I32();
          pl->depth = r.I32();
          pl->clipDepth = r.I32();
          int32_t mul[4], add[4];
          for (int32_t& v : mul) v = r.I32();
          for (int32_t& v : add) v = r.I32();
          // Stored red, green, blue, alpha; held blue, green, red, alpha.
          const int32_t order[4] = {2, 1, 0, 3};
          // Multiply terms stored as 10, 20, 30, 40 are held as 30, 20, 10, 40, which matches the
          // channel order of Split and Pack.
          for (int32_t k = 0; k < 4; ++k) {
            pl->multiply[k] = mul[order[k]];
            pl->add[k] = add[order[k]];
          }
          for (float& b : pl->bounds) b = r.F32() * VECTOR_UNIT;
          ReadMatrix(r, &pl->matrix);
        }
      }
    }
  }
  const uint8_t** runs = nullptr;
  uint32_t* runLengths = nullptr;
  if (fault == nullptr && nk > 0) {
    if (!r.Count(nk, 4)) fault = "the masks do not fit";
    else if (maskW <= 0 || maskH <= 0 || int64_t(maskW) * maskH > 0x4000000) fault = "the mask size is out of range";
    // As for bitmap entries: a few bytes of counts must not ask for more than 1 GB of masks.
    else if (int64_t(maskW) * maskH * nk > 0x40000000) fault = "the masks are too large";
    if (fault == nullptr) {
      runs = AllocArray<const uint8_t*>(nk);
      runLengths = AllocArray<uint32_t>(nk);
      for (int32_t k = 0; k < nk && r.ok; ++k) {
        runLengths[k] = r.U32();
        // The runs stay inside the body and are not copied, so the body must live until
        // SetMasksFromRuns has expanded them.
        runs[k] = r.Bytes(runLengths[k]);
        r.Align();
      }
      if (!r.ok) fault = "the masks do not fit";
    }
  }
  if (fault != nullptr) {
    DebugConsole->Output("Vector sprite refused: %s\n", fault);
    MEM_FREE(runs);
    MEM_FREE(runLengths);
    VectorData_Free(d);
    return false;
  }
  // The tree is attached only after every section has passed, so drawing never sees a partly read
  // one.
  vector = d;
  bool fromAsset = vectorFromAsset;
  if (nk > 0) {
    width = maskW;
    height = maskH;
    // Must be set before SetMasksFromRuns, which builds nothing for a sprite that is not precise
    // and sizes the masks by width and height.
    if (!fromAsset) precise = true;
    SetMasksFromRuns(runs, runLengths, nk);
  } else {
    // Without masks the size comes from the right and bottom edges alone; left and top are not
    // subtracted.
    width = int32_t(d->right);
    height = int32_t(d->bottom);
    if (!fromAsset) precise = false;
  }
  MEM_FREE(runs);
  MEM_FREE(runLengths);
  // A sprite from the asset file keeps the box and origin it already has unless it is precise. One
  // loaded from a file always takes them from here.
  if (!fromAsset || precise) {
    if (!fromAsset) {
      bboxMode = 0;
      preload = true;
    }
    BoxFromVectorBounds();
    xOrigin = xo;
    yOrigin = yo;
  }
  frameCount = d->frameCount;
  transparent = true;
  ComputeVectorRadius();
  return true;
}

// Reads the vector data without a null test, so it may run only after LoadVector has attached it.
void CSprite::BoxFromVectorBounds() {
  bboxLeft = Value_TruncInt32(vector->left);
  bboxRight = Value_TruncInt32(vector->right);
  bboxTop = Value_TruncInt32(vector->top);
  bboxBottom = Value_TruncInt32(vector->bottom);
}

bool CSprite::LoadVectorFile(const char* path, int32_t xo, int32_t yo) {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFile(path, &size);
  if (data == nullptr) return false;
  // Set before LoadVector, which reads it to decide about precision, box and origin.
  vectorFromAsset = false;
  bool ok = LoadVector(data, uint32_t(size), xo, yo);
  // Can go at once, since nothing LoadVector keeps points into the file's bytes.
  MEM_FREE(data);
  if (ok) kind = SPRITE_KIND_VECTOR;
  return ok;
}

// --- Drawing

namespace {
constexpr int32_t kCmpEqual = 3, kCmpAlways = 8;
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr int32_t kTriangleList = 4;

// Fixed scratch lists: one mesh never has more points than this.
float g_Inner[2 * 65536];
// Outer fringe positions, filled only when a mesh is drawn with antialiasing and has fringes.
// Otherwise the contents are left from an earlier mesh and must not be read.
float g_Outer[2 * 65536];

inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// ARGB from blue, green, red, alpha channels.
inline uint32_t Pack(const int32_t c[4]) {
  // The channels must already lie in 0 to 255, or one would spill into the next; the callers clamp
  // first.
  return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

void Split(uint32_t argb, int32_t out[4]) {
  out[0] = int32_t(argb & 0xFF);
  out[1] = int32_t((argb >> 8) & 0xFF);
  out[2] = int32_t((argb >> 16) & 0xFF);
  out[3] = int32_t(argb >> 24);
}

// A style colour through the placement's colour transform and the drawing colour.
uint32_t StyleColour(uint32_t style, const int32_t drawing[4], const SVectorPlacement& p) {
  int32_t s[4], c[4];
  Split(style, s);
  // A multiply term of 256 means unchanged. Style 200 with drawing colour 255 gives 199; with
  // multiply 128 and add 10 that becomes 99 + 10 = 109. The add can push a channel out of range,
  // hence the clamp.
  for (int32_t k = 0; k < 4; ++k) c[k] = Clamp255(p.add[k] + (((s[k] * drawing[k]) / 256) * p.multiply[k] >> 8));
  return Pack(c);
}

// Leaves out the style colour, because the texture supplies it; the vertex colour carries only the
// drawing colour and the placement's transform.
uint32_t TexturedColour(const int32_t drawing[4], const SVectorPlacement& p) {
  int32_t c[4];
  for (int32_t k = 0; k < 4; ++k) c[k] = Clamp255(drawing[k] * p.multiply[k] / 256 + p.add[k]);
  return Pack(c);
}

void Transform(const SMatrix& m, float x, float y, float* ox, float* oy) {
  *ox = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
  *oy = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
}

// The mask passes call this with colour and depth writing off, so they change only the stencil.
void SetStencil(int32_t func, int32_t pass, int32_t colourWrite, int32_t zWrite) {
  g_RenderStateCache.SetRenderState(RS_STENCILFUNC, func);
  g_RenderStateCache.SetRenderState(RS_STENCILPASS, pass);
  g_RenderStateCache.SetRenderState(RS_COLORWRITEENABLE, colourWrite);
  g_RenderStateCache.SetRenderState(RS_ZWRITEENABLE, zWrite);
}

// One list of triangles (and fringe quads along the edges) of one style.
struct SEmit {
  const float* points;      // untransformed, for texture coordinates
  const float* fringe;      // offsets, or null
  float fringeWidth;
  int32_t pointCount;
  const uint16_t* triangles;
  int32_t triangleCount;
  const uint16_t* edges;
  int32_t edgeCount;
  // Inner colours the shape's own points and outer the far ends of the fringe, so the edge fades
  // from one to the other.
  uint32_t inner, outer;
  STexture* texture;
  const SMatrix* texMatrix;  // null: untextured
};

// Positions come from the scratch lists, already transformed, while texture coordinates start from
// the untransformed points. The out pointer is moved on for the next vertex.
void EmitVertex(uint8_t*& out, bool textured, const SEmit& e, int32_t index, bool fringe) {
  float x = fringe ? g_Outer[2 * index] : g_Inner[2 * index];
  float y = fringe ? g_Outer[2 * index + 1] : g_Inner[2 * index + 1];
  uint32_t colour = fringe ? e.outer : e.inner;
  if (!textured) {
    SVertexColour v{x, y, g_GR_Depth, colour};
    memcpy(out, &v, sizeof v);
    out += sizeof v;
    return;
  }
  float px = e.points[2 * index], py = e.points[2 * index + 1];
  // The fringe moves the texture position by the same local offset as the vertex, so the texture
  // runs on across the edge without a stretch.
  if (fringe) {
    px += e.fringe[2 * index] * e.fringeWidth;
    py += e.fringe[2 * index + 1] * e.fringeWidth;
  }
  const SMatrix& m = *e.texMatrix;
  SVertexTextured v{x, y, g_GR_Depth, colour, px * m.m[0][0] + py * m.m[1][0] + m.m[3][0],
                    px * m.m[0][1] + py * m.m[1][1] + m.m[3][1]};
  memcpy(out, &v, sizeof v);
  out += sizeof v;
}

void Emit(const SEmit& e, bool antiAlias) {
  bool textured = e.texMatrix != nullptr;
  bool fringes = antiAlias && e.fringe != nullptr && e.edgeCount > 0;
  // Must equal the number of vertices written below: 10 triangles and 4 edges reserve 30 + 24 =
  // 54.
  uint32_t count = uint32_t(e.triangleCount) * 3 + (fringes ? uint32_t(e.edgeCount) * 6 : 0);
  if (count == 0) return;
  auto* out = static_cast<uint8_t*>(
      GR_D3D_BeginPrimitive(kTriangleList, e.texture, textured ? GR_FVF_TEXTURED : GR_FVF_COLOUR, count));
  if (out == nullptr) return;
  if (fringes) {
    for (int32_t i = 0; i < e.edgeCount; ++i) {
      // Each edge becomes a quad of two triangles: a, b, outer a, then outer a, b, outer b.
      int32_t a = e.edges[2 * i], b = e.edges[2 * i + 1];
      EmitVertex(out, textured, e, a, false);
      EmitVertex(out, textured, e, b, false);
      EmitVertex(out, textured, e, a, true);
      EmitVertex(out, textured, e, a, true);
      EmitVertex(out, textured, e, b, false);
      EmitVertex(out, textured, e, b, true);
    }
  }
  for (int32_t i = 0; i < 3 * e.triangleCount; ++i) EmitVertex(out, textured, e, e.triangles[i], false);
}

// Transforms the points (and their fringes) into the scratch lists; 16-bit
// indices reach only the first 65,536.
void TransformPoints(const SMatrix& t, const float* xy, const float* fringe, int32_t n, float width, bool antiAlias) {
  if (n > 65536) n = 65536;
  for (int32_t i = 0; i < n; ++i) {
    Transform(t, xy[2 * i], xy[2 * i + 1], &g_Inner[2 * i], &g_Inner[2 * i + 1]);
    // Emit must be given the same antialias flag, or it would read outer positions that were not
    // written for this mesh.
    if (antiAlias && fringe != nullptr) {
      float fx = fringe[2 * i] * width, fy = fringe[2 * i + 1] * width;
      // Offsets are directions, so only the scale and rotation part of the matrix applies; the
      // translation is already in the inner point.
      g_Outer[2 * i] = g_Inner[2 * i] + fx * t.m[0][0] + fy * t.m[1][0];
      g_Outer[2 * i + 1] = g_Inner[2 * i + 1] + fx * t.m[0][1] + fy * t.m[1][1];
    }
  }
}

// Half the larger screen length of the transformed local unit vectors.
float HalfUnitOnScreen(const SMatrix& t) {
  float wvp[16];
  GR_D3D_GetMatrix(MATRIX_WVP, wvp);
  auto project = [&](float x, float y, float* sx, float* sy) {
    float px, py;
    Transform(t, x, y, &px, &py);
    float cx = px * wvp[0] + py * wvp[4] + g_GR_Depth * wvp[8] + wvp[12];
    float cy = px * wvp[1] + py * wvp[5] + g_GR_Depth * wvp[9] + wvp[13];
    float cw = px * wvp[3] + py * wvp[7] + g_GR_Depth * wvp[11] + wvp[15];
    // Stops a division by zero for a point whose w comes out as 0.
    if (cw == 0) cw = 1;
    *sx = cx / cw * float(g_View.viewportWidth);
    *sy = cy / cw * float(g_View.viewportHeight);
  };
  float x0, y0, x1, y1, x2, y2;
  project(0, 0, &x0, &y0);
  project(1, 0, &x1, &y1);
  project(0, 1, &x2, &y2);
  float a = std::hypot(x1 - x0, y1 - y0), b = std::hypot(x2 - x0, y2 - y0);
  // Clip space spans 2 units, so multiplying by the full viewport doubles the length and halving
  // it gives pixels. A local unit covering 0.1 of clip space on a 640-wide viewport gives 64 / 2 =
  // 32 pixels.
  return (a > b ? a : b) / 2;
}
}  // namespace

void CSprite::DrawVectorPlacement(const SVectorPlacement& p, const SMatrix& frameMatrix, const SMatrix& gradientNorm,
                                  const int32_t inner[4], const int32_t outer[4], bool antiAlias) {
  SMatrix t;
  Matrix_Multiply(&t, p.matrix, frameMatrix);
  float fringeWidth = g_SwfAntiAliasLevel;
  if (antiAlias) {
    float h = HalfUnitOnScreen(t);
    // Turns the wanted fringe from pixels into local units, so it looks equally wide at any zoom:
    // level 1 with 4 pixels to the unit gives 0.25. A shape squashed to nothing uses the level
    // unchanged.
    fringeWidth = h != 0 ? g_SwfAntiAliasLevel / h : g_SwfAntiAliasLevel;
  }
  if (!p.visible || vector == nullptr || p.item < 0 || p.item >= vector->itemCount) return;
  const SVectorItem& item = vector->items[p.item];
  // A bitmap item is never drawn by itself; it appears only as the fill of a shape.
  if (item.kind != eVectorItem_Shape) return;
  for (int32_t s = 0; s < item.subshapeCount; ++s) {
    const SVectorSubshape& sub = item.subshapes[s];
    for (int32_t k = 0; k < sub.meshCount; ++k) {
      const SVectorMesh& m = sub.meshes[k];
      if (m.fillStyle >= 0 && m.fillStyle < sub.fillCount && m.fillTriangles != 0) {
        const SVectorFill& f = sub.fills[m.fillStyle];
        const float* fringe = m.fillFringes > 0 ? m.fillFringeXY : nullptr;
        SEmit e{m.fillXY, fringe, fringeWidth, m.points, m.fillIndices, m.fillTriangles, m.fillEdgeIndices,
                m.fillEdges, 0, 0, nullptr, nullptr};
        // Declared outside the branches because e keeps a pointer to it until Emit has run.
        SMatrix texMatrix;
        bool draw = true;
        if (f.type == eVectorFill_Solid) {
          e.inner = StyleColour(f.colour, inner, p);
          e.outer = StyleColour(f.colour, outer, p);
        } else if (f.type == eVectorFill_Gradient && f.record != nullptr) {
          Matrix_Multiply(&texMatrix, f.matrix, gradientNorm);
          // Changes sampler states that outlast this call; DrawVectorFrame saves them first and
          // puts them back after the last placement.
          g_RenderStateCache.SetSamplerState(0, 2, 1);
          g_RenderStateCache.SetSamplerState(0, 3, 1);
          e.texture = f.record;
          e.texMatrix = &texMatrix;
        } else if (f.type == eVectorFill_Bitmap && f.bitmapItem >= 0 && f.bitmapItem < vector->itemCount &&
                   vector->items[f.bitmapItem].record != nullptr && vector->items[f.bitmapItem].width > 0 &&
                   vector->items[f.bitmapItem].height > 0) {
          const SVectorItem& b = vector->items[f.bitmapItem];
          SMatrix scale;
          Matrix_Identity(&scale);
          // Scales bitmap pixels to the 0 to 1 range of texture coordinates, so pixel 32 of a
          // 64-wide bitmap is 0.5.
          scale.m[0][0] = 1.0f / float(b.width);
          scale.m[1][1] = 1.0f / float(b.height);
          Matrix_Multiply(&texMatrix, f.matrix, scale);
          int32_t mode = (f.bitmapKind == 0 || f.bitmapKind == 2) ? 0 : 1;
          g_RenderStateCache.SetSamplerState(0, 2, mode);
          g_RenderStateCache.SetSamplerState(0, 3, mode);
          e.texture = b.record;
          e.texMatrix = &texMatrix;
        } else {
          draw = false;
        }
        if (draw) {
          if (e.texMatrix != nullptr) e.inner = e.outer = TexturedColour(inner, p);
          if (e.texMatrix != nullptr) e.outer = TexturedColour(outer, p);
          TransformPoints(t, m.fillXY, fringe, m.points, fringeWidth, antiAlias);
          Emit(e, antiAlias);
        }
      }
      // Lines follow the fill of the same mesh and so lie on top of it. They reuse the scratch
      // lists, which is possible because the fill has already been emitted.
      if (m.lineStyle >= 0 && m.lineStyle < sub.lineCount && m.lineTriangles != 0) {
        const float* fringe = m.lineFringes > 0 ? m.lineFringeXY : nullptr;
        uint32_t c = sub.lineColours[m.lineStyle];
        SEmit e{m.lineXY, fringe, fringeWidth, m.linePoints, m.lineIndices, m.lineTriangles, m.lineEdgeIndices,
                m.lineEdges, StyleColour(c, inner, p), StyleColour(c, outer, p), nullptr, nullptr};
        TransformPoints(t, m.lineXY, fringe, m.linePoints, fringeWidth, antiAlias);
        Emit(e, antiAlias);
      }
    }
  }
}

void CSprite::DrawVectorFrame(int32_t frame, float xo, float yo, float x, float y, float xs, float ys, float angle,
                              uint32_t colour, float alpha) {
  if (vector == nullptr || vector->itemCount <= 0 || vector->frameCount <= 0) return;
  CRenderStateCache& rs = g_RenderStateCache;
  int32_t savedU = rs.GetSamplerState(0, 2), savedV = rs.GetSamplerState(0, 3);
  int32_t savedRef = rs.GetRenderState(RS_STENCILREF), savedEnable = rs.GetRenderState(RS_STENCILENABLE);
  int32_t savedFunc = rs.GetRenderState(RS_STENCILFUNC), savedPass = rs.GetRenderState(RS_STENCILPASS);
  int32_t colourWrite = rs.GetRenderState(RS_COLORWRITEENABLE), zWrite = rs.GetRenderState(RS_ZWRITEENABLE);

  // The remainder keeps the sign of the frame, so with 4 frames -1 stays -1 and becomes 3 on the
  // next line.
  int32_t f = frame % vector->frameCount;
  if (f < 0) f += vector->frameCount;
  const SVectorFrame& fr = vector->frames[f];

  uint32_t c = Colour_ToARGB(colour, double(alpha));
  int32_t inner[4], outer[4];
  Split(c, inner);
  // Blue goes first, to match the order Split gives for inner. The alpha is 0 so that fringes fade
  // out, unless a placement adds alpha.
  outer[0] = int32_t((colour >> 16) & 0xFF);  // the colour is 0x00BBGGRR
  outer[1] = int32_t((colour >> 8) & 0xFF);
  outer[2] = int32_t(colour & 0xFF);
  outer[3] = 0;

  SMatrix m, a, b;
  Matrix_Identity(&a);
  // The origin is in pixels but is applied before the scale by VECTOR_UNIT, so it is divided by
  // that first. The later steps scale and rotate about the origin and then move it to (x, y).
  a.m[3][0] = -xo / VECTOR_UNIT;
  a.m[3][1] = -yo / VECTOR_UNIT;
  Matrix_Identity(&b);
  b.m[0][0] = VECTOR_UNIT * xs;
  b.m[1][1] = VECTOR_UNIT * ys;
  Matrix_Multiply(&m, a, b);
  Matrix_BuildRotationZ(&b, angle);
  Matrix_Multiply(&a, m, b);
  Matrix_Identity(&b);
  b.m[3][0] = x;
  b.m[3][1] = y;
  SMatrix frameMatrix;
  Matrix_Multiply(&frameMatrix, a, b);
  SMatrix norm;
  Matrix_Identity(&norm);
  // Maps gradient coordinates from -16384 to 16384 onto texture coordinates 0 to 1: -16384 / 32768
  // + 0.5 = 0.
  norm.m[0][0] = norm.m[1][1] = 1.0f / 32768.0f;
  norm.m[3][0] = norm.m[3][1] = 0.5f;

  // Active clipping masks, innermost last.
  const SVectorPlacement* stack[64];
  // The number of open masks, and also the stencil value of a pixel that lies inside them all.
  int32_t depth = 0;
  for (int32_t i = 0; i < fr.count; ++i) {
    const SVectorPlacement& p = fr.placements[i];
    // A mask covers placements up to its clipDepth: one with 5 still clips depth 5 and is closed
    // before depth 6 is drawn.
    while (depth > 0 && stack[depth - 1]->clipDepth < p.depth) {
      SetStencil(kCmpAlways, kStencilDecrement, 0, 0);
      // Draws the same mask again to subtract exactly the pixels it added. Both passes go without
      // antialiasing, as fringes would count some pixels twice.
      DrawVectorPlacement(*stack[--depth], frameMatrix, norm, inner, outer, false);
      rs.SetRenderState(RS_STENCILREF, depth);
      SetStencil(kCmpEqual, kStencilKeep, colourWrite, zWrite);
    }
    if (p.clipDepth > 0 && depth < 64) {
      rs.SetRenderState(RS_STENCILENABLE, 1);
      // Counts on every pixel of the mask, whatever the outer masks hold. With two masks open,
      // only pixels inside both reach 2 and pass the test for equality.
      SetStencil(kCmpAlways, kStencilIncrement, 0, 0);
      DrawVectorPlacement(p, frameMatrix, norm, inner, outer, false);
      stack[depth++] = &p;
      rs.SetRenderState(RS_STENCILREF, depth);
      SetStencil(kCmpEqual, kStencilKeep, colourWrite, zWrite);
      // The mask shape itself never shows; it only limits the placements after it.
      continue;
    }
    if (depth == 0) rs.SetRenderState(RS_STENCILENABLE, 0);
    DrawVectorPlacement(p, frameMatrix, norm, inner, outer, g_SwfAntiAlias);
  }
  // Masks still open at the end are undone too, so that the stencil is left as it was found for
  // whatever is drawn next.
  while (depth > 0) {
    SetStencil(kCmpAlways, kStencilDecrement, 0, 0);
    DrawVectorPlacement(*stack[--depth], frameMatrix, norm, inner, outer, false);
  }
  rs.SetSamplerState(0, 2, savedU);
  rs.SetSamplerState(0, 3, savedV);
  rs.SetRenderState(RS_STENCILREF, savedRef);
  rs.SetRenderState(RS_STENCILENABLE, savedEnable);
  SetStencil(savedFunc, savedPass, colourWrite, zWrite);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xs, float ys, float areaLeft, float areaTop,
                              float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (xs == 0 || ys == 0) return;
  float sx = std::fabs(xs) * float(width), sy = std::fabs(ys) * float(height);
  if (sx <= 0 || sy <= 0) return;
  // The distance from the tile's left or top edge to its origin on screen. A 32-wide tile with
  // origin 8 and xs -1 gives -8 + 32 = 24.
  float ox = float(xOrigin) * xs + (xs < 0 ? sx : 0), oy = float(yOrigin) * ys + (ys < 0 ? sy : 0);
  // Rounds down and not towards zero, so the result lies from 0 up to b: -5 with a tile of 32
  // gives 27.
  auto floorMod = [](float a, float b) { return b > 0 ? a - std::floor(a / b) * b : a; };
  float fx = floorMod(x - areaLeft - ox, sx), fy = floorMod(y - areaTop - oy, sy);
  // Starts one tile earlier, so the area's edge is covered: an offset of 4 with a tile of 32
  // becomes -28.
  if (fx > 0) fx -= sx;
  if (fy > 0) fy -= sy;
  // A bounded tile count: an area far larger than the tile stops at the screen's worth.
  int64_t cols = int64_t(std::ceil(areaWidth / sx)) + 1, rows = int64_t(std::ceil(areaHeight / sy)) + 1;
  // The extra column makes up for the early start: an area of 100 with tiles of 32 needs 4 + 1 = 5
  // columns, which reach from -28 to 132. Tiles at the edges are drawn whole, not cut to the area.
  if (cols > 4096) cols = 4096;
  if (rows > 4096) rows = 4096;
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j)
      DrawVectorFrame(frame, float(xOrigin), float(yOrigin), ox + areaLeft + fx + float(j) * sx,
                      oy + areaTop + fy + float(i) * sy, xs, ys, 0, colour, alpha);
}
