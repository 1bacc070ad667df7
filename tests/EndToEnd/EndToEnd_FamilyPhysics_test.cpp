// The physics family in a running game: fixtures of every shape bound at run
// time and changed, forces, impulses and mass properties on object bodies,
// overlap tests, every joint kind, the world's pause, debug drawing read back
// from the frame, and LiquidFun particles and groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// Run by the controller at its creation. global.a and global.b are dynamic
// 16 x 16 bodies at (100, 100) and (160, 100), global.wall a static one at
// (40, 40); global.c and global.d are instances without bodies.
const std::vector<SRow> kRows = {
    FamilyRows::Do("physics_world_update_speed(60); physics_world_update_iterations(10); f = physics_fixture_create();"), {"f >= 0", "1"},
    FamilyRows::Do("physics_fixture_set_polygon_shape(f); physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 20, 0);physics_fixture_add_point(f, 20, 20); physics_fixture_add_point(f, 0, 20); physics_fixture_set_density(f, 1);physics_fixture_set_restitution(f, 0.5); physics_fixture_set_friction(f, 0.25);physics_fixture_set_collision_group(f, 0); physics_fixture_set_sensor(f, false);physics_fixture_set_linear_damping(f, 0); physics_fixture_set_angular_damping(f, 0);physics_fixture_set_awake(f, true); physics_fixture_set_kinematic(f);fi = physics_fixture_bind_ext(f, global.c, -10, -10);"), {"fi >= 0", "1"},
    // The body's own settings, asked by the instance the fixture was bound to.
    FamilyRows::Do("global.fi = fi; with (global.c) global.v = physics_get_friction(global.fi);"), {"global.v", "0.25"},
    FamilyRows::Do("with (global.c) global.v = physics_get_density(global.fi);"), {"global.v", "1"},
    FamilyRows::Do("with (global.c) global.v = physics_get_restitution(global.fi);"), {"global.v", "0.50"},
    FamilyRows::Do("with (global.c) global.v = physics_set_friction(global.fi, 0.75);"), {"global.v", "0"},
    FamilyRows::Do("with (global.c) global.v = physics_get_friction(global.fi);"), {"global.v", "0.75"},
    FamilyRows::Do("with (global.c) { physics_set_density(global.fi, 2); global.v = physics_get_density(global.fi); }"), {"global.v", "2"},
    FamilyRows::Do("with (global.c) { physics_set_restitution(global.fi, 0.25); global.v = physics_get_restitution(global.fi); }"), {"global.v", "0.25"},
    FamilyRows::Do("fe = physics_fixture_create(); physics_fixture_set_edge_shape(fe, 0, 0, 40, 0);"), {"physics_fixture_bind(fe, global.d) >= 0", "1"},
    FamilyRows::Do("fc = physics_fixture_create(); physics_fixture_set_chain_shape(fc, false); physics_fixture_add_point(fc, 0, 10);physics_fixture_add_point(fc, 20, 10); physics_fixture_add_point(fc, 40, 20);"), {"physics_fixture_bind(fc, global.d) >= 0", "1"},
    FamilyRows::Do("physics_fixture_delete(f); physics_fixture_delete(fe); physics_fixture_delete(fc);physics_fixture_delete(999);"), {"1", "1"},
    {"physics_remove_fixture(global.c, fi)", "1"},
    {"physics_remove_fixture(global.c, fi)", "0"},
    // Bodies of the objects.
    FamilyRows::Do("with (global.a) physics_mass_properties(5, 8, 8, 10);"), {"global.a.phy_mass", "5"},
    FamilyRows::Do("with (global.a) physics_apply_impulse(x + 8, y + 8, 10, 0);"), {"global.a.phy_speed_x > 0", "1"},
    FamilyRows::Do("with (global.a) physics_apply_angular_impulse(5);"), {"global.a.phy_angular_velocity != 0", "1"},
    FamilyRows::Do("with (global.a) global.v = physics_test_overlap(global.b.x, global.b.y, 0, obj_b);"), {"global.v", "1"},
    FamilyRows::Do("with (global.a) global.v = physics_test_overlap(x, y + 100, 0, obj_b);"), {"global.v", "0"},
    // Joints: each made, then deleted before the world steps.
    FamilyRows::Do("j1 = physics_joint_revolute_create(global.wall, global.a, 108, 108, -45, 45, true, 10, 5, true, false);"), {"j1 >= 0", "1"},
    {"physics_joint_get_value(j1, phy_joint_max_motor_torque)", "10"},
    FamilyRows::Do("physics_joint_enable_motor(j1, false); j2 = physics_joint_prismatic_create(global.wall, global.b, 168, 108, 1, 0, -10, 10, true, 10, 2, true, false);"), {"j2 >= 0", "1"},
    FamilyRows::Do("j3 = physics_joint_gear_create(global.a, global.b, j1, j2, 1);"), {"j3 >= 0", "1"},
    FamilyRows::Do("j4 = physics_joint_pulley_create(global.a, global.b, 108, 50, 168, 50, 8, 8, 8, 8, 1, false);"), {"j4 >= 0", "1"},
    FamilyRows::Do("j5 = physics_joint_wheel_create(global.a, global.b, 108, 108, 0, 1, false, 10, 0, 4, 0.7, false);"), {"j5 >= 0", "1"},
    FamilyRows::Do("j6 = physics_joint_weld_create(global.a, global.b, 130, 108, 0, 0, 0, false);"), {"j6 >= 0", "1"},
    FamilyRows::Do("j7 = physics_joint_friction_create(global.a, global.b, 130, 108, 5, 5, false);"), {"j7 >= 0", "1"},
    FamilyRows::Do("j8 = physics_joint_rope_create(global.a, global.b, 108, 108, 168, 108, 80, false);"), {"j8 >= 0", "1"},
    FamilyRows::Do("physics_joint_delete(j3); physics_joint_delete(j1); physics_joint_delete(j2); physics_joint_delete(j4);physics_joint_delete(j5); physics_joint_delete(j6); physics_joint_delete(j7); physics_joint_delete(j8);"), {"1", "1"},
    // LiquidFun particles.
    FamilyRows::Do("physics_particle_set_max_count(100);"), {"physics_particle_get_max_count()", "100"},
    FamilyRows::Do("physics_particle_set_radius(4);"), {"physics_particle_get_radius()", "4"},
    FamilyRows::Do("physics_particle_set_density(2);"), {"physics_particle_get_density()", "2"},
    FamilyRows::Do("physics_particle_set_damping(0.5);"), {"physics_particle_get_damping()", "0.50"},
    FamilyRows::Do("physics_particle_set_gravity_scale(2);"), {"physics_particle_get_gravity_scale()", "2"},
    FamilyRows::Do("p = physics_particle_create(0, 300, 50, 0, 0, c_red, 1, 7);"), {"physics_particle_count()", "1"},
    FamilyRows::Do("physics_particle_set_flags(p, 0); physics_particle_set_category_flags(7, 0);buf = buffer_create(256, 1, 1);"), {"physics_particle_get_data_particle(p, buf, 2 | 16)", "-1"},
    FamilyRows::Do("buffer_seek(buf, 0, 0);"), {"string(round(buffer_read(buf, 8))) + \" \" + string(round(buffer_read(buf, 8))) + \" \" + string(buffer_read(buf, 6))", "300 50 7"},
    {"physics_particle_get_data(buf, 2)", "-1"},
    FamilyRows::Do("physics_particle_group_begin(0, 0, 300, 150, 0, 0, 0, 0, c_blue, 1, 1, 3); physics_particle_group_circle(10, 0);g1 = physics_particle_group_end(0);"), {"physics_particle_group_count(g1) > 0", "1"},
    {"string(round(physics_particle_group_get_x(g1))) + \" \" + string(round(physics_particle_group_get_y(g1)))",
     "300 150"},
    {"string(round(physics_particle_group_get_centre_x(g1))) + \" \" + "
     "string(round(physics_particle_group_get_centre_y(g1)))",
     "300 150"},
    {"physics_particle_group_get_angle(g1)", "0"},
    {"physics_particle_group_get_mass(g1) > 0 && physics_particle_group_get_inertia(g1) > 0", "1"},
    {"string(physics_particle_group_get_vel_x(g1)) + \" \" + string(physics_particle_group_get_vel_y(g1)) + \" \" +"
     " string(physics_particle_group_get_ang_vel(g1))",
     "0 0 0"},
    {"physics_particle_group_get_data(g1, buf, 2)", "-1"},
    FamilyRows::Do("physics_particle_group_begin(0, 0, 350, 150, 0, 0, 0, 0, c_blue, 1, 1, 3); physics_particle_group_polygon(0);physics_particle_group_add_point(-10, -10, 0); physics_particle_group_add_point(10, -10, 0);physics_particle_group_add_point(10, 10, 0); physics_particle_group_add_point(-10, 10, 0);g2 = physics_particle_group_end(0);"), {"physics_particle_group_count(g2) > 0", "1"},
    FamilyRows::Do("physics_particle_set_group_flags(g2, 0);"), {"physics_particle_get_group_flags(g2)", "0"},
};

