// The step stage's events through the real start-up: each listed object's
// handler found once per pass still runs as the event owner, an inherited
// Step or Alarm runs with its owner as event_object, and Animation End
// reaches sprite-less instances every step while no lookup happens for
// objects without it.
#include <gtest/gtest.h>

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

}  // namespace
