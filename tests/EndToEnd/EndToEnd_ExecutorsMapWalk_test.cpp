// A map whose keys are 0, -0, 1 and a NaN (each one key) is walked key by key
// on both executors: find_first/next and find_last/previous pass every key
// once, in the map itself, in its copy and in what ds_map_read makes of its
// text. Whole-number results never give -0: irandom of a negative bound
// drawing 0, round of a small negative fraction.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndExecutorsMapWalk, EveryWalkPassesZeroNegativeZeroAndNaNOnce) {
  SGame g;
  // The keys a walk meets, bounded at 10 so a walk that loops fails instead of hanging.
  g.scripts.push_back({"scr_walk",
                       "var m, n, k; m = argument0; n = 0;"
                       "if (argument1) k = ds_map_find_first(m); else k = ds_map_find_last(m);"
                       "while (!is_undefined(k) && n < 10) { n += 1;"
                       "  if (argument1) k = ds_map_find_next(m, k); else k = ds_map_find_previous(m, k); }"
                       "return n;"});
  // Counts the -0s among whole-number results (arctan2 tells -0 from 0).
  g.scripts.push_back({"scr_negzeros",
                       "var i, v, n; n = 0; random_set_seed(7);"
                       "for (i = 0; i < 200; i += 1) {"
                       "  v = irandom(-3); if (v == 0 && arctan2(v, -1) < 0) n += 1;"
                       "  v = irandom_range(-0.5, 0); if (v == 0 && arctan2(v, -1) < 0) n += 1; }"
                       "v = round(-0.4); if (arctan2(v, -1) < 0) n += 1;"
                       "v = round(-0); if (arctan2(v, -1) < 0) n += 1;"
                       "return n;"});
  const char* code =
      "big = power(10, 400); nan = big - big;"
      "m = ds_map_create(); ds_map_add(m, 0, \"a\"); ds_map_add(m, 0 * -1, \"b\"); ds_map_add(m, 1, \"c\");"
      "ds_map_add(m, nan, \"d\"); ds_map_add(m, nan, \"e\");"
      "c = ds_map_create(); ds_map_copy(c, m);"
      "r = ds_map_create(); ds_map_read(r, ds_map_write(m));"
      "show_debug_message(\"size \" + string(ds_map_size(m)) + \" -0 \" + string(ds_map_find_value(m, 0 * -1))"
      " + \" nan \" + string(ds_map_find_value(m, nan)));"
      "show_debug_message(\"map \" + string(scr_walk(m, true)) + \" \" + string(scr_walk(m, false))"
      " + \" copy \" + string(scr_walk(c, true)) + \" \" + string(scr_walk(c, false))"
      " + \" read \" + string(scr_walk(r, true)) + \" \" + string(scr_walk(r, false)));"
      "show_debug_message(\"negative zeros \" + string(scr_negzeros()));";
  g.Place(g.AddObject("obj_walk", {Event(kCreate, 0, code)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 2);
    EXPECT_TRUE(r.Printed("size 4 -0 b nan d")) << r.Describe();
    EXPECT_TRUE(r.Printed("map 4 4 copy 4 4 read 4 4")) << r.Describe();
    EXPECT_TRUE(r.Printed("negative zeros 0")) << r.Describe();
  }
}

}  // namespace
