// Script code run by a game through the real start-up, on the virtual
// machine and on the tree interpreter (-oldexec): both must print the same.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

const char* const kMainCreate =
    // A negated built-in call as an if condition, with and without brackets.
    "var r; r = 0;"
    "if (!is_string(5)) r += 1;"
    "if !is_string(5) { r += 10; }"
    "if (!is_string(\"s\")) r += 100;"
    "if (!(!is_string(\"s\"))) r += 1000;"
    "show_debug_message(\"not \" + string(r));"
    // An array filled one element at a time and read back.
    "var a, i, s; s = 0;"
    "for (i = 0; i < 20000; i += 1) a[i] = i;"
    "for (i = 0; i < 20000; i += 1) s += a[i];"
    "show_debug_message(\"array \" + string(s) + \" \" + string(array_length_1d(a)));"
    // Recursive script calls with one, two and three arguments.
    "show_debug_message(\"fib \" + string(fib(20)) + \" \" + string(add3(1, 2, 3)) + \" \" + string(pair(7, 8)));"
    // with over many instances: each visited once, self and other restored after.
    "var me, ok; me = id; ok = 1; seen = 0;"
    "with (obj_counted) { other.seen += 1; tag = other.id; }"
    "with (obj_counted) { if (tag != other.id) ok = 0; }"
    "show_debug_message(\"with \" + string(seen) + \" \" + string(ok) + \" \" + string(me == id));"
    // Number literals are the nearest doubles to their text.
    "show_debug_message(\"literals \" + string_format(0.3, 0, 17) + \" \" + string_format($200000000000011, 0, 0) +"
    " \" \" + string_format(0.1 + 0.2 == 0.30000000000000004, 0, 0));";

SGame ScriptGame() {
  SGame g;
  g.scripts.push_back({"fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"});
  g.scripts.push_back({"add3", "return argument0 + argument1 * 10 + argument2 * 100 + argument3;"});
  g.scripts.push_back({"pair", "var t; t = add3(argument1, argument0, 0); return t + argument_count;"});
  int32_t counter = g.AddObject("obj_counted", {Event(kCreate, 0, "tag = 0;")}, -1);
  int32_t main = g.AddObject("obj_main", {Event(kCreate, 0, kMainCreate)}, -1);
  // The counted instances exist before the main one's creation code runs.
  for (int32_t k = 0; k < 1500; ++k) g.Place(counter, k % 64, k / 64);
  g.Place(main, 0, 0);
  return g;
}

TEST(EndToEndScript, BothExecutorsRunTheSameGame) {
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(ScriptGame(), oldExec);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("not 1011")) << r.Describe();
    EXPECT_TRUE(r.Printed("array 199990000 20000")) << r.Describe();
    EXPECT_TRUE(r.Printed("fib 6765 321 80")) << r.Describe();
    EXPECT_TRUE(r.Printed("with 1500 1 1")) << r.Describe();
    EXPECT_TRUE(r.Printed("literals 0.29999999999999999 144115188075855904 1")) << r.Describe();
  }
}

// Step and draw events of a game stored as text run on the interpreter frame
// after frame, as on the virtual machine.
TEST(EndToEndScript, InterpreterRunsStepAndDrawEventsEachFrame) {
  SGame g;
  int32_t obj = g.AddObject("obj_ticker",
                            {Event(kCreate, 0, "steps = 0; draws = 0;"),
                             Event(kStep, 0, "steps += 1; if steps == 3 show_debug_message(\"steps \" + string(steps));"),
                             Event(kDraw, 0, "draws += 1; if draws == 3 show_debug_message(\"draws \" + string(draws));")},
                            -1);
  g.Place(obj, 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec, 5);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("steps 3")) << r.Describe();
    EXPECT_TRUE(r.Printed("draws 3")) << r.Describe();
    EXPECT_EQ(r.output.find("non-compiled"), std::string::npos) << r.Describe();
  }
}

}  // namespace

