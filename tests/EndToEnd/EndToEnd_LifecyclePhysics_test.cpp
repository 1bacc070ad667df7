// A physics room whose instances are destroyed while their bodies still
// touch: the contacts of that step's update reach neither side, as the
// ordinary collision stage skips destroyed instances; on both executors.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

int32_t AddBox(SGame& g, const std::string& name, float density, int32_t w, int32_t h,
               std::vector<AssetWriter::SObjectEvent> events) {
  int32_t o = g.AddObject(name, std::move(events), 0);
  AssetWriter::SObjectEntry& e = g.objects[size_t(o)];
  e.physics = true;
  e.shape = 1;
  e.density = density;
  e.restitution = 0;
  e.points = {{0.0f, 0.0f}, {float(w), 0.0f}, {float(w), float(h)}, {0.0f, float(h)}};
  return o;
}

// A box rests on the ground, touching it every step; at step 5 the box
// destroys itself in its Step event, before the physics update.
TEST(EndToEndLifecycle, ADestroyedInstanceGetsNoCollisionEventsFromThatStepsPhysics) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFFFFFFFFu, 0, 0});
  g.rooms[0].physics = 1;
  g.rooms[0].gravityY = 10;
  g.rooms[0].pixelsToMetres = 0.1f;
  int32_t ground = AddBox(g, "obj_ground", 0, 200, 20, {});
  int32_t box = AddBox(g, "obj_box", 1, 16, 16,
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

}  // namespace
