// Small games run through the process shell and the real start-up: what the
// game prints and the exit code show that start-up connected each feature.
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Host/Host_Dialog.h"
#include "Instance/Instance_Class.h"
#include "Run/Run_Services.h"
#include "Run/Run_Shell.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

using namespace AssetWriter;

namespace {

struct SEvent {
  uint32_t type, subtype;
  std::string code;
};

struct SGame {
  uint32_t windowFlags = 0;
  std::vector<SEvent> events;  // of the one object, obj_probe, placed once in the one room
  std::vector<std::pair<std::string, std::string>> constants;
  std::vector<std::pair<int32_t, std::string>> timeline;  // tl_probe's moments
};

std::vector<uint8_t> Build(const SGame& g) {
  CWriter w;
  SGen8 h;
  h.gameName = "StartupProbe";
  h.windowFlags = g.windowFlags;
  h.roomOrder = {0};
  WriteGEN8(w, h);
  SOptions o;
  o.constants = g.constants;
  WriteOPTN(w, o);
  if (!g.timeline.empty()) {
    STimeLineEntry t;
    t.name = "tl_probe";
    for (const auto& m : g.timeline) t.moments.push_back({m.first, {SAction{-1, m.second}}});
    WriteTMLN(w, {t});
  }
  SObjectEntry obj;
  obj.name = "obj_probe";
  for (const SEvent& e : g.events) {
    SObjectEvent ev;
    ev.type = e.type;
    ev.subtype = e.subtype;
    ev.actions.push_back(SAction{-1, e.code});
    obj.events.push_back(ev);
  }
  WriteOBJT(w, {obj}, 14);
  SRoomEntry r;
  r.name = "room_probe";
  r.instances = {SRoomInstanceRecord{}};
  WriteROOM(w, {r});
  w.WriteSTRG();
  return w.Finish();
}

class RunnerGameTest : public ShellRunTest {
 protected:
  RunnerGameTest() : ShellRunTest(4) {}
  void TearDown() override {
    // What outlives a run in the process: the last error and the names the game's code made.
    Error_ResetState();
    Code_Variable_FreeAll();
    ShellRunTest::TearDown();
  }
  // Runs the game; errors go to the form, which the scripted provider answers at once.
  // What the game and start-up logged comes back in `out`.
  int Run(const SGame& g, std::string* out) {
    if (!SaveFile(dir_ / "probe.dat", Build(g))) return -1;
    testing::internal::CaptureStdout();
    int code = RunShell({"runner", "-game", dir_ / "probe.dat"});
    *out = testing::internal::GetCapturedStdout();
    return code;
  }
  TempFolder dir_;
};

// The error report names the time line through the table start-up connects.
TEST_F(RunnerGameTest, AnErrorInATimeLineNamesIt) {
  SGame g;
  g.events = {{0, 0, "timeline_index = tl_probe;\ntimeline_running = true;"}};
  g.timeline = {{1, "show_error(\"late\", false);"}};
  std::string out;
  EXPECT_EQ(Run(g, &out), 0);
  EXPECT_NE(out.find("of time line tl_probe"), std::string::npos) << out;
}

TEST_F(RunnerGameTest, FailedPreparationExitsWithItsMessage) {
  SGame g;
  g.constants = {{"max-speed", "3"}};
  std::string out;
  EXPECT_EQ(Run(g, &out), 1);
  EXPECT_NE(out.find("Failed to define the constants."), std::string::npos) << out;
}

// The engine-only executable runs the file named with -game.
TEST_F(RunnerGameTest, RunnerExecutableRunsAGameFile) {
  SGame g;
  g.events = {{0, 0, "show_debug_message(\"hello from the game\");"}};
  ASSERT_TRUE(SaveFile(dir_ / "game file.dat", Build(g)));
  std::string command = std::string("SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=2 '") + RunnerExecutable() +
                        "' -game '" + (dir_ / "game file.dat") + "' 2>&1";
  int code = 0;
  std::string out = RunCommand(command, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("hello from the game"), std::string::npos) << out;

  // Without a game it says so and exits with 1.
  out = RunCommand("cd '" + dir_.Path() + "' && SDL_VIDEODRIVER=dummy DISPLAY= WAYLAND_DISPLAY= '" +
                       RunnerExecutable() + "' 2>&1",
                   &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("No game to run"), std::string::npos) << out;
}

}  // namespace