namespace {

// x and y read in place and written through their setters by the fused
// entries of the virtual machine: reads in comparisons, in sums with another
// variable and inside with, writes that move the bounding box.
TEST(EndToEndScript, PositionReadsAndWritesKeepTheBoxOnBothExecutors) {
  SGame g;
  g.sprites = {{"spr_box", 16, 8, 0xFF00FF00u}};
  int32_t other = g.AddObject("obj_other", {Event(kCreate, 0, "x = 40.25; y = 7;")}, 0);
  int32_t mover = g.AddObject(
      "obj_mover",
      {Event(kCreate, 0, "vx = 3; steps = 0; x = 0.5; seen = 0;"),
       Event(kStep, 0,
             "x += vx; y += 2; steps += 1;"
             "with (obj_other) other.seen = x + y;"
             "if (x > 9 && steps == 3) show_debug_message(\"pos \" + string(x) + \" \" + string(y) + \" \" +"
             " string(bbox_left) + \" \" + string(bbox_top) + \" \" + string(bbox_right) + \" \" + string(seen));")},
      0);
  g.Place(other, 0, 0);
  g.Place(mover, 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec, 5);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("pos 9.50 6 10 6 25 47.25")) << r.Describe();
  }
}

}  // namespace

namespace {

// div and mod past 32 bits give one answer however they are computed: folded
// from two constants, on two variables, and on a variable by a constant, on
// the virtual machine and on the interpreter. div truncates both sides to
// 64-bit integers; mod is the remainder of the reals, signed as the dividend.
TEST(EndToEndScript, DivAndModPast32BitsGiveOneAnswerEverywhere) {
  struct SCase {
    const char *a, *b;
    const char* want;  // "div mod", the quotient whole, the remainder to one decimal
  } cases[] = {
      {"$FFFFFFFF", "2", "2147483647 1.0"},
      {"10000000000", "3", "3333333333 1.0"},
      {"-10000000000", "3", "-3333333333 -1.0"},
      {"10000000000", "-3", "-3333333333 1.0"},
      {"-$FFFFFFFF", "2", "-2147483647 -1.0"},
      {"2147483648", "-1", "-2147483648 0.0"},
      {"-2147483648", "-7", "306783378 -2.0"},
      {"5000000000.5", "2", "2500000000 0.5"},
      {"1000000000000007", "10", "100000000000000 7.0"},
      {"7", "2.5", "3 2.0"},
      {"-7", "3", "-2 -1.0"},
  };
  std::string code = "var a, b;\n";
  for (const SCase& c : cases) {
    const std::string a = c.a, b = c.b;
    auto line = [&](const std::string& how, const std::string& x, const std::string& y) {
      return "show_debug_message(\"" + how + " " + a + " " + b + " \" + string_format(" + x + " div " + y +
             ", 0, 0) + \" \" + string_format(" + x + " mod " + y + ", 0, 1));\n";
    };
    code += line("folded", a, b);
    code += "a = " + a + "; b = " + b + ";\n";
    code += line("variables", "a", "b");
    code += line("constant", "a", b);
  }
  SGame g;
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0, code)}), 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec, 2);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const SCase& c : cases)
      for (const char* how : {"folded", "variables", "constant"})
        EXPECT_TRUE(r.Printed(std::string(how) + " " + c.a + " " + c.b + " " + c.want)) << how << " " << c.a
                                                                                     << " " << c.b << "\n"
                                                                                     << r.Describe();
  }
}

// The game's option that uninitialised variables are errors: the virtual
// machine reports a read of one; the tree interpreter takes every failed read
// (a variable never set, noone's, an index past the array) as 0 and goes on.
TEST(EndToEndScript, TheUninitialisedVariableOptionOnEachExecutor) {
  SGame g;
  g.optionFlags = 0x400000;
  g.Place(g.AddObject("obj_reads", {Event(kCreate, 0,
                                          "show_debug_message(\"read \" + string(never_set + 1));"
                                          "never_added += 5; a[2] = 1;"
                                          "show_debug_message(\"more \" + string(never_added) + \" \""
                                          "  + string(noone.x) + \" \" + string(a[7]) + \" \" + string(global.gg));")}),
          0, 0);
  SRunResult vm = RunOnExecutor(g, false);
  EXPECT_NE(vm.output.find("Variable Get -6.never_set"), std::string::npos) << vm.Describe();
  EXPECT_FALSE(vm.Printed("read 1")) << vm.Describe();
  SRunResult tree = RunOnExecutor(g, true);
  EXPECT_TRUE(tree.Printed("read 1")) << tree.Describe();
  EXPECT_TRUE(tree.Printed("more 5 0 0 0")) << tree.Describe();
  EXPECT_EQ(tree.output.find("ERROR"), std::string::npos) << tree.Describe();
}

}  // namespace
