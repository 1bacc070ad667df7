// Objects added and deleted by the hundred thousand: the indices are handed
// out as before (fresh ones, never a deleted one while fresh ones remain),
// and the cap counts the objects there are, not every index ever used.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndObjectIndices, TheCapCountsTheObjectsThereAre) {
  SGame g;
  // o_ctl is object 0; o_b (1) is deleted first, so it is the lowest deleted index.
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0,
             "var i, c, first, last, made, n; object_delete(o_b); first = object_add(); object_delete(first);"
             "for (i = 0; i < 99997; i += 1) { c = object_add(); object_delete(c); } last = c;"
             "c = object_add(); instance_create(0, 0, c);"
             "show_debug_message(\"pairs \" + string(first) + \" \" + string(last) + \" \" + string(c) + \" \" +"
             "  string(object_exists(c)) + \" \" + string(instance_number(c)));"
             "c = object_add(); n = 0; while (c >= 0) { n += 1; c = object_add(); }"
             "show_debug_message(\"filled \" + string(n) + \" \" + string(object_exists(99999)) + \" \" +"
             "  string(object_add()));"
             "game_end();")});
  g.AddObject("o_b", {});
  g.Place(ctl, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    // Indices 2 .. 99999 are handed out fresh, then the lowest deleted one (1)
    // works as an object; then the rest of the deleted ones until 100,000 exist.
    EXPECT_TRUE(r.Printed("pairs 2 99999 1 1 1")) << r.output;
    EXPECT_TRUE(r.Printed("filled 99998 1 -1")) << r.output;
  }
}

// Deleted parents, with children given in the game file and at run time,
// deleted before and after their children and among objects with none: no
// child inherits a deleted parent's Step, and a parent whose children are
// gone is deleted cleanly too.
TEST(EndToEndObjectIndices, ChildrenLoseADeletedParent) {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0,
                      "global.log = \"\"; var k; k = object_add(); object_set_parent(o_d, o_p); object_delete(k);"
                      "object_delete(o_lone); object_delete(o_e); object_delete(o_q); object_delete(o_p);"
                      "k = object_add(); object_delete(k);"
                      "instance_create(0, 0, o_c); instance_create(0, 0, o_d); instance_create(0, 0, o_r);"),
                Event(kStep, 2, "show_debug_message(\"log\" + global.log); game_end();")});
  int32_t p = g.AddObject("o_p", {Event(kStep, 0, "global.log += \" p\";")});
  int32_t c = g.AddObject("o_c", {});
  g.AddObject("o_d", {});
  int32_t q = g.AddObject("o_q", {Event(kStep, 0, "global.log += \" q\";")});
  int32_t e = g.AddObject("o_e", {});
  g.AddObject("o_lone", {});
  int32_t r = g.AddObject("o_r", {Event(kStep, 0, "global.log += \" r\";")});
  g.objects[size_t(c)].parent = p;
  g.objects[size_t(e)].parent = q;
  g.objects[size_t(r)].parent = c;  // its own handler; its grandparent goes
  g.Place(ctl, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r2 = RunOnExecutor(g, interpreter, 3);
    EXPECT_EQ(r2.exitCode, 0) << r2.Describe();
    EXPECT_TRUE(r2.Printed("log r")) << r2.output;
  }
}

}  // namespace
