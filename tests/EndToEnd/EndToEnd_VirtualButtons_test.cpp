// On-screen virtual buttons from the options.ini beside the game file, as a
// player meets them through the real start-up: a click inside one presses its
// key, also in a game started by another, and a held left button presses
// the buttons it is dragged into and lets go of those it is dragged out of.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

const char* kOptions =
    "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n"
    "[IO_BUTTON_0]\nX=100\nY=100\nW=50\nH=50\nKEY=VK_SPACE\n";

// Prints the space key's and the left button's changes with the step number,
// and ends after 40 steps.
SGame Watcher() {
  SGame g;
  g.Place(g.AddObject("obj_watch",
                      {Event(kCreate, 0, "n = 0;"),
                       Event(kStep, 0,
                             "n += 1;"
                             "if (keyboard_check_pressed(vk_space)) show_debug_message(\"space pressed \" + string(n));"
                             "if (keyboard_check_released(vk_space)) show_debug_message(\"space released \" + string(n));"
                             "if (mouse_check_button_released(mb_left)) show_debug_message(\"mouse released \" + string(n));"
                             "if (n == 40) game_end();")}),
          0, 0);
  return g;
}

// The changes printed, in order, without their step numbers.
std::vector<std::string> Changes(const std::string& output) {
  std::vector<std::string> seen;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    for (const char* what : {"space pressed", "space released", "mouse released"})
      if (line.rfind(what, 0) == 0) seen.push_back(what);
  }
  return seen;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(EndToEndVirtualButtons, AClickInsideAButtonFromOptionsIniPressesItsKey) {
  SGame caller;
  caller.Place(caller.AddObject("obj_caller",
                                {Event(kCreate, 0,
                                       "if (player_restarted()) game_end();"
                                       "else player_run(\"child.dat\", \"slot\", \"\", \"\");")}),
               0, 0);
  struct SCase {
    const char* what;
    const SGame* game;
  };
  SGame watcher = Watcher();
  for (const SCase& c : {SCase{"the game started", &watcher}, SCase{"a game started by another", &caller}}) {
    SCOPED_TRACE(c.what);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 60;
    o.gameFiles = {{"options.ini", kOptions}, {"child.dat", Bytes(Build(watcher))}};
    // Every pass counts its frames from 0: the child sees the same clicks.
    o.onFrame = [](CFrame& f) {
      if (f.number == 5) f.MouseButton(120, 120, 1, true);
      if (f.number == 10) f.MouseButton(120, 120, 1, false);
      if (f.number == 15) f.MouseButton(20, 20, 1, true);  // outside the button
      if (f.number == 20) f.MouseButton(20, 20, 1, false);
      return true;
    };
    SRunResult r = RunGame(*c.game, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::vector<std::string> expected = {"space pressed", "space released", "mouse released", "mouse released"};
    EXPECT_EQ(Changes(r.output), expected) << r.Describe();
  }
}

TEST(EndToEndVirtualButtons, AHeldPointerPressesAndReleasesAsItCrossesTheButtonsEdge) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 60;
  o.gameFiles = {{"options.ini", kOptions}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 5) f.MouseButton(110, 110, 1, true);  // down inside
    if (f.number == 10) f.MouseMove(200, 200);            // dragged out: let go
    if (f.number == 15) f.MouseButton(200, 200, 1, false);
    if (f.number == 20) f.MouseButton(20, 20, 1, true);  // down outside
    if (f.number == 25) f.MouseMove(120, 120);           // dragged in: pressed
    if (f.number == 30) f.MouseButton(120, 120, 1, false);
    return true;
  };
  SRunResult r = RunGame(Watcher(), o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  std::vector<std::string> expected = {"space pressed", "space released", "mouse released",
                                       "space pressed", "space released", "mouse released"};
  EXPECT_EQ(Changes(r.output), expected) << r.Describe();
}

}  // namespace
