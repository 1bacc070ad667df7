// Instances at depths that differ, leaving and joining the room's depth
// order and their objects' lists many at a time (destroyed in one step,
// deactivated and activated by object, by id and by region): the orders a
// game sees afterwards (with over an object and over its parent, the step
// and the draw) and the ids and counts.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// 40 of o_a (child of o_par) placed after o_ctl (id 100001), each at a
// scattered depth, some sharing one; o_b (also a child) mixes in. o_ctl acts
// in its Begin Step and prints in its End Step what the step and the frame
// before it showed.
SGame ListsGame() {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.s = 0; global.log = \"\"; global.draw = \"\";"),
       Event(kStep, 1,
             "var i, e; global.s += 1;"
             // Every third o_a and an o_b, in one step.
             "if (global.s == 2) { with (o_a) if (id mod 3 == 0) instance_destroy(); with (100030) instance_destroy();"
             "  e = instance_create(0, 0, o_a); e.depth = -7; }"
             "if (global.s == 3) instance_deactivate_object(o_a);"
             "if (global.s == 4) instance_activate_object(o_a);"
             // Some by id, then back by region with others still out.
             "if (global.s == 5) for (i = 100002; i < 100050; i += 4) instance_deactivate_object(i);"
             "if (global.s == 6) { instance_deactivate_object(100011); instance_activate_region(-1, -1, 100, 100, true);"
             "  instance_deactivate_object(100013); }"
             "if (global.s == 7) with (o_par) if (id mod 5 == 1) instance_destroy();"),
       Event(kStep, 2,
             "var k, f; f = \"\"; for (k = 0; k < instance_number(o_par); k += 1) f += string(instance_find(o_par, k) - 100000) + \" \";"
             "global.w = \"\"; with (o_a) global.w += string(id - 100000) + \" \";"
             "show_debug_message(\"step \" + string(global.s) + \": \" + global.log + \"| drawn \" + global.draw +"
             "  \"| with \" + global.w + \"| family \" + f + \"| \" + string(instance_number(o_a)) + \" \" +"
             "  string(instance_number(o_b)) + \" \" + string(instance_count));"
             "global.log = \"\"; global.draw = \"\"; if (global.s == 8) game_end();")});
  int32_t par = g.AddObject("o_par", {});
  const char* create = "n = string(id - 100000); depth = -((id * 37) mod 11);";
  int32_t a = g.AddObject("o_a", {Event(kCreate, 0, create), Event(kStep, 0, "global.log += n + \" \";"),
                                  Event(kDraw, 0, "global.draw += n + \" \";")});
  int32_t b = g.AddObject("o_b", {Event(kCreate, 0, create), Event(kStep, 0, "global.log += \"b\" + n + \" \";"),
                                  Event(kDraw, 0, "global.draw += \"b\" + n + \" \";")});
  g.objects[size_t(a)].parent = par;
  g.objects[size_t(b)].parent = par;
  g.Place(ctl, 0, 0);
  for (int32_t i = 0; i < 48; ++i) g.Place(i % 6 == 4 ? b : a, (i * 7) % 90, 0);
  return g;
}

