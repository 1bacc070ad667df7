// Physics particles against the world's fixtures, in games run through the
// real start-up: particles dropped on thin floors (edges, chains, a 4 px box)
// rest on them as a body of the same size does, whatever the fixture kind, and
// two spring groups joined while flying apart stay together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SGame PhysicsRoom(float gravityY) {
  SGame g;
  g.rooms[0].physics = 1;
  g.rooms[0].gravityX = 0;
  g.rooms[0].gravityY = gravityY;
  g.rooms[0].pixelsToMetres = 0.1f;
  return g;
}

SRunResult RunFor(const SGame& g, int32_t maxFrames) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = maxFrames;
  return RunGame(g, o);
}

// The number printed after "tag " on its own line; NAN when missing.
double Reading(const SRunResult& r, const std::string& tag) {
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    double v;
    if (line.rfind(tag + " ", 0) == 0 && std::sscanf(line.c_str() + tag.size() + 1, "%lf", &v) == 1) return v;
  }
  return NAN;
}

// Prints "lowest Y" and "highest Y", the largest and smallest y of every
// particle, and each particle's y on one line.
const char* const kParticleSpread = R"(
var n, b, lowest, highest, ys, i, px, py;
n = physics_particle_count();
b = buffer_create(8 * n + 8, 1, 1);
physics_particle_get_data(b, 2);
buffer_seek(b, 0, 0);
lowest = -100000; highest = 100000; ys = "";
for (i = 0; i < n; i += 1) {
  px = buffer_read(b, 8);
  py = buffer_read(b, 8);
  lowest = max(lowest, py); highest = min(highest, py); ys += " " + string(py);
}
buffer_delete(b);
show_debug_message("lowest " + string(lowest));
show_debug_message("highest " + string(highest));
show_debug_message("count " + string(n));
show_debug_message("each" + ys);
)";

struct SFloorCase {
  const char* name;
  const char* shape;  // LCL making fixture f's shape, the floor's top at the instance's y
  int32_t floorY;     // where the floor instance stands (the top is at 400)
  int32_t radius;     // particle radius, px
  int32_t dropLo, dropHi;
};

// Eleven particles of the case's radius dropped from dropLo to dropHi px onto
// the floor (so they meet it at every phase of a step), a dynamic circle body
// of the same radius dropped dropHi px beside them. After four seconds every
// particle rests on the floor as the body does.
void DropOnFloor(const SFloorCase& c) {
  SCOPED_TRACE(c.name);
  SGame g = PhysicsRoom(10);
  g.scripts.push_back({"report_particles", kParticleSpread});
  int32_t floorObj = g.AddObject("obj_floor", {});
  // Fixtures collide only where a collision event asks for it.
  g.AddObject("obj_ball", {Event(kCollision, uint32_t(floorObj), "x = x;")});
  char create[1024];
  std::snprintf(create, sizeof create,
                "fl = instance_create(320, %d, obj_floor);"
                "f = physics_fixture_create(); %s physics_fixture_set_density(f, 0);"
                "physics_fixture_bind(f, fl); physics_fixture_delete(f);"
                "physics_particle_set_radius(%d);"
                "for (i = 0; i <= 10; i += 1)"
                "  physics_particle_create(0, 50 + 50 * i, 400 - (%d + (%d - %d) * i / 10), 0, 0, c_white, 1, 0);"
                "ball = instance_create(600, %d, obj_ball);"
                "fb = physics_fixture_create(); physics_fixture_set_circle_shape(fb, %d);"
                "physics_fixture_set_density(fb, 1); physics_fixture_bind(fb, ball); physics_fixture_delete(fb);"
                "steps = 0;",
                c.floorY, c.shape, c.radius, c.dropLo, c.dropHi, c.dropLo, 400 - c.dropHi, c.radius);
  int32_t ctl = g.AddObject(
      "obj_control",
      {Event(kCreate, 0, create),
       Event(kStep, 0,
             "steps += 1; if (steps == 240) { report_particles();"
             " show_debug_message(\"body \" + string(ball.phy_position_y)); game_end(); }")});
  g.Place(ctl, 0, 0);
  SRunResult r = RunFor(g, 300);
  ASSERT_TRUE(r.exited) << r.Describe();
  double body = Reading(r, "body"), lowest = Reading(r, "lowest"), highest = Reading(r, "highest");
  ASSERT_FALSE(std::isnan(body) || std::isnan(lowest) || std::isnan(highest)) << r.Describe();
  EXPECT_EQ(Reading(r, "count"), 11.0) << r.Describe();
  // The body's centre rests one radius (and Box2D's skin) above the top.
  EXPECT_NEAR(body, 400.0 - c.radius, 0.5) << r.Describe();
  // Every particle rests at one height, above the floor: a lone particle
  // floats where the pressure of its fixture contact carries its weight, less
  // than a radius above where the body rests.
  EXPECT_NEAR(lowest, highest, 0.5) << r.Describe();
  EXPECT_LE(lowest, body + 0.5) << r.Describe();
  EXPECT_GE(highest, body - c.radius) << r.Describe();
}

