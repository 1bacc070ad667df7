// A number means the same whether folded from constants or computed from
// variables, on the virtual machine and on the interpreter (-oldexec): the
// bitwise operators truncate a fraction toward zero, and a number is true
// when above 0.5 in every test (if, while, not, and, or, xor), so noone and
// other negative numbers are false.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

struct SCase {
  const char* name;
  const char* expression;
  const char* want;
};

// One event printing "name: value" for each case, run on both executors.
void ExpectOnBothExecutors(const char* setup, const SCase* cases, size_t count) {
  SGame g;
  std::string code = setup;
  for (size_t i = 0; i < count; i++)
    code += std::string("show_debug_message(\"") + cases[i].name + ": \" + string(" + cases[i].expression + "));\n";
  g.Place(g.AddObject("obj_truth", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (size_t i = 0; i < count; i++) {
      const std::string want = std::string(cases[i].name) + ": " + cases[i].want;
      EXPECT_TRUE(r.Printed(want)) << want << "\n" << r.Describe();
    }
  }
}

TEST(EndToEndTruth, BitwiseAndLogicalOperatorsFoldAsTheyCompute) {
  const SCase cases[] = {
      {"folded or", "3.5 | 0", "3"},          {"computed or", "a | z", "3"},
      {"folded negative or", "-3.5 | 0", "-3"}, {"computed negative or", "-a | z", "-3"},
      {"folded not", "~3.5", "-4"},           {"computed not", "~a", "-4"},
      {"folded shift", "1 << 3.5", "8"},      {"computed shift", "1 << a", "8"},
      {"folded xor", "0.5 xor 0.6", "1"},     {"computed xor", "h xor s", "1"},
      {"folded and", "0.5 and 0.5", "0"},     {"computed and", "h and h", "0"},
      {"folded negation", "!0.5", "1"},       {"computed negation", "!h", "1"},
      {"folded repeat", "2.7 * \"ab\"", "abab"}, {"computed repeat", "r * \"ab\"", "abab"},
  };
  ExpectOnBothExecutors("a = 3.5; z = 0; h = 0.5; s = 0.6; r = 2.7;\n", cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(EndToEndTruth, WideConstantsAndBitwiseAssignmentsTakeTheSameRule) {
  // Past 32 bits every path gives -2147483648, as a variable converts it.
  const SCase cases[] = {
      {"folded wide", "5000000000 | 3", "-2147483645"},
      {"wide constant beside a variable", "5000000000 | t", "-2147483645"},
      {"wide variable", "w | t", "-2147483645"},
      {"wide or-assigned", "o1", "-2147483647"},
      {"wide constant and-assigned", "o2", "0"},
      {"fraction or-assigned", "o3", "3"},
  };
  ExpectOnBothExecutors(
      "t = 3; w = 5000000000; o1 = 5000000000; o1 |= 1; o2 = 7; o2 &= 4294967295; o3 = 3.5; o3 |= 0;\n", cases,
      sizeof(cases) / sizeof(cases[0]));
}

TEST(EndToEndTruth, NooneAndNegativeNumbersAreFalseOnBothExecutors) {
  const SCase cases[] = {
      {"if noone", "t1", "0"},       {"if variable noone", "t2", "0"},   {"if minus one", "t3", "0"},
      {"if half", "t4", "0"},        {"while half", "t5", "0"},          {"noone and one", "n and 1", "0"},
      {"not noone", "!n", "1"},      {"one or noone", "1 or noone", "1"}, {"if one", "t6", "1"},
  };
  ExpectOnBothExecutors(
      "n = noone; h = 0.5; t1 = 0; t2 = 0; t3 = 0; t4 = 0; t5 = 0; t6 = 0;\n"
      "if (noone) t1 = 1; if (n) t2 = 1; if (-1) t3 = 1; if (h) t4 = 1; if (1) t6 = 1;\n"
      "while (h) { t5 += 1; if (t5 > 2) break; }\n",
      cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(EndToEndTruth, FoldedComparisonsOfNearNumbersTakeTheEpsilonAsComputedOnes) {
  // The machine compares by the epsilon set at run time, the interpreter exactly.
  SGame g;
  g.Place(g.AddObject("obj_near", {Event(kCreate, 0,
                                         "a = 1; b = 1.00000000001;\n"
                                         "show_debug_message(\"near: \" + string(1 == 1.00000000001) + string(a == b)"
                                         " + string(1 < 1.00000000001) + string(a < b));\n"
                                         "math_set_epsilon(0);\n"
                                         "show_debug_message(\"exact: \" + string(1 == 1.00000000001) + string(a == b));\n")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    EXPECT_TRUE(r.Printed(interpreter ? "near: 0011" : "near: 1100")) << r.Describe();
    EXPECT_TRUE(r.Printed("exact: 00")) << r.Describe();
  }
}

}  // namespace
