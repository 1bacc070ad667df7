// Fonts opened from font files: font_add and font_replace through the
// file-name mapping, the glyph table and the glyph cache, and the glyph
// quads they draw on the recording device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_GlyphCache.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Graphics/GraphicsTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/GameFolders.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Caller : BuiltinTest {
  using BuiltinTest::Call;
  using BuiltinTest::Real;
  using BuiltinTest::Reported;
  void TestBody() override {}
};

class FreeTypeFontTest : public GameFoldersTest {
 protected:
  void SetUp() override {
    GameFoldersTest::SetUp();
    device_ = RecordingGraphics_Start();
    ASSERT_FALSE(HasFailure());
    Function_FreeTable();
    Error_ResetState();
    Error_SetDisplay(false);
    InitResourceFunctions();
    std::ifstream in(kDejaVu, std::ios::binary);
    ASSERT_TRUE(in.good()) << "fonts-dejavu-core is needed";
    font_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    TempFolder::WriteFile(game_ + "/sans.ttf", font_);
    device_->ClearLog();
  }
  void TearDown() override {
    GR_Text_Shutdown();
    Font_Free();
    RecordingGraphics_Stop(device_);
    Function_FreeTable();
    Error_ResetState();
    GameFoldersTest::TearDown();
  }
  std::vector<SVertexTextured> Flush() {
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    std::vector<SVertexTextured> out;
    if (d == nullptr) return out;
    out.resize(d->dataSize / sizeof(SVertexTextured));
    memcpy(out.data(), device_->CallData(*d), out.size() * sizeof(SVertexTextured));
    return out;
  }
  // Alpha of pixel (x, y) of the font's cache texture copy.
  static uint8_t Alpha(const CFontLC* f, int32_t x, int32_t y) {
    const STexture* t = f->cache.texture;
    return t->pixels[(size_t(y) * t->Width() + x) * 4 + 3];
  }
  static std::vector<uint16_t> Wide(const char* s) {
    std::vector<uint16_t> w;
    for (; *s; ++s) w.push_back(uint8_t(*s));
    w.push_back(0);
    return w;
  }
  CRecordingRenderDevice* device_ = nullptr;
  std::string font_;
};

TEST_F(FreeTypeFontTest, FontAddBuildsTheGlyphTableFromTheCharacterMap) {
  EXPECT_EQ(Caller::Real("font_add", {"sans.ttf", 16, 1, 0, -5, 900}), 0);
  CFontLC* f = Font_Get(0);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
  EXPECT_STREQ(f->GetFontName(), "sans.ttf");
  EXPECT_EQ(f->GetSize(), 16);
  EXPECT_TRUE(f->GetBold());
  EXPECT_FALSE(f->GetItalic());
  EXPECT_EQ(f->GetFirst(), 0);
  EXPECT_EQ(f->GetLast(), 255);
  EXPECT_EQ(f->pad, 0.0f);
  EXPECT_GT(f->glyphCount, 1000);  // the whole Unicode map, plus the space entry
  EXPECT_GT(f->lineHeight, 16);
  for (int32_t i = 1; i < f->glyphCount; ++i) ASSERT_LE(f->glyphs[i - 1].ch, f->glyphs[i].ch);
  // Two spaces: the map's own and entry 0, which never enters the cache.
  int32_t spaces = 0;
  for (int32_t i = 0; i < f->glyphCount; ++i) spaces += f->glyphs[i].ch == 32;
  EXPECT_EQ(spaces, 2);
  EXPECT_EQ(f->textureSlot, f->cache.textureSlot);
  // Cell geometry follows the face's metrics; nothing is cached yet.
  const CGlyphCache& c = f->cache;
  int32_t cols = (512 - 4) / (c.cellWidth + 2), rows = (512 - 4) / (c.cellHeight + 2);
  EXPECT_EQ(c.cellCount, cols * rows);
  EXPECT_EQ(c.head->x, 2);
  EXPECT_EQ(c.head->y, 2);
  EXPECT_EQ(c.head->glyph, nullptr);
  // Measuring looks glyphs up, and so caches them.
  EXPECT_GT(f->CharWidth('W'), f->CharWidth('i'));
  EXPECT_NE(f->FindGlyph('W')->x, -1);
}

TEST_F(FreeTypeFontTest, GlyphsAreRenderedOnFirstLookupIntoTheTailCell) {
  ASSERT_EQ(Font_Add("sans.ttf", 20, false, false, 32, 128), 0);
  CFontLC* f = Font_Get(0);
  CGlyphCache& c = f->cache;
  SGlyphCell* last = c.tail;
  SGlyphCell* beforeLast = c.tail->previous;
  const SFontGlyph* a = f->FindGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, last->x);
  EXPECT_EQ(a->y, last->y);
  EXPECT_EQ(c.head, last);
  const SFontGlyph* b = f->FindGlyph('B');
  EXPECT_EQ(b->x, beforeLast->x);
  EXPECT_EQ(b->y, beforeLast->y);
  // A second lookup is a hit: the list does not move.
  EXPECT_EQ(f->FindGlyph('A'), a);
  EXPECT_EQ(c.head, beforeLast);
  // The glyph's coverage is in the cell; the cell's first column left of the glyph stays clear.
  int32_t inked = 0;
  for (int32_t y = 0; y < c.cellHeight; ++y)
    for (int32_t x = 0; x < c.cellWidth; ++x) inked += Alpha(f, a->x + x, a->y + y) > 128;
  EXPECT_GT(inked, 20);
  // The upload covers the cell only, never the whole texture.
  const HostRecordedCall* lock = device_->Last(HREC_LOCKRECT);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->a[2], b->x);
  EXPECT_EQ(lock->a[3], b->y);
}

