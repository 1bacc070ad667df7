// Containers nested very deep through marked values, destroyed from the top
// by a running game: destruction reaches every one of them however deep the
// chain goes, and the game goes on (deep enough here to overflow the native
// stack if each level were destroyed one call deeper).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

constexpr int32_t kDepth = 100000;

TEST(EndToEndNestedContainers, DeepChainsUnderAMapAreDestroyedWhole) {
  const std::string depth = std::to_string(kDepth);
  SGame g;
  int32_t obj = g.AddObject(
      "obj_nest",
      {Event(kCreate, 0,
             "var top, prev, cur, i, prevmap;"
             // Lists, each owning the next through a marked entry, under a map.
             "top = ds_map_create(); prev = ds_list_create(); ds_map_add_list(top, \"chain\", prev);"
             "for (i = 1; i < " + depth + "; i += 1) {"
             "  cur = ds_list_create(); ds_list_add(prev, \"pad\", cur); ds_list_mark_as_list(prev, 1); prev = cur;"
             "}"
             "ds_map_destroy(top);"
             "show_debug_message(\"lists \" + string(ds_exists(top, ds_type_map)) + string(ds_exists(prev, ds_type_list))"
             "  + \" next ids \" + string(ds_list_create()) + \" \" + string(ds_map_create()));"
             // Lists and maps owning one another (every 50th a map: each map is large).
             "top = ds_map_create(); prev = top; prevmap = true;"
             "for (i = 1; i < " + depth + "; i += 1) {"
             "  if (i % 50 == 0) {"
             "    cur = ds_map_create();"
             "    if (prevmap) ds_map_add_map(prev, \"next\", cur); else { ds_list_add(prev, cur); ds_list_mark_as_map(prev, 0); }"
             "  } else {"
             "    cur = ds_list_create();"
             "    if (prevmap) ds_map_add_list(prev, \"next\", cur); else { ds_list_add(prev, cur); ds_list_mark_as_list(prev, 0); }"
             "  }"
             "  prev = cur; prevmap = i % 50 == 0;"
             "}"
             "ds_map_destroy(top);"
             "show_debug_message(\"mixed \" + string(ds_exists(top, ds_type_map)) + string(ds_exists(prev, ds_type_list))"
             "  + \" next ids \" + string(ds_list_create()) + \" \" + string(ds_map_create()));"
             "game_end();")});
  g.Place(obj, 0, 0);

  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 5;
  options.timeoutSeconds = 120;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Every id came free again: the lowest ones are handed out next.
  EXPECT_TRUE(r.Printed("lists 00 next ids 0 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("mixed 00 next ids 1 1")) << r.Describe();
}

// An array nested 300,000 deep, built by a script loop, lives in a list: the
// walks a running game makes over it (its text, the list's record written and
// read back, JSON) stay bounded, and destroying the list frees the whole nest.
SGame DeepArrayGame() {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_deep",
      {Event(kCreate, 0,
             "var l, m, a, b, i, t, back;"
             "a = 0; a[0] = 1;"
             "for (i = 0; i < 300000; i += 1) { b = 0; b[0] = a; a = b; }"
             "b = 0;"
             "l = ds_list_create(); ds_list_add(l, a, \"after\"); a = 0;"
             "b = ds_list_find_value(l, 0); b[1] = 2;"  // a copy on write, one level
             "show_debug_message(\"text \" + string(string_length(string(b))));"
             "b = 0;"
             "t = ds_list_write(l);"
             "back = ds_list_create(); ds_list_read(back, t);"
             "show_debug_message(\"read \" + string(ds_list_size(back)) + \" \" + ds_list_find_value(back, 1)"
             "  + \" same \" + string(ds_list_write(back) == t));"
             "ds_list_destroy(back);"
             "m = ds_map_create(); ds_map_add(m, \"deep\", ds_list_find_value(l, 0));"
             "show_debug_message(\"json \" + string(string_length(json_encode(m)) > 0));"
             "ds_map_destroy(m);"
             "ds_list_destroy(l);"
             "show_debug_message(\"destroyed \" + string(ds_exists(l, ds_type_list)));"
             "game_end();")});
  g.Place(obj, 0, 0);
  return g;
}

TEST(EndToEndNestedContainers, DeepArrayNestInAListIsWalkedAndFreed) {
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 5;
  options.timeoutSeconds = 120;
  SRunResult r = RunGame(DeepArrayGame(), options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // string() prints 64 levels ("{ " and " }" each), then "{ ... }", and the copy's ",2".
  EXPECT_TRUE(r.Printed("text " + std::to_string(64 * 4 + 7 + 2))) << r.Describe();
  EXPECT_TRUE(r.Printed("Data structure write: arrays nested deeper than 32 levels were written empty"))
      << r.Describe();
  EXPECT_TRUE(r.Printed("read 2 after same 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("json 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("destroyed 0")) << r.Describe();

  // The tree interpreter releases values through the same path.
  SRunResult old = RunOnExecutor(DeepArrayGame(), true, 3);
  ASSERT_TRUE(old.exited) << old.Describe();
  EXPECT_EQ(old.exitCode, 0) << old.Describe();
  EXPECT_TRUE(old.Printed("destroyed 0")) << old.Describe();
}

}  // namespace
