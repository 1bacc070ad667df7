/*
 * Builds fonts from a sprite's frames, a table of rectangles, a font file or an entry of the asset
 * file, and measures and draws 16-bit text with them. Each source fills the same kind of table,
 * ordered by character code, which FindGlyph searches for measuring and drawing alike. Glyphs of a
 * font file start without an image and are rendered into the cache when looked up, so even
 * measuring can change the cache's texture. Drawing splits on spriteIndex: sprite frames, or quads
 * taken from the page entry or the font's own texture slot. Clear sets the defaults and releases
 * what the font owns; constructors and LoadFromChunk run it before they fill anything.
 */
#include "Files/Font/Font_Class.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Bytes.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Runner_FormCheck.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {
constexpr float kDegToRad = 0.017453292f;

// The result is false in every case, so a loader can log and fail in one return statement.
bool Refuse(const char* what, uint32_t offset) {
  DebugConsole->Output("Font entry at %u refused: %s\n", offset, what);
  return false;
}

// The negated test also sends NaN to 0. The fraction is dropped: 0.5 gives 127.5 and so 127.
uint32_t AlphaByte(float alpha) {
  float a = alpha * 255.0f;
  if (!(a > 0)) return 0;
  if (a >= 255) return 255;
  return uint32_t(a);
}
}  // namespace

// Null counts as an empty string.
int32_t WideString_Length(const uint16_t* text) {
  int32_t n = 0;
  if (text != nullptr)
    while (text[n] != 0) ++n;
  return n;
}

// Clear frees what the members hold, so the pointers, the slot and the ownership flag must have
// their empty values before it runs. The other constructors repeat this list for the same reason.
CFontLC::CFontLC()
    : fontName(nullptr), textureSlot(-1), glyphCount(0), glyphs(nullptr), fontFile(nullptr), fontFileSize(0),
      face(nullptr), ownsPageEntry(false) {
  Clear();
}

CFontLC::CFontLC(int32_t sprite, const char* characters, bool proportional, int32_t separation)
    : fontName(nullptr), textureSlot(-1), glyphCount(0), glyphs(nullptr), fontFile(nullptr), fontFileSize(0),
      face(nullptr), ownsPageEntry(false) {
  Clear();
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr || characters == nullptr) return;
  spriteIndex = sprite;
  // Decode at most one character per frame; a space is added when missing.
  // A skeleton sprite counts 2147483647 frames: the text bounds the glyphs.
  int32_t frames = s->frameCount;
  // A UTF-8 character takes at least one byte, so the byte length bounds the character count; the
  // extra entry is for an added space. "AB" on a sprite with 2147483647 frames allocates 3
  // entries.
  int32_t cap = int32_t(std::min<int64_t>(std::max(frames, 0), int64_t(strlen(characters)))) + 1;
  glyphs = static_cast<SFontGlyph*>(MEM_ALLOC(sizeof(SFontGlyph) * cap));
  const char* p = characters;
  bool hasSpace = false;
  int32_t n = 0;
  while (*p != 0 && n < frames) {
    // The table holds 16-bit codes, so only the low 16 bits of a decoded character are kept.
    uint16_t ch = uint16_t(UTF8_Decode(&p));
    if (ch == 32) hasSpace = true;
    glyphs[n++].ch = ch;
  }
  bool added = !hasSpace;
  if (added) glyphs[n++].ch = 32;
  int32_t widest = -999;
  for (int32_t j = 0; j < n; ++j) {
    SFontGlyph& g = glyphs[j];
    g.x = g.y = 0;
    // The frame number is stored with the glyph because the sort below breaks the link between
    // table position and frame.
    g.width = int16_t(j);
    g.height = int16_t(s->height);
    // An added space can have the index `frames`, for which the sprite has no frame to measure.
    if (j < frames && proportional) {
      int32_t left, right;
      if (s->pageEntries != nullptr && s->pageEntries[j] != nullptr) {
        left = s->pageEntries[j]->Get(TPAGE_ENTRY::XOFFSET);
        right = left + s->pageEntries[j]->Get(TPAGE_ENTRY::CROPW);
      } else {
        // The rectangle is handed over to this code, which must free it.
        SBitmapRect* r = s->GetFrameBounds(j);
        left = r->left;
        right = r->right;
        MEM_FREE(r);
      }
      // The advance covers the used columns plus the separation, and the negative offset pulls the
      // empty left margin back behind the pen. With left 3, right 11 and separation 2, the shift
      // is 10 and the offset -3.
      g.shift = int16_t(separation + right - left);
      g.offset = int16_t(-left);
    } else {
      g.shift = int16_t(separation + s->width);
      g.offset = 0;
    }
    if (g.ch != 32) widest = std::max(widest, int32_t(g.shift));
  }
  // An added space becomes as wide as the widest other glyph. This must come before the sort,
  // while the space is still the last entry.
  if (added) glyphs[n - 1].shift = int16_t(widest);
  glyphCount = n;
  lineHeight = s->height;
  std::stable_sort(glyphs, glyphs + n, [](const SFontGlyph& a, const SFontGlyph& b) { return a.ch < b.ch; });
  first = n > 0 ? glyphs[0].ch : 0;
  last = first + n;
}

