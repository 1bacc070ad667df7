// Script limits seen from a running game, on the virtual machine and on the
// tree interpreter (-oldexec): recursion by any way into a script ends with
// the stack-overflow error instead of a crash, and sizes past what memory or
// the array index can hold are errors, not silent results.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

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
      SRunResult r = RunOnExecutor(g, oldExec);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_FALSE(r.timedOut) << r.Describe();
      EXPECT_TRUE(r.Printed("start")) << r.Describe();
      // The machine's overflow ends the game; the interpreter's error is
      // reported and the game goes on. Events have their own nesting limit,
      // a fatal error: the game ends with 255 once its game-end event has run.
      const char* message = c.user0 ? "PerformEvent recursion depth failure"
                            : oldExec ? "Recursion too deep."
                                      : "Stack overflow... Script.rec";
      EXPECT_NE(r.output.find(message), std::string::npos) << r.Describe();
      if (c.user0) {
        EXPECT_EQ(r.exitCode, 255) << r.Describe();
      } else if (oldExec) {
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
      } else {
        EXPECT_FALSE(r.Printed("after")) << r.Describe();
        EXPECT_NE(r.exitCode, 0) << r.Describe();
      }
    }
  }
}

// A repeat count past what a string may hold is an error on both executors
// (not the empty text a 32-bit count made of it); the game goes on.
TEST(EndToEndScriptLimits, StringRepeatPastTheLargestStringIsAnError) {
  SGame g;
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0,
                                         "var s; s = string_repeat(\"ab\", 3);"
                                         "show_debug_message(\"small \" + s);"
                                         "s = string_repeat(\"ab\", 3000000000);"
                                         "show_debug_message(\"huge \" + string(is_string(s) && s != \"\"));"
                                         "s = string_repeat(\"ab\", 10000000000);"
                                         "s = string_repeat(\"ab\", -10000000000);"
                                         "show_debug_message(\"negative [\" + s + \"]\");")}),
          0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("small ababab")) << r.Describe();
    EXPECT_TRUE(r.Printed("huge 0")) << r.Describe();
    EXPECT_TRUE(r.Printed("negative []")) << r.Describe();
    EXPECT_NE(r.output.find("string_repeat: result of 6000000000 bytes is longer"), std::string::npos)
        << r.Describe();
  }
}

// A two-dimensional index of 32,000 or more, in either place, is an index
// error on both executors instead of reaching another row.
TEST(EndToEndScriptLimits, TwoDimensionalIndexPastItsRangeIsAnError) {
  struct Case {
    const char* what;
    const char* code;
  } cases[] = {
      {"row past the range", "a[1000000, 1000000] = 1;"},
      {"column past the range", "a[0, 40000] = 1;"},
      {"negative column", "a[1, -1] = 1;"},
      {"read of a far row", "x = a[70000, 0];"},
  };
  for (bool oldExec : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(oldExec ? "interpreter, " : "virtual machine, ") + c.what);
      SGame g;
      g.Place(g.AddObject("obj_main", {Event(kCreate, 0,
                                             std::string("a[1, 1] = 5; a[31999, 31999 - 31990] = 7;"
                                                         "show_debug_message(\"ok \" + string(a[1, 1] + a[31999, 9]));") +
                                                 c.code + "show_debug_message(\"rows \" + string(array_height_2d(a)));")}),
              0, 0);
      SRunResult r = RunOnExecutor(g, oldExec);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_TRUE(r.Printed("ok 12")) << r.Describe();
      // Nothing was written: the statement after the error never ran.
      EXPECT_EQ(r.output.find("\nrows "), std::string::npos) << r.Describe();
      bool negative = std::string(c.code).find("-1") != std::string::npos;
      const char* message = oldExec ? (negative ? "Negative array index" : "Array index >= 32000")
                                    : (negative ? "Array index must be +'ve" : "Array index must be < 32000");
      EXPECT_NE(r.output.find(message), std::string::npos) << r.Describe();
    }
  }
}

// A one-dimensional index of 32,000 or more is an index error on both
// executors, read or written, by a constant or a variable (the machine's
// combined element entries included), instead of reaching row 1's element.
TEST(EndToEndScriptLimits, OneDimensionalIndexPastItsRangeIsAnError) {
  struct Case {
    const char* what;
    const char* code;
  } cases[] = {
      {"constant store", "a[32000] = 7;"},
      {"store in a loop", "for (i = 31998; i < 32002; i += 1) a[i] = i;"},
      {"read", "i = 32000; x = a[i];"},
      {"read, changed and stored", "i = 32000; a[i] = a[i] + 1;"},
      {"added into a sum", "var s; s = 0; i = 32000; s += a[i];"},
      {"far index", "a[100000000] = 1;"},
  };
  for (bool oldExec : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(oldExec ? "interpreter, " : "virtual machine, ") + c.what);
      SGame g;
      g.Place(g.AddObject("obj_main",
                          {Event(kCreate, 0,
                                 std::string("a[1, 0] = 9; a[31999] = 5; i = 31999; a[i] = a[i] + 1;"
                                             "show_debug_message(\"ok \" + string(a[31999]) + \" \" + string(a[1, 0]));") +
                                     c.code + "show_debug_message(\"went on\");")}),
              0, 0);
      SRunResult r = RunOnExecutor(g, oldExec, 2);
      EXPECT_EQ(r.signal, 0) << r.Describe();
      EXPECT_TRUE(r.Printed("ok 6 9")) << r.Describe();
      EXPECT_FALSE(r.Printed("went on")) << r.Describe();
      EXPECT_NE(r.output.find(oldExec ? "Array index >= 32000" : "Array index must be < 32000"), std::string::npos)
          << r.Describe();
    }
  }
}

// Joining two strings past the largest string is an error on both executors,
// as string_repeat's is, not a string longer than every other path allows.
TEST(EndToEndScriptLimits, ConcatenationPastTheLargestStringIsAnError) {
  SGame g;
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0,
                                         "var s, t; s = string_repeat(\"abcdefgh\", 20000000);"
                                         "show_debug_message(\"made \" + string(string_length(s)));"
                                         "t = s + s;"
                                         "show_debug_message(\"joined \" + string(string_length(t)));")}),
          0, 0);
  for (bool oldExec : {false, true}) {
    SCOPED_TRACE(oldExec ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, oldExec, 2);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("made 160000000")) << r.Describe();
    EXPECT_FALSE(r.Printed("joined 320000000")) << r.Describe();
    EXPECT_NE(r.output.find("+: result of 320000000 bytes is longer than the 268435455 allowed"), std::string::npos)
        << r.Describe();
  }
}

}  // namespace
