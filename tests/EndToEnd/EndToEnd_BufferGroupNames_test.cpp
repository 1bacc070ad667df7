// A string without text (what buffer_md5 answers for a wrong buffer index)
// given as a group name or a group option is taken as the empty text: the
// game goes on instead of ending in a crash.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

TEST(EndToEndBufferGroupNames, AStringWithoutTextIsAnEmptyGroupNameAndOption) {
  SGame g;
  g.header.gameName = "GroupNames";
  g.Place(g.AddObject("obj_group",
                      {Event(kCreate, 0,
                             "b = buffer_create(1, buffer_fixed, 1);"
                             "v = buffer_md5(999, 0, 1);"
                             "show_debug_message(\"option \" + string(buffer_async_group_option(v, 1)));"
                             "buffer_async_group_begin(v);"
                             "show_debug_message(\"in group \" + string(buffer_save_async(b, \"a.bin\", 0, 1)));"
                             "show_debug_message(\"ended \" + string(buffer_async_group_end() >= 0));"
                             "game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.args = {"-noerrors"};  // the wrong index reports "Illegal Buffer Index"
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("option 0")) << r.Describe();
  // The group is open: the save waits for its end.
  EXPECT_TRUE(r.Printed("in group -1")) << r.Describe();
  EXPECT_TRUE(r.Printed("ended 1")) << r.Describe();
}