CFontLC::CFontLC(const uint8_t* rects, int32_t firstChar, int32_t lastChar, int32_t slot)
    : fontName(nullptr), textureSlot(-1), glyphCount(0), glyphs(nullptr), fontFile(nullptr), fontFileSize(0),
      face(nullptr), ownsPageEntry(false) {
  Clear();
  fontName = String_Dup("debug");
  size = 10;
  first = firstChar;
  last = lastChar;
  // Both ends are included: 32 to 127 makes 96 glyphs.
  int32_t n = last - first + 1;
  if (rects == nullptr || n <= 0) return;
  glyphs = static_cast<SFontGlyph*>(MEM_ALLOC(sizeof(SFontGlyph) * size_t(n)));
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* r = rects + 4 * i;
    // The codes rise with i, so the table is already in the order that FindGlyph needs. The
    // advance is the glyph's own width.
    glyphs[i] = SFontGlyph{uint16_t(first + i), int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3]),
                           int16_t(r[2]), 0};
    lineHeight = std::max(lineHeight, int32_t(r[3]));
  }
  glyphCount = n;
  // The caller's slot is recorded in this private entry and textureSlot stays -1, so Clear frees
  // the entry but leaves the caller's texture alone.
  pageEntry = static_cast<TPAGE_ENTRY*>(MEM_ALLOC(sizeof(TPAGE_ENTRY)));
  ownsPageEntry = true;
  const int16_t fields[11] = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(slot)};
  for (int32_t f = 0; f < 11; ++f) pageEntry->Set(TPAGE_ENTRY::Field(f), fields[f]);
}

CFontLC::CFontLC(const char* fileName, int32_t sz, bool b, bool i, int32_t firstChar, int32_t lastChar)
    : fontName(nullptr), textureSlot(-1), glyphCount(0), glyphs(nullptr), fontFile(nullptr), fontFileSize(0),
      face(nullptr), ownsPageEntry(false) {
  Clear();
  fontName = String_Dup(fileName != nullptr ? fileName : "");
  size = sz;
  bold = b;
  italic = i;
  // The range is clamped to 0..255 and only recorded: LoadFreeType reads the name and size set
  // above, but takes every character the face maps, up to its own limit.
  first = std::max(firstChar, 0);
  last = std::min(lastChar, 255);
  LoadFreeType();
  if (textureSlot < 0) CreateTexture();
}

namespace {
// Converts FreeType's 26.6 fixed point to whole pixels, rounding up: 64 gives 1 and 65 gives 2.
inline int32_t Ceil26(FT_Pos v) { return int32_t((v + 63) >> 6); }
// Glyph metrics are kept in 16 bits: a face whose line or widest advance
// passes this (DejaVu Sans above about 8,700 pixels) is refused.
constexpr int32_t kMaxMetric = 16383;
// The glyph cache's texture grows from 512 until one cell fits, to at most
// this side (16 MB of pixels); larger glyphs are cached at a smaller size
// and drawn scaled up, so a 5,000-pixel font takes no more.
constexpr int32_t kMaxCacheSide = 2048;
// At most one glyph per 16-bit character code and a few variants each.
constexpr int32_t kMaxGlyphs = 1 << 20;
}  // namespace

