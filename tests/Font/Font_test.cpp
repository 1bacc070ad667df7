/*
 * Builds a game file in memory with one background and one font on a shared 64 x 64 texture page,
 * then checks the loaded resources by their metrics and by the vertices they send to the recording
 * device. Load creates the page, writes the chunks, lets a test spoil the bytes and runs the two
 * loaders; Flush then hands back what was drawn last. Most expected numbers follow from Glyphs and
 * from the page entries in Load, so a change there moves widths, texture coordinates and wrap
 * points together.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/TStringList.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Tools/AssetWriter/AssetWriter.h"

using namespace AssetWriter;

namespace {

// Glyphs of a tiny monospaced font: 'A'..'E' and space, 6 pixels apart.
std::vector<SFontGlyphRecord> Glyphs() {
  std::vector<SFontGlyphRecord> g;
  for (uint16_t c : {uint16_t(' '), uint16_t('A'), uint16_t('B'), uint16_t('C'), uint16_t('D'), uint16_t('E')}) {
    SFontGlyphRecord r;
    r.character = c;
    // Cells lie 8 pixels apart, wrapped at the page width: space at 0, 'B' at 272 % 64 = 16, 'E'
    // at 296 % 64 = 40.
    r.x = int16_t((c - 32) * 8 % 64);
    r.y = 0;
    r.width = 5;
    // The one taller glyph sets the line height of 9 that the tests expect.
    r.height = c == 'B' ? 9 : 8;
    r.shift = 6;
    r.offset = c == 'A' ? 1 : 0;
    g.push_back(r);
  }
  return g;
}

class ResourceTest : public GraphicsTest {
 protected:
  void TearDown() override {
    GR_Text_Shutdown();
    Font_Free();
    Background_Free();
    Sprite_Free();
    Form_Free();
    Chunk_ClearLoaders();
    Form_FreeImage(image_);
    GraphicsTest::TearDown();
  }
  // A file with two page entries on one 64 x 64 slot, a background table and
  // a font table; `edit` may spoil the bytes before they are read.
  bool Load(void (*edit)(std::vector<uint8_t>&) = nullptr) {
    // The slot must exist first, as its number is written into both page entries. The font takes
    // rows 16 to 31 and the background rows 32 to 41.
    slot_ = GR_Texture_Create(64, 64, false);
    CWriter w;
    WriteGEN8(w, SGen8());
    STPageEntry bg;
    bg.x = 0, bg.y = 32, bg.width = bg.cropWidth = bg.originalWidth = 20;
    bg.height = bg.cropHeight = bg.originalHeight = 10;
    bg.page = int16_t(slot_);
    STPageEntry font;
    font.width = font.cropWidth = font.originalWidth = 64;
    font.height = font.cropHeight = font.originalHeight = 16;
    font.x = 0, font.y = 16;
    font.page = int16_t(slot_);
    std::vector<Label> e = WriteTPAGLabelled(w, {bg, font});
    SBackgroundEntryRecord b;
    b.name = "bg_sky";
    b.entry = e[0];
    // An absent second background: index 1 does not exist but stays taken, so the next new entry
    // is number 2.
    SBackgroundEntryRecord none;
    none.present = false;
    WriteBGND(w, {b, none});
    SFontEntryRecord f;
    f.name = "fnt_small";
    f.fontName = "Small Sans";
    f.size = 9;
    f.bold = true;
    f.first = 32;
    f.charset = 1;
    f.antialias = 3;
    f.last = 69;
    f.entry = e[1];
    f.glyphs = Glyphs();
    std::vector<uint16_t> map(256);
    for (int i = 0; i < 256; ++i) map[i] = uint16_t(i);
    // The only code that does not map to itself, which shows whether a sprite font goes through
    // the map.
    map[65] = 'E';
    WriteFONT(w, {f}, map);
    std::vector<uint8_t> bytes = w.Finish();
    if (edit) edit(bytes);
    // Drops the previous file and its loaders, so that Load can run several times in one test.
    Form_Free();
    Chunk_ClearLoaders();
    Background_InstallLoader();
    Font_InstallLoader();
    uint32_t length = 0;
    image_ = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
    return image_ != nullptr && Chunk_PreScan(image_, length) && Chunk_Dispatch(image_, length);
  }
  // Only the last draw call is returned, and nothing if none was recorded; text split over several
  // batches would come back incomplete.
  std::vector<SVertexTextured> Flush() {
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    return d ? Vertices<SVertexTextured>(*d) : std::vector<SVertexTextured>();
  }
  // Offset of the chunk's tag. The edits below count from it: the entry count is at + 8 and the
  // first entry's offset at + 12.
  static size_t Find(const std::vector<uint8_t>& b, const char* tag) {
    return std::string(b.begin(), b.end()).find(tag);
  }
  uint8_t* image_ = nullptr;
  int32_t slot_ = -1;
};

TEST_F(ResourceTest, BackgroundsLoadAndDrawFromTheirPageEntries) {
  ASSERT_TRUE(Load());
  ASSERT_TRUE(Background_Exists(0));
  EXPECT_FALSE(Background_Exists(1));
  EXPECT_EQ(Background_Find("bg_sky"), 0);
  CBackground* b = Background_Get(0);
  EXPECT_EQ(b->GetWidth(), 20);
  EXPECT_EQ(b->GetHeight(), 10);
  EXPECT_TRUE(b->GetPreload());
  device_->ClearLog();
  // 40 x 5 from (10, 10) puts the opposite corner at (50, 15), whatever the resource's own 20 x
  // 10.
  EXPECT_TRUE(b->DrawStretched(10, 10, 40, 5, 0xFFFFFF, 1));
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[2].x, 50);
  EXPECT_FLOAT_EQ(v[2].y, 15);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f);  // the entry starts half-way down the page
  EXPECT_EQ(device_->BoundTexture(0), GR_Texture_Get(slot_)->texture);
  EXPECT_FALSE(b->DrawStretched(10, 10, 0, 5, 0xFFFFFF, 1));
  int32_t made = Background_NewEntry();
  EXPECT_STREQ(Background_GetName(made), "__newbackground2");
}

// background_width and background_height read the size of the background the room element shows.
TEST_F(ResourceTest, RoomBackgroundSizeVariablesReadTheResource) {
  ASSERT_TRUE(Load());
  Runner_RegisterVariables();
  CRoom* room = new CRoom();
  room->backgrounds[1].index = 0;
  room->backgrounds[2].index = 7;  // no such background
  Run_SetCurrentRoom(room);
  struct Case {
    const char* name;
    int32_t element;
    double expected;
  } cases[] = {{"background_width", 1, 20}, {"background_height", 1, 10}, {"background_width", 2, 0},
               {"background_height", 2, 0}};
  for (const Case& c : cases) {
    ScriptValue v;
    // Starts at -1, so a read that leaves the value alone cannot pass for the 0 expected of the
    // missing background.
    Value_SetReal(&v, -1);
    EXPECT_TRUE(Variable_GetValue(nullptr, Variable_BuiltIn_Find(c.name), c.element, &v)) << c.name;
    EXPECT_EQ(v.real, c.expected) << c.name << " " << c.element;
  }
  // Cleared before the delete, so the current room never points at freed memory.
  Run_SetCurrentRoom(nullptr);
  delete room;
  Variable_BuiltIn_Free();
}

TEST_F(ResourceTest, FontEntriesGiveGlyphsMetricsAndTheCodeMap) {
  ASSERT_TRUE(Load());
  ASSERT_TRUE(Font_Exists(0));
  EXPECT_STREQ(Font_GetName(0), "fnt_small");
  CFontLC* f = Font_Get(0);
  EXPECT_STREQ(f->GetFontName(), "Small Sans");
  EXPECT_EQ(f->GetSize(), 9);
  EXPECT_TRUE(f->GetBold());
  EXPECT_EQ(f->charset, 1);
  // The file stores 3, but the font holds 2.
  EXPECT_EQ(f->antialias, 2);
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 69);
  EXPECT_EQ(f->lineHeight, 9);
  const uint16_t abc[] = {'A', 'B', 'Z', 'C', 0};
  EXPECT_EQ(f->TextWidth(abc), 18);  // Z has no glyph
  EXPECT_EQ(f->CharWidth('Z'), 0);
  // A sprite font through the code map: character 65 maps to 'E'.
  int32_t s = Sprite_CreateEmpty();
  // Two frames starting at character 65 take codes 65 and 66, which the map turns into 'E' and
  // 'B', the two glyphs looked up below.
  Sprite_Get(s)->frameCount = 2;
  Sprite_Get(s)->width = 7;
  int32_t sf = Font_AddSprite(s, 65, false, 1);
  ASSERT_TRUE(Font_Exists(sf));
  EXPECT_STREQ(Font_GetName(sf), "__newfont1");
  EXPECT_NE(Font_Get(sf)->FindGlyph('E'), nullptr);
  EXPECT_NE(Font_Get(sf)->FindGlyph('B'), nullptr);
  // Frame width 7 plus the separation of 1 passed to Font_AddSprite.
  EXPECT_EQ(Font_Get(sf)->CharWidth(' '), 8);  // the added space takes the widest advance
  EXPECT_EQ(Font_Get(sf)->GetFirst(), 32);
}

TEST_F(ResourceTest, SpoiledEntriesAreRefused) {
  struct Case {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"background page entry past the end",
       [](std::vector<uint8_t>& b) {
         size_t t = Find(b, "BGND");
         uint32_t entry;
         memcpy(&entry, b.data() + t + 12, 4);
         // The page entry would start inside the file, 4 bytes before its end, and run past it, so
         // checking the start alone is not enough.
         uint32_t far = uint32_t(b.size() - 4);
         memcpy(b.data() + entry + 16, &far, 4);
       }},
      {"font glyph count too large",
       [](std::vector<uint8_t>& b) {
         size_t t = Find(b, "FONT");
         uint32_t entry;
         memcpy(&entry, b.data() + t + 12, 4);
         uint32_t n = 0x7FFFFFFF;
         memcpy(b.data() + entry + 40, &n, 4);
       }},
      {"font table past the code map",
       [](std::vector<uint8_t>& b) {
         size_t t = Find(b, "FONT");
         // Claims 200 fonts where Load writes one.
         uint32_t n = 200;
         memcpy(b.data() + t + 8, &n, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Load(c.edit));
    // Each Load makes a new image and a new texture slot, so both are released per case; the null
    // keeps TearDown from freeing the image again.
    Form_Free();
    Form_FreeImage(image_);
    image_ = nullptr;
    GR_Texture_Free(slot_);
  }
}

TEST_F(ResourceTest, DrawnTextIsOneBatchOfGlyphQuads) {
  ASSERT_TRUE(Load());
  GR_Text_SetFont(0);
  GR_SetColour(0x0000FF);
  device_->ClearLog();
  GR_Text_Draw(100, 50, "AB", -1, -1);
  auto v = Flush();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(device_->Count(HREC_DRAW), 1);
  EXPECT_EQ(device_->BoundTexture(0), GR_Texture_Get(slot_)->texture);
  // 'A' sits one pixel right of the pen and is grown by half a pixel.
  EXPECT_FLOAT_EQ(v[0].x, 100.5f);
  EXPECT_FLOAT_EQ(v[0].y, 49.5f);
  // Pen 100 + offset 1 + width 5 + 0.5; below, 50 + height 8 + 0.5.
  EXPECT_FLOAT_EQ(v[2].x, 106.5f);
  EXPECT_FLOAT_EQ(v[2].y, 58.5f);
  EXPECT_FLOAT_EQ(v[6].x, 105.5f);  // 'B' after a 6-pixel advance
  // The drawing colour has red in its low byte, the vertex in bits 16 to 23 under full alpha, so
  // 0x0000FF becomes 0xFFFF0000.
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);
  // u of 'A': (page x 0 + glyph x 264 % 64 = 8 - 0.5) / 64; v from the entry's row 16.
  EXPECT_FLOAT_EQ(v[0].u, 7.5f / 64);
  EXPECT_FLOAT_EQ(v[0].v, 15.5f / 64);
  // Centred: the line of width 12 starts 6 pixels left.
  GR_Text_SetHAlign(1);
  GR_Text_Draw(100, 50, "AB", -1, -1);
  v = Flush();
  // 100 - 6 for the centring, + 1 for the offset of 'A', - 0.5 for the growth.
  EXPECT_FLOAT_EQ(v[0].x, 94.5f);
  // An alignment out of range falls back to 0.
  GR_Text_SetHAlign(7);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  // Three lines of the font's own height, 3 * 9.
  EXPECT_EQ(GR_Text_GetHeight("A#B#C", -1, -1), 27);
  // A given separation counts between lines, and the last line adds its own height: 20 + 9.
  EXPECT_EQ(GR_Text_GetHeight("A#B", 20, -1), 29);
  // The widest line decides: four glyphs of 6.
  EXPECT_EQ(GR_Text_GetWidth("AB#ABCD", -1, -1), 24);
}

TEST_F(ResourceTest, LayoutBreaksAndWraps) {
  ASSERT_TRUE(Load());
  GR_Text_SetFont(0);
  struct Case {
    const char* text;
    int32_t limit;
    std::vector<std::string> lines;
  };
  // A limit of -1 means no wrapping. Carriage return and line feed each break, which leaves an
  // empty line between them, and an escaped # is kept as text. Trailing spaces are dropped,
  // leading ones stay.
  const Case cases[] = {
      {"A\r\nB", -1, {"A", "", "B"}},
      {"A#B\\#C", -1, {"A", "B#C"}},
      {"AB CD", 12, {"AB", "CD"}},  // exactly as wide as the limit fits
      {"ABC DE", 12, {"ABC", "DE"}},
      {"ABCDE", 12, {"ABCDE"}},  // one word wider than the limit stays whole
      {"  AB   ", 100, {"  AB"}},
      {"A", 3, {}},  // not even one character fits
  };
  for (const Case& c : cases) {
    TStringList list;
    GR_Text_Layout(c.text, c.limit, &list);
    std::vector<std::string> got;
    for (TStringList::Node* n = list.First; n; n = n->Next) {
      std::string s;
      // Narrowing to char loses nothing here, as the texts are plain ASCII.
      for (const uint16_t* p = n->Text; *p; ++p) s.push_back(char(*p));
      got.push_back(s);
    }
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

}  // namespace
