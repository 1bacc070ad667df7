// An error that ends the game (answered Abort, as an unattended form is, or
// a fatal report) stops it at the end of the event that met it: the rest of
// that event runs, whatever pass of its loops the message pump falls on.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

namespace {
using namespace EndToEnd;

struct SErrorCase {
  const char* name;
  const char* error;
  int32_t exitCode;
};

const SErrorCase kErrors[] = {
    {"ordinary error", "variable_global_array2_set(\"gb\", 0, 32000, 1);", 0},
    {"fatal report", "room = 55;", 255},
};

SGame GameWithCreate(const std::string& create) {
  SGame g;
  g.scripts.push_back({"p", "show_debug_message(argument0);"});
  g.Place(g.AddObject("obj_main", {Event(kCreate, 0, create), Event(kStep, 0, "show_debug_message(\"stepped\");"),
                                   Event(kOther, 3, "show_debug_message(\"game end\");")}),
          0, 0);
  return g;
}

// More passes than the pump's every-4,096th, so it falls inside the loop and
// takes the quit the error posted; a wait after it returns at once.
TEST(EndToEndAfterAnError, TheRestOfTheEventRunsPastThePumpAndAWait) {
  for (const SErrorCase& e : kErrors) {
    const std::string create = std::string("p(\"before\"); ") + e.error +
                               " var s, i; s = 0; for (i = 0; i < 10000; i += 1) s += 1;"
                               " p(\"after the loop \" + string(s));"
                               " keyboard_wait(); p(\"after the wait\");";
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (interpreter ? ", interpreter" : ", virtual machine"));
      SRunResult r = RunOnExecutor(GameWithCreate(create), interpreter, 5);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, e.exitCode) << r.Describe();
      for (const char* line : {"before", "after the loop 10000", "after the wait", "game end"})
        EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
      EXPECT_FALSE(r.Printed("stepped")) << r.Describe();
    }
  }
}

// A loop that never ends by itself after such an error still ends: the game
// gives it up, with its callers, and its game-end event runs.
TEST(EndToEndAfterAnError, AnEndlessLoopAfterTheErrorIsGivenUp) {
  for (const SErrorCase& e : kErrors) {
    SGame g = GameWithCreate(std::string("loop(); p(\"after the script\");"));
    g.scripts.push_back({"loop", std::string(e.error) + " p(\"looping\"); while (true) { }"});
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (interpreter ? ", interpreter" : ", virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 5);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, e.exitCode) << r.Describe();
      EXPECT_TRUE(r.Printed("looping")) << r.Describe();
      EXPECT_FALSE(r.Printed("after the script")) << r.Describe();
      EXPECT_TRUE(r.Printed("game end")) << r.Describe();
    }
  }
}

}  // namespace
