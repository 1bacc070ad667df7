// A 2 x 2 pattern tiled over a whole target reaches the target's far corner:
// a sprite and a surface over a room shown in the window, and a background
// into a surface of the room's size. The window stays small, so a loaded
// machine draws it in a few seconds; the full-HD count (about half a million
// tiles, beyond any fixed cap) is TiledBoundsTest's, with no window.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

TEST(TiledFullHDEndToEnd, TwoByTwoPatternsReachTheFarCorner) {
  struct SCase {
    const char* name;
    const char* draw;
  } cases[] = {
      {"sprite over the room", "draw_sprite_tiled(spr_dot, 0, 0, 0);"},
      {"surface over the room", "draw_surface_tiled(dot, 0, 0);"},
      {"background into a surface",
       "surface_set_target(big); draw_clear(c_black); draw_background_tiled(b, 1, 1); surface_reset_target();"
       "show_debug_message(\"surface \" + string(surface_getpixel(big, 0, 0)) + \" \""
       " + string(surface_getpixel(big, 240, 135)) + \" \" + string(surface_getpixel(big, 479, 269)));"},
  };
  SGame g;
  g.header.windowWidth = 480;
  g.header.windowHeight = 270;
  g.rooms[0].width = 480;
  g.rooms[0].height = 270;
  g.sprites.push_back({"spr_dot", 2, 2, 0xFF00FF00u, 0, 0});
  // Step k + 2 draws case k; the surfaces are made once, at the start.
  std::string draw = "k += 1; draw_clear(c_black);";
  for (size_t i = 0; i < std::size(cases); ++i) draw += "if (k == " + std::to_string(i) + ") {" + cases[i].draw + "}";
  int32_t obj = g.AddObject(
      "obj_tiles",
      {Event(kCreate, 0,
             "k = -2; b = background_create_colour(2, 2, c_lime);"
             "dot = surface_create(2, 2); surface_set_target(dot); draw_clear(c_lime); surface_reset_target();"
             "big = surface_create(480, 270);"),
       Event(kDraw, 0, draw)});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 5;
  o.onFrame = [](CFrame& f) {
    if (f.number < 2 || f.number > 3) return f.number < 4;
    int32_t w = 0, h = 0;
    f.WindowSize(&w, &h);
    f.Note(PixelsAt(f, {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  EXPECT_EQ(r.notes[0], "00ff00 00ff00 00ff00") << cases[0].name << "\n" << r.Describe();
  EXPECT_EQ(r.notes[1], "00ff00 00ff00 00ff00") << cases[1].name << "\n" << r.Describe();
  EXPECT_TRUE(r.Printed("surface 65280 65280 65280")) << cases[2].name << "\n" << r.Describe();
}

}  // namespace
