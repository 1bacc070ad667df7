// A Step event of the usual shape in a running game: the instance's own
// variables and x moved by them (constants whole and not, a bounce tested
// with ||), the box following x for the queries and collision events that
// come after each move, and each instance keeping its own variables.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndStepVariables, MovesByOwnVariablesKeepTheBoxForCollisions) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t wall = g.AddObject("obj_wall", {}, 0);
  int32_t ball = g.AddObject(
      "obj_ball",
      {Event(kCreate, 0, "vx = 8; t = 0; hits = 0; ahead = -1; dy = y / 100 - 1;"),
       Event(kStep, 0,
             "x += vx; y = y + dy; t += 0.5;"
             "if (x < 0 || x > 200) vx = -vx;"
             "if (ahead < 0 && place_meeting(x + vx, y, obj_wall)) ahead = x;"
             "if (t == 15) show_debug_message(\"ball \" + string(y) + \" at \" + string(x) + \" vx \" + string(vx)"
             "  + \" hits \" + string(hits) + \" ahead \" + string(ahead));"),
       Event(kCollision, uint32_t(wall),
             "hits += 1; if (hits == 1) show_debug_message(\"hit \" + string(y) + \" at \" + string(x) + \" box \""
             "  + string(bbox_left) + \" \" + string(bbox_right));")},
      0);
  g.Place(wall, 64, 100);
  g.Place(wall, 64, 200);
  g.Place(ball, 0, 100);  // dy 0: meets the first wall
  g.Place(ball, 0, 300);  // dy 2: passes below the second
  SRunOptions o;
  o.maxFrames = 32;
  o.pixels = false;
  SRunResult r = RunGame(g, o);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  // Ahead of the wall at 48; overlapping it at 56, 64 and 72; turned at 208.
  EXPECT_TRUE(r.Printed("hit 100 at 56 box 56 71")) << r.Describe();
  EXPECT_TRUE(r.Printed("ball 100 at 176 vx -8 hits 3 ahead 48")) << r.Describe();
  EXPECT_TRUE(r.Printed("ball 360 at 176 vx -8 hits 0 ahead -1")) << r.Describe();
}

}  // namespace
