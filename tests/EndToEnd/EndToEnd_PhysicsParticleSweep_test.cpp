// The sweep of particles against floors, in games run through the real
// start-up: every particle flag, loose and in groups of every group flag
// (none, solid, rigid, both), against every fixture kind (edge, chain, a box
// 1 px and one 40 px thick, a circle, a polygon) on static, kinematic and
// dynamic bodies, dropped, driven sideways, with the floor moving, and packed
// closer than their radius asks. One game per scenario holds every cell in a
// row, 1500 px apart (so that a particle thrown off one floor never comes
// back under it off another cell's), and prints a line per cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Builds the cells. Set by the scenario: BODY (0 static, 1 kinematic,
// 2 dynamic), SUPPORT (a dynamic floor rests on two static blocks under its
// ends), GX, GY (the block's centre, relative to the cell), VX, VY (its
// speed), FVX, FVY (the floor's), HW, HH (the block's half sizes) and RAD0
// (the radius the blocks are made at; the particles then take radius 3).
// A floor's top is at y 300, its span 300 px (a circle of radius 40).
const char* const kCellsCreate = R"(
var pflag, cx, off, bottom, fl, f, k, s, flags, gk, gx, gy, xx, yy, sp, kind, pf, st;
pflag[0] = 0; pflag[1] = 8; pflag[2] = 16; pflag[3] = 32; pflag[4] = 64; pflag[5] = 128; pflag[6] = 256;
physics_particle_set_radius(RAD0);
sp = 1.5 * RAD0;
n = 0;
for (kind = 0; kind < 6; kind += 1)
for (pf = 0; pf < 7; pf += 1)
for (gk = 0; gk < 5; gk += 1) {
  cx = (n - 105) * 1500;
  off = 0; bottom = 0;
  if (kind == 2) { off = 0.5; bottom = 1; }
  if (kind == 3) { off = 20; bottom = 40; }
  if (kind == 4) off = 40;
  if (kind == 5) bottom = 11.33;
  fl = instance_create(cx, 300 + off, obj_floor);
  f = physics_fixture_create();
  if (kind == 0) physics_fixture_set_edge_shape(f, -150, 0, 150, 0);
  if (kind == 1) { physics_fixture_set_chain_shape(f, false); for (k = -150; k <= 150; k += 100) physics_fixture_add_point(f, k, 0); }
  if (kind == 2) physics_fixture_set_box_shape(f, 150, 0.5);
  if (kind == 3) physics_fixture_set_box_shape(f, 150, 20);
  if (kind == 4) physics_fixture_set_circle_shape(f, 40);
  if (kind == 5) { physics_fixture_set_polygon_shape(f); physics_fixture_add_point(f, -150, 0); physics_fixture_add_point(f, 150, 0);
                   physics_fixture_add_point(f, 150, 10); physics_fixture_add_point(f, 0, 30); physics_fixture_add_point(f, -150, 10); }
  if (BODY == 2) physics_fixture_set_density(f, 1); else physics_fixture_set_density(f, 0);
  if (BODY == 1) physics_fixture_set_kinematic(f);
  physics_fixture_bind(f, fl); physics_fixture_delete(f);
  fl.phy_linear_velocity_x = FVX; fl.phy_linear_velocity_y = FVY;
  if (SUPPORT) for (s = -1; s <= 1; s += 2) {
    if (kind == 4) st = instance_create(cx + 30 * s, 300 + 40 + 26.46 + 5, obj_support);
    else st = instance_create(cx + 140 * s, 300 + bottom + 5, obj_support);
    f = physics_fixture_create(); physics_fixture_set_box_shape(f, 5, 5); physics_fixture_set_density(f, 0);
    physics_fixture_bind(f, st); physics_fixture_delete(f);
  }
  flags = pflag[pf]; gx = cx + GX; gy = GY;
  cell_first[n] = physics_particle_count();
  if (gk == 0) {
    for (yy = -HH; yy <= HH; yy += sp) for (xx = -HW; xx <= HW; xx += sp)
      physics_particle_create(flags, gx + xx, gy + yy, VX, VY, c_white, 1, 0);
  } else {
    physics_particle_group_begin(flags, gk - 1, gx, gy, 0, VX, VY, 0, c_white, 1, 1, 0);
    physics_particle_group_box(HW, HH, 0); physics_particle_group_end(0);
  }
  cell_last[n] = physics_particle_count();
  cell_fix[n] = fl; cell_kind[n] = kind; cell_off[n] = off;
  cell_name[n] = "kind " + string(kind) + " flags " + string(flags) + " group " + string(gk - 1);
  n += 1;
}
physics_particle_set_radius(3);
steps = 0;
)";

