// The targets of a with statement, run by a game through the real start-up on
// the virtual machine and on the tree interpreter (-oldexec): both take them
// from the one world service, so both print the same instances in the same
// order, each once, whatever the target.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Prints the label, the number of bodies run and the names of the instances
// they ran for, in visiting order.
const char* const kProbe =
    "acc = \"\"; cnt = 0;"
    "with (argument0) { other.acc += nm; other.cnt += 1; }"
    "show_debug_message(argument1 + \" \" + string(cnt) + \" \" + acc);";

// The first step of the main instance: every kind of target, then the world
// changed under it (deactivated, activated again in the same step, destroyed,
// an object change waiting for the end of the step).
const char* const kMainStep =
    "if (done) exit; done = 1;"
    "probe(obj_parent, \"parent\");"
    "probe(obj_child, \"child\");"
    "probe(all, \"all\");"
    "probe(instance_find(obj_other, 0), \"id\");"
    "probe(self, \"self\");"
    "probe(noone, \"noone\");"
    "probe(obj_empty, \"empty\");"
    "probe(77, \"no-object\");"
    "probe(100, \"no-instance\");"
    "instance_deactivate_object(obj_other);"
    "probe(obj_other, \"deactivated\");"
    "probe(all, \"all-active\");"
    "instance_activate_object(obj_other);"
    "probe(obj_other, \"activated-again\");"
    "with (instance_find(obj_parent, 0)) instance_destroy();"
    "probe(obj_parent, \"after-destroy\");"
    "with (instance_find(obj_child, 0)) instance_change(obj_other, false);"
    "probe(obj_other, \"changed-to\");"
    "probe(obj_child, \"changed-from\");"
    "with (instance_find(obj_child, 1)) instance_change(obj_parent, false);"
    "probe(obj_parent, \"changed-to-parent\");"
    // The body destroys each instance it runs for: every one is still visited.
    "n = 0; with (obj_parent) { other.n += 1; instance_destroy(); }"
    "show_debug_message(\"destroying \" + string(n) + \" \" + string(instance_number(obj_parent)));";

SGame WithGame() {
  SGame g;
  g.scripts.push_back({"probe", kProbe});
  int32_t main = g.AddObject("obj_main", {Event(kCreate, 0, "global.k = 0; nm = \"m\"; done = 0;"),
                                          Event(kStep, 0, kMainStep)});
  auto named = [](const char* prefix) {
    return Event(kCreate, 0, std::string("nm = \"") + prefix + "\" + string(global.k); global.k += 1;");
  };
  int32_t parent = g.AddObject("obj_parent", {named("p")});
  int32_t child = g.AddObject("obj_child", {named("c")});
  g.objects[size_t(child)].parent = parent;
  int32_t other = g.AddObject("obj_other", {named("o")});
  g.AddObject("obj_empty", {named("e")});
  // Created in this order: m, p0, c1, p2, o3, c4, o5.
  g.Place(main, 0, 0);
  g.Place(parent, 0, 0);
  g.Place(child, 0, 0);
  g.Place(parent, 0, 0);
  g.Place(other, 0, 0);
  g.Place(child, 0, 0);
  g.Place(other, 0, 0);
  return g;
}

TEST(EndToEndWith, BothExecutorsVisitTheSameTargets) {
  // Label, bodies run, names in visiting order: the last found first.
  const char* const expected[] = {
      "parent 4 c4p2c1p0",
      "child 2 c4c1",
      "all 7 o5c4o3p2c1p0m",
      "id 1 o3",
      "self 1 m",
      "noone 0 ",
      "empty 0 ",
      "no-object 0 ",
      "no-instance 0 ",
      "deactivated 0 ",
      "all-active 5 c4p2c1p0m",
      "activated-again 2 o5o3",
      "after-destroy 3 c4p2c1",
      "changed-to 3 c1o5o3",
      "changed-from 2 c4c1",
      "changed-to-parent 3 c4p2c1",
      "destroying 3 0",
  };
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(WithGame(), oldExec);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : expected) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

// A with over global is a run-time error on both executors: the report
// reaches the game's log through the console, headed with the running event.
TEST(EndToEndWith, GlobalTargetIsReportedWithItsEvent) {
  SGame g;
  g.Place(g.AddObject("obj_bad", {Event(kStep, 0, "show_debug_message(\"before\"); with (global) x = 1;")}), 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 2;
    o.args = {"-noerrors"};
    if (oldExec) o.args.push_back("-oldexec");
    SRunResult r = RunGame(g, o);
    EXPECT_TRUE(r.Printed("before")) << r.Describe();
    EXPECT_NE(r.output.find("ERROR!!! :: "), std::string::npos) << r.Describe();
    EXPECT_NE(r.output.find("Cannot use global in with statement"), std::string::npos) << r.Describe();
    EXPECT_NE(r.output.find("Step Event0\nfor object obj_bad"), std::string::npos) << r.Describe();
  }
}

// Instances of an object given another parent while they live leave the old
// parent's family and join the new one's; destroyed later, they are gone from
// both (an old parent once kept the freed records in its list).
TEST(EndToEndWith, ReparentedInstancesMoveToTheNewFamily) {
  SGame g;
  const char* const kMainSteps =
      "t += 1;"
      "if (t == 1) {"
      "  object_set_parent(obj_kid, obj_new);"
      "  probe(obj_old, \"old\"); probe(obj_new, \"new\");"
      "  with (obj_kid) instance_destroy();"
      "}"
      "if (t == 2) {"
      "  probe(obj_old, \"old-after\"); probe(obj_new, \"new-after\");"
      "  show_debug_message(\"numbers \" + string(instance_number(obj_old)) + \" \" + "
      "string(instance_number(obj_new)));"
      "}";
  g.scripts.push_back({"probe", kProbe});
  int32_t main = g.AddObject("obj_main", {Event(kCreate, 0, "t = 0; nm = \"m\";"), Event(kStep, 0, kMainSteps)});
  int32_t oldParent = g.AddObject("obj_old", {Event(kCreate, 0, "nm = \"o\";")});
  int32_t newParent = g.AddObject("obj_new", {Event(kCreate, 0, "nm = \"n\";")});
  int32_t kid = g.AddObject("obj_kid", {Event(kCreate, 0, "nm = \"k\";")});
  g.objects[size_t(kid)].parent = oldParent;
  g.Place(main, 0, 0);
  g.Place(oldParent, 0, 0);
  g.Place(newParent, 0, 0);
  for (int32_t k = 0; k < 3; ++k) g.Place(kid, 0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : {"old 1 o", "new 4 kkkn", "old-after 1 o", "new-after 1 n", "numbers 1 1"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

}  // namespace
