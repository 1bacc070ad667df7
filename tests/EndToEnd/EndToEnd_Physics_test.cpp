// Physics rooms in whole games: bodies from the objects' own physics
// settings, collision events from contacts, springy joints and all 32
// collision categories, as a game run through the real start-up sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/EndToEnd.h"
#include "support/PhysicsBox.h"

using namespace EndToEnd;

namespace {

// A physics room (gravity down, 10 pixels a metre) with one 16 x 16 sprite.
SGame PhysicsGame(float gravityY) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFFFFFFFFu, 0, 0});
  g.rooms[0].physics = 1;
  g.rooms[0].gravityX = 0;
  g.rooms[0].gravityY = gravityY;
  g.rooms[0].pixelsToMetres = 0.1f;
  return g;
}

SRunResult RunPhysics(const SGame& g, int32_t frames) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = frames;
  return RunGame(g, o);
}

// Collision events print once per instance; `obj_box` reports where it ended.
const char* const kOnce = "if (!printed) { printed = true; show_debug_message(\"%s\"); }";

std::string Once(const std::string& text) {
  char buffer[256];
  snprintf(buffer, sizeof buffer, kOnce, text.c_str());
  return buffer;
}

const char* const kBoxReport =
    "steps += 1; if (steps == 80) { if (y > 178 && y < 190) show_debug_message(\"box rests on the ground\");"
    " else show_debug_message(\"box at \" + string(y)); }";

