// Values the bytecode generator types as true/false (a comparison, &&, ||, !)
// or as whole numbers (a bitwise operator, a constant) answer on the virtual
// machine what the interpreter (-oldexec) and the folder answer: a negated
// true/false value, a count times a string, a quotient with its fraction, a
// product past 32 bits. Beside them: the maths built-ins given a string, and
// the rules both executors now share (a fractional index or repeat count is
// cut toward zero, an operator-assignment works out its target once, a
// globalvar declares its names when compiled).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

struct SCase {
  const char* code;     // leaves nothing; prints with show_debug_message
  const char* printed;  // the whole line both executors print
};

void ExpectPrintedOnBoth(const SCase* cases, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const SCase& c = cases[k];
    SGame g;
    g.scripts.push_back({"scr_count", "global.calls += 1; return 1;"});
    g.Place(g.AddObject("obj_case", {Event(kCreate, 0, c.code)}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 2);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_TRUE(r.Printed(c.printed)) << c.printed << "\n" << r.Describe();
    }
  }
}

#define N(x) " show_debug_message(\"answer \" + string_format(" x ", 0, 4));"

TEST(EndToEndVMTypedAnswers, NegatingATrueFalseValueGivesMinusOne) {
  const SCase cases[] = {
      {"a = 1; v = -(a < 3);" N("v"), "answer -1.0000"},
      {"a = 1; v = 5 * -(a < 3);" N("v"), "answer -5.0000"},
      {"a = 1; v = -(a && a);" N("v"), "answer -1.0000"},
      {"a = 1; v = ~(a < 3);" N("v"), "answer -2.0000"},
      {"z = 0; v = -(!z);" N("v"), "answer -1.0000"},
      {"a = 1; v = ~(a == 1);" N("v"), "answer -2.0000"},
      {"a = 1; v = -(a > 0) + 0.5;" N("v"), "answer -0.5000"},
      {"a = 1; v = ~(a > 3) + ~~(a > 0);" N("v"), "answer 0.0000"},
  };
  ExpectPrintedOnBoth(cases, sizeof cases / sizeof cases[0]);
}

TEST(EndToEndVMTypedAnswers, ATrueFalseValueTimesAStringRepeatsIt) {
  const SCase cases[] = {
      {"var v; v = 0; show_debug_message(\"answer \" + string((v == 0) * \"X\"));", "answer X"},
      {"var v; v = 0; w = (v == 0) * \"X\"; show_debug_message(\"answer \" + string(is_string(w)) + w);",
       "answer 1X"},
      {"var v; v = 0; w = (v != 0) * \"X\" + \"|\" + (v | 3) * \"ab\"; show_debug_message(\"answer \" + w);",
       "answer |ababab"},
  };
  ExpectPrintedOnBoth(cases, sizeof cases / sizeof cases[0]);
}

TEST(EndToEndVMTypedAnswers, WholeNumberOperandsDivideAndMultiplyAsReals) {
  const SCase cases[] = {
      {"c = $336699; v = ((c >> 8) & 255) / 255;" N("v"), "answer 0.4000"},
      {"vx = 5; v = (vx | 0) / 2;" N("v"), "answer 2.5000"},
      {"vx = 5; v = (vx > 1) / 4;" N("v"), "answer 0.2500"},
      {"vx = 5; v = (vx | 0) * 1000000000;" N("v"), "answer 5000000000.0000"},
      {"vx = 5; v = (vx | 0) + 2147483647;" N("v"), "answer 2147483652.0000"},
      {"vx = 5; v = (vx < 9) - 2147483647 - 2147483647;" N("v"), "answer -4294967293.0000"},
      {"vx = 5; v = ((vx | 0) - 1) div 2 + (vx & 7) mod 3;" N("v"), "answer 4.0000"},
      {"m = -2147483648; v = -(m | 0);" N("v"), "answer 2147483648.0000"},
  };
  ExpectPrintedOnBoth(cases, sizeof cases / sizeof cases[0]);
}

// A comparison whose other side is a fraction compares as reals: the
// difference 0.75 of true and 0.25 is not cut to 0. The answers of six
// operators print as one line of 0s and 1s.
#define C6(l, r)                                                                                      \
  " show_debug_message(\"answer \" + string(" l " == " r ") + string(" l " != " r ") + string(" l \
  " < " r ") + string(" l " <= " r ") + string(" l " > " r ") + string(" l " >= " r "));"