// Opens the face, records metrics for all its characters at full size, then sets up the cache,
// shrinking the face if one cell would not fit. On an early return `face` is still null and there
// are no glyphs; the file's bytes stay until Clear.
void CFontLC::LoadFreeType() {
  const char* name = GetFontName();
  int32_t bytes = 0;
  // A memory face reads from this buffer for as long as it is open, so the bytes are kept in the
  // font.
  fontFile = LoadSave_ReadFile(name, &bytes);
  if (fontFile == nullptr) {
    DebugConsole->Output("FreeType :: unable to find font file %s\n", name);
    return;
  }
  fontFileSize = bytes;
  FT_Library library = Font_FreeTypeLibrary();
  FT_Face f = nullptr;
  FT_Error e =
      library != nullptr ? FT_New_Memory_Face(library, fontFile, bytes, 0, &f) : FT_Err_Invalid_Library_Handle;
  if (e != 0) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, name);
    return;
  }
  // FreeType takes a size below 1 as 1 pixel and refuses one past its own limit.
  e = FT_Set_Char_Size(f, 0, FT_F26Dot6(size) * 64, 0, 0);
  // An oversized face is turned into a FreeType error so that it leaves through the same path as a
  // refused size.
  if (e == 0 && (Ceil26(f->size->metrics.max_advance) > kMaxMetric || Ceil26(f->size->metrics.height) > kMaxMetric))
    e = FT_Err_Invalid_Pixel_Size;
  if (e != 0) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
    // `face` is not set yet, so Clear would not find this handle; each failure before that
    // assignment must close it here.
    FT_Done_Face(f);
    return;
  }
  e = FT_Select_Charmap(f, FT_ENCODING_UNICODE);
  if (e != 0) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
    FT_Done_Face(f);
    return;
  }
  face = f;
  // The first pass only counts, to size the table. FreeType reports the end of the character map
  // with glyph index 0.
  int32_t count = 0;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(f, &index); index != 0 && count < kMaxGlyphs;
       c = FT_Get_Next_Char(f, c, &index))
    ++count;
  glyphs = static_cast<SFontGlyph*>(MEM_ALLOC(sizeof(SFontGlyph) * (size_t(count) + 1)));
  // Entry 0 is always a space: it has no image, so it never enters the cache.
  SFontGlyph& space = glyphs[0];
  space = SFontGlyph{32, 0, 0, 0, 0, 0, 0};
  if (FT_Load_Glyph(f, FT_Get_Char_Index(f, 32), FT_LOAD_DEFAULT) == 0)
    space.shift = int16_t(Ceil26(f->glyph->metrics.horiAdvance));
  int32_t n = 1;
  FT_Pos ascender = f->size->metrics.ascender;
  // The second pass walks the same map; the bound on n keeps it within the count + 1 entries
  // allocated.
  for (FT_ULong c = FT_Get_First_Char(f, &index); index != 0 && n <= count;
       c = FT_Get_Next_Char(f, c, &index)) {
    SFontGlyph& g = glyphs[n++];
    // The position -1, -1 marks a glyph that has no image yet, which is what FindGlyph tests
    // before asking the cache to render.
    g = SFontGlyph{uint16_t(c & 0xFFFF), -1, -1, 0, 0, 0, 0};
    // A glyph that fails to load stays in the table with zero metrics.
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) != 0) continue;
    const FT_Glyph_Metrics& m = f->glyph->metrics;
    g.width = int16_t(Ceil26(m.width));
    // The height runs from the top of the line to the bottom of the glyph, so quads can start at
    // the line's top without a vertical offset. Ascender 800, bearing 500 and height 600 give 900
    // units, or 15 pixels.
    g.height = int16_t(Ceil26(ascender - m.horiBearingY + m.height));
    g.shift = int16_t(Ceil26(m.horiAdvance));
    g.offset = int16_t(Ceil26(m.horiBearingX));
  }
  glyphCount = n;
  std::stable_sort(glyphs, glyphs + n, [](const SFontGlyph& a, const SFontGlyph& b) { return a.ch < b.ch; });
  // Taken before the face may be shrunk below, so line height and glyph metrics stay at the
  // requested size.
  lineHeight = Ceil26(f->size->metrics.height);
  pad = 0;
  // The cache: a texture large enough for one cell, else glyphs rendered smaller.
  auto cell = [f] { return std::max(Ceil26(f->size->metrics.max_advance), Ceil26(f->size->metrics.height)); };
  // Doubles until a cell fits with 4 pixels to spare: a cell of 700 pixels passes over 512 and
  // settles on 1024.
  int32_t side = 512;
  while (side < kMaxCacheSide && cell() > side - 4) side *= 2;
  float scale = 1.0f;
  FT_F26Dot6 height = f->size->metrics.y_ppem * 64;
  // Rounding can leave a shrunken cell slightly too large, hence the repeated tries. With side
  // 2048 and a cell of 4080, the height is multiplied by 2040 / 4080; a size of 3000 pixels then
  // renders at 1500 with scale 2.
  for (int32_t tries = 0; cell() > side - 4 && tries < 8; ++tries) {
    height = FT_F26Dot6(double(height) * (side - 8) / cell());
    if (height < 64 || FT_Set_Char_Size(f, 0, height, 0, 0) != 0) break;
    scale = float(size) * 64.0f / float(height);
  }
  // The cache receives the face at its final size, so this has to follow the shrinking loop.
  cache.Init(side, side, f);
  cache.scale = scale;
  textureSlot = cache.textureSlot;
}

