// Window requests a game can make that the display cannot honour.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// A size past what the graphics driver can give fails the display reset and
// its retry; the game keeps its window size and runs on (the retry used to
// free the old surfaces twice, and then the frame had no back buffer).
TEST(EndToEndWindowRequests, SizeTheDriverRefusesLeavesTheGameRunning) {
  SGame g;
  g.Place(g.AddObject("obj_sizer", {Event(kCreate, 0, "n = 0;"),
                                    Event(kStep, 0,
                                          "n += 1;"
                                          "if (n == 2) window_set_size(100000, 100000);"
                                          "if (n == 6) { show_debug_message(\"still running \" + string(window_get_width()) + \"x\" + string(window_get_height())); game_end(); }")}),
          0, 0);
  SRunOptions o;
  o.maxFrames = 20;
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("still running 320x240")) << r.output;
}

}  // namespace
