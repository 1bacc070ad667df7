// Script limits seen from a running game, on the virtual machine and on the
// tree interpreter (-oldexec): recursion by any way into a script ends with
// the stack-overflow error instead of a crash, and sizes past what memory or
// the array index can hold are errors, not silent results.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SRunResult RunBoth(const SGame& g, bool oldExec) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  o.timeoutSeconds = 120;
  if (oldExec) o.args.push_back("-oldexec");
  return RunGame(g, o);
}

TEST(EndToEndScriptLimits, RecursionByEveryWayIntoAScriptIsAStackOverflow) {
  struct Case {
    const char* what;
    const char* script;  // script "rec"
    const char* create;  // the main object's creation code
    const char* user0;   // the main object's user event 0, when used
  } cases[] = {
      {"direct call", "return rec(argument0 + 1);", "rec(0);", nullptr},
      {"script_execute", "return script_execute(rec, argument0 + 1);", "script_execute(rec, 0);", nullptr},
      {"event", "return 0;", "event_user(0);", "depth += 1; event_user(0);"},
      {"with", "with (self) script_execute(rec, argument0 + 1); return 0;", "rec(0);", nullptr},
  };
  for (bool oldExec : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(oldExec ? "interpreter, " : "virtual machine, ") + c.what);
      SGame g;
      g.scripts.push_back({"rec", c.script});
      std::vector<AssetWriter::SObjectEvent> events = {
          Event(kCreate, 0, std::string("depth = 0; show_debug_message(\"start\");") + c.create +
                                "show_debug_message(\"after\");")};
      if (c.user0) events.push_back(Event(kOther, 10, c.user0));
      g.Place(g.AddObject("obj_main", events), 0, 0);
      SRunResult r = RunBoth(g, oldExec);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_FALSE(r.timedOut) << r.Describe();
      EXPECT_TRUE(r.Printed("start")) << r.Describe();
      // The machine's overflow ends the game; the interpreter's error is
      // reported and the game goes on. Events have their own nesting limit.
      const char* message = c.user0 ? "PerformEvent recursion depth failure"
                            : oldExec ? "Recursion too deep."
                                      : "Stack overflow... Script.rec";
      EXPECT_NE(r.output.find(message), std::string::npos) << r.Describe();
      if (oldExec || c.user0) {
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
      } else {
        EXPECT_FALSE(r.Printed("after")) << r.Describe();
        EXPECT_NE(r.exitCode, 0) << r.Describe();
      }
    }
  }
}

}  // namespace
