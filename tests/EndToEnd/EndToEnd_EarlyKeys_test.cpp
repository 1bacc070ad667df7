// A key the game presses before its first step (keyboard_key_press in a
// Create event of the first room) reaches the steps as any key does: pressed
// in the first step, held after it, and released once when the game lets go.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndEarlyKeys, AKeyPressedInTheFirstCreateEventReachesTheSteps) {
  SGame g;
  const std::string report =
      "n += 1;"
      "show_debug_message(\"step \" + string(n) + \": \" + string(keyboard_check(vk_left)) + \" \""
      " + string(keyboard_check_pressed(vk_left)) + \" \" + string(keyboard_check_released(vk_left)) + \" \""
      " + string(keyboard_check_direct(vk_left)) + \" \" + keyboard_string);"
      "if (n == 3) keyboard_key_release(vk_left);"
      "if (n == 5) game_end();";
  g.Place(g.AddObject("obj_keys", {Event(kCreate, 0,
                                         "n = 0; keyboard_string = \"early\"; keyboard_key_press(vk_left);"),
                                   Event(kStep, 0, report)}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 10;
  SRunResult r = RunGame(g, o);
  // held, pressed, released, held as the devices see it; the text set early stays.
  for (const char* line : {"step 1: 1 1 0 1 early", "step 2: 1 0 0 1 early", "step 3: 1 0 0 1 early",
                           "step 4: 0 0 1 0 early", "step 5: 0 0 0 0 early"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
}

}  // namespace
