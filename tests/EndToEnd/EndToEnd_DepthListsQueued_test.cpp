// Instances destroyed at a room's start while their depth, object or
// activation changes still wait to be applied (the purges after the Create
// events and after Room Start come before the first stage's end): the dead
// leave the queues, and the orders the survivors' changes give (step, draw,
// with over each object and over their parent), the ids and the counts.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// o_ctl (id 100001), then 40 of o_a and o_b (children of o_par) at five
// depths. Their Creates set a depth, and some destroy themselves, change to
// o_b or deactivate themselves; at Room Start some change depth again, some
// of those then destroyed. o_ctl reactivates everything in the second step.
SGame QueuedGame() {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.s = 0; global.log = \"\"; global.draw = \"\";"),
       Event(kStep, 1, "global.s += 1; if (global.s == 2) instance_activate_all();"),
       Event(kStep, 2,
             "var k, f, wa, wb; f = \"\"; wa = \"\"; wb = \"\";"
             "for (k = 0; k < instance_number(o_par); k += 1) f += instance_find(o_par, k).n + \" \";"
             "with (o_a) wa += n + \" \"; with (o_b) wb += n + \" \";"
             "show_debug_message(\"step \" + string(global.s) + \": \" + global.log + \"| drawn \" + global.draw +"
             "  \"| a \" + wa + \"| b \" + wb + \"| family \" + f + \"| \" + string(instance_number(o_a)) + \" \" +"
             "  string(instance_number(o_b)) + \" \" + string(instance_count));"
             "global.log = \"\"; global.draw = \"\"; if (global.s == 3) game_end();")});
  int32_t par = g.AddObject("o_par", {Event(kStep, 0, "global.log += n + \" \";"),
                                      Event(kDraw, 0, "global.draw += n + \" \";"),
                                      Event(kOther, 4,
                                            "if (id mod 5 == 2) { depth = 3 - depth; instance_destroy(); }"
                                            "else if (id mod 6 == 1) depth = -2;")});
  int32_t a = g.AddObject("o_a", {Event(kCreate, 0,
                                        "n = string(id - 100000); depth = -((id * 37) mod 5);"
                                        "if (id mod 4 == 0) instance_destroy();"
                                        "if (id mod 7 == 3) instance_change(o_b, false);"
                                        "if (id mod 9 == 5) instance_deactivate_object(id);")});
  int32_t b = g.AddObject("o_b", {Event(kCreate, 0,
                                        "n = \"b\" + string(id - 100000); depth = -((id * 37) mod 5);"
                                        "if (id mod 4 == 0) instance_destroy();")});
  g.objects[size_t(a)].parent = par;
  g.objects[size_t(b)].parent = par;
  g.Place(ctl, 0, 0);
  for (int32_t i = 0; i < 40; ++i) g.Place(i % 5 == 3 ? b : a, (i * 7) % 90, 0);
  return g;
}

TEST(EndToEndDepthListsQueued, DestroyedWhileQueuedAtRoomStartLeaveTheSameOrdersIdsAndCounts) {
  SGame g = QueuedGame();
  const char* want[] = {
      "step 1: 3 6 9 11 14 18 21 23 29 34 38 39 41 b5 b10 b15 b25 b30 b35 19 26 33 | "
      "drawn | "
      "a 41 39 38 34 29 23 21 18 14 11 9 6 3 | "
      "b 33 26 19 b35 b30 b25 b15 b10 b5 | "
      "family 3 b5 6 9 b10 11 14 b15 18 21 23 b25 29 b30 34 b35 38 39 41 19 26 33 | "
      "13 9 23",
      "step 2: 3 6 9 11 14 18 21 23 29 34 38 39 41 13 22 31 b5 b10 b15 b25 b30 b35 19 26 33 | "
      "drawn 26 19 b35 b30 b25 b10 b5 38 23 18 b15 41 39 33 21 11 9 6 3 34 29 14 | "
      "a 31 22 13 41 39 38 34 29 23 21 18 14 11 9 6 3 | "
      "b 33 26 19 b35 b30 b25 b15 b10 b5 | "
      "family 3 b5 6 9 b10 11 14 b15 18 21 23 b25 29 b30 34 b35 38 39 41 19 26 33 13 22 31 | "
      "16 9 26",
      "step 3: 3 6 9 11 14 18 21 23 29 34 38 39 41 13 22 31 b5 b10 b15 b25 b30 b35 19 26 33 | "
      "drawn 26 19 b35 b30 b25 b10 b5 13 38 23 18 31 b15 41 39 33 21 11 9 6 3 34 29 14 22 | "
      "a 31 22 13 41 39 38 34 29 23 21 18 14 11 9 6 3 | "
      "b 33 26 19 b35 b30 b25 b15 b10 b5 | "
      "family 3 b5 6 9 b10 11 14 b15 18 21 23 b25 29 b30 34 b35 38 39 41 19 26 33 13 22 31 | "
      "16 9 26",
  };
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 8);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : want) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
  }
}

}  // namespace
