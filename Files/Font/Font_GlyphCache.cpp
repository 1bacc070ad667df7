/*
 * Keeps rendered glyph images in one texture cut into equal cells and reuses the cell filled
 * longest ago. Init makes the texture and strings the cells on a doubly linked list. RenderGlyph
 * moves the tail cell to the head, draws the glyph with FreeType into the texture's pixel copy and
 * uploads that one rectangle. Only RenderGlyph reorders the list, so its order is that of filling,
 * not of use. Glyph and cell are tied by the glyph's x and y and by cell->glyph, and both ends
 * change when a cell is taken over.
 */
#include "Files/Font/Font_GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstring>

#include "Files/Font/Font_Class.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

namespace {
// 26.6 fixed point rounded up to whole pixels.
inline int32_t Ceil26(FT_Pos v) { return int32_t((v + 63) >> 6); }

// Clears a rectangle of the pixel copy to white of alpha 0.
void ClearRect(STexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t bpp = Texture_BytesPerPixel(t), tw = t->Width(), th = t->Height();
  for (int32_t r = y; r < y + h; ++r) {
    if (r < 0 || r >= th) continue;
    for (int32_t c = x; c < x + w; ++c) {
      if (c < 0 || c >= tw) continue;
      uint8_t* p = t->pixels + (size_t(r) * tw + c) * bpp;
      if (bpp == 4) {
        // Drawn pixels are white too, so across a cell only the alpha varies.
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
      } else {
        memset(p, 0, size_t(bpp));
      }
    }
  }
}

// The coverage of pixel c of a bitmap row as an alpha byte; -1 for a pixel
// mode that is not drawn.
int32_t Coverage(const uint8_t* row, int32_t c, int32_t mode) {
  switch (mode) {
    case FT_PIXEL_MODE_MONO: return (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return row[c];
    case FT_PIXEL_MODE_GRAY2: return ((row[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63;
    case FT_PIXEL_MODE_GRAY4: return ((row[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7;
    default: return -1;
  }
}
}  // namespace

int32_t Texture_BytesPerPixel(const STexture* t) {
  switch (t->format) {
    case 6: case 7: case 8: case 10: return 4;
    case 9: case 11: return 2;
    default: return 1;
  }
}

CGlyphCache::CGlyphCache()
    : head(nullptr), tail(nullptr), texture(nullptr), textureSlot(-1), cellCount(0), face(nullptr), cellWidth(0),
      cellHeight(0), textureWidth(0), textureHeight(0), gapX(2), gapY(2), scale(1.0f) {}

bool CGlyphCache::Init(int32_t tw, int32_t th, FT_FaceRec_* f) {
  // Clear also puts scale back to 1 and forgets the old slot number, so a caller sets scale after
  // Init and releases an earlier texture before it.
  Clear();
  face = f;
  textureWidth = tw;
  textureHeight = th;
  textureSlot = GR_Texture_Create(tw, th, false);
  texture = textureSlot >= 0 ? GR_Texture_Get(textureSlot) : nullptr;
  if (texture == nullptr || texture->pixels == nullptr) return false;
  ClearRect(texture, 0, 0, texture->Width(), texture->Height());
  gapX = gapY = 2;
  cellWidth = Ceil26(face->size->metrics.max_advance);
  cellHeight = Ceil26(face->size->metrics.height);
  // A cell larger than the texture, or a face without metrics, gets no cells.
  if (cellWidth <= 0 || cellHeight <= 0 || cellWidth > tw - 4 || cellHeight > th - 4) return true;
  // With a 512 x 512 texture and cells of 20 x 24 this gives 508 / 22 = 23 columns and 508 / 26 =
  // 19 rows, 437 cells.
  int32_t columns = (tw - 4) / (cellWidth + gapX), rows = (th - 4) / (cellHeight + gapY);
  cellCount = columns * rows;
  int32_t x = gapX, y = gapY;
  for (int32_t i = 0; i < cellCount; ++i) {
    SGlyphCell* cell = static_cast<SGlyphCell*>(MEM_ALLOC(sizeof(SGlyphCell)));
    cell->glyph = nullptr;
    cell->x = x;
    cell->y = y;
    cell->next = nullptr;
    cell->previous = tail;
    if (tail != nullptr) tail->next = cell;
    else head = cell;
    tail = cell;
    x += cellWidth + gapX;
    // A cell starting beyond tw - cellWidth would cross the right edge, so the next line of cells
    // begins.
    if (x > tw - cellWidth) {
      x = gapX;
      y += cellHeight + gapY;
    }
  }
  return true;
}

SGlyphCell* CGlyphCache::RenderGlyph(SFontGlyph* g) {
  if (tail == nullptr || texture == nullptr || face == nullptr) return nullptr;
  SGlyphCell* cell = tail;
  // A lone cell is head and tail at once and needs no relinking.
  if (cell != head) {
    tail = cell->previous;
    tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
  }
  if (cell->glyph != nullptr) {
    // Quads still waiting in the batch may point at the old glyph: they are
    // drawn before the cell is overwritten and uploaded.
    GraphicsFlush();
    // -1 marks the old glyph as having no place in the texture any more.
    cell->glyph->x = cell->glyph->y = -1;
  }
  cell->glyph = g;
  g->x = int16_t(cell->x);
  g->y = int16_t(cell->y);
  ClearRect(texture, cell->x, cell->y, cellWidth, cellHeight);

  FT_UInt index = FT_Get_Char_Index(face, g->ch);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    // Distance from the cell's top to the bitmap's first row: an ascender of 1280 and a bearing of
    // 960 differ by 320 units, which is 5 pixels.
    int32_t top = Ceil26(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
    int32_t bpp = Texture_BytesPerPixel(texture), tw = texture->Width();
    for (int32_t r = 0; r < int32_t(bm.rows); ++r) {
      int32_t ty = top + r;
      // The copy stays inside the cell, whatever the bitmap's size.
      if (ty < 0 || ty >= cellHeight) continue;
      const uint8_t* row = bm.buffer + int64_t(r) * bm.pitch;
      if (bm.pitch < 0) row = bm.buffer + int64_t(bm.rows - 1 - r) * -bm.pitch;
      for (int32_t c = 0; c < int32_t(bm.width) && c < cellWidth; ++c) {
        int32_t a = Coverage(row, c, bm.pixel_mode);
        // The pixel mode holds for the whole bitmap, so the rest of the row would fail as well.
        if (a < 0) break;
        uint8_t* p = texture->pixels + (size_t(cell->y + ty) * tw + cell->x + c) * bpp;
        if (bpp == 4) {
          p[0] = p[1] = p[2] = 255;
          p[3] = uint8_t(a);
        }
      }
    }
  }
  // Uploaded even if FreeType failed: the cell is then blank instead of showing the previous
  // glyph.
  GR_D3D_UpdateTextureRegion(texture, cell->x, cell->y, cellWidth, cellHeight);
  return cell;
}

// Glyph records are not touched here, so their x and y still name the old cells.
void CGlyphCache::Clear() {
  for (SGlyphCell* c = head; c != nullptr;) {
    SGlyphCell* next = c->next;
    MEM_FREE(c);
    c = next;
  }
  head = tail = nullptr;
  cellCount = 0;
  scale = 1.0f;
  texture = nullptr;
  textureSlot = -1;
  face = nullptr;
}
