// A game whose code does not compile, run by the runner executable with a
// display there (an Xvfb server, when installed): with "-noerrors" no box
// opens and the process ends at once with exit code 1 and the message; without
// it the error box waits, and SIGTERM still ends the process (code 1, the
// message written out). SIGTERM to a game stuck in a script loop ends it too,
// with its game-end event run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

bool HaveXvfb() {
  int code = -1;
  RunCommand("command -v Xvfb >/dev/null 2>&1", &code);
  return code == 0;
}

// Runs the game in the runner (with `args`), on a fresh Xvfb display when
// `display`; once the game has printed `seen` (or ended; at most 60 s, so a
// loaded machine's slow start-up does not count) and `waitSeconds` more have
// passed, it says whether the process still ran and sends SIGTERM. The output
// ends with "rc=<exit code>".
std::string RunAndTerminate(const SGame& g, const std::string& args, bool display, const std::string& seen,
                            int waitSeconds) {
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
            "sleep " + std::to_string(waitSeconds) + "\n"
            "if kill -0 $p 2>/dev/null; then echo still running; fi\n"
            "kill -TERM $p 2>/dev/null; wait $p; rc=$?\n";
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
  // A box would wait for a person: the process is long gone when the test looks.
  std::string out = RunAndTerminate(CompileErrorGame(), "-noerrors", true, "COMPILATION ERROR", 3);
  EXPECT_FALSE(Has(out, "still running")) << out;
  EXPECT_TRUE(Has(out, "COMPILATION ERROR in code action")) << out;
  EXPECT_TRUE(Has(out, "Failed to compile the actions in the objects.")) << out;
  EXPECT_TRUE(Has(out, "rc=1\n")) << out;
}

TEST(EndToEndSignal, SigtermEndsAProcessWhoseErrorBoxIsOpen) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb to give the game a display";
  std::string out = RunAndTerminate(CompileErrorGame(), "", true, "Preparing 1 objects", 3);
  EXPECT_TRUE(Has(out, "still running")) << "the error box waits for a person\n" << out;
  EXPECT_TRUE(Has(out, "COMPILATION ERROR in code action")) << out;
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

}  // namespace
