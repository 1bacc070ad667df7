// Collision queries in a running game among a crowd of instances: a mover
// asks place_meeting ahead of itself until a wall stops it, then which
// instance instance_place and collision_rectangle name (the first in the
// object's join order, or in the room's depth order for all); a runner
// crosses a wall and its collision event fires once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// A solid square of the given side, as a PNG file's bytes.
std::string SquarePng(int32_t side) {
  std::vector<uint8_t> px(size_t(side) * side * 4, 0xFF);
  uint32_t bytes = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), side, side, &bytes);
  std::string out(reinterpret_cast<const char*>(png), bytes);
  MEM_FREE(png);
  return out;
}

TEST(EndToEndCollisions, MovingInstancesMeetTheFirstInTheListsOrder) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t base = g.AddObject("obj_base", {});
  int32_t wall = g.AddObject("obj_wall", {}, 0);
  g.objects[size_t(wall)].parent = base;
  g.objects[size_t(wall)].solid = true;
  // A post is a wall drawn in front: first in the room's depth order.
  int32_t post = g.AddObject("obj_post", {}, 0);
  g.objects[size_t(post)].parent = base;
  g.objects[size_t(post)].depth = -1;
  int32_t mover = g.AddObject(
      "obj_mover",
      {Event(kCreate, 0, "done = false;"),
       Event(kStep, 0,
             "if (done) exit;"
             "if (!place_meeting(x + 8, y, obj_base)) { x += 8; exit; }"
             "done = true;"
             "show_debug_message(\"blocked at \" + string(x)"
             "  + \" family \" + string(instance_place(x + 8, y, obj_base))"
             "  + \" all \" + string(instance_place(x + 8, y, all)));"
             "show_debug_message(\"rect \" + string(collision_rectangle(180, 90, 230, 120, obj_base, false, true))"
             "  + \" \" + string(collision_rectangle(180, 90, 230, 120, all, false, true)));"
             "show_debug_message(\"dust \" + string(instance_position(5, 305, obj_dust)) + \" free \""
             "  + string(place_free(x + 8, y)) + \" empty \" + string(place_empty(x, y + 100)));")},
      0);
  g.objects[size_t(mover)].depth = -5;
  int32_t runner = g.AddObject(
      "obj_runner",
      {Event(kCreate, 0, "hit = 0;"), Event(kStep, 0, "x += 8;"),
       Event(kCollision, uint32_t(wall),
             "hit += 1; if (hit == 1) show_debug_message(\"hit \" + string(other.id) + \" at \" + string(x));")},
      0);
  int32_t dust = g.AddObject("obj_dust", {Event(kStep, 0, "x += 1; if (x > 600) x = 0;")}, 0);
  g.objects[size_t(dust)].depth = 10;
  g.Place(wall, 200, 100);    // 100001
  g.Place(post, 196, 100);    // 100002: overlaps the wall, joined after it
  g.Place(mover, 100, 100);   // 100003
  g.Place(wall, 300, 200);    // 100004
  g.Place(runner, 220, 200);  // 100005
  // A drifting crowd below, wrapping round at the right edge.
  for (int32_t i = 0; i < 400; ++i) g.Place(dust, (i * 37) % 600, 300 + (i * 53) % 160);

  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 20;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  // Blocked when the box ahead (188..203) meets both the wall and the post.
  EXPECT_TRUE(r.Printed("blocked at 180 family 100001 all 100002")) << r.output;
  EXPECT_TRUE(r.Printed("rect 100001 100002")) << r.output;
  // The crowd has drifted ten steps by then: dust 308, from (596, 304), has
  // wrapped round to x = 5; dust 0 has left (0, 300) for x = 10.
  EXPECT_TRUE(r.Printed("dust 100314 free 0 empty 1")) << r.output;
  // Box 292..307 meets the solid wall at 300..315 after nine steps: the
  // runner is put back where it was (284) before the event.
  EXPECT_TRUE(r.Printed("hit 100004 at 284")) << r.output;
}

