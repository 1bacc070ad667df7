// The step stage's events through the real start-up: each listed object's
// handler found once per pass still runs as the event owner, an inherited
// Step or Alarm runs with its owner as event_object, and Animation End
// reaches sprite-less instances every step while no lookup happens for
// objects without it. One handler's runs over a pass share their set-up:
// each instance's run still starts afresh. An instance destroyed anywhere in
// a step, or while deactivated, leaves the room's list at a purge.
#include <gtest/gtest.h>

#include <sstream>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(RunStepEndToEnd, ListedHandlersRunWithTheirOwnersAndAnimationEndEveryStep) {
  SGame g;
  int32_t parent = g.AddObject(
      "obj_parent", {Event(kCreate, 0, "steps = 0; ends = 0; alarm[0] = 3; rang = -1;"),
                     Event(kStep, 0, "steps += 1; owner = event_object;"), Event(kAlarm, 0, "rang = event_object;")});
  int32_t child = g.AddObject("obj_child", {Event(kOther, 7, "ends += 1;")});
  g.objects[size_t(child)].parent = parent;
  // Its own Step (no inheritance), no sprite and no Animation End handler.
  int32_t plain = g.AddObject("obj_plain", {Event(kCreate, 0, "steps = 0;"), Event(kStep, 0, "steps += 1;")});
  int32_t report = g.AddObject(
      "obj_report", {Event(kStep, 0,
                           "if (!variable_global_exists(\"n\")) global.n = 0; global.n += 1;"
                           "if (global.n == 6) { with (obj_child) show_debug_message(\"child \" + string(steps) + \" \" + "
                           "string(owner) + \" \" + string(ends) + \" \" + string(rang));"
                           "with (obj_plain) show_debug_message(\"plain \" + string(steps)); }")});
  g.Place(child, 10, 10);
  g.Place(child, 20, 10);
  g.Place(plain, 30, 10);
  g.Place(report, 0, 0);
  SRunOptions o;
  o.maxFrames = 8;
  o.pixels = false;
  SRunResult r = RunGame(g, o);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  // Six steps: the child runs its parent's Step as the parent, its alarm (set
  // in the inherited Create) as the parent, and its own Animation End each step.
  std::string want = "child 6 " + std::to_string(parent) + " 6 " + std::to_string(parent);
  EXPECT_TRUE(r.Printed(want)) << r.Describe();
  EXPECT_TRUE(r.Printed("plain 6")) << r.Describe();
}

// Each instance's Step in a pass runs from the top with its own self, after
// the one before it called a script that entered `with` (handing over to
// the general loop inside the call) and changed the pass's instances: the
// one it destroyed does not run, the one it created waits for the next step.
TEST(RunStepEndToEnd, EachInstanceOfAPassRunsAfreshAfterCallsAndChanges) {
  SGame g;
  g.scripts.push_back({"scr_sum", "var k; k = argument_count; with (obj_b) k += v; return k * 10 + argument[2];"});
  int32_t a = g.AddObject(
      "obj_a", {Event(kStep, 0,
                      "var n; n = scr_sum(1, 2, x);"
                      "if (x == 10 && global.changed == 0) { global.changed = 1;"
                      "  with (obj_a) if (x == 30) instance_destroy(); instance_create(40, 0, obj_a); }"
                      "show_debug_message(\"step \" + string(x) + \" \" + string(n) + \" \" + string(argument_count));")});
  int32_t b = g.AddObject("obj_b", {Event(kCreate, 0, "v = 2; global.changed = 0;")});
  g.Place(a, 10, 0);
  g.Place(a, 20, 0);
  g.Place(a, 30, 0);
  g.Place(b, 0, 0);
  SRunOptions o;
  o.maxFrames = 3;
  o.pixels = false;
  SRunResult r = RunGame(g, o);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  std::vector<std::string> steps;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("step ", 0) == 0) steps.push_back(line);
  // k = 3 arguments + 2 from obj_b's v, times 10, plus the third argument.
  const std::vector<std::string> want = {"step 10 60 0", "step 20 70 0",                  // first step
                                         "step 10 60 0", "step 20 70 0", "step 40 90 0",  // then the new one
                                         "step 10 60 0", "step 20 70 0", "step 40 90 0"};
  EXPECT_EQ(steps, want) << r.Describe();
}

