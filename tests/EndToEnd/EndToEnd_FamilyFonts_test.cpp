// The font and text families in a running game: fonts made from a sprite
// strip and from a TrueType file beside the game, their queries, replacing
// and deleting, the measuring built-ins, and every draw_text form read back
// from the frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FamilyRows.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// Three 8 x 8 frames side by side: red, lime, white.
std::string LettersPng() {
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu};
  std::vector<uint8_t> px(24 * 8 * 4);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      uint32_t c = colours[x / 8];
      uint8_t* p = &px[(size_t(y) * 24 + x) * 4];
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = uint8_t(c >> 24);
    }
  uint32_t bytes = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), 24, 8, &bytes);
  std::string out(reinterpret_cast<const char*>(png), bytes);
  MEM_FREE(png);
  return out;
}

// The smallest TrueType font of the machine, or empty when there is none.
std::string FindTtf() {
  std::error_code ec;
  std::filesystem::path best;
  uintmax_t bestSize = 0;
  if (!std::filesystem::is_directory("/usr/share/fonts", ec)) return "";
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".ttf") continue;
    uintmax_t size = std::filesystem::file_size(it->path(), ec);
    if (!ec && (best.empty() || size < bestSize)) best = it->path(), bestSize = size;
  }
  if (best.empty()) return "";
  std::ifstream in(best, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `letters` is a sprite of three frames; `sf` the font of its frames as A, B, C
// (each advancing 8 + 2 pixels, lines 8 high), with a space added as wide.
const std::vector<SRow> kRows = {
    FamilyRows::Do("sf = font_add_sprite_ext(letters, \"ABC\", false, 2);"), {"sf", "0"},
    {"font_exists(sf)", "1"},
    {"font_exists(5)", "0"},
    {"font_get_name(sf)", "__newfont0"},
    {"font_name(5)", "<undefined>"},
    {"font_get_first(sf)", "32"},
    {"font_get_last(sf)", "36"},
    {"font_get_size(sf)", "12"},
    {"font_get_size(5)", "-1"},
    {"font_get_bold(sf)", "0"},
    {"font_get_italic(sf)", "0"},
    {"font_get_fontname(sf)", ""},
    {"texture_exists(font_get_texture(sf))", "0"},  // a sprite font draws from its sprite
    FamilyRows::Do("u = font_get_uvs(sf);"), {"string(u[0]) + \",\" + string(u[1]) + \",\" + string(u[2]) + \",\" + string(u[3])", "0,0,1,1"},
    {"font_set_cache_size(sf, 8)", "0"},
    FamilyRows::Do("draw_set_font(sf);"), {"string_width(\"AB\")", "20"},
    {"string_width(\"A C\")", "30"},
    {"string_width(\"AB#ABC\")", "30"},
    {"string_height(\"\")", "0"},
    {"string_height(\"A#B\")", "16"},
    {"string_height_ext(\"A#B#C\", 20, -1)", "48"},
    {"string_width_ext(\"ABC ABC\", -1, 35)", "30"},
    {"string_height_ext(\"ABC ABC\", -1, 35)", "16"},
    {"string_height_ext(\"A#B\", 20, -1)", "28"},
    {"string_width_ext(\"ABCABC\", -1, 25)", "60"},  // one word wider than the width stays whole
    {"string_width(\"ZZ\")", "0"},  // characters the font lacks measure 0
    // A sprite font through the code map, replaced and deleted.
    FamilyRows::Do("s2 = font_add_sprite(letters, 65, false, 0);"), {"font_get_first(s2)", "32"},
    FamilyRows::Do("draw_set_font(s2);"), {"string_width(\"ABC\")", "24"},
    {"font_replace_sprite(s2, letters, 88, false, 0)", "1"},
    {"string_width(\"XYZ\") + string_width(\"A\")", "24"},
    FamilyRows::Do("font_replace_sprite_ext(s2, letters, \"PQ\", false, 4);"), {"string_width(\"PQ\")", "24"},
    {"font_get_name(s2)", "__newfont1"},
    {"font_delete(s2)", "1"},
    {"font_exists(s2)", "0"},
    {"font_get_name(s2)", "<undefined>"},
    {"font_get_size(s2)", "-1"},
    // A deleted or missing font draws and measures with the built-in font.
    FamilyRows::Do("w = string_width(\"AB\");"), {"w > 0 && w != 16", "1"},
    FamilyRows::Do("draw_set_font(-1);"), {"string_width(\"AB\") == w", "1"},
    FamilyRows::Do("s3 = font_add_sprite(letters, 65, false, 0);"), {"s3", "2"},  // slots are not reused
};

// With a TrueType file beside the game.
const std::vector<SRow> kTtfRows = {
    FamilyRows::Do("tf = font_add(\"font.ttf\", 20, false, false, 32, 128);"), {"font_get_size(tf)", "20"},
    {"font_get_bold(tf)", "0"},
    {"font_get_fontname(tf)", "font.ttf"},  // the file name it was added from
    {"texture_exists(font_get_texture(tf))", "1"},  // the glyph cache's texture
    FamilyRows::Do("u = font_get_uvs(tf);"), {"string(u[0]) + \",\" + string(u[1]) + \",\" + string(u[2]) + \",\" + string(u[3])", "0,0,1,1"},
    {"font_get_first(tf)", "32"},
    {"font_get_last(tf)", "128"},
    FamilyRows::Do("draw_set_font(tf); w = string_width(\"M\");"), {"w > 5 && w < 40", "1"},
    {"string_width(\"MM\") == 2 * w", "1"},
    FamilyRows::Do("h = string_height(\"M\");"), {"h > 10 && h < 60", "1"},
    {"font_replace(tf, \"font.ttf\", 10, true, true, 32, 128)", "1"},
    {"string(font_get_size(tf)) + \" \" + string(font_get_bold(tf)) + \" \" + string(font_get_italic(tf))",
     "10 1 1"},
    {"string_width(\"M\") < w", "1"},
    FamilyRows::Do("font_replace(tf, \"font.ttf\", 20, false, false, 32, 128);"), {"string_width(\"M\") == w", "1"},
};

const char* kDrawing =
    "draw_set_colour(c_white);"
    "draw_set_font(sf);"
    "draw_text(0, 0, \"AB#C\");"
    "draw_set_halign(fa_right); draw_text(100, 0, \"A\"); draw_set_halign(fa_left);"
    "draw_set_valign(fa_bottom); draw_text(120, 20, \"B\"); draw_set_valign(fa_top);"
    "draw_text_ext(140, 0, \"A B\", 10, 15);"
    "draw_set_halign(fa_center); draw_text(230, 60, \"A\"); draw_set_halign(fa_left);"
    "draw_set_valign(fa_middle); draw_text_ext(260, 80, \"A#B#C\", 15, -1); draw_set_valign(fa_top);"
    "draw_text_transformed(170, 0, \"A\", 2, 2, 0);"
    "draw_text_ext_transformed(200, 0, \"A B\", -1, 15, 2, 2, 0);"
    "draw_text_colour(0, 40, \"C\", c_red, c_red, c_red, c_red, 1);"
    "draw_text_color(10, 40, \"C\", c_lime, c_lime, c_lime, c_lime, 1);"
    "draw_text_ext_colour(20, 40, \"C C\", -1, 10, c_lime, c_lime, c_lime, c_lime, 1);"
    "draw_text_ext_color(30, 40, \"C C\", -1, 10, c_red, c_red, c_red, c_red, 1);"
    "draw_text_transformed_colour(40, 40, \"C\", 2, 2, 0, c_blue, c_blue, c_blue, c_blue, 1);"
    "draw_text_transformed_color(60, 40, \"C\", 2, 2, 0, c_red, c_red, c_red, c_red, 1);"
    "draw_text_ext_transformed_colour(80, 40, \"C\", -1, -1, 1, 1, 0, c_red, c_red, c_red, c_red, 1);"
    "draw_text_ext_transformed_color(90, 40, \"C\", -1, -1, 1, 1, 0, c_lime, c_lime, c_lime, c_lime, 1);"
    "if (tf >= 0) { draw_set_font(tf); draw_text(0, 100, \"MMMM\"); }";

TEST(EndToEndFamily, FontsAndText) {
  std::string ttf = FindTtf();
  SGame g;
  std::vector<SRow> ttfRows = ttf.empty() ? std::vector<SRow>{} : kTtfRows;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "letters = sprite_add(\"letters.png\", 3, false, false, 0, 0); tf = -1;" + FamilyRows::Text("row", kRows) +
                 FamilyRows::Text("ttf", ttfRows) + "frames = 0;"),
       Event(kStep, 0, "frames += 1; if (frames == 4) font_delete(99);"),  // reports, so it comes last
       Event(kDraw, 0, kDrawing)});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 8;
  o.gameFiles = {{"letters.png", LettersPng()}};
  if (!ttf.empty()) o.gameFiles.push_back({"font.ttf", ttf});
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      f.Note(FamilyRows::Pixels(f, {{4, 4}, {14, 4}, {4, 12}, {8, 4}, {95, 4}, {124, 16}, {144, 14}, {154, 4},
                                     {184, 14}, {204, 20}, {4, 44}, {14, 44}, {24, 52}, {34, 52}, {54, 54},
                                     {74, 54}, {84, 44}, {94, 44}, {226, 64}, {224, 64}, {264, 60}, {264, 75},
                                     {264, 90}, {264, 56}}));
      int32_t lit = 0;
      for (int32_t y = 95; y < 135; ++y)
        for (int32_t x = 0; x < 100; ++x)
          if ((f.Pixel(x, y) & 0xFFFFFFu) != 0) ++lit;
      f.Note(std::to_string(lit));
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", kRows);
  FamilyRows::Expect(r, "ttf", ttfRows);
  EXPECT_NE(r.output.find("Trying to delete non-existing font."), std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  // A, B and the next line's C; the gap of the separation; A at the right;
  // B at the bottom; the wrapped B; A twice the size; the wrapped B twice the
  // size; C (white) in each colour form's colours; A centred 5 pixels left of
  // x; three lines 15 apart centred 22 pixels above y (45 / 2 truncated).
  EXPECT_EQ(r.notes[0],
            "ffff0000 ff00ff00 ffffffff ff000000 ffff0000 ff00ff00 ff00ff00 ff000000 ffff0000 ff00ff00 ffff0000 "
            "ff00ff00 ff00ff00 ffff0000 ff0000ff ffff0000 ffff0000 ff00ff00 "
            "ffff0000 ff000000 ffff0000 ff00ff00 ffffffff ff000000 ")
      << r.Describe();
  if (ttf.empty()) GTEST_SKIP() << "no TrueType font under /usr/share/fonts: font_add rows skipped";
  EXPECT_GT(std::stoi(r.notes[1]), 40) << "the TrueType text drew nothing: " << r.Describe();
}

