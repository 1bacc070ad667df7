// A loop whose every pass costs much (a built-in over a 2000 x 2000 grid)
// hears SIGTERM and the window's close within a pass or so, on both
// executors, in a Create event (the game still starting) and in a Step event:
// the long-loop check reads the attention word on every pass, not only every
// 4,096th. Before, such a loop ran on for thousands of passes (minutes).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

const char* const kSlowLoop =
    "g = ds_grid_create(2000, 2000); show_debug_message(\"looping\");"
    "while (true) { ds_grid_add_region(g, 0, 0, 1999, 1999, 1); k += 1; }";

SGame SlowGame(bool inCreate) {
  SGame g;
  g.header.gameName = g.header.displayName = "SlowLoop";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  std::vector<AssetWriter::SObjectEvent> events = {Event(kOther, 3, "show_debug_message(\"game end ran\");")};
  if (inCreate) {
    events.push_back(Event(kCreate, 0, std::string("k = 0;") + kSlowLoop));
  } else {
    events.push_back(Event(kCreate, 0, "k = 0; n = 0;"));
    events.push_back(Event(kStep, 0, std::string("n += 1; if (n == 10) { ") + kSlowLoop + " }"));
  }
  g.Place(g.AddObject("obj_slow", events), 0, 0);
  return g;
}

struct SCase {
  std::string what;
  bool interpreter, inCreate, byClose;
};

std::vector<SCase> Cases() {
  std::vector<SCase> cases;
  for (bool byClose : {false, true})
    for (bool inCreate : {true, false})
      for (bool interpreter : {false, true})
        cases.push_back({std::string(byClose ? "the window's close" : "SIGTERM") + (inCreate ? ", Create" : ", Step") +
                             (interpreter ? ", interpreter" : ", virtual machine"),
                         interpreter, inCreate, byClose});
  return cases;
}

TEST(EndToEndSlowLoopSignal, SigtermAndTheWindowsCloseEndALoopOfSlowPassesOnBothExecutors) {
  if (!HaveProgram("Xvfb") || !HaveProgram("openbox")) GTEST_SKIP() << "no Xvfb or openbox";
  for (const SCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempFolder home;  // openbox's own files
    // The display's own libraries (libdbus) leak at exit; the exit code is the engine's.
    std::string prelude = "HOME='" + home.Path() + "' XDG_CONFIG_HOME='" + home.Path() +
                          "' openbox --sm-disable >/dev/null 2>&1 &\nexport ASAN_OPTIONS=detect_leaks=0";
    GameOnDisplay game(SlowGame(c.inCreate), prelude, c.interpreter ? "-oldexec" : "");
    ASSERT_GT(game.Pid(), 0) << game.Output();
    XWindows x;
    ASSERT_TRUE(x.Open(game.Display())) << game.Display();
    // A loaded machine's slow start-up does not count.
    ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(game.Output(), "looping"); })) << game.Output();
    ASSERT_FALSE(game.Ended()) << game.Output();
    if (c.byClose) {
      ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
      ASSERT_TRUE(WaitFor(30000, [&] { return x.Close("SlowLoop", game.Pid()); })) << "no window\n" << game.Output();
    } else {
      ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
    }
    // A pass costs well under a second even on a loaded machine; 4,096 of them cost minutes.
    const std::string end = EndsWithin(game, 10000);
    EXPECT_EQ(end, "");
    if (!end.empty()) continue;
    EXPECT_EQ(game.ExitCode(), 0) << game.Output();
    EXPECT_TRUE(Has(game.Output(), "game end ran")) << game.Output();
    EXPECT_FALSE(Has(game.Output(), "ERROR")) << game.Output();
  }
}

}  // namespace
