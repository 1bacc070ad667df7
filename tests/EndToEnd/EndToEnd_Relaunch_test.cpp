// One game starting another with player_run and being returned to: the
// started game begins with the drawing state of a fresh start, a started
// game that cannot load hands back to the game that asked for it, and a name
// that cannot be handed on is refused while the game goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The caller sets a red, half transparent drawing colour, blue fog, additive
// blending and a colour write mask without green, and starts the child; once
// returned to, it says so and ends.
SGame Caller(const char* child) {
  SGame g;
  g.rooms[0].colour = 0xFF0000;
  g.Place(g.AddObject("obj_caller",
                      {Event(kCreate, 0,
                             std::string("if (player_restarted()) { show_debug_message(\"caller back\"); game_end(); }"
                                         "else { draw_set_colour(c_red); draw_set_alpha(0.5); d3d_set_fog(true, c_blue, 0, 1);"
                                         " draw_set_blend_mode(bm_add); draw_set_colour_write_enable(true, false, true, true);"
                                         " window_set_colour(c_lime);"
                                         " player_run(\"") +
                                 child + "\", \"slot\", \"\", \"\"); }")}),
          0, 0);
  return g;
}

TEST(EndToEndRelaunch, StartedGamesDrawAfreshAndDamagedOnesReturn) {
  SGame child;
  child.rooms[0].colour = 0xFFFFFF;
  child.header.gameName = "Child";
  child.Place(child.AddObject("obj_child",
                              {Event(kCreate, 0,
                                     "frames = 0; show_debug_message(\"child colour \" + string(draw_get_colour()) + "
                                     "\" alpha \" + string(draw_get_alpha()) + \" window \" + string(window_get_colour()));"),
                               Event(kDraw, 0, "draw_rectangle(0, 0, 31, 31, false);"),
                               Event(kStep, 0, "frames += 1; if (frames == 5) game_end();")}),
              0, 0);
  struct SCase {
    const char* what;
    const char* file;
    std::string bytes;
  } cases[] = {
      {"a sound game", "child.dat", Bytes(Build(child))},
      {"a damaged game", "broken.dat", "FORM\x10\0\0\0GEN8\xff\xff\xff\x7f"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SRunOptions o;
    o.maxFrames = 20;
    o.gameFiles = {{c.file, c.bytes}};
    o.onFrame = [](CFrame& f) {
      char text[32];
      snprintf(text, sizeof text, "%06x", f.Pixel(16, 16) & 0xFFFFFFu);
      f.Note(text);
      return true;
    };
    SRunResult r = RunGame(Caller(c.file), o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("caller back")) << r.Describe();
    if (c.file == std::string("child.dat")) {
      EXPECT_TRUE(r.Printed("child colour 0 alpha 1 window 0")) << r.Describe();
      // The child's rectangle is drawn black and opaque on its white room:
      // not tinted, fogged, added to the room or masked.
      ASSERT_FALSE(r.notes.empty()) << r.Describe();
      for (const std::string& n : r.notes) EXPECT_EQ(n, "000000") << r.Describe();
    }
  }
}

// A name too long for a file path is refused before it is mapped, as a quote
// is: the game goes on in the same pass with its state, and is not started
// again after a relaunch with no game to run.
TEST(EndToEndRelaunch, ANameTooLongIsRefusedAndTheGameGoesOn) {
  SGame g;
  g.Place(g.AddObject("obj_p", {Event(kCreate, 0, "show_debug_message(\"created\"); n = 0;"),
                                Event(kStep, 0,
                                      "n += 1;"
                                      "if (n == 2 && !player_restarted()) player_run(string_repeat(\"z\", 2000), \"\", \"\", \"\");"
                                      "if (n == 6) { show_debug_message(\"went on to \" + string(n)); game_end(); }")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 40;
  o.timeoutSeconds = 30;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_NE(r.output.find("player_run: refused \"zzzzzzzz"), std::string::npos) << r.Describe();
  EXPECT_TRUE(r.Printed("went on to 6")) << r.Describe();
  EXPECT_EQ(r.output.find("created"), r.output.rfind("created")) << "created once: not started again\n" << r.Describe();
  EXPECT_EQ(r.output.find("No game to run"), std::string::npos) << r.Describe();
}

}  // namespace
