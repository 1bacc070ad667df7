// Depth changes applied between stages, many at once: the step and draw
// orders a game sees (equal depths, instances made this step, destroyed
// ones, a depth changed twice in a step, every instance changing at once).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// o_ctl (placed first, id 100001; the movers 100002 ...) changes depths in its Begin Step and prints
// the order the movers stepped and drew in at its End Step.
SGame DepthGame() {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.s = 0; global.log = \"\"; global.draw = \"\";"),
       Event(kStep, 1,
             "global.s += 1;"
             "if (global.s == 2) {"
             "  with (100004) depth = 10; with (100002) depth = 10;"   // equal depths, behind the 10s there
             "  with (100003) depth = -5; with (100003) depth = 20;"   // changed twice
             "  with (100005) { depth = 0; instance_destroy(); }"      // changed, then destroyed
             "  var e; e = instance_create(0, 0, o_m); e.depth = 10;"  // made this step
             "  with (100006) depth = 10; with (100007) depth = depth;"
             "}"
             "if (global.s == 3) with (o_m) depth = (id mod 2) * 10;"  // every mover at once, two depths
             "if (global.s == 4) { with (o_m) depth = 5; with (100004) depth = 0; }"),
       Event(kStep, 2,
             "show_debug_message(\"step \" + string(global.s) + \": \" + global.log + \"| drawn \" + global.draw);"
             "global.log = \"\"; global.draw = \"\"; if (global.s == 5) game_end();")});
  int32_t m = g.AddObject(
      "o_m", {Event(kCreate, 0, "n = string(id - 100000); depth = (id mod 3) * 10;"),
              Event(kStep, 0, "global.log += n + \" \";"), Event(kDraw, 0, "global.draw += n + \" \";")});
  g.Place(ctl, 0, 0);
  for (int32_t i = 0; i < 8; ++i) g.Place(m, 0, 0);
  return g;
}

TEST(EndToEndDepthOrder, ManyDepthChangesInAStepKeepTheOrderOfOneAtATime) {
  SGame g = DepthGame();
  // The room draws its list from the back (deepest first). Inserted one at a
  // time, each changed instance lands behind the equal depths already in the
  // list, those changed earlier in the same stage included; a line shows
  // the step's order and the frame drawn before it.
  const char* want[] = {
      "step 2: 2 3 4 6 7 8 9 10 | drawn 7 4 9 6 3 8 5 2 ",
      "step 3: 2 3 4 6 7 8 9 10 | drawn 3 7 10 2 4 9 6 8 ",
      "step 4: 2 3 4 6 7 8 9 10 | drawn 3 7 9 2 4 6 10 8 ",
      "step 5: 2 3 4 6 7 8 9 10 | drawn 2 3 6 7 8 9 10 4 ",
  };
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 8);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : want) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
  }
}

}  // namespace