// Text in a font added from a TrueType file, at sizes whose glyph cache holds
// fewer cells than the text has letters: drawn in one call it shows the same
// pixels as the same letters drawn one call each, one line below.
TEST(EndToEndFamily, LargeFileFontTextNeedsMoreGlyphsThanCells) {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!file) GTEST_SKIP() << "no DejaVu Sans font (fonts-dejavu-core) here";
  std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  struct SCase {
    int32_t size;
    const char* text;
    int32_t below;  // the per-letter copy's distance under the line, above a line's height
  };
  const SCase cases[] = {{64, "The quick brown fox jumps over the lazy dog", 100}, {150, "ABCDEFGHKMW", 200}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.size);
    SGame g;
    g.header.windowWidth = g.rooms[0].width = 640;
    g.header.windowHeight = g.rooms[0].height = 400;
    std::string below = std::to_string(c.below);
    g.Place(g.AddObject("obj_text",
                        {Event(kCreate, 0,
                               "f = font_add(\"sans.ttf\", " + std::to_string(c.size) +
                                   ", false, false, 32, 128); t = \"" + c.text + "\";"),
                         Event(kDraw, 0,
                               "draw_set_font(f); draw_set_colour(c_white); draw_text(0, 0, t);"
                               "xx = 0; for (i = 1; i <= string_length(t); i += 1) {"
                               " ch = string_char_at(t, i); draw_text(xx, " + below + ", ch);"
                               " xx += string_width(ch); }")}),
            0, 0);
    SRunOptions o;
    o.maxFrames = 6;
    o.gameFiles = {{"sans.ttf", font}};
    int32_t rows = c.below;
    o.onFrame = [rows](CFrame& f) {
      if (f.number != 4) return true;
      int32_t lit = 0, differ = 0;
      for (int32_t y = 0; y < rows; y += 4)
        for (int32_t x = 0; x < 640; x += 4) {
          uint32_t one = f.Pixel(x, y) & 0xFFFFFFu, each = f.Pixel(x, y + rows) & 0xFFFFFFu;
          lit += one != 0;
          differ += one != each;
        }
      f.Note(std::to_string(lit));
      f.Note(std::to_string(differ));
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
    EXPECT_GT(std::stoi(r.notes[0]), 200) << "the text drew too little: " << r.Describe();
    EXPECT_EQ(r.notes[1], "0") << "sampled pixels that differ from the per-letter text: " << r.Describe();
  }
}

}  // namespace
