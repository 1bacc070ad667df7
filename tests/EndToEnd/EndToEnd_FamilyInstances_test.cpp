// The instance, object and event built-ins as a game uses them: finding,
// counting, creating, copying, changing, destroying and (de)activating
// instances, reading and changing objects, performing events and with.
#include <gtest/gtest.h>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

// Plays small games headless and checks what instance, object and event calls do to them. The
// first game's controller works through four row lists, one per step, because activation changes
// settle between steps and later rows build on the state left by earlier ones. The same lists then
// serve as the expected values once the run has ended. A shared global.log string records which
// events ran and in what order. The second game has an object remove its own Step handler while it
// runs, and is played on both executors.
TEST(EndToEndFamily, InstancesObjectsAndEvents) {
  SGame g;
  // Sprites are numbered in the order they are pushed, so this one is 0 and spr_big is 1, as the
  // sprite_index rows expect. The sizes matter too: at (100, 100) a 16 pixel block misses the
  // point (116, 108), and only the 32 pixel sprite reaches (130, 130).
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  g.sprites.push_back({"spr_big", 32, 32, 0xFFFF0000u, 0, 0});
  // Parent and child: the child's user event adds to the log, then runs the parent's.
  int32_t parent = g.AddObject("obj_parent", {Event(kOther, 10, "global.log += \"P\";")}, 0);
  int32_t child = g.AddObject("obj_child", {Event(kOther, 10, "global.log += \"C\"; event_inherited();")}, 0);
  // The link makes instance_number(obj_parent) count the two children as well, giving 3, and gives
  // event_inherited a handler to run. With it, event_user(0) over instances 100001, 100002, 100003
  // and 100007 logs P, CP, CP, P, which is the expected PCPCPP.
  g.objects[size_t(child)].parent = parent;
  // No instance of this object is placed, so its Create event first runs after the controller has
  // set global.log. The expected "oodd" is one o for instance_create, one for instance_copy(true),
  // one d for changing the copy to obj_parent and one for destroying c. Changing c to the object
  // it already is adds nothing, nor does the second instance_destroy.
  int32_t other = g.AddObject("obj_other",
                              {Event(kCreate, 0, "made = 1; global.log += \"o\";"),
                               Event(kDestroy, 0, "global.log += \"d\";"),
                               Event(kOther, 11, "global.log += \"u1\";")});
  // Solid, depth and persistent get values of their own so that the object_get rows have something
  // to tell apart: persistent reads 1 here and 0 for obj_child. The depth of 5 also shows up in
  // the copied instance.
  g.objects[size_t(other)].solid = true;
  g.objects[size_t(other)].depth = 5;
  g.objects[size_t(other)].persistent = true;
  // The controller: no sprite, so it collides with nothing but through the
  // probe below; its checks run over three steps so that (de)activation drains.
  const std::vector<FamilyRows::SRow> first = {
      {"instance_number(obj_parent)", "3"},
      {"instance_number(obj_child)", "2"},
      {"instance_number(all)", "5"},
      {"instance_exists(100002)", "1"},
      {"instance_exists(obj_other)", "0"},
      {"instance_exists(noone)", "0"},
      {"instance_find(obj_child, 0)", "100002"},
      {"instance_find(obj_child, 1)", "100003"},
      {"instance_find(obj_child, 2)", "-4"},
      {"instance_find(obj_parent, -1)", "-4"},
      {"instance_find(100003, 0)", "100003"},
      {"instance_nearest(60, 60, obj_parent)", "100003"},
      {"instance_furthest(60, 60, obj_parent)", "100002"},
      {"instance_nearest(60, 60, 100003)", "-4"},
      {"instance_position(108, 108, obj_parent)", "100001"},
      {"instance_position(116, 108, obj_parent)", "-4"},
      {"probe.x", "0"},
      {"with_place(190, 95, obj_child)", "100002"},
      {"with_place(0, 0, obj_parent)", "-4"},
      {"with_meeting(45, 45, obj_child)", "1"},
      {"probe.x", "0"},
      Do("c = instance_create(300, 200, obj_other);"),
      {"c", "100006"},
      {"c.made", "1"},
      {"object_get_name(c.object_index)", "obj_other"},
      {"instance_number(all)", "6"},
      Do("with (c) global.k = instance_copy(true);"),
      {"global.k", "100007"},
      {"global.k.made", "1"},
      {"global.k.depth", "5"},
      {"instance_number(obj_other)", "2"},
      // The object lists change after the stage: obj_other still holds the
      // changed copy, and the pending change counts for obj_parent.
      Do("with (global.k) instance_change(obj_parent, true);"),
      {"global.k.object_index", "0"},
      {"global.k.sprite_index", "0"},
      {"instance_number(obj_parent)", "4"},
      {"instance_number(obj_other)", "2"},
      Do("with (c) instance_change(obj_other, true);"),
      Do("with (c) { instance_destroy(); instance_destroy(); }"),
      {"instance_exists(c)", "0"},
      {"instance_number(obj_other)", "1"},
      {"global.log", "oodd"},
      Do("global.log = \"\"; with (obj_parent) event_user(0);"),
      {"global.log", "PCPCPP"},
      Do("global.log = \"\"; with (100003) event_perform(ev_other, ev_user0);"),
      {"global.log", "CP"},
      Do("global.log = \"\"; event_perform_object(obj_other, ev_other, ev_user1);"),
      {"global.log", "u1"},
      Do("n = 0; with (obj_child) other.n += x;"),
      {"n", "250"},
      Do("with (all) if (object_index == obj_parent) other.n += 1;"),
      {"n", "252"},
      Do("instance_deactivate_object(obj_child);"),
      {"instance_exists(100002)", "0"},
      {"instance_number(obj_child)", "0"},
  };
  // Four instances remain active here: five placed and two created, less the destroyed c and the
  // two deactivated children. The region from 0 to 150 then takes out 100001 and 100003 but not
  // 100002 at x 200, and the smaller one from 40 to 60 brings back only 100003 of those two. The
  // last deactivation spares the caller, which must stay active to run the next step.
  const std::vector<FamilyRows::SRow> second = {
      {"instance_number(all)", "4"},
      {"instance_find(all, 0) != 100002 && instance_find(all, 1) != 100002", "1"},
      Do("instance_activate_object(obj_child);"),
      {"instance_exists(obj_child)", "1"},
      Do("instance_deactivate_region(0, 0, 150, 150, true, true);"),
      {"instance_exists(100001)", "0"},
      {"instance_exists(100003)", "0"},
      {"instance_exists(100002)", "1"},
      {"instance_exists(id)", "1"},
      Do("instance_activate_region(40, 40, 20, 20, true);"),
      {"instance_exists(100003)", "1"},
      Do("instance_activate_all();"),
      {"instance_exists(100001)", "1"},
      Do("instance_deactivate_all(true);"),
      {"instance_exists(probe)", "0"},
      {"instance_exists(id)", "1"},
  };
  // Only the controller is left from the step before. Activating everything is the last act here,
  // so that the position rows of the fourth step can find the instances again.
  const std::vector<FamilyRows::SRow> third = {
      {"instance_number(all)", "1"},
      {"instance_number(self)", "1"},
      Do("instance_activate_all();"),
  };
  // Instances activated in a step are found by position from the next one.
  const std::vector<FamilyRows::SRow> fourth = {
      {"instance_number(all)", "6"},
      Do("with (100001) instance_sprite(spr_big);"),
      {"(100001).sprite_index", "1"},
      {"position_meeting(130, 130, obj_parent)", "1"},
      Do("position_change(130, 130, obj_other, false);"),
      {"(100001).object_index", "2"},
      Do("position_destroy(55, 55);"),
      {"instance_exists(100003)", "0"},
      {"object_exists(obj_child)", "1"},
      {"object_exists(99)", "0"},
      {"object_name(obj_child)", "obj_child"},
      {"object_get_name(99)", "<undefined>"},
      {"object_get_sprite(obj_parent)", "0"},
      {"object_get_sprite(obj_other)", "-1"},
      {"object_get_solid(obj_other)", "1"},
      {"object_get_visible(obj_other)", "1"},
      {"object_get_persistent(obj_other)", "1"},
      {"object_get_persistent(obj_child)", "0"},
      {"object_get_depth(obj_other)", "5"},
      {"object_get_mask(obj_other)", "-1"},
      {"object_get_parent(obj_child)", "0"},
      {"object_get_parent(obj_parent)", "-1"},
      {"object_get_physics(obj_other)", "0"},
      {"object_get_depth(99)", "-1"},
      {"object_is_ancestor(obj_child, obj_parent)", "1"},
      {"object_is_ancestor(obj_child, obj_child)", "0"},
      {"object_is_ancestor(obj_parent, obj_child)", "0"},
      {"object_is_ancestor(99, obj_parent)", "-1"},
      Do("object_set_sprite(obj_other, spr_big); object_set_mask(obj_other, spr_block);"
         "object_set_solid(obj_other, false); object_set_visible(obj_other, 0.4);"
         "object_set_persistent(obj_other, 0.5); object_set_depth(2.7, -3.7);"),
      {"object_get_sprite(obj_other)", "1"},
      {"object_get_mask(obj_other)", "0"},
      {"object_get_solid(obj_other)", "0"},
      {"object_get_visible(obj_other)", "0"},
      {"object_get_persistent(obj_other)", "1"},
      {"object_get_depth(obj_other)", "-3"},
      Do("object_set_parent(obj_other, obj_parent);"),
      {"object_is_ancestor(obj_other, obj_parent)", "1"},
      {"instance_number(obj_parent)", "3"},
      Do("object_set_parent(obj_other, -5);"),
      {"object_get_parent(obj_other)", "-1"},
      Do("global.o = object_add();"),
      {"global.o", "5"},
      {"object_exists(global.o)", "1"},
      {"object_delete(global.o)", "1"},
      {"object_exists(global.o)", "0"},
      {"object_get_name(global.o)", "<undefined>"},
      {"object_event_add(obj_other, ev_create, 0, \"\")", "0"},
      Do("object_event_clear(obj_other, ev_other, ev_user1);"),
      {"object_exists(obj_other)", "1"},
      Do("global.log = \"\"; with (obj_other) event_user(1);"),
      {"global.log", ""},
      // A copy without its Create event, of every field but the id.
      Do("global.log = \"\"; with (100001) global.k3 = instance_copy(false);"),
      {"global.log", ""},
      {"string(global.k3 > 100007) + \" \" + string(global.k3.x) + \" \" + string(global.k3.object_index)", "1 100 2"},
      // Failing calls come last: an error report ends a headless game.
      {"instance_create(0, 0, 99)", "-1"},
      Do("object_set_parent(obj_parent, obj_child);"),
      {"object_get_parent(obj_parent)", "-1"},
  };
  // This becomes object 3 and the probe object 4, which is why object_add later returns 5. Each
  // list is wrapped in a test on the step counter, so it runs once. The variable probe holds the
  // instance id 100005 as a plain number, so it can be set before that instance exists.
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, "n = 0; step = 0; global.log = \"\"; probe = 100005;"),
                  Event(kStep, 0,
                        "step += 1;\nif (step == 1) {\n" + FamilyRows::Text("first", first) + "}\nif (step == 2) {\n" +
                            FamilyRows::Text("second", second) + "}\nif (step == 3) {\n" +
                            FamilyRows::Text("third", third) + "}\nif (step == 4) {\n" +
                            FamilyRows::Text("fourth", fourth) + "}\n")});
  // The probe places itself for the controller's instance_place rows.
  int32_t probe = g.AddObject("obj_probe", {}, 0);
  // Ids are handed out in placing order and the rows spell them as literals, so a new instance
  // belongs after these five. Positions are part of the expectations as well: the children's x
  // values 200 and 50 add up to the 250 in n.
  g.Place(parent, 100, 100);  // 100001
  g.Place(child, 200, 100);   // 100002
  g.Place(child, 50, 50);     // 100003
  g.Place(ctl, 300, 10);      // 100004
  g.Place(probe, 0, 0);       // 100005
  // The row runs in the controller, which has no sprite, so the collision test is made from the
  // probe through with. The local r carries the result out of the with block. At (190, 95) the
  // probe's 16 pixel box reaches past (200, 100) and touches instance 100002; the probe.x rows
  // check that the probe itself stays at 0.
  g.scripts.push_back(
      {"with_place", "var r; with (probe) r = instance_place(argument0, argument1, argument2); return r;"});
  g.scripts.push_back(
      {"with_meeting", "var r; with (probe) r = place_meeting(argument0, argument1, argument2); return r;"});
  SRunOptions o;
  o.pixels = false;
  // Four steps hold checks, so six frames are enough. No row calls game_end: the game ends through
  // the error report of instance_create with object 99.
  o.maxFrames = 6;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // The name given here has to be the one passed to FamilyRows::Text for the same list, since it
  // ties the printed values to their rows.
  FamilyRows::Expect(r, "first", first);
  FamilyRows::Expect(r, "second", second);
  FamilyRows::Expect(r, "third", third);
  FamilyRows::Expect(r, "fourth", fourth);
  // The raw output is searched because this text spans two lines. Step.0 is the controller's Step
  // event, the one that holds the failing row.
  EXPECT_NE(r.output.find("Creating instance for non-existing object: 99\n at Object.obj_ctl.Step.0"),
            std::string::npos)
      << "the error names the object whose code failed\n" << r.Describe();
}

