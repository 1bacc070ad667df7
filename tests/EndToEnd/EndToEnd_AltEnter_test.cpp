// Alt+Enter typed at the game's window on a desktop (an Xvfb display with
// openbox, which is what makes a window full screen there; real key events
// through xdotool): with the game option on it switches the window to full
// screen and back, with it off it changes nothing; the key itself reaches the
// game either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

// Twenty steps after each Enter press, prints the press's count and what the
// game and its window say: "after N: fullscreen F WxH".
SGame Switcher(int64_t optionFlags) {
  SGame g;
  g.header.gameName = g.header.displayName = "AltEnter";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  g.optionFlags = optionFlags;
  g.Place(g.AddObject("obj_switch",
                      {Event(kCreate, 0, "n = 0; at = -1; presses = 0;"),
                       Event(kKeyPress, 13, "presses += 1; at = n;"),
                       Event(kStep, 0,
                             "n += 1; if (at >= 0 && n == at + 20) { at = -1;"
                             " show_debug_message(\"after \" + string(presses) + \": fullscreen \" +"
                             " string(window_get_fullscreen()) + \" \" + string(window_get_width()) + \"x\" +"
                             " string(window_get_height())); }")}),
          0, 0);
  return g;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Focuses the game's window and types Alt+Enter there.
int AltEnter(GameOnDisplay& game) {
  return game.OnDisplay("timeout 30 xdotool search --name '^AltEnter$' windowfocus --sync; sleep 0.3; xdotool key alt+Return");
}

TEST(EndToEndAltEnter, TheGameOptionSwitchesFullScreenAndBackOnlyWhenOn) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("openbox"))
    GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  const struct {
    const char* name;
    int64_t flags;
    bool switches;
  } cases[] = {
      {"option on", 0x214, true},
      {"option off", 0x14, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;  // openbox's own files
    GameOnDisplay game(Switcher(c.flags),
                       "HOME='" + home.Path() + "' XDG_CONFIG_HOME='" + home.Path() +
                           "' openbox --sm-disable >/dev/null 2>&1 &",
                       "-output log");
    ASSERT_GT(game.Pid(), 0) << game.Output();
    XWindows x;
    ASSERT_TRUE(x.Open(game.Display())) << game.Display();
    ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
    XWindows::Rect root, frame, client;
    ASSERT_TRUE(x.Screen(&root));
    ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || x.Viewable("AltEnter", game.Pid()); }))
        << game.Output();
    ASSERT_FALSE(game.Ended()) << game.Output();
    auto log = [&] { return game.Folder().ReadLine("log"); };
    const std::string full = Size(root.width, root.height), windowed = Size(320, 240);

    // Once on, once more: full screen and back.
    for (int press = 1; press <= 2; ++press) {
      SCOPED_TRACE("press " + std::to_string(press));
      ASSERT_EQ(AltEnter(game), 0);
      std::string said = "after " + std::to_string(press) + ": ";
      ASSERT_TRUE(WaitFor(20000, [&] { return Has(log(), said); })) << "the key never reached the game\n" << log();
      bool on = c.switches && press == 1;
      EXPECT_TRUE(Has(log(), said + "fullscreen " + (on ? "1 " + full : "0 " + windowed))) << full << "\n" << log();
      ASSERT_TRUE(x.Placement("AltEnter", game.Pid(), &frame, &client));
      EXPECT_EQ(Size(client.width, client.height), on ? full : windowed);
    }
    EXPECT_FALSE(game.Ended()) << log();
  }
}

}  // namespace
