// A view that follows an object follows the first instance of the object's
// family in join order (the one instance_find(obj, 0) names), whatever the
// instances' depths: a later instance drawn in front must not take over.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndViewFollow, FollowsTheFirstJoinedInstanceNotTheFrontmost) {
  SGame g;
  g.rooms[0].width = 2000;
  g.rooms[0].flags = 1;  // views enabled
  // The later instance of each kind is drawn in front of the earlier one.
  int32_t ship = g.AddObject("obj_ship", {Event(kCreate, 0, "if (x > 600) depth = -10;")});
  int32_t base = g.AddObject("obj_base", {});
  int32_t scout = g.AddObject("obj_scout", {});
  g.objects[size_t(scout)].parent = base;
  g.objects[size_t(scout)].depth = -10;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kStep, 0,
             "frames += 1;"
             "if (frames == 3) {"
             "  show_debug_message(\"views \" + string(view_xview[0]) + \" \" + string(view_xview[1])"
             "    + \" first \" + string(instance_find(obj_ship, 0)) + \" \" + string(instance_find(obj_base, 0)));"
             "  instance_deactivate_object(instance_find(obj_ship, 0));"
             "}"
             "if (frames == 6) {"
             "  show_debug_message(\"after \" + string(view_xview[0]));"
             "  game_end();"
             "}"),
       Event(kCreate, 0, "frames = 0;")});
  // A view as wide as twice its border centres on the instance it follows.
  AssetWriter::SRoomViewRecord follow;
  follow.width = 320;
  follow.height = 240;
  follow.portWidth = 320;
  follow.portHeight = 240;
  follow.hborder = 160;
  follow.object = ship;
  g.rooms[0].views.push_back(follow);
  follow.object = base;
  g.rooms[0].views.push_back(follow);
  g.Place(ctl, 0, 0);         // 100001
  g.Place(ship, 400, 100);    // 100002
  g.Place(ship, 900, 100);    // 100003, in front
  g.Place(base, 1200, 100);   // 100004
  g.Place(scout, 1700, 100);  // 100005, a descendant in front

  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 30;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("views 240 1040 first 100002 100004")) << r.Describe();
  // With the first one deactivated, the next of the family takes over.
  EXPECT_TRUE(r.Printed("after 740")) << r.Describe();
}

}  // namespace
