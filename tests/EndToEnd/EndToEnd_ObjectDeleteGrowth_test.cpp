// Thousands of objects made at run time, each with an instance (active,
// deactivated, or changed to it in the same step), deleted one at a time:
// every instance stays and is bound to nothing, and an object made
// afterwards (which may take a freed index) counts none of them. The speed
// of the deletes is the growth row objects_deleted_instances of
// bench/growth.cpp (release build).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

TEST(EndToEndObjectDeleteGrowth, ThousandsOfObjectsDeletedLeaveTheirInstancesUnbound) {
  SGame g;
  int32_t plain = g.AddObject("o_plain", {});
  (void)plain;
  g.Place(g.AddObject(
              "o_run",
              {Event(kCreate, 0,
                     "var n, i, o, first, ids, bad, k, m; n = 16000; bad = 0;"
                     "first = object_add(); o = first; for (i = 0; i < n; i += 1) { if (i > 0) o = object_add();"
                     "  if (i mod 4 == 3) { ids[i] = instance_create(i, 0, o_plain); with (ids[i]) instance_change(o, false); }"
                     "  else ids[i] = instance_create(i, 0, o);"
                     "  if (i mod 4 == 1) instance_deactivate_object(ids[i]); }"
                     "for (i = 0; i < n; i += 1) object_delete(first + i);"
                     "for (i = 0; i < n; i += 1) if (object_exists(first + i)) bad += 1;"
                     "m = object_add(); k = instance_number(m); instance_activate_all();"
                     "global.report = string(bad) + \" \" + string(k) + \" \" + string(ids[n - 1].x);"
                     "global.m = m;"),
               Event(kStep, 0,
                     "show_debug_message(\"deleted \" + global.report + \" \" + string(instance_number(o_plain)) + \" \""
                     " + string(instance_count) + \" \" + string(instance_number(global.m))); game_end();")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 5);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.signal, 0) << r.Describe();
    // Every instance kept (the 16,000 and the runner), none counted by the new object.
    EXPECT_TRUE(r.Printed("deleted 0 0 15999 0 16001 0")) << r.output;
  }
}