// One instance destroyed in each stage of a step (the start's Animation End,
// Begin Step, Alarm, Step, End Step, Draw, its Create, another's Destroy,
// position_destroy) and one destroyed while deactivated: each leaves the
// room's list (instance_count) at the end of its step, the Draw one at the
// next step's end, and activating all never brings back the deactivated one;
// the walks never reach the destroyed (`with (all)`).
TEST(RunStepEndToEnd, InstancesDestroyedInEveryStageLeaveTheRoomList) {
  SGame g;
  g.sprites.push_back(SSprite{});
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, "t = 0;"),
                  Event(kStep, 1,
                        "t += 1; var k; k = 0; with (all) k += 1;"
                        "show_debug_message(\"t \" + string(t) + \" \" + string(instance_count) + \" \" + string(k));"
                        "if (t == 3) instance_activate_all();"),
                  Event(kStep, 0, "if (t == 1) position_destroy(205, 205);")});
  std::vector<int32_t> victims = {
      g.AddObject("obj_anim", {Event(kOther, 7, "instance_destroy();")}),
      g.AddObject("obj_begin", {Event(kStep, 1, "instance_destroy();")}),
      g.AddObject("obj_alarm", {Event(kCreate, 0, "alarm[0] = 1;"), Event(kAlarm, 0, "instance_destroy();")}),
      g.AddObject("obj_step", {Event(kStep, 0, "instance_destroy();"),
                               Event(kDestroy, 0, "with (obj_chain) instance_destroy();")}),
      g.AddObject("obj_chain", {}),
      g.AddObject("obj_end", {Event(kStep, 2, "instance_destroy();")}),
      g.AddObject("obj_draw", {Event(kDraw, 0, "instance_destroy();")}),
      g.AddObject("obj_create", {Event(kCreate, 0, "instance_destroy();")}),
      g.AddObject("obj_sleep", {Event(kStep, 0, "instance_deactivate_object(obj_sleep); instance_destroy();"),
                                Event(kDestroy, 0, "show_debug_message(\"sleep gone\");")}),
      g.AddObject("obj_pos", {Event(kDestroy, 0, "show_debug_message(\"pos gone\");")}, 0),
  };
  g.Place(ctl, 0, 0);
  for (size_t i = 0; i < victims.size(); ++i) g.Place(victims[i], 200, i + 1 == victims.size() ? 200 : 0);
  SRunOptions o;
  o.maxFrames = 5;
  o.pixels = false;
  SRunResult r = RunGame(g, o);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  // Step 1: the Create one is gone, the Animation End one only marked. Step
  // 2: the one from the first Draw is still listed. Step 4: the activation of
  // step 3 left the deactivated one out.
  for (const char* line : {"t 1 10 9", "t 2 2 1", "t 3 1 1", "t 4 1 1", "sleep gone", "pos gone"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
}

// A game saved in the step that destroyed an instance does not keep it: once
// loaded, the room's list is as that step's end left it.
TEST(RunStepEndToEnd, ADestroyedInstanceLoadedFromASaveLeavesTheRoomList) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, "t = 0;"),
                  Event(kStep, 1,
                        "t += 1; var k; k = 0; with (all) k += 1;"
                        "show_debug_message(\"t \" + string(t) + \" \" + string(instance_count) + \" \" + string(k));"),
                  Event(kStep, 0,
                        "if (t == 1) { with (obj_v) instance_destroy(); game_save(\"purge.sav\"); }"
                        "else if (t == 2 && !file_exists(\"loaded.txt\")) {"
                        "  var f; f = file_text_open_write(\"loaded.txt\"); file_text_close(f);"
                        "  game_load(\"purge.sav\"); }")});
  int32_t v = g.AddObject("obj_v", {});
  g.Place(ctl, 0, 0);
  g.Place(v, 10, 0);
  SRunOptions o;
  o.maxFrames = 5;
  o.pixels = false;
  SRunResult r = RunGame(g, o);
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  // The load brings back step 1's end: obj_v gone, never counted again.
  for (const char* line : {"t 1 2 2", "t 2 1 1", "t 3 1 1"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  EXPECT_FALSE(r.Printed("t 2 2 1")) << r.Describe();
}

}  // namespace