TEST(EndToEndPhysicsParticleWorld, ParticlesDroppedOnThinFloorsRestOnThemAsABodyDoes) {
  const char* edge = "physics_fixture_set_edge_shape(f, -300, 0, 300, 0);";
  const char* chain =
      "physics_fixture_set_chain_shape(f, false); physics_fixture_add_point(f, -300, 0);"
      " physics_fixture_add_point(f, 300, 0);";
  const char* box = "physics_fixture_set_box_shape(f, 300, 2);";
  const SFloorCase cases[] = {
      {"edge, radius 3", edge, 400, 3, 100, 400},  {"edge, radius 1", edge, 400, 1, 10, 100},
      {"chain, radius 3", chain, 400, 3, 100, 400}, {"chain, radius 1", chain, 400, 1, 10, 100},
      {"4 px box, radius 3", box, 402, 3, 100, 400}, {"4 px box, radius 1", box, 402, 1, 10, 100},
  };
  for (const SFloorCase& c : cases) DropOnFloor(c);
}

// The sweep of the fixture kinds: in cells 400 px apart (gravity 0, particle
// radius 2 px, so no particle moves more than 4 px a step), one fixture each:
// kind 0 a circle of radius 1 px, 1 a box 40 x 1 px, 2 an edge 40 px long, 3 a
// chain of two such edges meeting at the centre. A particle starts 15 px from
// the centre in one of 8 directions (10 degrees off the axes and the
// diagonals): still fixtures are shot at from there at 60, 170 or 100000 px/s
// (the last held to a diameter a step), kinematic ones move onto a particle at
// rest at 120 or 600 px/s. Each step every particle is checked against its
// fixture: one found on the far side of a flat fixture within its span (or
// inside the box), or behind the circle within the circle's radius of its line
// of approach (through it, not round it), has crossed it. Prints a line per
// crossing cell, then "crossed N of M".
const char* const kSweepCreate = R"(
physics_particle_set_radius(2);
n = 0;
for (kind = 0; kind < 4; kind += 1)
for (mv = 0; mv < 2; mv += 1)
for (sp = 0; sp < 3 - mv; sp += 1)
for (d = 0; d < 8; d += 1) {
  cx = 200 + (n mod 16) * 400; cy = 200 + (n div 16) * 400;
  inst = instance_create(cx, cy, obj_fix);
  f = physics_fixture_create();
  if (kind == 0) physics_fixture_set_circle_shape(f, 1);
  if (kind == 1) physics_fixture_set_box_shape(f, 20, 0.5);
  if (kind == 2) physics_fixture_set_edge_shape(f, -20, 0, 20, 0);
  if (kind == 3) { physics_fixture_set_chain_shape(f, false); physics_fixture_add_point(f, -20, 0);
                   physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 20, 0); }
  physics_fixture_set_density(f, 0);
  if (mv) physics_fixture_set_kinematic(f);
  physics_fixture_bind(f, inst); physics_fixture_delete(f);
  a = degtorad(10 + 45 * d); dx = cos(a); dy = sin(a);
  if (mv) speed = 120 + 480 * sp; else if (sp == 0) speed = 60; else if (sp == 1) speed = 170; else speed = 100000;
  if (mv) { physics_particle_create(0, cx + 15 * dx, cy + 15 * dy, 0, 0, c_white, 1, 0);
            inst.phy_linear_velocity_x = speed * dx; inst.phy_linear_velocity_y = speed * dy; }
  else physics_particle_create(0, cx + 15 * dx, cy + 15 * dy, -speed * dx, -speed * dy, c_white, 1, 0);
  cell_fix[n] = inst; cell_kind[n] = kind; cell_dx[n] = dx; cell_dy[n] = dy; cell_crossed[n] = 0;
  if (mv) how = " moving "; else how = " still ";
  cell_name[n] = "kind " + string(kind) + how + string(speed) + " px/s at " + string(10 + 45 * d);
  n += 1;
}
steps = 0;
)";

