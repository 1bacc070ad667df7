// A game saved in the step that activates or deactivates instances (a pause
// menu) loads them in the lists their flags name: stepped, drawn, counted and
// found as in the same save made one step later. A save file written before
// the lists followed the flags (kept under tests/fixtures) loads whole too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Three enemies and a decoy. Step 1 deactivates the enemies; step `saveStep`
// activates every instance, deactivates the decoy and saves (step 3: the
// changes still queued; step 4: applied). At step `loadStep` of the first
// run through (a list that no load restores counts the loads) the game loads
// pause.sav: from the save area, or from the game folder when the save area
// has none yet. Three steps after the save's step it reports, activates all,
// and reports again two steps on.
SGame PauseGame(int32_t saveStep, int32_t loadStep) {
  SGame g;
  std::string s = std::to_string(saveStep), l = std::to_string(loadStep);
  int32_t enemy = g.AddObject("o_enemy", {Event(kStep, 0, "global.es += 1;"), Event(kDraw, 0, "global.ed += 1;")});
  int32_t decoy = g.AddObject("o_decoy", {Event(kCreate, 0, "global.decoy = id;"), Event(kStep, 0, "global.ds += 1;"),
                                          Event(kDraw, 0, "global.dd += 1;")});
  std::string report =
      "var w; w = 0; with (o_enemy) w += 1;"
      "show_debug_message(argument0 + \" \" + string(instance_number(o_enemy)) + \" \" + string(instance_count) + \" \""
      " + string(w) + \" \" + string(instance_exists(global.decoy)) + \" \" + string(instance_number(o_decoy)) + \" \""
      " + string(global.es - global.es0) + \" \" + string(global.ed - global.ed0) + \" \""
      " + string(global.ds - global.ds0) + \" \" + string(global.dd - global.dd0));"
      "global.es0 = global.es; global.ed0 = global.ed; global.ds0 = global.ds; global.dd0 = global.dd;";
  g.scripts.push_back({"report", report});
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0,
             "global.step = 0; global.L = ds_list_create(); global.es = 0; global.ed = 0; global.ds = 0; global.dd = 0;"
             "global.es0 = 0; global.ed0 = 0; global.ds0 = 0; global.dd0 = 0;"),
       Event(kStep, 1,
             "global.step += 1;"
             "if (global.step == 1) instance_deactivate_object(o_enemy);"
             "if (global.step == " + s + ") { instance_activate_all(); instance_deactivate_object(o_decoy);"
             "  game_save(\"pause.sav\"); }"
             "if (global.step == " + s + " + 1) report(\"base\");"
             "if (global.step == " + l + " && ds_list_size(global.L) == 0) { ds_list_add(global.L, 1);"
             "  game_load(\"pause.sav\"); }"
             "if (ds_list_size(global.L) == 1 && global.step == " + s + " + 1) report(\"loaded\");"
             "if (ds_list_size(global.L) == 1 && global.step == " + s + " + 4) { report(\"after\");"
             "  instance_activate_all(); }"
             "if (ds_list_size(global.L) == 1 && global.step == " + s + " + 6) { report(\"back\"); game_end(); }")});
  g.Place(ctl, 0, 0);
  for (int32_t i = 0; i < 3; ++i) g.Place(enemy, 10 * i, 10);
  g.Place(decoy, 0, 30);
  return g;
}

// A relative source name is relative to the build folder, which holds the
// test executable.
std::string FixturePath() {
  std::string here = __FILE__;
  if (here[0] != '/') {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string self(exe, n > 0 ? size_t(n) : 0);
    here = self.substr(0, self.rfind('/') + 1) + here;
  }
  return here.substr(0, here.rfind("/EndToEnd/")) + "/fixtures/pause_queued.sav";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The enemies back and counted, the decoy out; three steps of the enemies
// stepped and drawn and none of the decoy; activated again, it is back.
void ExpectWhole(const SRunResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("after 3 4 3 0 0 9 9 0 0")) << r.output;
  EXPECT_TRUE(r.Printed("back 3 5 3 1 1 6 6 2 2")) << r.output;
}

}  // namespace

// Saved in the step of the changes and one step later: after the load both
// games agree, on both executors.
TEST(EndToEndSaveQueued, ASaveInTheStepOfActivationLoadsAsOneStepLater) {
  for (int32_t saveStep : {3, 4}) {
    SGame g = PauseGame(saveStep, saveStep + 2);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(interpreter ? "interpreter" : "virtual machine") + " save step " +
                   std::to_string(saveStep));
      SRunResult r = RunOnExecutor(g, interpreter, 30);
      ExpectWhole(r);
    }
  }
}

// A save file written while the lists still disagreed with the flags (the
// enemies listed deactivated but flagged active, the decoy the other way)
// loads whole.
TEST(EndToEndSaveQueued, AnOlderSaveWrittenMidChangeLoadsWhole) {
  std::string bytes = ReadFile(FixturePath());
  ASSERT_FALSE(bytes.empty()) << FixturePath();
  SGame g = PauseGame(3, 2);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    if (interpreter) o.args.push_back("-oldexec");
    o.pixels = false;
    o.maxFrames = 30;
    o.timeoutSeconds = 120;
    o.gameFiles = {{"pause.sav", bytes}};
    ExpectWhole(RunGame(g, o));
  }
}

// Writes the fixture: run with --gtest_also_run_disabled_tests and
// TOLVA_FIXTURE_OUT=<file> on the build whose saves it is to keep.
TEST(EndToEndSaveQueued, DISABLED_WriteFixture) {
  const char* out = std::getenv("TOLVA_FIXTURE_OUT");
  ASSERT_NE(out, nullptr);
  SRunResult r = RunOnExecutor(PauseGame(3, 5), false, 30);
  std::string cmd = "f=$(find '" + r.saveFolder + "' -name pause.sav | head -1); cp \"$f\" '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << r.Describe();
}

// The first room persistent: an instance made, deactivated and saved in one
// step; the room restarted and the game loaded, twice. The instance is
// deactivated after each load (not counted, not found, not freed twice) and
// comes back when activated.
TEST(EndToEndSaveQueued, ADeactivatedInstanceOfAPersistentRoomLoadsDeactivated) {
  SGame g;
  int32_t pa = g.AddObject("o_pa", {});
  (void)pa;
  std::string report =
      "var w; w = 0; with (all) w += 1;"
      "show_debug_message(argument0 + \" \" + string(instance_count) + \" \" + string(instance_number(o_pa)) + \" \""
      " + string(w) + \" \" + string(instance_exists(global.pa)));";
  g.scripts.push_back({"report", report});
  g.Place(g.AddObject("o_ctl", {Event(kCreate, 0, "global.L = ds_list_create();"),
                                Event(kStep, 1,
                                      "ds_list_add(global.L, 0); var k; k = ds_list_size(global.L);"
                                      "if (k == 2) { global.pa = instance_create(50, 50, o_pa);"
                                      "  instance_deactivate_object(o_pa); game_save(\"g.sav\"); }"
                                      "if (k == 3 || k == 6) room_restart();"
                                      "if (k == 4 || k == 7) game_load(\"g.sav\");"
                                      "if (k == 5) report(\"first\");"
                                      "if (k == 8) { report(\"second\"); instance_activate_all(); }"
                                      "if (k == 9) { report(\"active\"); game_end(); }")}),
          0, 0);
  g.rooms[0].persistent = 1;
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 20);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("first 1 0 1 0")) << r.output;
    EXPECT_TRUE(r.Printed("second 1 0 1 0")) << r.output;
    EXPECT_TRUE(r.Printed("active 2 1 2 1")) << r.output;
  }
}