// A persistent mover carried into a larger room meets that room's wall, not
// the first room's.
TEST(EndToEndCollisions, APersistentMoverMeetsTheNextRoomsWalls) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t wall = g.AddObject("obj_wall", {}, 0);
  int32_t mover = g.AddObject(
      "obj_mover",
      {Event(kStep, 0,
             "if (!place_meeting(x + 8, y, obj_wall)) { x += 8; exit; }"
             "show_debug_message(\"room \" + string(room) + \" blocked at \" + string(x) + \" by \""
             "  + string(instance_place(x + 8, y, obj_wall)));"
             "if (room == 0) { x = 100; room_goto(1); } else game_end();")},
      0);
  g.objects[size_t(mover)].persistent = true;
  g.Place(wall, 400, 100);   // 100001
  g.Place(mover, 100, 100);  // 100002
  AssetWriter::SRoomEntry next = g.rooms[0];
  next.name = "room_long";
  next.width = 3000;
  next.height = 200;
  next.instances.clear();
  AssetWriter::SRoomInstanceRecord w;
  w.object = wall;
  w.x = 300;
  w.y = 100;
  w.id = 100003;
  next.instances.push_back(w);
  g.header.lastInstanceId = 100003;
  g.rooms.push_back(next);
  g.header.roomOrder = {0, 1};

  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 80;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  // 388..403 meets the wall at 400; in the next room 292..307 meets the one at 300.
  EXPECT_TRUE(r.Printed("room 0 blocked at 380 by 100001")) << r.output;
  EXPECT_TRUE(r.Printed("room 1 blocked at 284 by 100003")) << r.output;
}

// A wall that never moves takes the box sprite_collision_mask gives its
// sprite at once: a point below the new box no longer meets it.
TEST(EndToEndCollisions, ACollisionMaskBoxReachesTheInstancesShowingTheSprite) {
  SGame g;
  int32_t wall = g.AddObject("obj_wall", {});
  int32_t control = g.AddObject(
      "obj_control",
      {Event(kCreate, 0,
             "s = sprite_add(\"square.png\", 1, false, false, 0, 0);"
             "with (obj_wall) sprite_index = other.s;"
             "show_debug_message(\"before \" + string(collision_point(40, 60, obj_wall, false, false)));"
             "sprite_collision_mask(s, false, 2, 0, 0, 31, 7, 1, 0);"),
       Event(kStep, 0,
             "show_debug_message(\"after \" + string(collision_point(40, 60, obj_wall, false, false))"
             "  + \" bottom \" + string(obj_wall.bbox_bottom) + \" top part \""
             "  + string(collision_point(40, 36, obj_wall, false, false)));"
             "game_end();")});
  g.Place(wall, 32, 32);     // 100001
  g.Place(control, 0, 0);

  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 10;
  options.gameFiles = {{"square.png", SquarePng(32)}};
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("before 100001")) << r.output;
  EXPECT_TRUE(r.Printed("after -4 bottom 39 top part 100001")) << r.output;
}

// A box scaled or moved past the 32-bit range keeps its edges (wrapped, as on the original) and the game
// goes on: its inclusive right and bottom edges are taken one below the exclusive ones without overflowing.
TEST(EndToEndCollisions, ABoxPastThirtyTwoBitsLeavesTheGameRunning) {
  SGame g;
  g.sprites.push_back({"spr_block", 32, 32, 0xFF00FF00u, 16, 16});
  g.AddObject("obj_block", {}, 0);
  int32_t probe = g.AddObject(
      "obj_probe",
      {Event(kCreate, 0,
             "var i; i = instance_create(100, 100, obj_block);"
             "i.image_xscale = 10000000000;"
             "show_debug_message(\"wide \" + string(i.bbox_left) + \" \" + string(i.bbox_right));"
             "i.image_xscale = 1; i.image_angle = 30; i.y = 5000000000;"
             "show_debug_message(\"far \" + string(i.bbox_top) + \" \" + string(i.bbox_bottom));"
             "game_end();")});
  g.Place(probe, 0, 0);
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 5;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("wide -2147483648 2147483647")) << r.Describe();
  EXPECT_TRUE(r.Printed("far -2147483648 2147483647")) << r.Describe();
}

}  // namespace
