// A physics room whose game makes a water group and a powder group through
// the particle built-ins: after two seconds on the ground the water has run
// flat and wide, the powder stands in a heap, and no particle was lost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// The groups' extents, read back through a buffer of particle positions.
const char* kExtentScript = R"(
b = buffer_create(4096, 1, 1);
physics_particle_group_get_data(argument0, b, 2);
n = physics_particle_group_count(argument0);
lo = 100000; hi = -100000; top = 100000; bottom = -100000;
for (i = 0; i < n; i += 1) {
  px = buffer_read(b, 8);
  py = buffer_read(b, 8);
  lo = min(lo, px); hi = max(hi, px); top = min(top, py); bottom = max(bottom, py);
}
buffer_delete(b);
show_debug_message(argument1 + " " + string(n) + " " + string(round(hi - lo)) + " " + string(round(bottom - top)) + " " + string(round(bottom)));
)";

TEST(EndToEndParticles, WaterRunsFlatAndPowderHeapsInAPhysicsRoom) {
  SGame g;
  g.rooms[0].physics = 1;
  g.rooms[0].gravityY = 10;
  g.rooms[0].pixelsToMetres = 0.1f;
  g.rooms[0].width = 640;
  g.scripts.push_back({"report_group", kExtentScript});
  // The controller is also the ground: a static box whose top is at y = 210.
  // The group shape and end built-ins are registered with one argument more
  // than they read, so the game passes a 0 there.
  int32_t obj = g.AddObject(
      "obj_tank",
      {Event(kCreate, 0,
             "f = physics_fixture_create();"
             "physics_fixture_set_box_shape(f, 320, 10);"
             "physics_fixture_set_density(f, 0);"
             "physics_fixture_bind(f, id);"
             "physics_fixture_delete(f);"
             "physics_particle_set_radius(3);"
             "physics_particle_group_begin(0, 0, 160, 150, 0, 0, 0, 0, c_blue, 1, 1, 1);"
             "physics_particle_group_box(12, 40, 0);"
             "water = physics_particle_group_end(0);"
             "physics_particle_group_begin(64, 0, 480, 150, 0, 0, 0, 0, c_yellow, 1, 1, 2);"
             "physics_particle_group_box(12, 40, 0);"
             "powder = physics_particle_group_end(0);"
             "report_group(water, \"start\");"
             "frames = 0;"),
       Event(kStep, 0,
             "frames += 1;"
             "if (frames == 120) { report_group(water, \"water\"); report_group(powder, \"powder\"); }")});
  g.Place(obj, 320, 220);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 125;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();

  auto line = [&](const std::string& tag, int* n, int* width, int* height, int* bottom) {
    std::istringstream in(r.output);
    std::string l;
    while (std::getline(in, l))
      if (l.rfind(tag + " ", 0) == 0) return std::sscanf(l.c_str() + tag.size(), "%d %d %d %d", n, width, height, bottom) == 4;
    return false;
  };
  int n0, w0, h0, b0, nw, ww, hw, bw, np, wp, hp, bp;
  ASSERT_TRUE(line("start", &n0, &w0, &h0, &b0)) << r.Describe();
  ASSERT_TRUE(line("water", &nw, &ww, &hw, &bw)) << r.Describe();
  ASSERT_TRUE(line("powder", &np, &wp, &hp, &bp)) << r.Describe();
  EXPECT_GT(n0, 50);
  EXPECT_EQ(nw, n0) << "water particles were lost";
  EXPECT_EQ(np, n0) << "powder particles were lost";
  EXPECT_LE(bw, 210) << "water went through the ground";
  EXPECT_LE(bp, 210) << "powder went through the ground";
  EXPECT_GT(ww, 3 * w0) << "the water did not spread";
  // The slope from a group's top to its edge, in degrees.
  auto slope = [](int width, int height) { return std::atan2(double(height), width / 2.0) * 180.0 / M_PI; };
  EXPECT_LT(slope(ww, hw), 5.0) << "the water did not run flat";
  EXPECT_GT(slope(wp, hp), 15.0) << "the powder did not keep a heap";
  EXPECT_GT(ww, 2 * wp);
}

// A particle made with the zombie flag (2) is removed at the next step, as
// one deleted is: the flags given to physics_particle_create are its flags.
TEST(EndToEndParticles, AParticleMadeWithTheZombieFlagGoesAtTheNextStep) {
  SGame g;
  g.rooms[0].physics = 1;
  g.rooms[0].gravityY = 0;
  g.rooms[0].pixelsToMetres = 0.1f;
  int32_t obj = g.AddObject(
      "obj_maker",
      {Event(kCreate, 0,
             "physics_particle_create(2, 100, 50, 0, 0, c_red, 1, 0);"
             "physics_particle_create(0, 150, 50, 0, 0, c_red, 1, 0);"
             "show_debug_message(\"made \" + string(physics_particle_count())); frames = 0;"),
       Event(kStep, 0,
             "frames += 1; if (frames == 3) { show_debug_message(\"left \" + string(physics_particle_count())); game_end(); }")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 6;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("made 2")) << r.Describe();
  EXPECT_TRUE(r.Printed("left 1")) << r.Describe();
}

}  // namespace