// After STEPS steps: for each cell, how many particles are
// inside the floor or below its top within its span (in the floor's own frame),
// and the depth of the lowest particle within the span below the top (negative:
// above it).
const char* const kCellsReport = R"(
var b, c, i, fl, a, ca, sa, dx, dy, lx, ly, sink, below, lowest, total, bad;
steps += 1;
if (steps < STEPS) exit;
total = physics_particle_count();
b = buffer_create(8 * total + 8, 1, 1);
physics_particle_get_data(b, 2);
buffer_seek(b, 0, 0);
bad = 0;
for (c = 0; c < n; c += 1) {
  fl = cell_fix[c]; a = degtorad(fl.phy_rotation); ca = cos(a); sa = sin(a);
  below = 0; lowest = -1000;
  for (i = cell_first[c]; i < cell_last[c]; i += 1) {
    dx = buffer_read(b, 8) - fl.phy_position_x; dy = buffer_read(b, 8) - fl.phy_position_y;
    lx = dx * ca + dy * sa; ly = dy * ca - dx * sa;
    if (cell_kind[c] == 4) {
      sink = 40 - sqrt(lx * lx + ly * ly);
      lowest = max(lowest, sink);
      if (sink > 0) below += 1;
    } else if (abs(lx) < 150) {
      sink = ly + cell_off[c];
      lowest = max(lowest, sink);
      if (sink > 0) below += 1;
    }
  }
  if (below > 0) bad += 1;
  show_debug_message("cell " + cell_name[c] + ": below " + string(below) + " of " + string(cell_last[c] - cell_first[c])
                     + ", lowest " + string(lowest));
}
buffer_delete(b);
show_debug_message("through " + string(bad) + " of " + string(n));
game_end();
)";

struct SScenario {
  const char* name;
  int32_t body;  // 0 static, 1 kinematic, 2 dynamic
  bool support;
  float gx, gy, vx, vy, fvx, fvy, hw, hh, rad0;
  int32_t roomSpeed = 30, steps = 100;
};

std::string Substitute(std::string text, const SScenario& s) {
  char buf[64];
  auto put = [&](const char* key, double v) {
    std::snprintf(buf, sizeof buf, "%g", v);
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
      text.replace(at, strlen(key), buf);
  };
  put("STEPS", s.steps);
  put("SUPPORT", s.support ? 1 : 0);
  put("BODY", s.body);
  put("RAD0", s.rad0);
  put("FVX", s.fvx);
  put("FVY", s.fvy);
  put("GX", s.gx);
  put("GY", s.gy);
  put("VX", s.vx);
  put("VY", s.vy);
  put("HW", s.hw);
  put("HH", s.hh);
  return text;
}