// Run at the third step: forces were applied at the first, the world paused at the second.
const std::vector<SRow> kStepRows = {
    {"global.b.phy_speed_y < 0", "1"},
    {"global.b.phy_angular_velocity != 0", "1"},
    {"global.b.x == global.pausedx", "1"},
    {"physics_particle_count()", "0"},
    FamilyRows::Do("physics_pause_enable(false);"), {"physics_get_density(0)", "-1"},  // no body here: reports, so it comes last
};

// The controller's Create event runs the first table, which needs no world step between its rows.
// The later Step events cover what only shows once the world has moved: forces, the pause and the
// removal of particles. The drawn debug view is checked from the pixels of one frame, so this test
// needs a real display and is skipped without one.
TEST(EndToEndFamily, Physics) {
  SGame g;
  g.sprites.push_back({"spr_block", 16, 16, 0xFFFFFFFFu, 0, 0});
  g.rooms[0].physics = 1;
  // With no gravity a body moves only by what the scripts apply to it. The row expecting global.b
  // to have a negative vertical speed then depends on the upward forces alone.
  g.rooms[0].gravityX = 0;
  g.rooms[0].gravityY = 0;
  // A pixel is a tenth of a metre, so a 16-pixel box is 1.6 metres wide in the world.
  g.rooms[0].pixelsToMetres = 0.1f;
  // Makes an object whose body is a 16 by 16 box with its corner at the instance's position, so
  // its centre is at (x + 8, y + 8). The entry is looked up after AddObject and not kept for the
  // next call, because adding another object can move the stored entries.
  auto body = [&g](const std::string& name, float density) {
    int32_t o = g.AddObject(name, {}, 0);
    AssetWriter::SObjectEntry& e = g.objects[size_t(o)];
    e.physics = true;
    e.shape = 1;
    e.density = density;
    e.points = {{0.0f, 0.0f}, {16.0f, 0.0f}, {16.0f, 16.0f}, {0.0f, 16.0f}};
    return o;
  };
  // Density 0 gives the wall a body that does not move, which makes it a fixed anchor for the
  // revolute and prismatic joints. The other two have mass and can be pushed.
  int32_t a = body("obj_a", 1), b = body("obj_b", 1), wall = body("obj_wall", 0);
  // This object has no body of its own, so the fixtures bound at run time are what give its
  // instances one. The scripts reach it by name, which leaves the index unused here.
  int32_t plain = g.AddObject("obj_plain", {});
  (void)plain;
  // Step 1 applies the forces, since a force needs a world step to become speed, while an impulse
  // changes it at once. The forces act at the centre of global.b, so the spin checked later comes
  // from the torque. Deleted particles leave LiquidFun at its next step, so that step must run
  // before the pause in step 2. Joining g2 into g1 and then deleting g1 clears both groups, and
  // step 3 can expect a count of 0. The saved x must not have changed by then.
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "global.a = instance_find(obj_a, 0); global.b = instance_find(obj_b, 0);"
             "global.wall = instance_find(obj_wall, 0); global.c = instance_create(200, 150, obj_plain);"
             "global.d = instance_create(250, 150, obj_plain); frames = 0;" +
                 FamilyRows::Text("row", kRows)),
       Event(kStep, 0,
             "frames += 1;"
             "if (frames == 1) {"
             "  with (global.b) { physics_apply_force(x + 8, y + 8, 0, -50); physics_apply_local_force(8, 8, 0, -50);"
             "    physics_apply_local_impulse(8, 8, 0, -1); physics_apply_torque(10); }"
             "  physics_particle_delete(p);"
             "  physics_particle_delete_region_box(300, 150, 5, 5); physics_particle_delete_region_circle(350, 150, 5);"
             "  l = ds_list_create(); ds_list_add(l, 290, 140, 310, 140, 310, 160);"
             "  physics_particle_delete_region_poly(l);"
             "  physics_particle_group_join(g1, g2); physics_particle_group_delete(g1);"
             "}"
             "if (frames == 2) { physics_pause_enable(true); global.pausedx = global.b.x; }"
             "if (frames == 3) {" +
                 FamilyRows::Text("step", kStepRows) + "}"),
       Event(kDraw, 0,
             "draw_set_colour(c_white); physics_world_draw_debug(phy_debug_render_shapes);"
             "with (global.a) physics_draw_debug();"
             "physics_particle_draw(0, 0, spr_block, 0);"
             "physics_particle_draw_ext(0, 0, spr_block, 0, 1, 1, 0, c_white, 1);")});
  // The rows depend on these places. The joint anchors (108, 108) and (168, 108) are the centres
  // of the two boxes, 60 apart, so the rope of 80 starts slack. The boxes do not touch, and the
  // overlap test succeeds only when global.a is tried at the position of global.b.
  g.Place(a, 100, 100);
  g.Place(b, 160, 100);
  g.Place(wall, 40, 40);
  // The controller comes after the bodies because its Create event looks them up with
  // instance_find and uses them straight away.
  g.Place(ctl, 0, 0);
  SRunOptions o;
  // The scripts finish in step 3 and the pixels are taken from frame 2, so 8 frames leave some to
  // spare.
  o.maxFrames = 8;
  o.onFrame = [](CFrame& f) {
    // By this frame the particles deleted in step 1 are gone. One group reached left to x = 290,
    // inside the counted area, and could otherwise have lit pixels there. The shapes reach from
    // (250, 150) to (290, 170), so the area leaves 5 pixels round them. Taking a single frame also
    // keeps the notes to one entry.
    if (f.number == 2) {
      // The edge and chain bound to global.d at (250, 150), drawn by the world's debug view.
      f.Note(std::to_string(FamilyRows::LitPixels(f, 245, 145, 295, 175)));
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  // This has to come before the checks below: without a display the game cannot run its frames,
  // and the test would fail instead of being skipped.
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // The labels are the ones given to Text when the scripts were built, so each table is compared
  // with its own printed lines.
  FamilyRows::Expect(r, "row", kRows);
  FamilyRows::Expect(r, "step", kStepRows);
  // The controller has no body, and the last row asks it for a density. Besides the -1 that the
  // row expects, the call has to report the reason in the output.
  EXPECT_NE(r.output.find("The instance does not have an associated physics representation"), std::string::npos)
      << r.Describe();
  // This must stop the test on failure, because the next check reads the first note, which would
  // not exist if frame 2 was never reached.
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // The edge alone is 40 pixels long, so more than 20 lit pixels shows that shapes were drawn
  // without depending on exactly how the lines are rasterised.
  EXPECT_GT(std::stoi(r.notes[0]), 20) << "the debug view drew no shapes: " << r.Describe();
}

}  // namespace
