// Another X client destroys the game window (`xdotool windowclose`, or the
// same request from the test's own connection) on a display with openbox: the game ends as by the window's close, its
// Game End runs and the process exits 0, on both executors, whether or not
// the game keeps resizing the window. Before, a resize after the window had
// gone crashed inside the GL driver (SIGSEGV, no Game End), and without one
// the game ran on and some teardowns waited forever on the gone window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Steps print "stepping" every 10th step; with `resize` every step asks for
// another window size, so the device resets each frame and the destroy falls
// between a request and its reset as often as not.
SGame GoneGame(bool resize) {
  SGame g;
  g.header.gameName = g.header.displayName = "GoneWindow";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  std::string step = "n += 1; if (n mod 10 == 0) show_debug_message(\"stepping\");";
  if (resize) step += " window_set_size(320 + (n mod 2) * 40, 240 + (n mod 2) * 20);";
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0, "n = 0;"), Event(kStep, 0, step),
                                   Event(kOther, 5, "show_debug_message(\"room end ran\");"),
                                   Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
          0, 0);
  return g;
}

TEST(EndToEndWindowGone, AWindowAnotherClientDestroysEndsTheGameAsItsClose) {
  if (!HaveProgram("Xvfb") || !HaveProgram("openbox")) GTEST_SKIP() << "no Xvfb or openbox";
  for (bool resize : {false, true}) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(resize ? "resizing" : "not resizing") + (interpreter ? ", interpreter" : ", virtual machine"));
      TempFolder home;  // openbox's own files
      // The display's own libraries (libdbus) leak at exit; the exit code is the engine's.
      const std::string prelude = "HOME='" + home.Path() + "' XDG_CONFIG_HOME='" + home.Path() +
                                  "' openbox --sm-disable >/dev/null 2>&1 &\nexport ASAN_OPTIONS=detect_leaks=0";
      GameOnDisplay game(GoneGame(resize), prelude, interpreter ? "-oldexec" : "");
      ASSERT_GT(game.Pid(), 0) << game.Output();
      XWindows x;
      ASSERT_TRUE(x.Open(game.Display())) << game.Display();
      ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
      // A loaded machine's slow start-up does not count.
      ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(game.Output(), "stepping"); })) << game.Output();
      ASSERT_FALSE(game.Ended()) << game.Output();
      // By this connection, or (on the interpreter's runs) by `xdotool windowclose`: both destroy the window.
      const bool byXdotool = interpreter && HaveProgram("xdotool");
      ASSERT_TRUE(WaitFor(30000, [&] {
        return game.Ended() || (byXdotool ? game.OnDisplay("xdotool search --name '^GoneWindow$' windowclose") == 0
                                          : x.Destroy("GoneWindow", game.Pid()));
      })) << game.Output();
      // Nothing else ends it: the frame limit is 100,000 frames.
      const std::string end = EndsWithin(game, 60000);
      ASSERT_EQ(end, "");
      EXPECT_EQ(game.ExitCode(), 0) << game.Output();
      EXPECT_TRUE(Has(game.Output(), "room end ran")) << game.Output();
      EXPECT_TRUE(Has(game.Output(), "game end ran")) << game.Output();
    }
  }
}

}  // namespace
