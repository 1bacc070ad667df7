// Script numbers read as buttons, cells and character codes: NaN names
// nothing, numbers past 32 bits are never turned into a valid choice, on the
// virtual machine and the interpreter (-oldexec).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

// The numbers every reader is probed with, as LCL.
const std::string kNumbers = "inf = power(10, 400); nan = inf - inf; big = 3000000000; low32 = 4294967295;";

void ExpectRowsOnBothExecutors(const std::vector<SRow>& rows, int32_t frames = 2) {
  SGame g = FamilyRows::Game(rows, "", "");
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    FamilyRows::Expect(RunOnExecutor(g, interpreter, frames), "row", rows);
  }
}

// With the left button held, only -1 among the odd buttons means "any".
TEST(EndToEndNumberReaders, DeviceMouseButtonsPastTheRangeNameNoButton) {
  std::vector<SRow> rows = {Do(kNumbers)};
  for (const char* form : {"device_mouse_check_button", "device_mouse_check_button_pressed"}) {
    const std::string f = form;
    rows.push_back({f + "(0, -1)", "1"});
    rows.push_back({f + "(0, mb_left)", "1"});
    for (const char* b : {"nan", "big", "-big", "low32", "inf", "-inf", "2147483648", "4294967296"})
      rows.push_back({f + "(0, " + b + ")", "0"});
    rows.push_back({f + "(nan, mb_left)", "0"});
    rows.push_back({f + "(big, mb_left)", "0"});
  }
  for (const char* b : {"nan", "big", "-big", "low32"})
    rows.push_back({std::string("mouse_check_button(") + b + ")", "0"});
  std::vector<SRow> released = {Do(kNumbers), {"device_mouse_check_button_released(0, -1)", "1"}};
  for (const char* b : {"nan", "big", "-big", "low32"})
    released.push_back({std::string("device_mouse_check_button_released(0, ") + b + ")", "0"});

  const std::string step = "if (!global.downDone && mouse_check_button_pressed(mb_left)) { global.downDone = 1;\n" +
                           FamilyRows::Text("row", rows) +
                           "}\nif (!global.upDone && mouse_check_button_released(mb_left)) { global.upDone = 1;\n" +
                           FamilyRows::Text("up", released) + "}\n";
  SGame g;
  int32_t obj = g.AddObject("obj_mouse", {Event(kCreate, 0, "global.downDone = 0; global.upDone = 0;"),
                                          Event(kStep, 0, step)});
  g.Place(obj, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.maxFrames = 14;
    if (interpreter) o.args.push_back("-oldexec");
    o.onFrame = [](CFrame& f) {
      if (f.number == 3) f.MouseButton(40, 40, 1, true);
      if (f.number == 8) f.MouseButton(40, 40, 1, false);
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    FamilyRows::Expect(r, "row", rows);
    FamilyRows::Expect(r, "up", released);
  }
}

}  // namespace