TEST(EndToEndVMTypedAnswers, ATrueFalseOrWholeNumberAgainstAFractionComparesAsReals) {
  const SCase cases[] = {
      {"a = 1; show_debug_message(\"answer \" + string((a < 3) <= 0.25));", "answer 0"},
      {"a = 1; show_debug_message(\"answer \" + string((a && a) <= 0.25));", "answer 0"},
      {"a = -2; show_debug_message(\"answer \" + string((!a) <= 0.25));", "answer 0"},
      {"a = -2; show_debug_message(\"answer \" + string(0.25 >= (!a)));", "answer 0"},
      {"a = 1;" C6("(a < 3)", "0.25"), "answer 010011"},
      {"a = 1; f = 0.25;" C6("(a < 3)", "f"), "answer 010011"},
      {"a = 1; f = 0.25;" C6("f", "(a < 3)"), "answer 011100"},
      {"a = 1;" C6("0.75", "(a > 3)"), "answer 010011"},
      {"a = 1; f = 0.75;" C6("(a || a)", "f"), "answer 010011"},
      {"a = 1; f = 0.25;" C6("f", "(a ^^ 0)"), "answer 011100"},
      {"a = 1;" C6("(a | 0)", "1.25"), "answer 011100"},
      {"a = 1; f = 0.75;" C6("f", "(a & 3)"), "answer 011100"},
      {"x = 2; show_debug_message(\"answer \" + string((x > 1) == 0.5));", "answer 0"},
  };
  ExpectPrintedOnBoth(cases, sizeof cases / sizeof cases[0]);
}

// A string where a number belongs is the argument reader's error on both
// executors, every run; undefined reads as 0.
TEST(EndToEndVMTypedAnswers, MathsBuiltInsRefuseAString) {
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"v = sqrt(\"abc\") * power(10, 160); show_debug_message(\"answer \" + string(v));",
       "sqrt argument 1 incorrect type expecting a Number"},
      {"v = power(2, \"abc\"); show_debug_message(\"answer \" + string(v));",
       "power argument 2 incorrect type expecting a Number"},
      {"v = sin(\"abc\"); show_debug_message(\"answer \" + string(v));", "sin argument 1 incorrect type expecting a Number"},
      {"v = lerp(0, \"abc\", 1); show_debug_message(\"answer \" + string(v));",
       "lerp argument 2 incorrect type expecting a Number"},
  };
  for (const auto& c : cases) {
    SGame g;
    g.Place(g.AddObject("obj_case", {Event(kCreate, 0, c.code)}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 2;
      o.args = {"-noerrors"};
      if (interpreter) o.args.push_back("-oldexec");
      SRunResult r = RunGame(g, o);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << "\n" << r.Describe();
      EXPECT_EQ(r.output.find("\nanswer "), std::string::npos) << r.Describe();  // the game ends there
    }
  }
  const SCase undefinedReadsZero[] = {
      {"u = undefined; v = sqrt(u) + power(u, 1) + abs(u);" N("v"), "answer 0.0000"},
  };
  ExpectPrintedOnBoth(undefinedReadsZero, 1);
}

// A unary + takes numbers only: a string, undefined or an array is each
// executor's error, and the rest of the code does not run.
TEST(EndToEndVMTypedAnswers, UnaryPlusRefusesWhatIsNotANumber) {
  const struct {
    const char* code;
    const char* machine;
    const char* interpreter;
  } cases[] = {
      {"s = \"ab\"; v = +s; show_debug_message(\"answer \" + string(v));",
       "DoNeg :: Execution Engine - Cannot operate on string type", "Wrong type of arguments to unary operator."},
      {"u = undefined; v = ++u; show_debug_message(\"answer \" + string(v));", "undefined value",
       "Wrong type of arguments to unary operator."},
      {"a[0] = 1; v = +a; show_debug_message(\"answer \" + string(v));", "illegal array use",
       "Wrong type of arguments to unary operator."},
  };
  for (const auto& c : cases) {
    SGame g;
    g.Place(g.AddObject("obj_case", {Event(kCreate, 0, c.code)}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 2;
      o.args = {"-noerrors"};
      if (interpreter) o.args.push_back("-oldexec");
      SRunResult r = RunGame(g, o);
      const char* want = interpreter ? c.interpreter : c.machine;
      EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.Describe();
      EXPECT_EQ(r.output.find("\nanswer "), std::string::npos) << r.Describe();
    }
  }
  const SCase numbers[] = {{"n = -0; v = +n; w = ++(n - 2);" N("v") N("w"), "answer -2.0000"}};
  ExpectPrintedOnBoth(numbers, 1);
}

TEST(EndToEndVMTypedAnswers, IndicesCountsAndTargetsFollowOneRuleOnBoth) {
  const SCase cases[] = {
      {"a[0] = 10; a[1] = 20; i = 0.6; v = a[i] + a[1.9];" N("v"), "answer 30.0000"},
      {"n = 0; repeat (2.6) n += 1; c = 2.5; repeat (c) n += 10;" N("n"), "answer 22.0000"},
      {"global.calls = 0; a[1] = 5; a[scr_count()] += 1;"
       " show_debug_message(\"answer \" + string(global.calls) + \" \" + string(a[1]));",
       "answer 1 6"},
      {"global.calls = 0; b[1, 1] = 5; b[scr_count(), scr_count()] *= 3; i = instance_find(obj_case, 0);"
       " i.w = 2; (scr_count() + i - 1).w -= 1;"
       " show_debug_message(\"answer \" + string(global.calls) + \" \" + string(b[1, 1]) + \" \" + string(w));",
       "answer 3 15 1"},
      {"if (0) { globalvar gvx; } gvx = 42; show_debug_message(\"answer \" + string(global.gvx));", "answer 42"},
  };
  ExpectPrintedOnBoth(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
