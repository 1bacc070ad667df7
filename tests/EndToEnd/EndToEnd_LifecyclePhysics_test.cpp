// A physics room whose instances are destroyed while their bodies still
// touch: the contacts of that step's update reach neither side, as the
// ordinary collision stage skips destroyed instances; on both executors.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/EndToEnd.h"
#include "support/PhysicsBox.h"

using namespace EndToEnd;

namespace {

// A box rests on the ground, touching it every step; at step 5 the box
// destroys itself in its Step event, before the physics update.
TEST(EndToEndLifecycle, ADestroyedInstanceGetsNoCollisionEventsFromThatStepsPhysics) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFFFFFFFFu, 0, 0});
  g.rooms[0].physics = 1;
  g.rooms[0].gravityY = 10;
  g.rooms[0].pixelsToMetres = 0.1f;
  int32_t ground = AddBoxBody(g, "obj_ground", 0, 200, 20, {});
  int32_t box = AddBoxBody(g, "obj_box", 1, 16, 16,
                       {Event(kStep, 0, "if (global.n == 5) instance_destroy();"),
                        Event(kDestroy, 0, "show_debug_message(\"box destroyed \" + string(global.n));"),
                        Event(kCollision, uint32_t(ground), "show_debug_message(\"box hit \" + string(global.n));")});
  g.objects[size_t(ground)].events = {
      Event(kCreate, 0, "global.n = 0;"),
      Event(kStep, 1, "global.n += 1; if (global.n == 8) game_end();"),
      Event(kCollision, uint32_t(box), "show_debug_message(\"ground hit \" + string(global.n));")};
  g.Place(ground, 50, 200);
  g.Place(box, 100, 184);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "on the interpreter" : "on the virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 20);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    // The pair touched in the steps before, so the contact is there.
    EXPECT_TRUE(r.Printed("box hit 4")) << r.Describe();
    EXPECT_TRUE(r.Printed("ground hit 4")) << r.Describe();
    EXPECT_TRUE(r.Printed("box destroyed 5")) << r.Describe();
    EXPECT_FALSE(r.Printed("box hit 5")) << r.Describe();
    EXPECT_FALSE(r.Printed("ground hit 5")) << r.Describe();
  }
}


// Game code run from a Collision event while the step's contacts are being
// dispatched changes what later contacts touch. A ground holds three boxes
// apart, so three contacts arrive in one step; at step 5 the first event the
// ground gets runs one action. Lines "gone ID" mark instances destroyed or
// deactivated there: no later "hit" line may name them, and no pair is hit
// twice.
TEST(EndToEndLifecycle, CollisionEventsThatChangeTheWorldLeaveLaterContactsSound) {
  struct SCase {
    const char* name;
    const char* action;  // run as the ground, other = the box it touches
    bool oneFixture;     // one fixture a box: each pair once a step
  };
  const SCase cases[] = {
      {"destroy the other", "show_debug_message(\"gone \" + string(other.id)); with (other) instance_destroy();", true},
      {"destroy itself", "show_debug_message(\"gone \" + string(id)); instance_destroy();", true},
      {"destroy a later box",
       "with (obj_box) if (seen != global.n) { show_debug_message(\"gone \" + string(id)); instance_destroy(); }", true},
      {"deactivate a later box",
       "with (obj_box) if (seen != global.n) { show_debug_message(\"gone \" + string(id)); "
       "instance_deactivate_object(id); }",
       true},
      {"remove a later box's fixture", "with (obj_box) if (seen != global.n) physics_remove_fixture(id, extra);", false},
      {"delete a joint", "physics_joint_delete(global.joint);", true},
      {"make a physics instance", "instance_create(other.x, other.y - 40, obj_box);", true},
      {"bind a fixture", "physics_fixture_bind(global.fix, other);", false},
      {"change the world", "physics_world_gravity(0, -10); physics_pause_enable(true);", true},
      {"go to the room", "room_goto(room);", true},
      {"restart the room", "room_restart();", true},
      {"change a later box", "with (obj_box) if (seen != global.n) instance_change(obj_ball, true);", true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.sprites.push_back({"spr_block", 16, 16, 0xFFFFFFFFu, 0, 0});
    g.rooms[0].physics = 1;
    g.rooms[0].gravityY = 10;
    g.rooms[0].pixelsToMetres = 0.1f;
    int32_t ground = AddBoxBody(g, "obj_ground", 0, 200, 20, {});
    std::string extra = c.oneFixture ? "extra = -1;"
                                     : "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 8, 8); "
                                       "physics_fixture_set_density(f, 1); extra = physics_fixture_bind_ext(f, id, 8, 8);";
    int32_t box = AddBoxBody(g, "obj_box", 1, 16, 16,
                         {Event(kCreate, 0, "seen = -1; " + extra),
                          Event(kCollision, uint32_t(ground),
                                "show_debug_message(\"hit \" + string(id) + \" \" + string(other.id) + \" \" + "
                                "string(global.n));")});
    AddBoxBody(g, "obj_ball", 1, 16, 16, {});
    int32_t control = g.AddObject("obj_control", {}, -1);
    g.objects[size_t(control)].events = {
        Event(kCreate, 0,
              "show_debug_message(\"room start\"); global.n = 0; global.done = false; global.joint = -1; global.fix = physics_fixture_create(); "
              "physics_fixture_set_circle_shape(global.fix, 4); physics_fixture_set_density(global.fix, 1);"),
        Event(kStep, 1,
              "global.n += 1; if (global.n == 8) game_end(); if (global.n == 2) { var a, b; a = instance_find(obj_box, 0); "
              "b = instance_find(obj_box, 1); global.joint = physics_joint_distance_create(a, b, a.x, a.y, b.x, "
              "b.y, false); if (global.joint < 0) show_debug_message(\"no joint\"); }")};
    g.objects[size_t(ground)].events = {Event(
        kCollision, uint32_t(box),
        std::string("other.seen = global.n; show_debug_message(\"hit \" + string(id) + \" \" + string(other.id) + \" \" "
                    "+ string(global.n)); if (global.n == 5 && !global.done) { global.done = true; ") +
            c.action + " }")};
    g.Place(control, 0, 0);
    g.Place(ground, 20, 200);
    g.Place(box, 40, 184);
    g.Place(box, 100, 184);
    g.Place(box, 160, 184);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(interpreter ? "on the interpreter" : "on the virtual machine");
      SRunResult r = RunOnExecutor(g, interpreter, 20);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      std::set<std::string> gone, seen, before;
      std::istringstream in(r.output);
      for (std::string line; std::getline(in, line);) {
        // A room gone to or restarted starts over with the same ids.
        if (line == "room start") gone.clear(), seen.clear();
        if (line.rfind("gone ", 0) == 0) gone.insert(line.substr(5));
        if (line.rfind("hit ", 0) == 0 && line.substr(line.size() - 2) == " 4") before.insert(line);
        if (line.rfind("hit ", 0) != 0 || line.size() < 2 || line.substr(line.size() - 2) != " 5") continue;
        std::istringstream words(line.substr(4));
        std::string self, other;
        words >> self >> other;
        EXPECT_FALSE(gone.count(self) || gone.count(other)) << line << "\n" << r.Describe();
        if (c.oneFixture) {
          EXPECT_TRUE(seen.insert(line).second) << "twice: " << line << "\n" << r.Describe();
        }
      }
      EXPECT_FALSE(r.Printed("no joint")) << r.Describe();
      // The three boxes rest on the ground: both sides of three pairs.
      EXPECT_GE(before.size(), 6u) << r.Describe();
    }
  }
}

}  // namespace
