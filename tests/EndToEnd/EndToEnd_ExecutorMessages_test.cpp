// What the executors say of a game's faults: a `with` on local or global
// points at the statement, a line of code stored with CRLF ends is quoted
// without its CR, and a bad user constant name is shown in a box (not only
// logged) before the start-up gives up.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

SRunResult RunEvent(const std::string& create, bool interpreter) {
  SGame g;
  g.Place(g.AddObject("obj_case", {Event(kCreate, 0, create)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 2;
  o.args = {"-noerrors"};
  if (interpreter) o.args.push_back("-oldexec");
  return RunGame(g, o);
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The interpreter's report points at the `with` itself (its column on its
// line), not at the "(" after it; the machine names the statement's line.
TEST(EndToEndExecutorMessages, AWithOnLocalOrGlobalPointsAtTheStatement) {
  const struct {
    const char* line2;
    const char* message;
    int column;
  } cases[] = {
      {"with (global) y = 2;", "Cannot use global", 1},
      {"  with   (-7) { y = 2; }", "Cannot use local", 3},
  };
  for (const auto& c : cases) {
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.line2) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunResult r = RunEvent(std::string("x = 1;\n") + c.line2 + "\nshow_debug_message(\"after\");\n", interpreter);
      if (interpreter) {
        const std::string want = std::string("Error in code at line 2:\n   ") + c.line2 + "\n\nat position " +
                                 std::to_string(c.column) + ": " + c.message + " in with statement.";
        EXPECT_NE(r.output.find(want), std::string::npos) << r.Describe();
      } else {
        EXPECT_NE(r.output.find(std::string(c.message) + " in with statement"), std::string::npos) << r.Describe();
        EXPECT_NE(r.output.find(std::string("(line 2) - ") + c.line2), std::string::npos) << r.Describe();
      }
      EXPECT_FALSE(r.Printed("after")) << r.Describe();
    }
  }
}

// Code stored with CRLF line ends: the failing line is quoted as it reads,
// with no CR before the line's end, on both executors.
TEST(EndToEndExecutorMessages, ALineOfCodeWithCrlfEndsIsQuotedWithoutItsCr) {
  const std::string code = "q = 1;\r\nx = q + \"a\";\r\nshow_debug_message(\"after\");\r\n";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunEvent(code, interpreter);
    const std::string want = interpreter ? "Error in code at line 2:\n   x = q + \"a\";\n"
                                         : "(line 2) - x = q + \"a\";\n";
    EXPECT_NE(r.output.find(want), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("\r"), std::string::npos) << r.Describe();
  }
}

// A user constant whose name is no identifier stops the start-up; its message
// is shown in a box first (held open here until SIGTERM, which writes the
// box's text out), then the start-up's own failure would follow. With
// "-noerrors" it is logged and no box opens.
TEST(EndToEndExecutorMessages, ABadConstantNameIsShownInABox) {
  const std::string message = "Constant name 2fast  is not valid.";
  SGame g;
  g.constants = {{"speed", "3"}, {" 2fast ", "4"}};
  g.Place(g.AddObject("obj_case", {Event(kCreate, 0, "show_debug_message(\"started\");")}), 0, 0);
  {
    SRunOptions o;
    o.pixels = false;
    o.args = {"-noerrors"};
    SRunResult r = RunGame(g, o);
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_TRUE(r.Printed(message)) << r.Describe();
    EXPECT_FALSE(r.Printed("started")) << r.Describe();
  }
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb to show the box on";
  GameOnDisplay game(g);
  ASSERT_GT(game.Pid(), 0) << game.Output();
  XWindows x;
  ASSERT_TRUE(x.Open(game.Display())) << game.Display();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || !x.NotOwned("Tolva", game.Pid()).empty(); }))
      << game.Output();
  ASSERT_FALSE(game.Ended()) << game.Output();
  ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitFor(10000, [&] { return game.Ended(); })) << game.Output();
  // Logged, then written out again as the text of the box the signal closed.
  EXPECT_EQ(Count(game.Output(), message), 2u) << game.Output();
  EXPECT_FALSE(Has(game.Output(), "Failed to define the constants.")) << game.Output();
}

}  // namespace