TEST(EndToEndDepthLists, ManyLeavingAndJoiningKeepTheOrdersIdsAndCounts) {
  SGame g = ListsGame();
  const char* want[] = {
      "step 1: 2 3 4 5 7 8 9 10 11 13 14 15 16 17 19 20 21 22 23 25 26 27 28 29 31 32 33 34 35 37 38 39 40 "
      "41 43 44 45 46 47 49 b6 b12 b18 b24 b30 b36 b42 b48 | "
      "drawn | "
      "with 49 47 46 45 44 43 41 40 39 38 37 35 34 33 32 31 29 28 27 26 25 23 22 21 20 19 17 16 15 14 13 "
      "11 10 9 8 7 5 4 3 2 | "
      "family 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 "
      "35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 | "
      "40 8 49",
      "step 2: 3 4 7 9 10 13 15 16 19 21 22 25 27 28 31 33 34 37 39 40 43 45 46 49 50 b6 b12 b18 b24 b36 "
      "b42 b48 | "
      "drawn 45 34 23 b12 b48 37 26 15 4 40 29 b18 7 43 32 21 10 46 35 b24 13 2 49 38 27 16 5 41 b30 19 8 "
      "44 33 22 11 47 b36 25 14 3 39 28 17 b6 b42 31 20 9 | "
      "with 50 49 46 45 43 40 39 37 34 33 31 28 27 25 22 21 19 16 15 13 10 9 7 4 3 | "
      "family 3 4 6 7 9 10 12 13 15 16 18 19 21 22 24 25 27 28 31 33 34 36 37 39 40 42 43 45 46 48 49 50 | "
      "25 7 50",
      "step 3: b6 b12 b18 b24 b36 b42 b48 | "
      "drawn 45 34 b12 b48 37 15 4 40 b18 7 43 21 10 46 b24 13 49 27 16 19 50 33 22 b36 25 3 39 28 b6 b42 "
      "31 9 | "
      "with | "
      "family 6 12 18 24 36 42 48 | "
      "0 7 8",
      "step 4: 9 31 28 39 3 25 22 33 50 19 16 27 49 13 46 10 21 43 7 40 4 15 37 34 45 b6 b12 b18 b24 b36 "
      "b42 b48 | "
      "drawn b12 b48 b18 b24 b36 b6 b42 | "
      "with 45 34 37 15 4 40 7 43 21 10 46 13 49 27 16 19 50 33 22 25 3 39 28 31 9 | "
      "family 6 12 18 24 36 42 48 9 31 28 39 3 25 22 33 50 19 16 27 49 13 46 10 21 43 7 40 4 15 37 34 45 | "
      "25 7 33",
      "step 5: 9 31 28 39 3 25 33 50 19 16 27 49 13 21 43 7 40 4 15 37 45 b12 b24 b36 b48 | "
      "drawn 45 34 b12 37 15 4 b48 40 7 b18 43 21 10 46 13 b24 49 27 16 19 50 33 22 25 3 b36 39 28 b6 31 9 "
      "b42 | "
      "with 45 37 15 4 40 7 43 21 13 49 27 16 19 50 33 25 3 39 28 31 9 | "
      "family 12 24 36 48 9 31 28 39 3 25 33 50 19 16 27 49 13 21 43 7 40 4 15 37 45 | "
      "21 4 26",
      "step 6: 9 31 28 39 3 25 33 50 19 16 27 49 21 43 7 40 4 15 37 45 22 46 10 34 b12 b24 b36 b48 b42 b6 "
      "b18 | "
      "drawn 45 b12 37 15 4 b48 40 7 43 21 13 b24 49 27 16 19 50 33 25 3 b36 39 28 31 9 | "
      "with 34 10 46 22 45 37 15 4 40 7 43 21 49 27 16 19 50 33 25 3 39 28 31 9 | "
      "family 12 24 36 48 9 31 28 39 3 25 33 50 19 16 27 49 21 43 7 40 4 15 37 45 42 6 22 46 10 18 34 | "
      "24 7 32",
      "step 7: 9 28 39 3 25 33 50 19 27 49 43 7 40 4 15 37 45 22 10 34 b12 b24 b48 b42 b18 | "
      "drawn 34 45 b12 37 15 4 b48 b18 40 7 10 43 21 46 b24 49 27 16 19 22 50 33 25 3 b36 b6 39 28 b42 31 "
      "9 | "
      "with 34 10 22 45 37 15 4 40 7 43 49 27 19 50 33 25 3 39 28 9 | "
      "family 12 24 48 9 28 39 3 25 33 50 19 27 49 43 7 40 4 15 37 45 42 22 10 18 34 | "
      "20 5 32",
      "step 8: 9 28 39 3 25 33 50 19 27 49 43 7 40 4 15 37 45 22 10 34 b12 b24 b48 b42 b18 | "
      "drawn 34 45 b12 37 15 4 b48 b18 40 7 10 43 b24 49 27 19 22 50 33 25 3 39 28 b42 9 | "
      "with 34 10 22 45 37 15 4 40 7 43 49 27 19 50 33 25 3 39 28 9 | "
      "family 12 24 48 9 28 39 3 25 33 50 19 27 49 43 7 40 4 15 37 45 42 22 10 18 34 | "
      "20 5 26",
  };
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 12);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : want) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
  }
}

// Instances made at one depth among others (an object's own depth, copies of
// several, objects changed), many in one step: each lands behind the
// instances of its depth already there, as made one at a time.
TEST(EndToEndDepthLists, ManyMadeAmongOtherDepthsLandAsOneAtATime) {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.s = 0; global.draw = \"\";"),
       Event(kStep, 1,
             "var i; global.s += 1;"
             "if (global.s == 2) { for (i = 0; i < 5; i += 1) instance_create(0, 0, o_mid);"
             "  for (i = 100002; i < 100030; i += 3) with (i) instance_copy(false);"
             "  with (100005) instance_change(o_mid, false); with (100012) instance_change(o_mid, false);"
             "  for (i = 0; i < 3; i += 1) instance_create(0, 0, o_mid); }"),
       Event(kStep, 2,
             "global.w = \"\"; with (o_mid) global.w += string(id - 100000) + \" \";"
             "show_debug_message(\"step \" + string(global.s) + \": drawn \" + global.draw + \"| mid \" + global.w +"
             "  \"| \" + string(instance_count));"
             "global.draw = \"\"; if (global.s == 3) game_end();")});
  const char* draw = "global.draw += string(id - 100000) + \" \";";
  int32_t s = g.AddObject("o_s", {Event(kCreate, 0, "depth = -((id * 37) mod 11);"), Event(kDraw, 0, draw)});
  int32_t mid = g.AddObject("o_mid", {Event(kDraw, 0, draw)});
  g.objects[size_t(mid)].depth = -5;
  g.Place(ctl, 0, 0);
  for (int32_t i = 0; i < 30; ++i) g.Place(s, 0, 0);
  const char* want[] = {
      "step 2: drawn 23 12 26 15 4 29 18 7 21 10 24 13 2 27 16 5 30 19 8 22 11 25 14 3 28 17 6 31 20 9 | "
      "mid 12 5 49 48 47 36 35 34 33 32 | 49",
      "step 3: drawn 44 23 45 26 15 4 46 29 18 7 21 10 37 24 13 2 12 5 38 49 48 47 36 35 34 33 32 27 16 39 "
      "30 19 8 40 22 11 41 25 14 3 42 28 17 6 43 31 20 9 | mid 12 5 49 48 47 36 35 34 33 32 | 49",
  };
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 8);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : want) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
  }
}

}  // namespace