void RunScenario(const SScenario& s) {
  SCOPED_TRACE(s.name);
  SGame g;
  g.rooms[0].physics = 1;
  g.rooms[0].gravityX = 0;
  g.rooms[0].gravityY = 10;
  g.rooms[0].pixelsToMetres = 0.1f;
  g.rooms[0].speed = s.roomSpeed;
  int32_t support = g.AddObject("obj_support", {});
  g.AddObject("obj_floor", {Event(kCollision, uint32_t(support), "x = x;")});
  int32_t ctl = g.AddObject(
      "obj_control",
      {Event(kCreate, 0, "show_debug_message(\"scenario " + std::string(s.name) + "\");" + Substitute(kCellsCreate, s)),
       Event(kStep, 0, Substitute(kCellsReport, s))});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = s.steps + 100;
  // The game ends itself once its steps are done: the bound only catches a
  // game that hangs, far past what a machine shared with other work takes.
  o.timeoutSeconds = 1200;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  std::istringstream in(r.output);
  std::string line, failing;
  int32_t cells = 0;
  while (std::getline(in, line)) {
    size_t at = line.find(": below ");
    int32_t below = 0;
    if (line.rfind("cell ", 0) != 0 || at == std::string::npos) continue;
    ++cells;
    if (std::sscanf(line.c_str() + at, ": below %d", &below) != 1 || below > 0) failing += line + "\n";
  }
  EXPECT_EQ(cells, 210) << r.Describe();
  EXPECT_EQ(failing, "");
}

// Scale 0.1, gravity 10, particle radius 3 px; blocks 60 x 30 px.
const SScenario kDropped[] = {
    {"dropped at 600 px/s, static", 0, false, 0, 150, 0, 600, 0, 0, 30, 15, 3},
    {"dropped at 600 px/s, kinematic", 1, false, 0, 150, 0, 600, 0, 0, 30, 15, 3},
    {"dropped at 600 px/s, dynamic", 2, true, 0, 150, 0, 600, 0, 0, 30, 15, 3},
    {"dropped from rest, static", 0, false, 0, 0, 0, 0, 0, 0, 30, 15, 3},
    {"dropped from rest, static, 60 steps a second", 0, false, 0, 0, 0, 0, 0, 0, 30, 15, 3, 60, 200},
};
const SScenario kSideways[] = {
    {"sideways at 40 px/s, static", 0, false, -100, 150, 40, 600, 0, 0, 30, 15, 3},
    {"sideways at 40 px/s, kinematic", 1, false, -100, 150, 40, 600, 0, 0, 30, 15, 3},
    {"sideways at 40 px/s, dynamic", 2, true, -100, 150, 40, 600, 0, 0, 30, 15, 3},
};
const SScenario kMoving[] = {
    {"kinematic floor rising at 300 px/s", 1, false, 0, 250, 0, 0, 0, -300, 30, 15, 3},
    {"kinematic floor sliding at 30 px/s", 1, false, 0, 270, 0, 0, 30, 0, 30, 15, 3},
    {"dynamic floor thrown up at 300 px/s", 2, false, 0, 150, 0, 600, 0, -300, 30, 15, 3},
};
// Made at radius 4/3 px (2 px apart), then given radius 3 px.
const SScenario kPacked[] = {
    {"packed 2 px apart, dropped at 600 px/s, static", 0, false, 0, 150, 0, 600, 0, 0, 10, 6, 4.0f / 3.0f},
    {"packed 2 px apart, at rest on the floor, static", 0, false, 0, 290, 0, 0, 0, 0, 10, 6, 4.0f / 3.0f},
};

TEST(EndToEndPhysicsParticleSweep, DroppedOnEveryFloorNoParticleEndsBelowIt) {
  for (const SScenario& s : kDropped) RunScenario(s);
}

TEST(EndToEndPhysicsParticleSweep, DrivenSidewaysOnEveryFloorNoParticleEndsBelowIt) {
  for (const SScenario& s : kSideways) RunScenario(s);
}

TEST(EndToEndPhysicsParticleSweep, MovingFloorsCarryEveryBlockAboveThem) {
  for (const SScenario& s : kMoving) RunScenario(s);
}

TEST(EndToEndPhysicsParticleSweep, BlocksPackedCloserThanTheirRadiusStayAboveTheFloor) {
  for (const SScenario& s : kPacked) RunScenario(s);
}

}  // namespace
