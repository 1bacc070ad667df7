// Tables a game fills one object at a time: collision pairs among many
// objects (parents set and handlers cleared at run time), objects added and
// deleted by the thousand, and physics particle groups made and freed. The
// last entry works and the collision events keep their order.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

constexpr int32_t kChildren = 3000;

// Each collision event adds "self>other " to the log, the last child of o_p
// written L; the controller prints the log at the end of the first step.
std::string Hit() {
  return "var s, t; s = string(object_index); t = string(other.object_index);"
         "if (object_index == global.last) s = \"L\"; if (other.object_index == global.last) t = \"L\";"
         "global.log += s + \">\" + t + \" \";";
}

SGame CollisionGame() {
  SGame g;
  g.sprites.push_back({"spr", 8, 8, 0xFF0000FFu});
  std::string children = std::to_string(kChildren);
  // Objects 0 .. 8; o_d (4) and o_f (7) get parents at run time, o_b's handler
  // for o_e is cleared, and kChildren objects are added as children of o_p
  // (one instance, of the last), with kChildren more added and deleted.
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0,
                      "global.log = \"\"; object_set_parent(o_d, o_p); object_set_parent(o_f, o_e);"
                      "object_event_clear(o_b, ev_collision, o_e); var i, c;"
                      "for (i = 0; i < " + children + "; i += 1) { c = object_add(); object_set_parent(c, o_p); }"
                      "global.last = c; object_set_sprite(c, spr); instance_create(0, 0, c);"
                      "for (i = 0; i < " + children + "; i += 1) { c = object_add(); object_delete(c); }"
                      "show_debug_message(\"deleted \" + string(object_exists(c)) + \" \" + string(c - global.last));"),
                Event(kStep, 2, "show_debug_message(\"log \" + global.log); game_end();")});
  int32_t a = g.AddObject("o_a", {Event(kCollision, 2, Hit()), Event(kCollision, 3, Hit()), Event(kCollision, 1, Hit())}, 0);
  int32_t b = g.AddObject("o_b", {Event(kCollision, 1, Hit()), Event(kCollision, 5, Hit())}, 0);
  int32_t c = g.AddObject("o_c", {Event(kCollision, 6, Hit())}, 0);  // catches o_p's children too
  int32_t d = g.AddObject("o_d", {}, 0);
  int32_t e = g.AddObject("o_e", {Event(kCollision, 3, Hit())}, 0);
  int32_t p = g.AddObject("o_p", {Event(kCollision, 2, Hit()), Event(kCollision, 8, Hit())}, 0);
  int32_t f = g.AddObject("o_f", {}, 0);
  int32_t h = g.AddObject("o_h", {Event(kCollision, 4, Hit())}, 0);  // o_d handles o_h first, through o_p
  g.Place(ctl, 0, 0);
  for (int32_t o : {a, b, c, d, e, p, f, h}) g.Place(o, 0, 0);
  return g;
}

TEST(EndToEndGrowthObjects, CollisionEventsAmongManyObjectsFireInTheirOrder) {
  SGame g = CollisionGame();
  const std::string want = "1>2 2>1 1>3 3>4 3>6 3>L 4>2 4>8 8>4 5>3 6>2 6>8 7>3 L>2 L>8 ";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("deleted 0 " + std::to_string(kChildren))) << r.Describe();
    EXPECT_TRUE(r.Printed("log " + want)) << r.Describe();
  }
}

// Particle group ids: the lowest freed id comes back first (deleted or joined
// into another), and after the freed ones the next never used.
TEST(EndToEndGrowthObjects, ParticleGroupIdsReuseTheLowestFreedAmongThousands) {
  SGame g;
  g.rooms[0].physics = 1;
  g.Place(g.AddObject(
              "o_ctl",
              {Event(kCreate, 0,
                     "physics_particle_set_radius(1); var i, n, s;"
                     "for (i = 0; i < 3000; i += 1) {"
                     "  physics_particle_group_begin(0, 0, 10, 10, 0, 0, 0, 0, c_blue, 1, 1, 0);"
                     "  physics_particle_group_circle(2, 0); n = physics_particle_group_end(0); }"
                     "physics_particle_group_delete(1700); physics_particle_group_delete(5);"
                     "physics_particle_group_join(2998, 40);"
                     "s = string(n);"
                     "for (i = 0; i < 4; i += 1) {"
                     "  physics_particle_group_begin(0, 0, 10, 10, 0, 0, 0, 0, c_blue, 1, 1, 0);"
                     "  physics_particle_group_circle(2, 0); s += \" \" + string(physics_particle_group_end(0)); }"
                     "show_debug_message(\"groups \" + s + \" \" + string(physics_particle_group_count(2999) > 0));"
                     "game_end();")}),
          0, 0);
  SRunResult r = RunOnExecutor(g, false, 3);
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("groups 2999 5 40 1700 3000 1")) << r.Describe();
}

}  // namespace