const char* const kSweepStep = R"(
var b, i, px, py, lx, ly, along, side, crossed;
b = buffer_create(16 * n + 16, 1, 1);
physics_particle_get_data(b, 2);
buffer_seek(b, 0, 0);
for (i = 0; i < n; i += 1) {
  px = buffer_read(b, 8); py = buffer_read(b, 8);
  lx = px - cell_fix[i].phy_position_x; ly = py - cell_fix[i].phy_position_y;
  along = lx * cell_dx[i] + ly * cell_dy[i];
  if (cell_kind[i] == 0) {
    // Through the circle, not round it: behind it within its radius of the line.
    if (along < 0 && abs(lx * cell_dy[i] - ly * cell_dx[i]) < 1) cell_crossed[i] = 1;
  } else {
    side = ly * sign(cell_dy[i]);
    if (abs(lx) < 20 && ((cell_kind[i] == 1 && side < 0.5) || side < 0)) cell_crossed[i] = 1;
  }
}
buffer_delete(b);
steps += 1;
if (steps == 30) {
  crossed = 0;
  for (i = 0; i < n; i += 1) if (cell_crossed[i]) { crossed += 1; show_debug_message("crossing: " + cell_name[i]); }
  show_debug_message("crossed " + string(crossed) + " of " + string(n));
  show_debug_message("kinematic " + string(cell_fix[n - 1].phy_kinematic));
  game_end();
}
)";

TEST(EndToEndPhysicsParticleWorld, NoParticleCrossesAFixtureOfAnyKindStillOrMovingAtAnySpeed) {
  SGame g = PhysicsRoom(0);
  g.AddObject("obj_fix", {});
  int32_t ctl = g.AddObject("obj_control", {Event(kCreate, 0, kSweepCreate), Event(kStep, 0, kSweepStep)});
  g.Place(ctl, 0, 0);
  SRunResult r = RunFor(g, 60);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("kinematic 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("crossed 0 of 160")) << r.Describe();
}

// Prints "tag W", the width of the particles of groups argument0 and
// argument1 (the same group once joined) taken together.
const char* const kGroupsWidth = R"(
var lo, hi, k, g, n, b, i, px, py;
lo = 100000; hi = -100000;
for (k = 0; k < 2; k += 1) {
  g = argument[k];
  n = physics_particle_group_count(g);
  b = buffer_create(8 * n + 8, 1, 1);
  physics_particle_group_get_data(g, b, 2);
  buffer_seek(b, 0, 0);
  for (i = 0; i < n; i += 1) {
    px = buffer_read(b, 8);
    py = buffer_read(b, 8);
    lo = min(lo, px); hi = max(hi, px);
  }
  buffer_delete(b);
}
show_debug_message(argument2 + " " + string(hi - lo));
)";