// object_event_clear takes the object's own handler away: it no longer runs,
// also when it cleared itself while running, and an inherited one shows
// through; on both executors.
TEST(EndToEndFamily, AClearedEventNoLongerRuns) {
  SGame g;
  // No obj_base instance is placed, so a "base " in the log can only come from the child
  // inheriting this handler.
  int32_t parent = g.AddObject("obj_base", {Event(kStep, 0, "global.log += \"base \";")});
  // The handler logs "own " and clears itself in the first step, so the second and third steps
  // fall through to the parent's. It never calls event_inherited, so the first step adds no "base
  // ". The counting sits in a separate Step event, number 2, which the clearing leaves alone and
  // which prints the log on its third run.
  int32_t child = g.AddObject(
      "obj_self_clearing",
      {Event(kCreate, 0, "global.log = \"\"; global.n = 0;"),
       Event(kStep, 0, "global.log += \"own \"; object_event_clear(obj_self_clearing, ev_step, ev_step_normal);"),
       Event(kStep, 2, "global.n += 1; if (global.n == 3) { show_debug_message(global.log); game_end(); }")});
  g.objects[size_t(child)].parent = parent;
  g.Place(child, 0, 0);
  // The game is built once and played twice, so the second run must find the handler in place
  // again, whatever the first run cleared.
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "on the interpreter" : "on the virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 6);
    // A clear without effect would print "own " three times, and one that also hid the inherited
    // handler would print it once. This check does not stop the loop, so a failure on one executor
    // still lets the other run.
    EXPECT_TRUE(r.Printed("own base base ")) << r.Describe();
  }
}

}  // namespace
