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

}  // namespace
