// A run-time error report names the line of the statement that failed, and
// shows that line's own text: for a store refused by the world or by a
// read-only variable (the statement's last instruction), for an error inside
// a call, and whatever multi-byte characters stand before it in the code.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SRunResult RunEvent(const std::string& create, bool interpreter) {
  SGame g;
  g.Place(g.AddObject("obj_case", {Event(kCreate, 0, create)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 2;
  o.args = {"-noerrors"};
  if (interpreter) o.args.push_back("-oldexec");
  return RunGame(g, o);
}

// The report's "(line N) - text" of the failing statement, never its
// neighbours', on the virtual machine and on the interpreter.
TEST(EndToEndErrorLines, TheReportNamesTheFailingStatementsLine) {
  struct SCase {
    const char* what;
    const char* line2;  // the failing statement
    const char* message;
  } cases[] = {
      {"a store on an object with no instances", "(77).zz = 5;", "Unable to find any instance for object index '77'"},
      {"a store to a read-only variable", "fps = 3;", "read only variable?"},
      {"a compound store to a read-only variable", "fps += 3;", "read only variable?"},
      {"an indexed store to a read-only variable", "fps[2] = 3;", "read only variable?"},
      {"a store through another instance", "(77).zz += 5;", "Unable to find any instance"},
      {"a built-in that fails", "angle_difference(\"a\", 1);", "FATAL ERROR"},
  };
  for (const SCase& c : cases) {
    const std::string code = std::string("q = 1;\n") + c.line2 + "\nq = 2;\nshow_debug_message(\"after\");\n";
    const std::string at = std::string("at Object.obj_case.Create.0 (line 2) - ") + c.line2 + "\n";
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunResult r = RunEvent(code, interpreter);
      if (!interpreter) {
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.Describe();
        EXPECT_NE(r.output.find(at), std::string::npos) << r.Describe();
      } else {
        // The interpreter refuses some of these itself, as an error at a position of the code.
        EXPECT_TRUE(r.output.find(at) != std::string::npos ||
                    r.output.find(std::string("Error in code at line 2:\n   ") + c.line2 + "\n") != std::string::npos)
            << r.Describe();
      }
      EXPECT_EQ(r.output.find("(line 3)"), std::string::npos) << r.Describe();
      EXPECT_EQ(r.output.find("line 3:"), std::string::npos) << r.Describe();
    }
  }
}

// A loop's condition failing after its body has run names the loop's line,
// not the body's last statement.
TEST(EndToEndErrorLines, ALoopsConditionAfterItsBodyNamesTheLoop) {
  const std::string loop = "while (n < 2 && angle_difference(s, 1) < 500) {";
  const std::string code = "n = 0; s = 0;\n" + loop + "\n  n += 1;\n  s = \"a\";\n}\nshow_debug_message(\"after\");\n";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunEvent(code, interpreter);
    EXPECT_NE(r.output.find("at Object.obj_case.Create.0 (line 2) - " + loop + "\n"), std::string::npos)
        << r.Describe();
    EXPECT_EQ(r.output.find("(line 4)"), std::string::npos) << r.Describe();
  }
}

// Multi-byte characters before the failing line (40 two-byte "é" in a
// string on line 1) do not move the shown text to a later line: the number
// and the text name line 3 on both executors.
TEST(EndToEndErrorLines, MultiByteTextBeforeTheErrorKeepsTheLinesText) {
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
  const std::string code = "s = \"" + accents + "\";\nq = 1;\nx = q + s;\nshow_debug_message(\"after\");\n";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunEvent(code, interpreter);
    const std::string want = interpreter ? "Error in code at line 3:\n   x = q + s;\n"
                                         : "at Object.obj_case.Create.0 (line 3) - x = q + s;\n";
    EXPECT_NE(r.output.find(want), std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find("- show_debug_message(\"after\");"), std::string::npos) << r.Describe();
  }
}

// An error in a room's creation code is headed by that code, on both
// executors, whatever event ran last; an event the code starts heads its own.
TEST(EndToEndErrorLines, ARoomsCreationCodeHeadsItsOwnErrors) {
  const struct {
    const char* what;
    const char* code;
    const char* heading;
  } cases[] = {
      {"the code itself", "s = \"a\";\nx = s + 1;\n", "ERROR in\ncreation code\nof room rm_start:\n"},
      {"an event it starts", "instance_create(0, 0, obj_fails);\n",
       "ERROR in\naction number 1\nof Create Event\nfor object obj_fails:\n"},
  };
  for (const auto& c : cases) {
    SGame g;
    g.rooms[0].name = "rm_start";
    g.rooms[0].creationText = c.code;
    g.AddObject("obj_fails", {Event(kCreate, 0, "s = \"a\";\nx = s + 1;\n")});
    // The last event before the room's code: the heading must not name it.
    g.Place(g.AddObject("obj_first", {Event(kCreate, 0, "show_debug_message(\"first\");")}), 0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (interpreter ? " on the interpreter" : " on the virtual machine"));
      SRunOptions o;
      o.pixels = false;
      o.maxFrames = 2;
      o.args = {"-noerrors"};
      if (interpreter) o.args.push_back("-oldexec");
      SRunResult r = RunGame(g, o);
      EXPECT_TRUE(r.Printed("first")) << r.Describe();
      EXPECT_NE(r.output.find(c.heading), std::string::npos) << r.Describe();
      EXPECT_EQ(r.output.find("for object obj_first"), std::string::npos) << r.Describe();
    }
  }
}

}  // namespace