void CFontLC::CreateTexture() {
  FreeTexture();
  // No source of this build fills a coverage bitmap, so there is nothing to make.
}

CFontLC::~CFontLC() { Clear(); }

// Returns the font to an empty state with default settings, so one object can be loaded again.
void CFontLC::Clear() {
  MEM_FREE(fontName);
  fontName = nullptr;
  xscale = yscale = 1.0f;
  size = 12;
  bold = italic = false;
  charset = 0;
  antialias = 3;
  first = 32;
  last = 128;
  pad = 0.5f;
  spriteIndex = -1;
  // The cache was given the face by LoadFreeType, so it is cleared while the face is still open.
  cache.Clear();
  // The face reads from fontFile, so it must be closed before those bytes are freed.
  if (face != nullptr) FT_Done_Face(face);
  face = nullptr;
  MEM_FREE(fontFile);
  fontFile = nullptr;
  fontFileSize = 0;
  FreeTexture();
  // An entry set by LoadFromChunk points into the file image and is not the font's to free.
  if (ownsPageEntry) MEM_FREE(pageEntry);
  ownsPageEntry = false;
  pageEntry = nullptr;
  textureWidth = textureHeight = 0;
  lineHeight = 0;
  MEM_FREE(glyphs);
  glyphs = nullptr;
  glyphCount = 0;
}

