// The step stage's events through the real start-up: each listed object's
// handler found once per pass still runs as the event owner, an inherited
// Step or Alarm runs with its owner as event_object, and Animation End
// reaches sprite-less instances every step while no lookup happens for
// objects without it. One handler's runs over a pass share their set-up:
// each instance's run still starts afresh.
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

}  // namespace