// Two touching 30 x 30 groups flying apart at 30 px/s each, joined at once,
// beside two more that are not joined: after a second the joined pair is as
// wide as it was (60 px), the other has come apart (about 120 px).
TEST(EndToEndPhysicsParticleWorld, GroupsJoinedWhileFlyingApartStayTogether) {
  struct SCase {
    const char* name;
    int32_t flags;
  };
  for (const SCase& c : {SCase{"spring", 8}, SCase{"elastic", 16}}) {
    SCOPED_TRACE(c.name);
    SGame g = PhysicsRoom(0);
    g.scripts.push_back({"report_width", kGroupsWidth});
    char create[1536];
    std::snprintf(create, sizeof create,
                  "physics_particle_set_radius(2);"
                  "physics_particle_group_begin(%d, 0, 135, 100, 0, -30, 0, 0, c_white, 1, 1, 0);"
                  "physics_particle_group_box(15, 15, 0); a = physics_particle_group_end(0);"
                  "physics_particle_group_begin(%d, 0, 165, 100, 0, 30, 0, 0, c_white, 1, 1, 0);"
                  "physics_particle_group_box(15, 15, 0); b = physics_particle_group_end(0);"
                  "physics_particle_group_begin(%d, 0, 135, 300, 0, -30, 0, 0, c_white, 1, 1, 0);"
                  "physics_particle_group_box(15, 15, 0); c = physics_particle_group_end(0);"
                  "physics_particle_group_begin(%d, 0, 165, 300, 0, 30, 0, 0, c_white, 1, 1, 0);"
                  "physics_particle_group_box(15, 15, 0); d = physics_particle_group_end(0);"
                  "report_width(a, b, \"start\");"
                  "physics_particle_group_join(a, b);"
                  "steps = 0;",
                  c.flags, c.flags, c.flags, c.flags);
    int32_t ctl = g.AddObject(
        "obj_control", {Event(kCreate, 0, create),
                        Event(kStep, 0,
                              "steps += 1; if (steps == 60) { report_width(a, a, \"joined\");"
                              " report_width(c, d, \"apart\"); game_end(); }")});
    g.Place(ctl, 0, 0);
    SRunResult r = RunFor(g, 100);
    ASSERT_TRUE(r.exited) << r.Describe();
    double start = Reading(r, "start"), joined = Reading(r, "joined"), apart = Reading(r, "apart");
    ASSERT_FALSE(std::isnan(start) || std::isnan(joined) || std::isnan(apart)) << r.Describe();
    EXPECT_NEAR(start, 57.0, 3.0) << r.Describe();
    EXPECT_GT(apart, start + 50.0) << r.Describe();
    EXPECT_LT(joined, start + 15.0) << r.Describe();
  }
}

// Each particle setter refuses what its system cannot use with an error
// report and keeps the value it had. The report's form, unanswered, ends the
// game after the event, so each refusal runs in a game of its own.
TEST(EndToEndPhysicsParticleWorld, ParticleSettersRefuseUnusableValuesAndKeepTheirOwn) {
  struct SCase {
    const char* call;
    const char* getter;
    const char* kept;
    const char* message;
  };
  const char* count = "The maximum particle count must not be below the particles that exist";
  const char* radius = "The particle radius must be positive";
  const char* density = "The particle density must be positive";
  const char* scale = "The particle gravity scale must be finite";
  const SCase cases[] = {
      {"physics_particle_set_max_count(1)", "physics_particle_get_max_count()", "5", count},
      {"physics_particle_set_max_count(-1)", "physics_particle_get_max_count()", "5", count},
      {"physics_particle_set_radius(0)", "physics_particle_get_radius()", "4", radius},
      {"physics_particle_set_radius(-2)", "physics_particle_get_radius()", "4", radius},
      {"physics_particle_set_density(0)", "physics_particle_get_density()", "3", density},
      {"physics_particle_set_density(-1)", "physics_particle_get_density()", "3", density},
      {"physics_particle_set_damping(-0.5)", "physics_particle_get_damping()", "0",
       "The particle damping must not be negative"},
      {"physics_particle_set_gravity_scale(big * 10)", "physics_particle_get_gravity_scale()", "-2", scale},
      {"physics_particle_set_gravity_scale(big * 10 - big * 10)", "physics_particle_get_gravity_scale()", "-2", scale},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.call);
    SGame g = PhysicsRoom(10);
    std::string create =
        "physics_particle_create(0, 10, 10, 0, 0, c_white, 1, 0);"
        "physics_particle_create(0, 20, 10, 0, 0, c_white, 1, 0);"
        "physics_particle_set_max_count(5); physics_particle_set_radius(4); physics_particle_set_density(3);"
        "physics_particle_set_damping(0); physics_particle_set_gravity_scale(-2); big = power(10, 308);" +
        std::string(c.call) + "; show_debug_message(\"kept \" + string(" + c.getter + ")); game_end();";
    g.Place(g.AddObject("obj_control", {Event(kCreate, 0, create)}), 0, 0);
    SRunResult r = RunFor(g, 10);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed(std::string("kept ") + c.kept)) << r.Describe();
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.Describe();
  }
  // 0 is no maximum, whatever the count.
  SGame g = PhysicsRoom(10);
  g.Place(g.AddObject("obj_control",
                      {Event(kCreate, 0,
                             "physics_particle_create(0, 10, 10, 0, 0, c_white, 1, 0);"
                             "physics_particle_set_max_count(0);"
                             "show_debug_message(\"max \" + string(physics_particle_get_max_count())); game_end();")}),
          0, 0);
  SRunResult r = RunFor(g, 10);
  EXPECT_TRUE(r.Printed("max 0")) << r.Describe();
  EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.Describe();
}

}  // namespace