// The entry is a fixed part of 44 bytes followed by one 4-byte glyph offset per glyph; offsets
// count from `base`. The page entry is used in place, so the file image must outlive the font's
// use of it.
bool CFontLC::LoadFromChunk(const uint8_t* base, uint32_t length, uint32_t offset) {
  Clear();
  // Comparing the remaining bytes, after offset < length is known, avoids the overflow that offset
  // + 44 could cause. The other range checks here use the same form.
  if (offset >= length || length - offset < 44) return Refuse("the entry does not fit in the file", offset);
  const uint8_t* e = base + offset;
  uint32_t at = Form_ReadU32(e + 28);
  if (at != 0) {
    if (at >= length || length - at < sizeof(TPAGE_ENTRY)) return Refuse("its page entry lies outside the file", offset);
    pageEntry = reinterpret_cast<TPAGE_ENTRY*>(const_cast<uint8_t*>(base) + at);
    textureWidth = pageEntry->Get(TPAGE_ENTRY::W);
    textureHeight = pageEntry->Get(TPAGE_ENTRY::H);
  }
  size = int32_t(Form_ReadU32(e + 8));
  bold = Form_ReadU32(e + 12) != 0;
  italic = Form_ReadU32(e + 16) != 0;
  uint32_t word = Form_ReadU32(e + 20);
  // A zero byte means the value is not given, and the default from Clear stays.
  if ((word >> 16) & 0xFF) charset = int32_t((word >> 16) & 0xFF);
  // Stored one higher than its meaning, which leaves 0 free for "not given": a byte of 3 gives 2,
  // and 0 keeps the default of 3.
  if (word >> 24) antialias = int32_t(word >> 24) - 1;
  first = int32_t(word & 0xFFFF);
  last = int32_t(Form_ReadU32(e + 24));
  uint32_t xs = Form_ReadU32(e + 32), ys = Form_ReadU32(e + 36);
  // The file holds the bit patterns of floats, so they are copied rather than converted from
  // integers.
  memcpy(&xscale, &xs, 4);
  memcpy(&yscale, &ys, 4);
  int32_t n = int32_t(Form_ReadU32(e + 40));
  // With 100 bytes from the entry to the end of the file, 56 remain after the fixed part, which
  // allows at most 14 glyphs.
  if (n < 0 || uint32_t(n) > (length - offset - 44) / 4) {
    Clear();
    return Refuse("the glyph count does not fit in the file", offset);
  }
  if (n > 0) glyphs = static_cast<SFontGlyph*>(MEM_ALLOC(sizeof(SFontGlyph) * n));
  for (int32_t i = 0; i < n; ++i) {
    uint32_t g = Form_ReadU32(e + 44 + 4 * i);
    if (g == 0 || g >= length || length - g < 14) {
      // Drops the half-filled table, so a refused font is left empty.
      Clear();
      return Refuse("a glyph lies outside the file", offset);
    }
    const uint8_t* r = base + g;
    SFontGlyph& out = glyphs[i];
    out.ch = Bytes_ReadU16(r);
    out.x = int16_t(Bytes_ReadU16(r + 2));
    out.y = int16_t(Bytes_ReadU16(r + 4));
    out.width = int16_t(Bytes_ReadU16(r + 6));
    out.height = int16_t(Bytes_ReadU16(r + 8));
    out.shift = int16_t(Bytes_ReadU16(r + 10));
    out.offset = int16_t(Bytes_ReadU16(r + 12));
    lineHeight = std::max(lineHeight, int32_t(out.height));
  }
  glyphCount = n;
  // The lookup is a binary search: keep the table sorted even when a file is not.
  std::stable_sort(glyphs, glyphs + n, [](const SFontGlyph& a, const SFontGlyph& b) { return a.ch < b.ch; });
  // The name is optional: without readable text fontName stays null, GetFontName answers "" and
  // the load still succeeds.
  if (const char* text = FormCheck_TextAt(base, length, Form_ReadU32(e + 4))) fontName = String_Dup(text);
  return true;
}