TEST_F(FreeTypeFontTest, DrawingEmitsOneGlyphQuadPerCharacter) {
  ASSERT_EQ(Caller::Real("font_add", {"sans.ttf", 16, 0, 0, 32, 128}), 0);
  CFontLC* f = Font_Get(0);
  auto text = Wide("Hi A");
  device_->ClearLog();
  f->Draw(100, 50, text.data(), 0xFFFFFF, 1);
  auto v = Flush();
  ASSERT_EQ(v.size(), 24u);
  const SFontGlyph* h = f->FindGlyph('H');
  const SFontGlyph* i = f->FindGlyph('i');
  // Top left of 'H' at the pen plus its bearing, no pad; uv in 1/512 steps of its cell.
  EXPECT_FLOAT_EQ(v[0].x, 100.0f + h->offset);
  EXPECT_FLOAT_EQ(v[0].y, 50.0f);
  EXPECT_FLOAT_EQ(v[2].x, 100.0f + h->offset + h->width);
  EXPECT_FLOAT_EQ(v[2].y, 50.0f + h->height);
  EXPECT_FLOAT_EQ(v[0].u, h->x / 512.0f);
  EXPECT_FLOAT_EQ(v[2].v, (h->y + h->height) / 512.0f);
  EXPECT_FLOAT_EQ(v[6].x, 100.0f + h->shift + i->offset);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  // The space draws an empty rectangle in the cache's clear corner and advances.
  const SFontGlyph* a = f->FindGlyph('A');
  const SFontGlyph* sp = f->FindGlyph(' ');
  EXPECT_FLOAT_EQ(v[18].x, 100.0f + h->shift + i->shift + sp->shift + a->offset);
  EXPECT_EQ(f->TextWidth(text.data()), h->shift + i->shift + sp->shift + a->shift);
}

TEST_F(FreeTypeFontTest, MoreDistinctGlyphsThanCellsEvictTheFirstFilled) {
  // A big size gives few cells.
  ASSERT_EQ(Font_Add("sans.ttf", 120, false, false, 32, 128), 0);
  CFontLC* f = Font_Get(0);
  int32_t cells = f->cache.cellCount;
  ASSERT_GT(cells, 0);
  ASSERT_LT(cells, 26);
  const SFontGlyph* first = f->FindGlyph('A');
  int32_t fx = first->x, fy = first->y;
  for (int32_t k = 1; k < cells; ++k) f->FindGlyph(uint16_t('A' + k));
  EXPECT_EQ(first->x, fx);  // still cached: the cache is just full
  const SFontGlyph* next = f->FindGlyph(uint16_t('A' + cells));
  EXPECT_EQ(first->x, -1);
  EXPECT_EQ(first->y, -1);
  EXPECT_EQ(next->x, fx);
  EXPECT_EQ(next->y, fy);
  // Looked up again, it is rendered again into the next cell in filling order.
  EXPECT_NE(f->FindGlyph('A')->x, -1);
}

TEST_F(FreeTypeFontTest, FontsThatCannotBeOpenedTakeASlotButHaveNoGlyphs) {
  TempFolder::WriteFile(game_ + "/junk.ttf", "not a font at all");
  struct Case {
    const char* file;
    int32_t size;
    const char* log;
  } cases[] = {
      {"missing.ttf", 12, "FreeType :: unable to find font file missing.ttf"},
      {"junk.ttf", 12, "Unable to open font file junk.ttf"},
      // 0 and negative sizes are 1 pixel, as FreeType takes them; this one is past its limit.
      {"sans.ttf", 1000000, "Unable to set font pixel size"},
      {"/etc/passwd", 12, "unable to find font file /etc/passwd"},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    Log().clear();
    EXPECT_EQ(Caller::Real("font_add", {c.file, c.size, 0, 0, 32, 128}), index) << c.file;
    EXPECT_NE(Log().find(c.log), std::string::npos) << c.file << ": " << Log();
    CFontLC* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyphCount, 0);
    EXPECT_EQ(f->cache.cellCount, 0);
    auto t = Wide("abc");
    EXPECT_EQ(f->TextWidth(t.data()), 0);
    device_->ClearLog();
    f->Draw(0, 0, t.data(), 0, 1);
    EXPECT_TRUE(Flush().empty());
    ++index;
  }
}

TEST_F(FreeTypeFontTest, FontReplaceKeepsTheSlotAndItsName) {
  // The save area is read before the game folder.
  mkdir((root_.Path() + "/data").c_str(), 0755);
  mkdir(save_.c_str(), 0755);
  TempFolder::WriteFile(save_ + "/sans.ttf", font_);
  ASSERT_EQ(Font_Add("sans.ttf", 10, false, false, 32, 128), 0);
  EXPECT_EQ(Caller::Real("font_replace", {0, "sans.ttf", 30, 0, 1, 40, 90}), 1);
  CFontLC* f = Font_Get(0);
  EXPECT_EQ(f->GetSize(), 30);
  EXPECT_TRUE(f->GetItalic());
  EXPECT_EQ(f->GetFirst(), 40);
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
  EXPECT_GT(f->glyphCount, 0);
  EXPECT_EQ(Caller::Real("font_replace", {5, "sans.ttf", 30, 0, 1, 40, 90}), 0);
  EXPECT_TRUE(Caller::Reported("Trying to replace non-existing font."));
  EXPECT_EQ(Font_Add("sans.ttf", 10, false, false, 32, 128), 1);
}

}  // namespace
