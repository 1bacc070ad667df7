// The glyph cache of fonts opened from font files: glyph images are rendered
// on first lookup into fixed cells of one texture (512 x 512 unless a cell
// needs more), and cells are reused in the order they were filled.
#pragma once
#include <cstdint>

struct FT_FaceRec_;
struct STexture;
struct SFontGlyph;

struct SGlyphCell {
  SGlyphCell* next;
  SGlyphCell* previous;
  SFontGlyph* glyph;  // the glyph in the cell, or null
  int32_t x, y;       // top left in the texture
};

class CGlyphCache {
 public:
  CGlyphCache();
  ~CGlyphCache() { Clear(); }
  CGlyphCache(const CGlyphCache&) = delete;
  CGlyphCache& operator=(const CGlyphCache&) = delete;

  // Makes the texture and the cells; false when no texture could be made.
  bool Init(int32_t textureWidth, int32_t textureHeight, FT_FaceRec_* face);
  // Places the glyph into the least recently filled cell and sets its x and y;
  // null when the cache has no cells.
  SGlyphCell* RenderGlyph(SFontGlyph* glyph);
  // Frees every cell. The texture slot belongs to the font, which frees it.
  void Clear();

  SGlyphCell* head;  // most recently filled
  SGlyphCell* tail;  // next to be reused
  STexture* texture;
  int32_t textureSlot;
  int32_t cellCount;
  FT_FaceRec_* face;  // owned by the font, which closes it
  int32_t cellWidth, cellHeight;
  int32_t textureWidth, textureHeight;
  int32_t gapX, gapY;
  float scale;  // drawn pixels per cached pixel: above 1 for glyphs too large to cache whole
};

// Bytes per pixel of a texture record by its format code.
int32_t Texture_BytesPerPixel(const STexture* texture);
