// The engine's own variables written by a game with values a 32-bit integer
// cannot hold, on both executors.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// A flag is set by any whole value of 1 or more, however large: 3e9 and 1e20
// set it, -3e9 clears it (they once rounded to the lowest 32-bit integer and
// cleared every flag).
TEST(EndToEndBuiltinVariables, FlagsPastThirtyTwoBitsFollowTheirSign) {
  const char* flags[] = {"show_score",         "show_lives",         "show_health",
                         "room_persistent",    "background_showcolor", "background_showcolour",
                         "view_enabled",       "background_visible[1]", "background_foreground[1]",
                         "background_htiled[1]", "background_vtiled[1]", "view_visible[1]"};
  std::string code;
  for (const char* f : flags) {
    const std::string v = f;
    code += v + " = 0; " + v + " = 3000000000; a = " + v + "; " + v + " = 0; " + v + " = power(10, 20); b = " + v +
            "; " + v + " = -3000000000; show_debug_message(\"" + v + " \" + string(a) + \" \" + string(b) + \" \" + "
            "string(" + v + "));";
  }
  SGame g;
  g.Place(g.AddObject("obj_flags", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    for (const char* f : flags) {
      const std::string want = std::string(f) + " 1 1 0";
      EXPECT_TRUE(r.Printed(want)) << want << "\n" << r.Describe();
    }
  }
}

}  // namespace
