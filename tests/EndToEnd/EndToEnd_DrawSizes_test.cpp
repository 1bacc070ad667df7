// Sizes at the edges of drawing, seen from a running game: the built-in
// font's space, images past the largest texture side, and text and vertex
// buffers far larger than any batch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Lit pixels of one row band as text: "x,y " for each pixel not black.
std::string LitPixels(CFrame& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::string text;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if ((f.Pixel(x, y) & 0xFFFFFFu) != 0) text += std::to_string(x - x0) + "," + std::to_string(y - y0) + " ";
  return text;
}

// "l l" with the built-in font lights exactly what "l" alone lights up to the
// second "l": the space between draws nothing, whatever its rectangle samples.
TEST(EndToEndDrawSizes, TheBuiltInFontsSpaceDrawsNothing) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_text", {Event(kCreate, 0, "w = string_width(\"l \"); show_debug_message(\"advance \" + string(w));"),
                   Event(kDraw, 0,
                         "draw_set_colour(c_white); draw_text(10, 10, \"l l\"); draw_text(10, 40, \"l\");"
                         "draw_text(10, 70, \"   \"); draw_text(10, 100, \"! !\");"
                         "draw_text(10, 130, \"!\");")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      f.Note(LitPixels(f, 0, 0, 60, 30));    // "l l"
      f.Note(LitPixels(f, 0, 30, 60, 60));   // "l"
      f.Note(LitPixels(f, 0, 60, 60, 90));   // three spaces
      f.Note(LitPixels(f, 0, 90, 60, 120));  // "! !"
      f.Note(LitPixels(f, 0, 120, 60, 150)); // "!"
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 5u) << r.Describe();
  EXPECT_TRUE(r.Printed("advance 14")) << r.Describe();
  // Everything "l l" lights left of the second "l" (x below 10 + 14) is what "l" lights.
  auto before = [](const std::string& lit, int32_t limit) {
    std::string kept;
    for (size_t at = 0; at < lit.size();) {
      size_t end = lit.find(' ', at);
      std::string word = lit.substr(at, end - at);
      if (std::stoi(word.substr(0, word.find(','))) < limit) kept += word + " ";
      at = end + 1;
    }
    return kept;
  };
  EXPECT_FALSE(r.notes[1].empty()) << "\"l\" drew nothing";
  EXPECT_EQ(before(r.notes[0], 24), r.notes[1]);
  EXPECT_EQ(r.notes[2], "") << "spaces alone light pixels";
  EXPECT_EQ(before(r.notes[3], 24), r.notes[4]);
}

}  // namespace
