// A 2 x 2 pattern tiled over a full-HD target (about half a million tiles)
// reaches the target's far corner: a sprite and a surface over a 1920 x 1080
// room shown in the window, and a background into a 1920 x 1080 surface.
#include <gtest/gtest.h>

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
       " + string(surface_getpixel(big, 960, 540)) + \" \" + string(surface_getpixel(big, 1919, 1079)));"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    // The window is as large as the display allows; the room it shows is full HD.
    g.header.windowWidth = 1920;
    g.header.windowHeight = 1080;
    g.rooms[0].width = 1920;
    g.rooms[0].height = 1080;
    g.sprites.push_back({"spr_dot", 2, 2, 0xFF00FF00u, 0, 0});
    // The surfaces are made where they are drawn, as a game must: the window
    // may take the room's size at the room's start, and that reset frees them.
    int32_t obj = g.AddObject(
        "obj_tiles",
        {Event(kCreate, 0, "b = background_create_colour(2, 2, c_lime); dot = -1; big = -1;"),
         Event(kDraw, 0,
               "if (!surface_exists(dot)) {"
               " dot = surface_create(2, 2); surface_set_target(dot); draw_clear(c_lime); surface_reset_target(); }"
               "if (!surface_exists(big)) big = surface_create(1920, 1080);"
               "draw_clear(c_black);" +
                   std::string(c.draw))});
    g.Place(obj, 0, 0);
    SRunOptions o;
    o.maxFrames = 2;
    o.onFrame = [](CFrame& f) {
      if (f.number != 1) return true;
      int32_t w = 0, h = 0;
      f.WindowSize(&w, &h);
      f.Note(PixelsAt(f, {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}}));
      return false;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    if (std::string(c.name) == "background into a surface") {
      EXPECT_TRUE(r.Printed("surface 65280 65280 65280")) << r.Describe();
    } else {
      ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
      EXPECT_EQ(r.notes[0], "00ff00 00ff00 00ff00") << r.Describe();
    }
  }
}

}  // namespace
