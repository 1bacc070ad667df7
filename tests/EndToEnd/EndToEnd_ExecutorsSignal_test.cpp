// SIGTERM ends a game stuck in a long loop at once on both executors: every
// kind of loop, in an event or in a script it calls, and a long recursion,
// looks at the flag the window's close and the signal set. The running code is given up whole (the
// caller of the looping script goes no further), nothing is reported as an
// error, and the game-end event runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The games run on SDL's dummy driver (the window plays no part), so no
// display library's own leaks at exit cloud the exit code.
const char* const kNoWindow = "unset DISPLAY; export SDL_VIDEODRIVER=dummy";

TEST(EndToEndExecutorsSignal, SigtermEndsEveryKindOfLongLoopOnBothExecutors) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb to give the game a display";
  const struct {
    const char* name;
    const char* step;
  } loops[] = {
      {"while", "while (true) { k += 1; }"},
      {"do", "do { k += 1; } until (false);"},
      {"for", "for (i = 0; i >= 0; i += 0) { k += 1; }"},
      {"repeat in a script", "scr_spin(); show_debug_message(\"the caller went on\");"},
      {"recursion without a loop", "scr_fib(40); show_debug_message(\"the caller went on\");"},
  };
  struct Run {
    std::string what;
    std::unique_ptr<GameOnDisplay> game;
  };
  // One kind of loop at a time, on both executors at once: ten busy games
  // started together outlast the display's guard on a loaded machine.
  for (const auto& loop : loops) {
    std::vector<Run> runs;
    for (bool interpreter : {false, true}) {
      SGame g;
      g.scripts.push_back({"scr_spin", "repeat (2000000000) { k += 1; }"});
      g.scripts.push_back(
          {"scr_fib", "if (argument0 < 2) return argument0; return scr_fib(argument0 - 1) + scr_fib(argument0 - 2);"});
      g.Place(g.AddObject("obj_stuck", {Event(kCreate, 0, "k = 0;"),
                                        Event(kStep, 0, std::string("show_debug_message(\"looping\");") + loop.step),
                                        Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
              0, 0);
      runs.push_back({std::string(loop.name) + (interpreter ? " on the interpreter" : " on the virtual machine"),
                      std::make_unique<GameOnDisplay>(g, kNoWindow, interpreter ? "-oldexec" : "")});
    }
    for (Run& r : runs) {
      SCOPED_TRACE(r.what);
      GameOnDisplay& game = *r.game;
      ASSERT_GT(game.Pid(), 0) << game.Output();
      ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(game.Output(), "looping"); })) << game.Output();
    }
    GameOnDisplay::Pause(1000);
    for (Run& r : runs) {
      SCOPED_TRACE(r.what);
      ASSERT_FALSE(r.game->Ended()) << "the loop ended by itself\n" << r.game->Output();
      kill(r.game->Pid(), SIGTERM);
    }
    for (Run& r : runs) {
      SCOPED_TRACE(r.what);
      GameOnDisplay& game = *r.game;
      EXPECT_TRUE(WaitFor(60000, [&] { return game.Ended(); })) << "SIGTERM left it running\n" << game.Output();
      if (!game.Ended()) continue;
      EXPECT_EQ(game.ExitCode(), 0) << game.Output();
      EXPECT_TRUE(Has(game.Output(), "game end ran")) << game.Output();
      EXPECT_FALSE(Has(game.Output(), "the caller went on")) << game.Output();
      EXPECT_FALSE(Has(game.Output(), "ERROR!!!")) << game.Output();
    }
  }
}

}  // namespace
