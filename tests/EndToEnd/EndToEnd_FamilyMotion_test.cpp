// The motion and collision built-ins as a game uses them: speed and direction,
// friction and gravity applied by the step, moving into contact, out of and
// off walls, place and position tests, collision shapes, distances and the
// geometry tests.
#include <gtest/gtest.h>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

// Runs the motion and collision built-ins inside one Step event, so the mover stays where the rows
// put it: the engine's own movement comes only after the event. The first list ends by setting
// speed, friction and gravity; the step that follows applies them, and the second list reads the
// outcome one step later. Each row starts from the state the rows before it left, so inserting,
// dropping or reordering one can change later answers.
TEST(EndToEndFamily, MotionAndCollisions) {
  SGame g;
  // A 16 by 16 block with its origin at the top left, shared by all three objects, so an instance
  // at x covers x to x + 15. The expected distances and contact positions all follow from this
  // size.
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t wall = g.AddObject("obj_wall", {}, 0);
  // Only the wall is solid, which separates the solid tests from the general ones: at (40, 40)
  // place_free answers 1 although the thing stands there, while place_empty answers 0.
  g.objects[size_t(wall)].solid = true;
  // Not solid, so it stops only the calls that regard all instances: move_contact_all going left
  // from x = 70 at y = 40 halts at 56, just right of the thing's box of 40..55.
  int32_t thing = g.AddObject("obj_thing", {}, 0);
  // The mover's box is 100..115 by 100..115 at (100, 100); the wall's 160..175.
  const std::string home = "x = 100; y = 100; speed = 0;";
  // Up to the first motion_set the rows only ask questions and rely on the mover resting at (100,
  // 100). For example, distance_to_object(obj_wall) is 160 - 115 = 45, and contact with the wall
  // ends at x = 144, where the box reaches 159. Wrapping follows the 320 by 240 room: with margin
  // 16, x = -17 becomes -17 + 320 + 2 * 16 = 335. The bounces start at 142 with speed 4, because
  // the next position, 146..161, would overlap the wall. The motion settings must stay last, as
  // later rows would disturb them.
  const std::vector<FamilyRows::SRow> first = {
      {"place_free(150, 100)", "0"},
      {"place_free(140, 100)", "1"},
      {"place_free(40, 40)", "1"},
      {"place_empty(40, 40)", "0"},
      {"place_empty(200, 200)", "1"},
      {"place_meeting(150, 100, obj_wall)", "1"},
      {"place_meeting(100, 100, obj_wall)", "0"},
      {"place_meeting(40, 40, obj_thing)", "1"},
      {"x", "100"},
      {"place_snapped(16, 16)", "0"},
      {"place_snapped(10, 20)", "1"},
      {"place_snapped(0, 0)", "1"},
      {"position_empty(165, 105)", "0"},
      {"position_empty(5, 5)", "1"},
      {"position_meeting(165, 105, obj_wall)", "1"},
      {"position_meeting(176, 105, obj_wall)", "0"},
      {"collision_point(165, 105, obj_wall, false, false)", "100001"},
      {"collision_point(105, 105, all, false, true)", "-4"},
      {"collision_point(105, 105, all, false, false)", "100003"},
      {"collision_rectangle(150, 90, 170, 99, obj_wall, false, false)", "-4"},
      {"collision_rectangle(150, 90, 170, 100, all, false, false)", "100001"},
      {"collision_circle(100, 100, 10, obj_wall, false, false)", "-4"},
      {"collision_circle(155, 108, 6, obj_wall, false, false)", "100001"},
      {"collision_ellipse(150, 100, 170, 110, obj_wall, false, false)", "100001"},
      {"collision_ellipse(140, 80, 158, 98, all, false, false)", "-4"},
      {"collision_line(0, 108, 319, 108, obj_wall, false, false)", "100001"},
      {"collision_line(0, 50, 319, 50, all, false, false)", "100002"},
      {"collision_line(0, 50, 30, 50, all, false, false)", "-4"},
      {"distance_to_point(120, 105)", "5"},
      {"distance_to_point(105, 105)", "0"},
      {"distance_to_point(118, 119)", "5"},
      {"distance_to_object(obj_wall)", "45"},
      {"distance_to_object(obj_mover)", "1000000"},
      {"distance_to_object(all)", "45"},
      {"point_distance(0, 0, 3, 4)", "5"},
      {"point_direction(0, 0, 0, -10)", "90"},
      {"point_direction(0, 0, 10, -10)", "45"},
      {"point_direction(0, 0, 0, 10)", "270"},
      {"point_distance_3d(0, 0, 0, 1, 2, 2)", "3"},
      {"point_in_rectangle(5, 5, 0, 0, 10, 10)", "1"},
      {"point_in_rectangle(5, 5, 10, 0, 0, 10)", "0"},
      {"point_in_triangle(5, 5, 0, 0, 10, 0, 0, 10)", "0"},
      {"point_in_triangle(5, 0, 0, 0, 10, 0, 0, 10)", "1"},
      {"point_in_circle(3, 4, 0, 0, 5)", "1"},
      {"point_in_circle(3, 4.1, 0, 0, 5)", "0"},
      {"rectangle_in_rectangle(0, 0, 20, 20, 5, 5, 10, 10)", "0"},
      {"rectangle_in_rectangle(6, 6, 8, 8, 5, 5, 10, 10)", "1"},
      {"rectangle_in_rectangle(8, 8, 12, 12, 5, 5, 10, 10)", "2"},
      {"rectangle_in_triangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10)", "1"},
      {"rectangle_in_triangle(4, 4, 8, 8, 0, 0, 10, 0, 0, 10)", "2"},
      {"rectangle_in_circle(-1, -1, 1, 1, 0, 0, 5)", "1"},
      {"rectangle_in_circle(4, 4, 10, 10, 0, 0, 5)", "0"},
      {"rectangle_in_circle(3, 0, 10, 1, 0, 0, 5)", "2"},
      Do("motion_set(90, 4);"),
      {"string(direction) + \" \" + string(speed) + \" \" + string(hspeed) + \" \" + string(vspeed)", "90 4 0 -4"},
      Do("motion_add(0, 4);"),
      {"string(direction) + \" \" + string(speed)", "45 5.66"},
      Do("motion_set(-90, 2);"),
      {"string(direction) + \" \" + string(vspeed)", "270 2"},
      Do("hspeed = 3; vspeed = 4;"),
      {"string(direction) + \" \" + string(speed)", "306.87 5"},
      Do("speed = 0; move_towards_point(100, 50, 3);"),
      {"string(direction) + \" \" + string(speed) + \" \" + string(vspeed)", "90 3 -3"},
      Do("direction = 180;"),
      {"string(hspeed) + \" \" + string(vspeed)", "-3 0"},
      Do("move_snap(32, 32);"),
      {"string(x) + \",\" + string(y)", "96,96"},
      Do("x = 47.9; move_snap(32, 0);"),
      {"x", "32"},
      Do("x = 48; move_snap(32, 0);"),
      {"x", "64"},
      Do("x = -1; move_wrap(true, false, 0);"),
      {"x", "319"},
      Do("x = 321; move_wrap(true, false, 0);"),
      {"x", "1"},
      // Past the margin on the left: just inside the margin on the right.
      Do("x = -17; move_wrap(true, false, 16);"),
      {"x", "335"},
      Do("y = 250; move_wrap(false, true, 0);"),
      {"y", "10"},
      Do(home + "move_contact_solid(0, 100);"),
      {"x", "144"},
      Do(home + "move_contact_solid(0, 20);"),
      {"x", "120"},
      Do(home + "move_contact(0);"),
      {"x", "144"},
      // Nothing to the left: no distance limit means at most 1000 pixels.
      Do("x = 20; y = 40; move_contact_all(180, 0);"),
      {"x", "-980"},
      Do("x = 70; y = 40; move_contact_all(180, 0);"),
      {"x", "56"},
      Do("x = 150; y = 100; move_outside_solid(180, 100);"),
      {"x", "144"},
      Do("x = 45; y = 40; move_outside_all(0, 100);"),
      {"x", "56"},
      {"move_outside_all(0, 100)", "0"},
      Do("x = 150; y = 100; move_contact(180);"),
      {"x", "144"},
      Do("x = 142; y = 100; hspeed = 4; vspeed = 0; move_bounce_solid(false);"),
      {"string(hspeed) + \" \" + string(vspeed)", "-4 0"},
      Do("x = 142; y = 100; motion_set(0, 4); move_bounce(true);"),
      {"string(direction) + \" \" + string(speed)", "180 4"},
      Do("x = 142; y = 100; motion_set(0, 4); move_bounce_all(false);"),
      {"hspeed", "-4"},
      Do("speed = 0; random_set_seed(7); move_random(32, 32);"),
      {"x mod 32 == 0 && y mod 32 == 0 && place_free(x, y) && x <= 304 && y <= 224", "1"},
      // The step applies friction, then gravity, then moves.
      Do("x = 20; y = 200; friction = 0.5; motion_set(0, 3); gravity = 0.25; gravity_direction = 270;"),
  };
  // Friction takes the speed from 3 to 2.5, then gravity adds 0.25 downwards, so (20, 200) becomes
  // (22.5, 200.25). The previous position equals the current one because it is taken again before
  // this Step event, while the start position keeps the place of creation despite all the jumps.
  const std::vector<FamilyRows::SRow> second = {
      {"string(hspeed) + \" \" + string(vspeed)", "2.50 0.25"},
      {"string(x) + \",\" + string(y)", "22.50,200.25"},
      {"string(xprevious) + \",\" + string(yprevious)", "22.50,200.25"},
      {"string(xstart) + \",\" + string(ystart)", "100,100"},
      Do("friction = 0; gravity = 0; speed = 0;"),
  };
  // The counter gives each list a step of its own; run in the same step, the second list would
  // read the position before friction, gravity and movement had acted.
  int32_t mover = g.AddObject(
      "obj_mover", {Event(kCreate, 0, "step = 0;"),
                    Event(kStep, 0,
                          "step += 1;\nif (step == 1) {\n" + FamilyRows::Text("first", first) +
                              "}\nif (step == 2) {\n" +
                              FamilyRows::Text("second", second) + "}\n")},
                   0);
  // Instance ids are handed out in order of placing, and the collision rows expect these exact
  // numbers, so a new instance goes after these three.
  g.Place(wall, 160, 100);   // 100001
  g.Place(thing, 40, 40);    // 100002
  g.Place(mover, 100, 100);  // 100003
  SRunOptions o;
  o.pixels = false;
  // The rows need two steps and no event ends the game, so the frame limit does; fewer than two
  // frames would leave the second list unrun.
  o.maxFrames = 4;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // The labels must match those given to the Step event's text, since they tie the printed answers
  // to their list.
  FamilyRows::Expect(r, "first", first);
  FamilyRows::Expect(r, "second", second);
}

}  // namespace