TEST(EndToEndPhysics, ObjectBodiesCollideAndBothEventsFire) {
  SGame g = PhysicsGame(10);
  int32_t ground = AddBoxBody(g, "obj_ground", 0, 200, 20, {});
  int32_t box = AddBoxBody(g, "obj_box", 1, 16, 16,
                        {Event(kCreate, 0,
                               "printed = false; steps = 0; show_debug_message(\"mass \" + string(phy_mass));"
                               " show_debug_message(\"dynamic \" + string(phy_dynamic));"),
                         Event(kCollision, uint32_t(ground), Once("box hit ground")), Event(kStep, 0, kBoxReport)});
  g.objects[size_t(ground)].events = {Event(kCreate, 0, "printed = false;"),
                                      Event(kCollision, uint32_t(box), Once("ground hit by box"))};
  g.Place(ground, 50, 200);
  g.Place(box, 100, 170);
  SRunResult r = RunPhysics(g, 90);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // 1.6 m x 1.6 m at density 1.
  EXPECT_TRUE(r.Printed("mass 2.56")) << r.Describe();
  EXPECT_TRUE(r.Printed("dynamic 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("box hit ground")) << r.Describe();
  EXPECT_TRUE(r.Printed("ground hit by box")) << r.Describe();
  EXPECT_TRUE(r.Printed("box rests on the ground")) << r.Describe();
  EXPECT_EQ(r.output.find("Variable Get"), std::string::npos) << r.Describe();
}

TEST(EndToEndPhysics, DistanceJointWithAFrequencySwings) {
  SGame g = PhysicsGame(0);
  int32_t anchor = AddBoxBody(g, "obj_anchor", 0, 16, 16, {});
  // Rest length 60 pixels; the bob is pulled 30 pixels further out, then
  // counts how often it passes the rest length in two seconds.
  const char* create =
      "j = physics_joint_distance_create(obj_anchor, id, 108, 108, x + 8, y + 8, false);"
      "physics_joint_set_value(j, phy_joint_frequency, 1);"
      "physics_joint_set_value(j, phy_joint_damping_ratio, 0);"
      "show_debug_message(\"frequency \" + string(physics_joint_get_value(j, phy_joint_frequency)));"
      "show_debug_message(\"length \" + string(physics_joint_get_value(j, phy_joint_length_1)));"
      "phy_position_x = x + 30; side = 1; crossings = 0; steps = 0; shortest = 1000;";
  const char* step =
      "steps += 1; d = point_distance(obj_anchor.x, obj_anchor.y, x, y); shortest = min(shortest, d);"
      "if (side > 0 && d < 55) { side = -1; crossings += 1; }"
      "if (side < 0 && d > 65) { side = 1; crossings += 1; }"
      "if (steps == 120) show_debug_message(\"crossings \" + string(crossings) + \" shortest \" + "
      "string(round(shortest)));";
  int32_t bob = AddBoxBody(g, "obj_bob", 1, 16, 16, {Event(kCreate, 0, create), Event(kStep, 0, step)});
  g.Place(anchor, 100, 100);
  g.Place(bob, 160, 100);
  SRunResult r = RunPhysics(g, 125);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("frequency 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("length 6.00")) << r.Describe();
  size_t at = r.output.find("crossings ");
  ASSERT_NE(at, std::string::npos) << r.Describe();
  int crossings = atoi(r.output.c_str() + at + 10);
  // A 1 Hz spring passes its rest length about four times in two seconds; a
  // rigid rod would never come back inside it.
  EXPECT_GE(crossings, 3) << r.Describe();
  size_t shortest = r.output.find("shortest ", at);
  ASSERT_NE(shortest, std::string::npos) << r.Describe();
  EXPECT_LT(atoi(r.output.c_str() + shortest + 9), 45) << r.Describe();
}

TEST(EndToEndPhysics, CategoriesAboveSixteenFilterContacts) {
  SGame g = PhysicsGame(10);
  // Seventeen objects that collide only with themselves take categories 0 to 16.
  for (int32_t i = 0; i < 17; ++i) {
    int32_t o = AddBoxBody(g, "obj_filler" + std::to_string(i), 0, 8, 8, {});
    g.objects[size_t(o)].events = {Event(kCollision, uint32_t(o), "x = x;")};
    g.Place(o, 10 * i, 10);
  }
  int32_t ground = AddBoxBody(g, "obj_ground", 0, 200, 20, {});
  int32_t box = AddBoxBody(g, "obj_box", 1, 16, 16,
                        {Event(kCreate, 0, "printed = false; steps = 0;"),
                         Event(kCollision, uint32_t(ground), Once("box hit ground")), Event(kStep, 0, kBoxReport)});
  // The ghost collides with the first filler only: it falls through the ground.
  int32_t ghost = AddBoxBody(g, "obj_ghost", 1, 16, 16,
                          {Event(kCreate, 0, "steps = 0;"), Event(kCollision, 0, "x = x;"),
                           Event(kStep, 0,
                                 "steps += 1; if (steps == 80) { if (y > 230) show_debug_message(\"ghost fell through\");"
                                 " else show_debug_message(\"ghost at \" + string(y)); }")});
  g.objects[size_t(ground)].events = {Event(kCreate, 0, "printed = false;"),
                                      Event(kCollision, uint32_t(box), Once("ground hit by box"))};
  g.Place(ground, 50, 200);
  g.Place(box, 100, 170);
  g.Place(ghost, 200, 170);
  SRunResult r = RunPhysics(g, 90);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.output.find("Unable to assign a collision category"), std::string::npos) << r.Describe();
  EXPECT_TRUE(r.Printed("box hit ground")) << r.Describe();
  EXPECT_TRUE(r.Printed("ground hit by box")) << r.Describe();
  EXPECT_TRUE(r.Printed("box rests on the ground")) << r.Describe();
  EXPECT_TRUE(r.Printed("ghost fell through")) << r.Describe();
}

// Gears couple two revolute joints; the library requires a gear to go before
// either of its joints, and each joint's second body to be dynamic. A gear
// whose joints share their second body holds two edges of that one body.
TEST(EndToEndPhysics, GearsGoBeforeTheirJointsAndNeedDynamicSecondBodies) {
  SGame g = PhysicsGame(0);
  AddBoxBody(g, "obj_wall", 0, 16, 16, {});
  AddBoxBody(g, "obj_dyn", 1, 16, 16, {});
  // Each joint's anchor 2 x (metres) is non-zero while it lives; a missing one reads 0 and reports.
  const char* create =
      "a = instance_create(40, 40, obj_wall); b = instance_create(80, 40, obj_dyn);"
      "c = instance_create(120, 40, obj_dyn);"
      "r1 = physics_joint_revolute_create(a, b, 88, 48, 0, 0, false, 0, 0, false, false);"
      "r2 = physics_joint_revolute_create(c, b, 88, 48, 0, 0, false, 0, 0, false, false);"
      "g1 = physics_joint_gear_create(a, c, r1, r2, 1);"
      "d = instance_create(40, 100, obj_wall); e = instance_create(80, 100, obj_dyn);"
      "h = instance_create(160, 100, obj_wall); f = instance_create(120, 100, obj_dyn);"
      "r3 = physics_joint_revolute_create(d, e, 88, 108, 0, 0, false, 0, 0, false, false);"
      "r4 = physics_joint_revolute_create(h, f, 128, 108, 0, 0, false, 0, 0, false, false);"
      "g2 = physics_joint_gear_create(e, f, r3, r4, 2);"
      "p = instance_create(40, 160, obj_wall); q = instance_create(80, 160, obj_dyn);"
      "s = instance_create(120, 160, obj_dyn);"
      "r5 = physics_joint_revolute_create(p, q, 88, 168, 0, 0, false, 0, 0, false, false);"
      "r6 = physics_joint_revolute_create(p, s, 128, 168, 0, 0, false, 0, 0, false, false);"
      "g3 = physics_joint_gear_create(q, s, r5, r6, 1);"
      "show_debug_message(\"gears \" + string(g1 > 0) + string(g2 > 0) + string(g3 > 0));"
      "steps = 0;";
  const char* step =
      "steps += 1;"
      "if (steps == 2) { with (b) instance_destroy(); with (d) instance_destroy(); physics_joint_delete(r5); }"
      // The destroyed instances have gone by the next step.
      "if (steps == 3) {"
      "  show_debug_message(\"after \" + string(physics_joint_get_value(r1, phy_joint_anchor_2_x) != 0)"
      "    + string(physics_joint_get_value(g1, phy_joint_anchor_2_x) != 0)"
      "    + string(physics_joint_get_value(r3, phy_joint_anchor_2_x) != 0)"
      "    + string(physics_joint_get_value(g2, phy_joint_anchor_2_x) != 0)"
      "    + string(physics_joint_get_value(g3, phy_joint_anchor_2_x) != 0));"
      "  show_debug_message(\"kept \" + string(physics_joint_get_value(r4, phy_joint_anchor_2_x) != 0)"
      "    + string(physics_joint_get_value(r6, phy_joint_anchor_2_x) != 0));"
      "}"
      // A static second body: revolute(w, t) and revolute(t, w) with w static.
      "if (steps == 4) {"
      "  w = instance_create(40, 220, obj_wall); t = instance_create(80, 220, obj_dyn);"
      "  r7 = physics_joint_revolute_create(w, t, 88, 228, 0, 0, false, 0, 0, false, false);"
      "  r8 = physics_joint_revolute_create(t, w, 88, 228, 0, 0, false, 0, 0, false, false);"
      "  show_debug_message(\"static gear \" + string(physics_joint_gear_create(w, t, r7, r8, 1)));"
      // A gear over two joints onto t stays to the room's end, which frees it first.
      "  v = instance_create(120, 220, obj_wall);"
      "  r9 = physics_joint_revolute_create(v, t, 88, 228, 0, 0, false, 0, 0, false, false);"
      "  show_debug_message(\"last gear \" + string(physics_joint_gear_create(w, v, r7, r9, 1) > 0));"
      "}"
      "if (steps == 5) { show_debug_message(\"went on\"); game_end(); }";
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, create), Event(kStep, 0, step)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 10;
  o.args = {"-noerrors"};  // the reports go on without a dialog
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("gears 111")) << r.Describe();
  EXPECT_TRUE(r.Printed("static gear -1")) << r.Describe();
  EXPECT_NE(r.output.find("A gear joint needs joints whose second body is dynamic"), std::string::npos)
      << r.Describe();
  EXPECT_TRUE(r.Printed("after 00000")) << r.Describe();
  EXPECT_NE(r.output.find("A joint does not exist"), std::string::npos) << r.Describe();
  EXPECT_TRUE(r.Printed("kept 11")) << r.Describe();
  EXPECT_TRUE(r.Printed("last gear 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("went on")) << r.Describe();
}

}  // namespace