// Binary search, so the table must stay sorted by `ch`. A character the font lacks gives null,
// with no substitute glyph; the pointer returned is into the font's table and ends with Clear.
const SFontGlyph* CFontLC::FindGlyph(uint16_t ch) const {
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (glyphs[mid].ch == ch) {
      SFontGlyph* g = &glyphs[mid];
      // Rendering may find no cell and leave the position at -1, so a caller that draws has to
      // check it again.
      if (g->x == -1 && g->y == -1 && face != nullptr) cache.RenderGlyph(g);
      return g;
    }
    if (glyphs[mid].ch < ch)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

// A missing character has width 0, matching the drawing loops, which skip it without moving the
// pen.
int32_t CFontLC::CharWidth(uint16_t ch) const {
  const SFontGlyph* g = FindGlyph(ch);
  return g != nullptr ? g->shift : 0;
}

// Sums the advances before any scaling, so callers must apply xscale or their own scale. Null text
// measures 0.
int32_t CFontLC::TextWidth(const uint16_t* text) const {
  int32_t w = 0;
  for (const uint16_t* p = text; p != nullptr && *p != 0; ++p) w += CharWidth(*p);
  return w;
}

// The text plays no part: the answer is the height of one line, unscaled.
int32_t CFontLC::TextHeight(const uint16_t*) const { return lineHeight; }

int64_t CFontLC::GetTexture() const {
  return pageEntry != nullptr ? GR_PageEntry_Handle(pageEntry) : int64_t(textureSlot);
}

// Resetting the slot to -1 makes a repeated call harmless.
void CFontLC::FreeTexture() {
  if (textureSlot >= 0) GR_Texture_Free(textureSlot);
  textureSlot = -1;
}

// Draws each glyph as two triangles and moves a pen along the baseline. Screen y grows downwards,
// so the sine is subtracted: at 90 degrees the text runs up the screen.
void CFontLC::DrawQuads(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t colour,
                        float alpha) {
  int32_t slotId = pageEntry != nullptr ? pageEntry->Get(TPAGE_ENTRY::PAGE) : textureSlot;
  const STextureSlot* slot = GR_Texture_GetSlot(slotId);
  if (slot == nullptr) return;
  int32_t n = WideString_Length(text);
  if (n == 0) return;
  // Angles this close to zero use exactly 1 and 0, which keeps straight text aligned to the axes.
  bool rotated = std::fabs(angle) >= 0.001f;
  float a = angle * kDegToRad;
  float ca = rotated ? std::cos(a) : 1.0f, sa = rotated ? std::sin(a) : 0.0f;
  uint32_t c = GR_DeviceColour(colour & 0xFFFFFF, AlphaByte(alpha));
  uint32_t corner[4] = {c, c, c, c};
  // Replaces bits 0 and 16 of the colour with a corner number, so the four corners carry 0, 1,
  // 0x10000 and 0x10001 in the order top left, top right, bottom right, bottom left.
  if (g_CornerIds) {
    corner[0] = c & ~0x10001u;
    corner[1] = (c & ~0x10001u) | 1u;
    corner[2] = (c & ~0x10001u) | 0x10000u;
    corner[3] = c | 0x10001u;
  }
  float px = x, py = y;
  // Glyph positions are relative to the page entry's rectangle; in a cache texture they are
  // already absolute.
  float baseX = pageEntry != nullptr ? pageEntry->Get(TPAGE_ENTRY::X) : 0;
  float baseY = pageEntry != nullptr ? pageEntry->Get(TPAGE_ENTRY::Y) : 0;
  float p = pageEntry != nullptr ? pad : 0;
  // Each glyph is looked up before its quad is reserved: a lookup may refill a
  // cache cell, and the cache flushes what is drawn from a cell before it
  // refills it, which must not happen inside an open reservation.
  for (int32_t i = 0; i < n; ++i) {
    const SFontGlyph* g = FindGlyph(text[i]);
    if (g == nullptr) continue;
    // A file font's glyph that found no cache cell has no image but still advances.
    if (face != nullptr && g->x == -1 && g->y == -1) {
      px += g->shift * xs * ca;
      py -= g->shift * xs * sa;
      continue;
    }
    auto* out = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, slot->texture, 24, 6));
    // Without room for the vertices the rest of the text is dropped, not just this glyph.
    if (out == nullptr) return;
    // Metrics are at full size but the cached image is smaller by `scale`: a glyph 100 pixels wide
    // at scale 2 covers 50 texels.
    float cached = 1.0f / cache.scale;
    float u0 = (baseX + g->x - p) * slot->texelWidth, u1 = (baseX + g->x + g->width * cached + p) * slot->texelWidth;
    float v0 = (baseY + g->y - p) * slot->texelHeight,
          v1 = (baseY + g->y + g->height * cached + p) * slot->texelHeight;
    float ox = px + g->offset * xs * ca, oy = py - g->offset * xs * sa;
    float wx = g->width * xs * ca, wy = -g->width * xs * sa;   // along the line
    float hx = g->height * ys * sa, hy = g->height * ys * ca;  // down the glyph
    float tlx = ox - pad, tly = oy - pad;
    float trx = ox + wx - pad, try_ = oy + wy - pad;
    float brx = ox + wx + hx + pad, bry = oy + wy + hy + pad;
    float blx = ox + hx + pad, bly = oy + hy + pad;
    // Straight text grows by the pad on all four sides, as its texture area does. With pad 0.5,
    // scale 1 and width 8, 9 pixels show 9 texels, so the glyph is not stretched.
    if (!rotated) {
      trx = ox + wx + pad;
      blx = ox - pad;
      try_ = oy - pad;
      bly = oy + hy + pad;
    }
    auto put = [&](SVertexTextured& q, float qx, float qy, uint32_t qc, float qu, float qv) {
      q.x = qx;
      q.y = qy;
      q.z = g_GR_Depth;
      q.colour = qc;
      q.u = qu;
      q.v = qv;
    };
    put(out[0], tlx, tly, corner[0], u0, v0);
    put(out[1], trx, try_, corner[1], u1, v0);
    put(out[2], brx, bry, corner[2], u1, v1);
    // The second triangle reuses the first one's bottom right and top left corners, which form the
    // shared diagonal.
    out[3] = out[2];
    put(out[4], blx, bly, corner[3], u0, v1);
    out[5] = out[0];
    px += g->shift * xs * ca;
    py -= g->shift * xs * sa;
  }
}

