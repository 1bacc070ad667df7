// Virtual keys added by a script, as a player meets them through the real
// start-up: every record virtual_key_add hands out is hit-tested, the 33rd
// and the 128th as the first (on an Xvfb display, real clicks through
// xdotool); and a held pointer that crosses a key's edge presses or lets go
// of it in the step that reads the new position (SDL input).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Key C is record 1, A record 33 and B record 128, the last; the rest lie at
// (600, 440). The game prints the handles, then each key it sees held.
SGame ManyKeys() {
  SGame g;
  g.header.gameName = g.header.displayName = "ManyKeys";
  g.Place(g.AddObject("obj_keys",
                      {Event(kCreate, 0,
                             "n = 0; h = \"\"; h += string(virtual_key_add(100, 20, 30, 40, ord(\"C\"))) + \" \";"
                             "for (i = 0; i < 31; i += 1) virtual_key_add(600, 440, 10, 10, ord(\"Z\"));"
                             "h += string(virtual_key_add(10, 20, 30, 40, ord(\"A\"))) + \" \";"
                             "for (i = 0; i < 94; i += 1) virtual_key_add(600, 440, 10, 10, ord(\"Z\"));"
                             "h += string(virtual_key_add(200, 20, 30, 40, ord(\"B\"))) + \" \";"
                             "h += string(virtual_key_add(300, 20, 30, 40, ord(\"D\")));"
                             "show_debug_message(\"handles \" + h);"),
                       Event(kStep, 0,
                             "n += 1; if (n mod 10 == 0) show_debug_message(\"step \" + string(n));"
                             "if (keyboard_check(ord(\"A\"))) show_debug_message(\"held A\");"
                             "if (keyboard_check(ord(\"B\"))) show_debug_message(\"held B\");"
                             "if (keyboard_check(ord(\"C\"))) show_debug_message(\"held C\");")}),
          0, 0);
  return g;
}

TEST(EndToEndCapacityVirtualKeys, EveryRecordHandedOutIsHitTested) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  GameOnDisplay game(ManyKeys(), "", "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  auto log = [&] { return game.Folder().ReadLine("log"); };
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(log(), "step 10"); })) << game.Output() << log();
  ASSERT_FALSE(game.Ended()) << game.Output() << log();
  // The 129th call finds the table full.
  EXPECT_TRUE(Has(log(), "handles 1 33 128 0")) << log();
  const struct {
    const char* key;
    int x, y;
  } clicks[] = {{"C", 115, 40}, {"A", 25, 40}, {"B", 215, 40}};
  std::string w = "w=$(xdotool search --sync --pid " + std::to_string(game.Pid()) + " --name '^ManyKeys$' | head -1); ";
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.key);
    // Held until the game has seen it: a step may take longer than any fixed hold.
    ASSERT_EQ(game.OnDisplay(w + "xdotool mousemove --window $w " + std::to_string(c.x) + " " + std::to_string(c.y) +
                             " mousedown 1"),
              0);
    EXPECT_TRUE(WaitFor(60000, [&] { return Has(log(), std::string("held ") + c.key); })) << log();
    ASSERT_EQ(game.OnDisplay("xdotool mouseup 1"), 0);
  }
  EXPECT_FALSE(Has(log(), "held Z")) << log();
}

// Prints, in the step where mouse_x first reads a new place, whether the key
// at (100, 100, 50, 50) is held there; ends after 40 steps.
TEST(EndToEndCapacityVirtualKeys, AHeldPointerCrossesAKeysEdgeInTheStepThatReadsIt) {
  SGame g;
  g.Place(g.AddObject("obj_watch",
                      {Event(kCreate, 0, "n = 0; mx = -1; virtual_key_add(100, 100, 50, 50, vk_space);"),
                       Event(kStep, 0,
                             "n += 1; if (mouse_x != mx) { mx = mouse_x;"
                             " show_debug_message(\"at \" + string(mx) + \" held \" + string(keyboard_check(vk_space))"
                             " + \" pressed \" + string(keyboard_check_pressed(vk_space))"
                             " + \" released \" + string(keyboard_check_released(vk_space))); }"
                             "if (n == 40) game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 60;
  o.onFrame = [](CFrame& f) {
    if (f.number == 3) f.MouseMove(110, 110);
    if (f.number == 5) f.MouseButton(110, 110, 1, true);  // down inside
    if (f.number == 10) f.MouseMove(200, 200);            // dragged out
    if (f.number == 15) f.MouseButton(200, 200, 1, false);
    if (f.number == 20) f.MouseButton(20, 20, 1, true);  // down outside
    if (f.number == 22) f.MouseMove(30, 30);
    if (f.number == 25) f.MouseMove(120, 120);  // dragged in
    if (f.number == 30) f.MouseButton(120, 120, 1, false);
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Pressed is the step's own: the first step of a press reads pressed, not held.
  EXPECT_TRUE(r.Printed("at 200 held 0 pressed 0 released 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("at 120 held 0 pressed 1 released 0")) << r.Describe();
}

}  // namespace
