// A negative zero is the same number however it is made: folded from
// constants (0 * -1, -0, -2147483648 mod -1) or computed from variables, on
// the virtual machine and on the interpreter (-oldexec), as IEEE arithmetic
// gives it. Its sign shows in arctan2, in power(v, -1) and in a map key.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndNegativeZero, FoldedAndComputedNegativeZerosAgreeOnBothExecutors) {
  SGame g;
  // The value's text (a zero prints as 0 either way), whether arctan2 sees it
  // below zero, its reciprocal, and the sign of the key a map keeps for it.
  g.scripts.push_back({"scr_show",
                       "var v, m, k; v = argument1; m = ds_map_create(); ds_map_add(m, v, 1);"
                       "k = ds_map_find_first(m); ds_map_destroy(m);"
                       "show_debug_message(argument0 + \": \" + string(v) + \" \" + string(arctan2(v, -1) < 0)"
                       " + \" \" + string(power(v, -1)) + \" key \" + string(arctan2(k, -1) < 0));"});
  const struct {
    const char* name;
    const char* expression;
  } cases[] = {
      {"folded product", "0 * -1"},
      {"folded negation", "-0"},
      {"folded negation of a product", "-(0 * 5)"},
      {"folded remainder", "-2147483648 mod -1"},
      {"folded quotient", "0 / -5"},
      {"computed product", "z * n"},
      {"computed negation", "-z"},
      {"computed remainder", "low mod n"},
      {"computed quotient", "z / -5"},
  };
  std::string code = "z = 0; n = -1; low = -2147483648;\n";
  for (const auto& c : cases) code += std::string("scr_show(\"") + c.name + "\", " + c.expression + ");\n";
  g.Place(g.AddObject("obj_zero", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (const auto& c : cases) {
      const std::string want = std::string(c.name) + ": 0 1 -inf key 1";
      EXPECT_TRUE(r.Printed(want)) << want << "\n" << r.Describe();
    }
  }
}

}  // namespace
