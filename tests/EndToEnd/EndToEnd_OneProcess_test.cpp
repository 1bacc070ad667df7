// A game runs the same whatever ran before it in the process (the test binary
// runs every suite in one process, and each game starts from it), and an X
// protocol error about a window that has gone is logged, not fatal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_VM.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// What the game printed from its error report on (the lines before name the run's folder).
std::string FromReport(const std::string& out) {
  const size_t at = out.find("Array index >= 32000");
  return at == std::string::npos ? std::string() : out.substr(at);
}

int CountOf(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// Counts loop passes in this process until the low bits of the machine's
// pass count (the message pump falls due every 4,096th) read `residue`, as
// the code of earlier tests leaves them. The pump stays out meanwhile.
void LeavePassCount(uint32_t residue) {
  const auto pump = g_CodeServices.MessagePump;
  g_CodeServices.MessagePump = nullptr;
  for (uint32_t n = (residue - VM_BranchCount()) & 0xFFFu; n > 0; --n) VM_LoopPass();
  g_CodeServices.MessagePump = pump;
}

// The message pump falls due every 4,096th pass of the game's loops and
// script calls. With the count an earlier test left, the refusal of an index
// of 32,000 (an error whose unattended form ends the game) once cut the next
// script call short on the interpreter in the one-process run, where a game
// in a process of its own printed the line.
TEST(EndToEndOneProcess, WhereTheMessagePumpFallsDoesNotDependOnCodeRunBeforeTheGame) {
  SGame g;
  g.scripts.push_back({"p", "show_debug_message(argument0);"});
  std::string create = "p(\"warm\"); variable_global_array2_set(\"gb\", 0, 32000, 1);";
  for (int i = 0; i < 8; ++i) create += " p(\"call " + std::to_string(i) + "\");";
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0, create)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    LeavePassCount(0);
    SRunResult fresh = RunOnExecutor(g, interpreter, 2);
    ASSERT_TRUE(fresh.exited) << fresh.Describe();
    ASSERT_TRUE(Has(fresh.output, "Array index >= 32000")) << fresh.Describe();
    // Counts an earlier test may leave: the pump due among the calls.
    for (uint32_t residue : {0xFFFu - 3, 0xFFFu - 6}) {
      SCOPED_TRACE(residue);
      LeavePassCount(residue);
      SRunResult after = RunOnExecutor(g, interpreter, 2);
      ASSERT_TRUE(after.exited) << after.Describe();
      EXPECT_EQ(after.exitCode, fresh.exitCode);
      EXPECT_TRUE(FromReport(after.output) == FromReport(fresh.output))
          << CountOf(after.output, "call ") << " calls printed, " << CountOf(fresh.output, "call ")
          << " in a fresh process";
    }
  }
}

// Another client destroys the game's window while the game runs: the
// game's requests about it that were on their way fail. The errors are
// logged and the game ends as by the window's close, its Game End run,
// where Xlib's own handler ended it at once with exit code 1.
TEST(EndToEndOneProcess, AnXErrorAboutTheGoneWindowIsLoggedAndIsNotFatal) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";
  SGame g;
  g.header.gameName = g.header.displayName = "GoneWindow";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0, "n = 0; show_debug_message(\"started\");"),
                                   Event(kStep, 0, "n += 1; if (n mod 20 == 0) show_debug_message(\"tick\");"),
                                   Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
          0, 0);
  GameOnDisplay game(g, "export ASAN_OPTIONS=detect_leaks=0");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  XWindows x;
  ASSERT_TRUE(x.Open(game.Display())) << game.Display();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(game.Output(), "started"); })) << game.Output();
  ASSERT_TRUE(WaitFor(30000, [&] { return game.Ended() || x.Destroy("GoneWindow", game.Pid()); })) << game.Output();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended(); })) << game.Output();
  EXPECT_EQ(game.ExitCode(), 0) << game.Output();
  EXPECT_TRUE(Has(game.Output(), "game end ran")) << game.Output();
  // Logged as Xlib words it (the teardown's destroy of the gone window at least).
  EXPECT_TRUE(Has(game.Output(), "X Error of failed request: ")) << game.Output();
  EXPECT_TRUE(Has(game.Output(), "(ignored, the game goes on)")) << game.Output();
}

}  // namespace
