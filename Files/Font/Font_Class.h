// A font: glyphs sorted by character code, each a rectangle in a texture with
// the metrics that place it on a line. Fonts from the asset file draw from a
// texture-page entry; sprite fonts draw each glyph as a sprite frame; fonts
// opened from font files render their glyphs into a glyph cache on demand.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Font/Font_GlyphCache.h"
#include "Platform/MemoryManager.h"

struct TPAGE_ENTRY;

struct SFontGlyph {
  uint16_t ch;
  int16_t x, y;
  int16_t width;  // sprite fonts: the frame index
  int16_t height;
  int16_t shift;
  int16_t offset;
};

class CFontLC {
 public:
  CFontLC();
  // A sprite font: one character of the UTF-8 text per frame of the sprite.
  CFontLC(int32_t sprite, const char* characters, bool proportional, int32_t separation);
  // The built-in font: 4 bytes (x, y, w, h) per character from first to last,
  // on a 256 x 128 texture slot that the caller keeps.
  CFontLC(const uint8_t* rects, int32_t first, int32_t last, int32_t slot);
  // A font opened from a font file (save area first, then the game folder),
  // `size` pixels high; it has no glyphs when the file cannot be read or opened.
  CFontLC(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
  virtual ~CFontLC();
  CFontLC(const CFontLC&) = delete;
  CFontLC& operator=(const CFontLC&) = delete;

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  void Clear();
  // Fills the font from the FONT entry at `offset` of the file image. False,
  // with a log line, when the entry, a glyph or the page entry lies outside it.
  bool LoadFromChunk(const uint8_t* base, uint32_t length, uint32_t offset);

  const SFontGlyph* FindGlyph(uint16_t ch) const;
  int32_t CharWidth(uint16_t ch) const;
  int32_t TextWidth(const uint16_t* text) const;
  int32_t TextHeight(const uint16_t* text) const;

  // Text is a 0-terminated 16-bit string; colours 0x00BBGGRR, angle in degrees.
  void Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
  void DrawTransformed(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t colour,
                       float alpha);
  void DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                  float alpha);
  void DrawTransformedColour(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t c1,
                             uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  int64_t GetTexture() const;
  const char* GetFontName() const { return fontName != nullptr ? fontName : ""; }
  int32_t GetSize() const { return size; }
  bool GetBold() const { return bold; }
  bool GetItalic() const { return italic; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  void FreeTexture();
  // Makes the font's own texture from its coverage bitmap, when it has one.
  void CreateTexture();
  bool IsFreeType() const { return face != nullptr; }

  char* fontName;
  int32_t size;
  bool bold, italic;
  int32_t charset, antialias;
  int32_t first, last;
  int32_t spriteIndex;
  int32_t textureWidth, textureHeight;
  int32_t lineHeight;
  int32_t textureSlot;
  TPAGE_ENTRY* pageEntry;
  int32_t glyphCount;
  SFontGlyph* glyphs;  // owned copies, sorted by character
  float xscale, yscale;
  float pad;
  uint8_t* fontFile;  // FreeType fonts: the file's bytes, which the face reads
  int32_t fontFileSize;
  FT_FaceRec_* face;
  bool ownsPageEntry;  // the built-in font's private page entry
  // Lookups render glyphs into the cache, so measuring a const font fills it.
  mutable CGlyphCache cache;

 private:
  void LoadFreeType();
  void DrawQuads(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t colour,
                 float alpha);
  void DrawGradient(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t c1, uint32_t c2,
                    uint32_t c3, uint32_t c4, float alpha);
  void DrawSpriteGlyphs(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t colour,
                        float alpha);
};

// Number of 16-bit units before the terminating 0.
int32_t WideString_Length(const uint16_t* text);
