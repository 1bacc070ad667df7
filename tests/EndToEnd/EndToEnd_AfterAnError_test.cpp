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
// gives it up, with its callers, and its game-end event runs. So do a loop
// whose passes are slow (a grid of four million cells each pass) and a
// motion search of a billion steps, which count few passes or none.
TEST(EndToEndAfterAnError, AnEndlessLoopAfterTheErrorIsGivenUp) {
  const struct {
    const SErrorCase& error;
    const char* hold;
  } cases[] = {
      {kErrors[0], "while (true) { }"},
      {kErrors[1], "while (true) { }"},
      {kErrors[0], "var g; g = ds_grid_create(2000, 2000); while (true) { ds_grid_add_region(g, 0, 0, 1999, 1999, 1); }"},
      {kErrors[0], "x = 0; move_contact_solid(0, 1000000000);"},
  };
  for (const auto& c : cases) {
    SGame g = GameWithCreate(std::string("loop(); p(\"after the script\");"));
    g.scripts.push_back({"loop", std::string(c.error.error) + " p(\"looping\"); " + c.hold});
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.error.name) + ", " + c.hold + (interpreter ? ", interpreter" : ", virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 5);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, c.error.exitCode) << r.Describe();
      EXPECT_TRUE(r.Printed("looping")) << r.Describe();
      EXPECT_FALSE(r.Printed("after the script")) << r.Describe();
      EXPECT_TRUE(r.Printed("game end")) << r.Describe();
    }
  }
}

}  // namespace
