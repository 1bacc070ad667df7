// A font added from a font file at any size FreeType takes draws its text:
// below 1 pixel as 1 pixel, and sizes whose glyphs outgrow the 512 x 512
// glyph cache (600, 5,000) as asked.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// The game receives the bytes of the installed DejaVu Sans as sans.ttf. Its Create event adds that
// file once per size, and its Draw event puts one H per size in a column of its own. The frame
// callback counts the lit samples in each column and hands the counts out as notes, which are
// checked against a minimum once the run has ended.
TEST(EndToEndResourcesFontSizes, FileFontsOfTinyAndHugeSizesDrawTheirLetters) {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!file) GTEST_SKIP() << "no DejaVu Sans font (fonts-dejavu-core) here";
  std::string font((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const struct {
    int32_t size;
    const char* scale;  // brings the letter to about 40 to 250 pixels
  } cases[] = {{0, "40"}, {-5, "40"}, {12, "4"}, {600, "0.3"}, {5000, "0.04"}};
  SGame g;
  // Five cases at 160 pixels each fill the 800 exactly, so a sixth needs a wider window and room.
  g.header.windowWidth = g.rooms[0].width = 800;
  g.header.windowHeight = g.rooms[0].height = 300;
  std::string create, draw = "draw_set_colour(c_white);";
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    create += "f[" + n + "] = font_add(\"sans.ttf\", " + std::to_string(cases[i].size) + ", false, false, 32, 128);";
    draw += "draw_set_font(f[" + n + "]); draw_text_transformed(" + std::to_string(i * 160) + ", 0, \"H\", " +
            cases[i].scale + ", " + cases[i].scale + ", 0);";
  }
  g.Place(g.AddObject("obj_text", {Event(kCreate, 0, create), Event(kDraw, 0, draw)}), 0, 0);
  SRunOptions o;
  o.maxFrames = 5;
  o.timeoutSeconds = 120;
  o.gameFiles = {{"sans.ttf", font}};
  o.onFrame = [n = std::size(cases)](CFrame& f) {
    // Only one frame is noted, which gives one note per case in case order; the size check and the
    // indexing after the run depend on that.
    if (f.number != 3) return true;
    for (size_t i = 0; i < n; ++i) {
      int32_t lit = 0;
      // Every second pixel both ways is read, 80 x 150 samples a column.
      for (int32_t y = 0; y < 300; y += 2)
        for (int32_t x = int32_t(i) * 160; x < int32_t(i + 1) * 160; x += 2) lit += (f.Pixel(x, y) & 0xFFFFFFu) != 0;
      f.Note(std::to_string(lit));
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.output.find("Unable to set font pixel size"), std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), std::size(cases)) << r.Describe();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_GT(std::stoi(r.notes[i]), 20) << "size " << cases[i].size << " drew too little: " << r.Describe();
}

}  // namespace
