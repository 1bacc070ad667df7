// Code given up inside a `with` (SIGTERM heard in a long loop, a fatal error,
// `exit` or `return` leaving the body) leaves nothing of the run allocated, on
// both executors. Each game runs through the real start-up twice: in the runner
// executable with the sanitizer's leak check on (which sees the C heap), and in
// this process, where the tracked allocator's totals must be back where they
// were (the sanitizer cannot see tracked blocks: the allocator's own table of
// live blocks keeps them reachable). Before, the virtual machine left the
// with's list of targets behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/ShellRun.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

const char* const kBusy = "show_debug_message(\"looping\"); while (true) { global.k += 1; }";
std::string WentOn(const char* who) { return std::string(" show_debug_message(\"") + who + " went on\");"; }

// How a cell's run ends.
enum EEnd { kSigterm, kFrames, kFatal };

struct SCell {
  const char* name;
  EEnd end;
  std::string step;  // obj_ctl's Step event, run once
  std::vector<std::string> printed;  // lines the run must print
};

// The runner started on the game with the leak check on (no display, the
// dummy driver, a few frames); SIGTERM follows "looping" when asked for.
class CLeakCheckedRun {
 public:
  CLeakCheckedRun(const SGame& g, const std::string& args, bool sigterm) {
    const std::string d = dir_.Path();
    if (!AssetWriter::SaveFile(dir_ / "game.dat", Build(g))) return;
    std::string script = "cd '" + d + "'\nunset DISPLAY WAYLAND_DISPLAY\n"
                         "export XDG_DATA_HOME='" + d + "/data' XDG_CONFIG_HOME='" + d + "/config'"
                         " SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=5 ASAN_OPTIONS=detect_leaks=1\n"
                         "timeout -s KILL 120 '" + RunnerExecutable() + "' -game '" + d + "/game.dat' -noaudio " +
                         args + " >out 2>&1 & p=$!\n";
    if (sigterm)
      script += "for i in $(seq 1200); do grep -q looping out && break; kill -0 $p 2>/dev/null || break;"
                " sleep 0.1; done\nsleep 0.5; kill -TERM $p 2>/dev/null\n";
    script += "wait $p; echo $? >rc.tmp; mv rc.tmp rc\n";
    TempFolder::WriteFile(dir_ / "run.sh", script);
    int code = -1;
    RunCommand("(bash '" + (dir_ / "run.sh") + "' >/dev/null 2>&1 &)", &code);
  }
  bool Ended() { return !dir_.ReadLine("rc").empty(); }
  int ExitCode() { return std::atoi(dir_.ReadLine("rc").c_str()); }
  std::string Output() { return dir_.ReadLine("out"); }

 private:
  TempFolder dir_;
};

SGame CellGame(const SCell& cell) {
  SGame g;
  g.header.gameName = g.header.displayName = "GivenUpWith";
  g.scripts.push_back({"scr_busy", kBusy + WentOn("scr_busy")});
  g.scripts.push_back({"scr_with", "with (obj_plain) { " + std::string(kBusy) + WentOn("scr_with's body") + " }" +
                                       WentOn("scr_with")});
  g.scripts.push_back({"scr_exit", "with (obj_plain) { exit; }" + WentOn("scr_exit")});
  g.scripts.push_back({"scr_return", "with (obj_plain) { if (true) return 5; }" + WentOn("scr_return")});
  g.scripts.push_back({"scr_fatal", "with (all) { math_set_epsilon(1); }"});
  const int32_t plain = g.AddObject("obj_plain", {});
  const int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, "ran = false;"), Event(kStep, 0, "if (!ran) { ran = true; " + cell.step + " }"),
                  Event(kOther, 3, "show_debug_message(\"game end ran\");")});
  // Three targets or more: the machine keeps a list of them.
  for (int32_t i = 0; i < 4; ++i) g.Place(plain, 16 * i, 0);
  g.Place(ctl, 0, 32);
  return g;
}

std::vector<SCell> Cells() {
  const std::string busyBody = std::string(kBusy) + WentOn("the with body");
  return {
      {"SIGTERM in a with over an object", kSigterm, "with (obj_plain) { " + busyBody + " }" + WentOn("the caller"), {}},
      {"SIGTERM in a with over all", kSigterm, "with (all) { " + busyBody + " }" + WentOn("the caller"), {}},
      {"SIGTERM in a with over one id", kSigterm,
       "with (instance_find(obj_plain, 0)) { " + busyBody + " }" + WentOn("the caller"), {}},
      {"SIGTERM in withs three deep", kSigterm,
       "with (obj_plain) { with (all) { with (obj_plain) { " + busyBody + " }" + WentOn("the middle") + " } }" +
           WentOn("the caller"),
       {}},
      {"SIGTERM in a script called from a with body", kSigterm,
       "with (obj_plain) { scr_busy();" + WentOn("the with body") + " }" + WentOn("the caller"), {}},
      {"SIGTERM in a with of a script run by script_execute", kSigterm,
       "with (all) { script_execute(scr_with);" + WentOn("the outer with") + " }" + WentOn("the caller"), {}},
      {"SIGTERM in a with inside repeat and switch, in an argument", kSigterm,
       "repeat (3) { switch (ran) { case true: with (obj_plain) { show_debug_message(string(scr_with())); } } }" +
           WentOn("the caller"),
       {}},
      {"exit inside a with", kFrames, "with (obj_plain) { exit; }" + WentOn("the caller"), {}},
      {"exit inside a with inside a script", kFrames,
       "scr_exit(); show_debug_message(\"after scr_exit\");", {"after scr_exit"}},
      {"return inside a with inside a script", kFrames,
       "with (all) { global.r = scr_return(); } show_debug_message(\"returned \" + string(global.r));", {"returned 5"}},
      {"a fatal error inside a with body", kFatal,
       "with (obj_plain) { math_set_epsilon(1); }", {}},
      {"a fatal error in a script called from a with body", kFatal,
       "with (obj_plain) { scr_fatal(); }", {}},
  };
}

