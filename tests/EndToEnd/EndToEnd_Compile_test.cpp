// Large scripts compile at start-up and run: long statement lists, thousands
// of locals and many calls to scripts and built-ins.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndCompile, LargeScriptsCompileAndRunInAGame) {
  // A script of 3,000 locals, each declared, assigned and summed.
  std::string locals = "var v0";
  for (int i = 1; i < 3000; ++i) locals += ", v" + std::to_string(i);
  locals += ";\nvar t; t = 0;\n";
  for (int i = 0; i < 3000; ++i) locals += "v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  for (int i = 0; i < 3000; ++i) locals += "t += v" + std::to_string(i) + ";\n";
  locals += "return t;\n";
  // An event of 8,000 statements calling the script, built-ins and constants.
  std::string event = "var s, i; s = 0; i = 2;\n";
  for (int i = 0; i < 8000; ++i) {
    event += i % 2 == 0 ? "s += i;\n" : "s += floor(i / 2) + string_length(\"ab\") - c_red + 255;\n";
  }
  event += "show_debug_message(\"sum \" + string(s) + \" \" + string(scr_locals()));\n";
  SGame g;
  g.scripts.push_back({"scr_locals", locals});
  g.Place(g.AddObject("obj_big", {Event(kCreate, 0, event)}), 0, 0);
  SRunOptions o;
  o.maxFrames = 2;
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // 4,000 times 2, then 4,000 times 1 + 2; the locals sum to 2999 * 3000 / 2.
  EXPECT_TRUE(r.Printed("sum 20000 4498500")) << r.Describe();
}

}  // namespace

namespace {

// Errors name the object whose event holds them: a compile error in the Step
// event of the second object, and a run-time error there, name "ctl", not the
// object compiled before it.
TEST(EndToEndCompile, ErrorsNameTheObjectWhoseEventHoldsThem) {
  struct SCase {
    const char* what;
    const char* step;
    const char* want;
  } cases[] = {
      {"compile error", "x = = 1;", "for object ctl"},
      {"run-time error", "x = 1 + string(2);", "at Object.ctl.Step.0"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SGame g;
    g.Place(g.AddObject("item", {Event(kCreate, 0, "y = 1;"), Event(kStep, 0, "y = 2;")}), 0, 0);
    g.Place(g.AddObject("ctl", {Event(kStep, 0, c.step)}), 0, 0);
    SRunOptions o;
    o.maxFrames = 2;
    o.pixels = false;
    o.args = {"-noerrors"};
    SRunResult r = RunGame(g, o);
    EXPECT_NE(r.output.find(c.want), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("object item"), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("Object.item.Step"), std::string::npos) << r.Describe();
  }
}

}  // namespace

namespace {

// A chain of operators is not nesting: 999 "+" of constants, a 1,500-piece
// string concatenation and a 100,000-long chain of "-" compile and run on
// both executors, left to right ((1 - 1) - 1 ..., not 1 - (1 - ...)).
TEST(EndToEndCompile, LongOperatorChainsCompileAndRunOnBothExecutors) {
  std::string sum = "0";
  for (int i = 0; i < 999; ++i) sum += " + 1";
  std::string text = "s";
  for (int i = 1; i < 1500; ++i) text += (i % 2 ? " + " : "+") + std::string(i % 3 ? "s" : "\"c\"");
  std::string minus = "one";
  for (int i = 0; i < 100000; ++i) minus += i % 10 == 9 ? "\n- one" : " - one";
  const std::string event = "var s, t, one, n; one = 1; s = \"ab\";\n"
                            "n = " + sum + ";\nt = " + text + ";\n" +
                            "show_debug_message(\"sum \" + string(n) + \" \" + string(string_length(t)));\n"
                            "n = " + minus + ";\nshow_debug_message(\"chain \" + string(n));\n";
  SGame g;
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0, event)}), 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec, 2);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    // 1,001 pieces of "ab" and 499 of "c".
    EXPECT_TRUE(r.Printed("sum 999 2501")) << r.Describe();
    EXPECT_TRUE(r.Printed("chain -99999")) << r.Describe();
  }
}

}  // namespace

namespace {

// A syntax error on a long line (a 3,000-character string, then a stray
// "*") keeps its position and message in the start-up's report, for a script
// and for an event's code: the report shows the part of the line around the
// error, and the line's start, not all of it.
TEST(EndToEndCompile, ACompileErrorOnALongLineKeepsItsMessage) {
  const std::string line = "t = \"" + std::string(3000, 'a') + "\" * ;";
  struct SCase {
    const char* what;
    bool inScript;
    const char* heading;
  } cases[] = {
      {"script", true, "COMPILATION ERROR in Script: scr_long"},
      {"event", false, "COMPILATION ERROR in code action"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SGame g;
    if (c.inScript) g.scripts.push_back({"scr_long", "x = 1;\n" + line + "\n"});
    g.Place(g.AddObject("obj_main", {Event(kCreate, 0, c.inScript ? "y = 2;" : "x = 1;\n" + line + "\n")}), 0, 0);
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2;
    o.args = {"-noerrors"};
    SRunResult r = RunGame(g, o);
    EXPECT_NE(r.output.find(c.heading), std::string::npos) << r.Describe();
    EXPECT_NE(r.output.find("Error in code at line 2:\n   ...aaaa"), std::string::npos) << r.Describe();
    EXPECT_NE(r.output.find("aaa\" * ;\n\nat position 3010: Unexpected symbol in expression."), std::string::npos)
        << r.Describe();
  }
}

}  // namespace