void CFontLC::DrawSpriteGlyphs(float x, float y, const uint16_t* text, float xs, float ys, float angle,
                               uint32_t colour, float alpha) {
  CSprite* s = Sprite_Get(spriteIndex);
  if (s == nullptr) return;
  float a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
  float px = x, py = y;
  for (const uint16_t* t = text; t != nullptr && *t != 0; ++t) {
    const SFontGlyph* g = FindGlyph(*t);
    if (g == nullptr) continue;
    // The frame to draw is in `width`. A space only advances the pen, since an added one may have
    // no frame.
    if (g->ch != 32)
      s->Draw(g->width, px + g->offset * xs * ca, py - g->offset * xs * sa, xs, ys, angle, colour, alpha);
    px += g->shift * xs * ca;
    py -= g->shift * xs * sa;
  }
}

void CFontLC::Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha) {
  if (spriteIndex >= 0)
    DrawSpriteGlyphs(x, y, text, xscale, yscale, 0, colour, alpha);
  else
    DrawQuads(x, y, text, xscale, yscale, 0, colour, alpha);
}

// The given scales replace the font's own xscale and yscale; they are not multiplied together.
void CFontLC::DrawTransformed(float x, float y, const uint16_t* text, float xs, float ys, float angle,
                              uint32_t colour, float alpha) {
  if (spriteIndex >= 0)
    DrawSpriteGlyphs(x, y, text, xs, ys, angle, colour, alpha);
  else
    DrawQuads(x, y, text, xs, ys, angle, colour, alpha);
}

// Spreads four corner colours over the whole text: c1 top left, c2 top right, c3 bottom right, c4
// bottom left. Each glyph gets the blend for its own stretch of the line.
void CFontLC::DrawGradient(float x, float y, const uint16_t* text, float xs, float ys, float angle, uint32_t c1,
                           uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  // Leaving on a zero total prevents a division by zero below and also covers null text, which the
  // loop would otherwise read.
  float total = float(TextWidth(text));
  if (total <= 0) return;
  CSprite* s = spriteIndex >= 0 ? Sprite_Get(spriteIndex) : nullptr;
  if (spriteIndex >= 0 && s == nullptr) return;
  float a = angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
  float px = x, py = y, t = 0;
  for (const uint16_t* p = text; *p != 0; ++p) {
    const SFontGlyph* g = FindGlyph(*p);
    if (g == nullptr) continue;
    // `t` and `total` are both unscaled, so the blend does not depend on xs. With three glyphs of
    // advance 10, the middle one runs from 1/3 to 2/3 of the way from c1 to c2.
    uint32_t tl = GR_MergeColour(c1, c2, t / total), tr = GR_MergeColour(c1, c2, (t + g->shift) / total);
    uint32_t br = GR_MergeColour(c4, c3, (t + g->shift) / total), bl = GR_MergeColour(c4, c3, t / total);
    float ox = px + g->offset * xs * ca, oy = py - g->offset * xs * sa;
    if (s != nullptr) {
      // The sprite call takes the angle in degrees, while the two texture calls below take
      // radians.
      if (g->ch != 32) s->DrawGeneral(g->width, 0, 0, float(s->width), float(s->height), ox, oy, xs, ys, angle, tl,
                                      tr, br, bl, alpha);
    } else if (pageEntry != nullptr) {
      GR_PageEntry_DrawGeneral(pageEntry, g->x, g->y, g->width, g->height, ox, oy, xs, ys, a, tl, tr, br, bl, alpha);
    } else {
      // The smaller cached area is enlarged by the same factor: width 100 at k = 2 reads 50 texels
      // and draws them at twice xs.
      float k = cache.scale;
      GR_Texture_DrawGeneral(textureSlot, g->x, g->y, g->width / k, g->height / k, ox, oy, xs * k, ys * k, a, tl, tr,
                             br, bl, alpha);
    }
    t += g->shift;
    px += g->shift * xs * ca;
    py -= g->shift * xs * sa;
  }
}

void CFontLC::DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  DrawGradient(x, y, text, xscale, yscale, 0, c1, c2, c3, c4, alpha);
}

void CFontLC::DrawTransformedColour(float x, float y, const uint16_t* text, float xs, float ys, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawGradient(x, y, text, xs, ys, angle, c1, c2, c3, c4, alpha);
}
