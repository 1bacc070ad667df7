// Built-ins of the split areas (containers, buffers, resources) and of the
// game area's motion routines, called by a game run through the real start-up.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndBuiltins, SplitAreasAndBoundRoutinesReachTheGame) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t obj = g.AddObject(
      "obj_probe",
      {Event(kCreate, 0,
             "var l, m, q, b; l = ds_list_create(); ds_list_add(l, 5, 7);"
             "m = ds_map_create(); ds_map_add(m, \"k\", 3);"
             "q = ds_grid_create(2, 2); ds_grid_set(q, 1, 1, 9);"
             "b = buffer_create(8, buffer_fixed, 1);"
             "motion_set(90, 4);"
             "show_debug_message(\"list \" + string(ds_list_find_value(l, 1)) + \" map \" + "
             "string(ds_map_find_value(m, \"k\")) + \" grid \" + string(ds_grid_get(q, 1, 1)) + "
             "\" buf \" + string(buffer_get_size(b)) + \" spr \" + string(sprite_get_width(spr_block)) + "
             "\" speed \" + string(speed) + \" pir \" + string(point_in_rectangle(2, 2, 0, 0, 4, 4)) + "
             "\" found \" + string(instance_find(obj_probe, 0.5) == id) + \" none \" + "
             "string(sprite_add_sprite(\"x\")));")},
      -1);
  g.Place(obj, 7, 0);
  SRunOptions o;
  o.maxFrames = 3;
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // instance_find's 0.5 rounds to 0 (ties to even): the one instance;
  // sprite_add_sprite is not on this platform and answers -1.
  EXPECT_TRUE(r.Printed("list 7 map 3 grid 9 buf 8 spr 16 speed 4 pir 1 found 1 none -1")) << r.Describe();
}

}  // namespace
