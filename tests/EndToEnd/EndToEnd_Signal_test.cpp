// A game whose code does not compile, run by the runner executable with a
// display there (an Xvfb server, when installed): with "-noerrors" no box
// opens and the process ends at once with exit code 1 and the message; without
// it the error box waits, and SIGTERM still ends the process (code 1, the
// message written out). SIGTERM to a game stuck in a script loop, or in a
// built-in that runs long, ends it too, with its game-end event run. Closing
// the game window while a box waits ends the process at once too, and the
// box goes with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool HaveXvfb() { return HaveProgram("Xvfb"); }

// Runs the game in the runner (with `args`), on a fresh Xvfb display when
// `display`; once the game has printed `seen` (or ended; at most 60 s, so a
// loaded machine's slow start-up does not count), it gives the process
// `waitSeconds` to end by itself, says whether it still runs and sends
// SIGTERM. With `termSeconds` above 0 a process still running that long
// after the signal is reported ("SIGTERM left it running") and killed. The
// output ends with "rc=<exit code>".
std::string RunAndTerminate(const SGame& g, const std::string& args, bool display, const std::string& seen,
                            int waitSeconds, int termSeconds = 0) {
  TempFolder dir;
  std::string game = dir / "game.dat";
  if (!AssetWriter::SaveFile(game, Build(g))) return "could not save the game";
  std::string d = dir.Path();
  std::string script;
  if (display)
    script += "Xvfb -nolisten tcp -displayfd 3 3>'" + d + "/display' 2>/dev/null & x=$!\n"
              "for i in $(seq 100); do [ -s '" + d + "/display' ] && break; sleep 0.1; done\n"
              "export DISPLAY=:$(cat '" + d + "/display')\n";
  else
    script += "unset DISPLAY WAYLAND_DISPLAY\n";
  script += std::string(display ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=dummy") + " TOLVA_MAX_FRAMES=100000 timeout -s KILL 120 '" + RunnerExecutable() + "' -game '" +
            game + "' " + args + " >'" + d + "/out' 2>&1 & p=$!\n"
            "for i in $(seq 600); do grep -q '" + seen + "' '" + d + "/out' && break; kill -0 $p 2>/dev/null || break;"
            " sleep 0.1; done\n"
            "for i in $(seq " + std::to_string(waitSeconds * 10) + "); do kill -0 $p 2>/dev/null || break; sleep 0.1; done\n"
            "if kill -0 $p 2>/dev/null; then echo still running; fi\n"
            "kill -TERM $p 2>/dev/null\n";
  // Ended or ending: each thread gone, a zombie or in the kernel's exit (flag
  // 4); the teardown of a big address space takes seconds more under load.
  if (termSeconds > 0)
    script += "running() { for s in /proc/$p/task/*/stat; do read -r l <\"$s\" 2>/dev/null || continue;"
              " set -- ${l##*') '}; [ \"$1\" != Z ] && [ \"$1\" != X ] && [ $(( $7 & 4 )) = 0 ] && return 0; done;"
              " return 1; }\n"
              "for i in $(seq " + std::to_string(termSeconds * 10) + "); do running || break; sleep 0.1; done\n"
              "if running; then echo SIGTERM left it running; kill -KILL $p; fi\n";
  script += "wait $p; rc=$?\n";
  if (display) script += "kill $x\n";
  script += "cat '" + d + "/out'; echo rc=$rc\n";
  TempFolder::WriteFile(dir / "run.sh", script);
  int code = -1;
  return RunCommand("bash '" + (dir / "run.sh") + "' 2>&1", &code);
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

SGame CompileErrorGame() {
  SGame g;
  g.Place(g.AddObject("obj_broken", {Event(kCreate, 0, "x = ;")}), 0, 0);
  return g;
}

TEST(EndToEndSignal, ACompileErrorUnderNoErrorsOpensNoBoxAndExitsWithOne) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb to give the game a display";
  // A box would wait for a person: the process ends by itself (a loaded machine's slow teardown included).
  std::string out = RunAndTerminate(CompileErrorGame(), "-noerrors", true, "COMPILATION ERROR", 60);
  EXPECT_FALSE(Has(out, "still running")) << out;
  EXPECT_TRUE(Has(out, "COMPILATION ERROR in code action")) << out;
  EXPECT_TRUE(Has(out, "Failed to compile the actions in the objects.")) << out;
  EXPECT_TRUE(Has(out, "rc=1\n")) << out;
}

TEST(EndToEndSignal, SigtermEndsAGameStuckInAScriptLoopAndItsGameEndRuns) {
  SGame g;
  g.Place(g.AddObject("obj_stuck", {Event(kStep, 0, "show_debug_message(\"looping\"); while (true) { }"),
                                    Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
          0, 0);
  std::string out = RunAndTerminate(g, "", false, "looping", 1);
  EXPECT_TRUE(Has(out, "still running")) << out;
  EXPECT_TRUE(Has(out, "looping")) << out;
  EXPECT_TRUE(Has(out, "game end ran")) << out;
  EXPECT_TRUE(Has(out, "rc=0\n")) << out;
}

// A built-in that runs long inside one step (a billion moves of
// move_contact_solid in open space) lets the window answer as a script loop
// does: SIGTERM ends it within seconds, and the game-end event runs.
TEST(EndToEndSignal, SigtermEndsAStepStuckInALongMove) {
  SGame g;
  g.Place(g.AddObject("obj_mover", {Event(kStep, 0,
                                          "show_debug_message(\"moving\"); x = 0; move_contact_solid(0, 1000000000);"
                                          "show_debug_message(\"moved \" + string(x));"),
                                    Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
          0, 0);
  std::string out = RunAndTerminate(g, "", false, "moving", 1, 5);
  EXPECT_TRUE(Has(out, "still running")) << out;
  EXPECT_FALSE(Has(out, "SIGTERM left it running")) << out;
  EXPECT_TRUE(Has(out, "game end ran")) << out;
  EXPECT_TRUE(Has(out, "rc=0\n")) << out;
}

// The compile error's form is on the screen (its window, not the process
// merely still running, shows it): SIGTERM ends the process with code 1, the
// message written out, and the form goes with it.
TEST(EndToEndSignal, SigtermEndsAProcessWhoseErrorBoxIsOpen) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb to give the game a display";
  GameOnDisplay game(CompileErrorGame());
  ASSERT_GT(game.Pid(), 0) << game.Output();
  XWindows x;
  ASSERT_TRUE(x.Open(game.Display())) << game.Display();
  // A loaded machine's slow start-up does not count.
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || x.Count("Code Error") == 1; })) << game.Output();
  ASSERT_FALSE(game.Ended()) << "no box waited\n" << game.Output();
  // The form waits for a person: unanswered, it is still up a second later.
  GameOnDisplay::Pause(1000);
  ASSERT_FALSE(game.Ended()) << game.Output();
  ASSERT_EQ(x.Count("Code Error"), 1);
  ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
  ASSERT_EQ(EndsWithin(game, 5000), "");
  EXPECT_EQ(game.ExitCode(), 1) << game.Output();
  EXPECT_TRUE(Has(game.Output(), "COMPILATION ERROR in code action")) << game.Output();
  EXPECT_TRUE(WaitFor(30000, [&] { return x.Count("Code Error") == 0; })) << x.Count("Code Error");
}

struct BoxCase {
  const char* name;
  const char* code;      // run in the 30th step, once the window is on the screen
  const char* boxTitle;  // the box's title, and how many windows have it while it is up
  int titled;
  bool bySignal;         // SIGTERM instead of the window's close
  const char* message;
};

TEST(EndToEndSignal, ClosingTheWindowOrSigtermWhileABoxWaitsEndsTheProcessAndTheBox) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb to give the game a display";
  const BoxCase cases[] = {
      {"the error form, window closed", "show_error(\"Closed while the form waits\", false);", "Code Error", 1, false,
       "Closed while the form waits"},
      // A message box has the game's name for its title, as the window has.
      {"a show_message box, window closed", "show_message(\"Closed while the message waits\");", "CloseMe", 2, false,
       "Closed while the message waits"},
      {"the error form, SIGTERM", "show_error(\"Ended while the form waits\", false);", "Code Error", 1, true,
       "Ended while the form waits"},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.header.displayName = "CloseMe";
    g.Place(g.AddObject("obj_box", {Event(kCreate, 0, "n = 0;"),
                                    Event(kStep, 0, std::string("n += 1; if (n == 30) { ") + c.code + " }")}),
            0, 0);
    GameOnDisplay game(g);
    ASSERT_GT(game.Pid(), 0) << game.Output();
    XWindows x;
    ASSERT_TRUE(x.Open(game.Display())) << game.Display();
    // A loaded machine's slow start-up does not count.
    ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || x.Count(c.boxTitle) >= c.titled; })) << game.Output();
    ASSERT_FALSE(game.Ended()) << game.Output();
    if (c.bySignal) ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
    else ASSERT_TRUE(x.Close("CloseMe", game.Pid()));
    // The box waits for a person: unanswered, only the close or the signal ends it.
    ASSERT_EQ(EndsWithin(game, 5000), "");
    EXPECT_EQ(game.ExitCode(), 1) << game.Output();
    EXPECT_TRUE(Has(game.Output(), c.message)) << game.Output();
    // The box's own process ends with the game's: nothing is left on the screen
    // (its window goes once the kernel has torn the killed process down).
    EXPECT_TRUE(WaitFor(30000, [&] { return x.Count(c.boxTitle) == 0; })) << x.Count(c.boxTitle);
  }
}

