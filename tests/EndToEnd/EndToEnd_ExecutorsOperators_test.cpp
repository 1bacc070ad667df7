// The operator cases where the virtual machine and the interpreter
// (-oldexec) follow different rules of their own, as README lists them: a
// string in a bitwise operator, a string as a condition, a divisor below
// 1e-10 and undefined in a comparison. The values come from variables, so
// nothing is folded.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndExecutorsOperators, ListedDifferencesHoldAsReadmeSaysOnEachExecutor) {
  const struct {
    const char* code;
    const char* machine;      // in the output on the virtual machine
    const char* interpreter;  // in the output on the interpreter
  } cases[] = {
      {"s = \"5\"; v = s | 2; show_debug_message(\"answer \" + string(v));", "answer 7",
       "Wrong type of arguments for |."},
      {"t = \"true\"; v = 0; if (t) v = 1; show_debug_message(\"answer \" + string(v));", "answer 1",
       "Expression expected"},
      {"d = 0.00000000001; v = 1 / d; show_debug_message(\"answer \" + string(v > 1));",
       "DoDiv :: Divide by zero", "answer 1"},
      {"u = undefined; v = (u == 1); show_debug_message(\"answer \" + string(v));", "answer 0",
       "Cannot compare arguments."},
  };
  for (const auto& c : cases) {
    SGame g;
    g.Place(g.AddObject("obj_case", {Event(kCreate, 0, c.code)}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.code) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 2);
      const char* want = interpreter ? c.interpreter : c.machine;
      EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.Describe();
    }
  }
}

}  // namespace