TEST(EndToEndGivenUpWith, AGivenUpWithLeavesNothingAllocatedOnBothExecutors) {
  struct SRun {
    std::string what;
    SCell cell;
    std::unique_ptr<CLeakCheckedRun> run;
  };
  std::vector<SRun> runs;
  for (bool interpreter : {false, true})
    for (const SCell& cell : Cells())
      runs.push_back({std::string(cell.name) + (interpreter ? ", interpreter" : ", virtual machine"), cell, nullptr});
  // A few games at a time: each start-up under the sanitizer takes seconds.
  constexpr size_t kAtOnce = 6;
  for (size_t first = 0; first < runs.size(); first += kAtOnce) {
    const size_t last = std::min(runs.size(), first + kAtOnce);
    for (size_t i = first; i < last; ++i)
      runs[i].run = std::make_unique<CLeakCheckedRun>(CellGame(runs[i].cell), i >= runs.size() / 2 ? "-oldexec" : "",
                                                      runs[i].cell.end == kSigterm);
    for (size_t i = first; i < last; ++i) {
      SCOPED_TRACE(runs[i].what);
      CLeakCheckedRun& r = *runs[i].run;
      ASSERT_TRUE(WaitFor(150000, [&] { return r.Ended(); })) << "still running\n" << r.Output();
      const std::string out = r.Output();
      EXPECT_FALSE(Has(out, "LeakSanitizer")) << out;
      EXPECT_EQ(r.ExitCode(), runs[i].cell.end == kFatal ? 255 : 0) << out;
      EXPECT_TRUE(Has(out, "game end ran")) << out;
      EXPECT_FALSE(Has(out, "went on")) << out;
      if (runs[i].cell.end == kSigterm) {
        EXPECT_TRUE(Has(out, "looping")) << out;
      }
      if (runs[i].cell.end == kFatal) {
        EXPECT_TRUE(Has(out, "FATAL ERROR")) << out;
      }
      for (const std::string& line : runs[i].cell.printed) {
        EXPECT_TRUE(Has(out, line)) << out;
      }
    }
  }
}

// The shell's own start-up on the dummy driver in a forked copy of this
// process (a signal and the runs' state stay there), the tracked totals
// compared around each run; the copy writes one line per fault it saw.
class EndToEndGivenUpWithTracked : public ShellRunTest {
 protected:
  EndToEndGivenUpWithTracked() : ShellRunTest(5) {}
};

std::string TrackedRuns(const TempFolder& dir) {
  std::string faults;
  for (bool interpreter : {false, true}) {
    for (const SCell& cell : Cells()) {
      const std::string what = std::string(cell.name) + (interpreter ? ", interpreter" : ", virtual machine");
      if (!AssetWriter::SaveFile(dir / "game.dat", Build(CellGame(cell)))) return "the game was not written";
      const std::string out = dir / "out.txt";
      // The first run makes what lives for the process (names, the last
      // error's text); the second is the one measured.
      int code = -1;
      for (int pass = 0; pass < 2; ++pass) {
        std::remove(out.c_str());
        AllocatorTotals totals;
        std::atomic<bool> done{false};
        std::thread term;
        if (cell.end == kSigterm)
          term = std::thread([&] {
            while (!done && dir.ReadLine("out.txt").find("looping") == std::string::npos)
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!done) kill(getpid(), SIGTERM);
          });
        std::vector<std::string> args = {"runner", "-game", dir / "game.dat", "-output", out};
        if (interpreter) args.push_back("-oldexec");
        code = RunShell(args);
        Console_SetOutputFile(nullptr);
        done = true;
        if (term.joinable()) term.join();
        Error_ResetState();
        if (pass == 1 && (totals.BlockDelta() != 0 || totals.ByteDelta() != 0))
          faults += what + ": " + std::to_string(totals.BlockDelta()) + " tracked blocks (" +
                    std::to_string(totals.ByteDelta()) + " bytes) left\n";
      }
      const std::string printed = dir.ReadLine("out.txt");
      if (code != (cell.end == kFatal ? 255 : 0)) faults += what + ": exit code " + std::to_string(code) + "\n";
      if (!Has(printed, "game end ran")) faults += what + ": no game end\n";
      if (Has(printed, "went on")) faults += what + ": a caller went on\n";
    }
  }
  return faults;
}

TEST_F(EndToEndGivenUpWithTracked, AGivenUpWithLeavesNoTrackedBlockOnBothExecutors) {
  TempFolder dir;
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TempFolder::WriteFile(dir / "faults", TrackedRuns(dir) + "end\n");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(dir.ReadLine("faults"), "end");
}

}  // namespace