// The process ends inside the fatal error's box, so the teardown never runs:
// the game's temporary folder goes all the same, with what the game put in it.
TEST(EndToEndSignal, SigtermDuringAFatalErrorBoxLeavesNoTemporaryFolder) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb to give the game a display";
  TempFolder temp;
  SGame g;
  g.Place(g.AddObject("obj_fatal", {Event(kCreate, 0, "n = 0;"),
                                    Event(kStep, 0,
                                          "n += 1; if (n == 30) show_error(\"fatal while waiting\", true);")}),
          0, 0);
  GameOnDisplay game(g, "export TMPDIR='" + temp.Path() + "'");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  XWindows x;
  ASSERT_TRUE(x.Open(game.Display())) << game.Display();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || x.Count("Code Error") == 1; })) << game.Output();
  ASSERT_FALSE(game.Ended()) << game.Output();
  int code = -1;
  std::string listing = RunCommand("ls -A '" + temp.Path() + "'", &code);
  ASSERT_NE(listing.find("lc_ttt_"), std::string::npos) << "the game made no temporary folder: " << listing;
  ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
  ASSERT_EQ(EndsWithin(game, 5000), "");
  EXPECT_EQ(game.ExitCode(), 1) << game.Output();
  EXPECT_TRUE(Has(game.Output(), "fatal while waiting")) << game.Output();
  EXPECT_EQ(RunCommand("ls -A '" + temp.Path() + "'", &code), "");
}

}  // namespace
