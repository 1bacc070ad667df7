// Small games run through the real start-up: what they print and draw.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndGame, PrintsAndDrawsThroughTheRealStartUp) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t obj = g.AddObject("obj_painter",
                            {Event(kCreate, 0, "show_debug_message(\"created \" + string(x));"),
                             Event(kDraw, 0,
                                   "draw_set_colour(c_red); draw_rectangle(10, 10, 49, 49, false);"
                                   "draw_sprite(spr_block, 0, 100, 100);")},
                            -1);
  // The x of 7 is what the Create event prints, so "created 7" shows the placed position reached
  // the instance.
  g.Place(obj, 7, 0);
  SRunOptions o;
  o.maxFrames = 10;
  o.onFrame = [](CFrame& f) {
    if (f.number == 5) {
      char text[64];
      // Inside the rectangle (10 to 49), past its far corner, inside the sprite (100 to 115), and
      // short of the rectangle's near corner.
      snprintf(text, sizeof text, "%08x %08x %08x %08x", f.Pixel(20, 20), f.Pixel(60, 60), f.Pixel(108, 108),
               f.Pixel(5, 5));
      f.Note(text);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  // Comes before the checks, so a machine without OpenGL skips instead of failing.
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("created 7")) << r.Describe();
  // Must stop the test here, since notes[0] is read next.
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // Pixels read as alpha, red, green, blue: red, black, green, black.
  EXPECT_EQ(r.notes[0], "ffff0000 ff000000 ff00ff00 ff000000") << r.Describe();
}

}  // namespace
