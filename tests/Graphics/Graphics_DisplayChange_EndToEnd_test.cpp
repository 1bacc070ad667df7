// A display change asked for while a surface is the drawing target, as a
// game sees it: the script's own balanced surface_reset_target unwinds, no
// unbalanced-stack error is reported, the rest of the frame is drawn, and the
// surfaces are gone from the next frame on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

TEST(DisplayChangeEndToEnd, AChangeInsideASurfaceTargetLeavesTheFrameWhole) {
  struct SCase {
    const char* change;
    const char* create;
  } cases[] = {
      {"display_set_size(display_get_width(), display_get_height())", ""},
      {"display_set_all(0, 0, 0, 0)", ""},
      {"display_reset(0, 0)", ""},
      {"display_set_size(display_get_width(), display_get_height())", "application_surface_enable(false);"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.change) + " " + c.create);
    SGame g;
    int32_t obj = g.AddObject(
        "obj_change",
        {Event(kCreate, 0, std::string("n = 0; s = -1; made = 0;") + c.create),
         Event(kDraw, 0,
               std::string("n += 1; if (!surface_exists(s)) { s = surface_create(32, 32); made += 1; }"
                           "surface_set_target(s); draw_clear(c_blue);"
                           "if (n == 3) show_debug_message(\"changed \" + string(") +
                   c.change +
                   "));"
                   "surface_reset_target();"
                   "draw_surface(s, 100, 10);"
                   "draw_set_colour(c_red); draw_rectangle(10, 10, 50, 50, false);"
                   "if (n == 3) show_debug_message(\"rest of the frame \" + string(surface_exists(s)));"
                   "if (n == 5) show_debug_message(\"surfaces made \" + string(made));")});
    g.Place(obj, 0, 0);
    SRunOptions o;
    o.maxFrames = 7;
    o.args = {"-noerrors"};  // an error is printed; no box waits for an answer
    o.onFrame = [](CFrame& f) {
      // The frame that asked for the change and the one after it.
      if (f.number == 3 || f.number == 4) f.Note(PixelsAt(f, {{30, 30}, {110, 20}}));
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.output.find("Unbalanced surface stack"), std::string::npos) << r.Describe();
    EXPECT_TRUE(r.Printed("rest of the frame 1")) << r.Describe();
    // Made at the first frame and again after the change freed it.
    EXPECT_TRUE(r.Printed("surfaces made 2")) << r.Describe();
    ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
    EXPECT_EQ(r.notes[0], "ff0000 0000ff") << r.Describe();
    EXPECT_EQ(r.notes[1], "ff0000 0000ff") << r.Describe();
  }
}

}  // namespace
