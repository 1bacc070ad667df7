// How a game's end reads to the program that started it, through the runner
// executable as a shell, a launcher or CI starts it: a fatal run-time error
// ends the process with exit code 255, its game-end event run as on any end,
// with or without "-noerrors", on either executor; a clean end (game_end, the
// window's close, SIGTERM, TOLVA_MAX_FRAMES) ends it with 0, Tolva's own game
// too (the two executables share the shell that turns a game's end into the
// code). A game started by another with player_run that ends fatally hands
// back to the game that started it, which reports its own errors afresh and
// ends with its own code. And a refused room_speed store is reported once on
// each executor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

constexpr uint32_t kGameEnd = 3;     // ev_other's game end
constexpr uint32_t kUserEvent0 = 10;  // ev_other's user event 0

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Lines that are `line` and nothing else (a report quotes the code that prints it).
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, line) == 0) ++n;
    start = end + 1;
  }
  return n;
}

struct SRunnerRun {
  int code = -1;
  std::string out;  // standard output and error, then the exit code
};

// Runs the runner executable on `game` (saved in a folder of its own, with
// `extra` files beside it) the way a user starts it from a shell in that
// folder: no display, its own save and config folders, at most `frames`
// frames. With `termOn` set, SIGTERM is sent once the game has printed it.
SRunnerRun RunRunner(const SGame& game, const std::string& args, int frames = 30,
                     const std::vector<std::pair<std::string, SGame>>& extra = {},
                     const std::string& termOn = "") {
  TempFolder dir;
  SRunnerRun r;
  if (!AssetWriter::SaveFile(dir / "game.dat", Build(game))) {
    r.out = "the game file could not be written";
    return r;
  }
  for (const auto& e : extra)
    if (!AssetWriter::SaveFile(dir / e.first, Build(e.second))) r.out += "could not write " + e.first + "\n";
  const std::string d = dir.Path();
  std::string script = "cd '" + d + "'\nunset DISPLAY WAYLAND_DISPLAY\n"
                       "export XDG_DATA_HOME='" + d + "/data' XDG_CONFIG_HOME='" + d + "/config'"
                       " SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=" + std::to_string(frames) + "\n"
                       "'" + RunnerExecutable() + "' -game '" + d + "/game.dat' -noaudio " + args +
                       " >'" + d + "/out' 2>&1 & p=$!\n";
  if (!termOn.empty())
    script += "for i in $(seq 600); do grep -q '" + termOn + "' out && break; kill -0 $p 2>/dev/null || break;"
              " sleep 0.1; done\nkill -TERM $p 2>/dev/null\n";
  // Bounded: a run still going after 120 s is killed (and fails on its code).
  script += "for i in $(seq 1200); do kill -0 $p 2>/dev/null || break; sleep 0.1; done\n"
            "kill -KILL $p 2>/dev/null\nwait $p; rc=$?\ncat out\nexit $rc\n";
  TempFolder::WriteFile(dir / "run.sh", script);
  r.out += RunCommand("bash '" + (dir / "run.sh") + "' 2>&1", &r.code);
  r.out += "\n[exit code " + std::to_string(r.code) + "]";
  return r;
}

// One object whose events are given; its game-end event says so.
SGame OneObject(std::vector<AssetWriter::SObjectEvent> events) {
  SGame g;
  events.push_back(Event(kOther, kGameEnd, "show_debug_message(\"game end event ran\");"));
  g.Place(g.AddObject("obj_case", std::move(events)), 0, 0);
  return g;
}

struct SFatalCase {
  const char* what;
  SGame game;
  const char* message;  // a part of the report
};

std::vector<SFatalCase> FatalCases() {
  std::vector<SFatalCase> cases;
  cases.push_back({"room_goto to a room that is not there, in a Create event",
                   OneObject({Event(kCreate, 0, "room_goto(5);")}), "Unexisting room number: 5"});
  cases.push_back({"an event that performs itself past the depth limit",
                   OneObject({Event(kStep, 0, "event_user(0);"), Event(kOther, kUserEvent0, "event_user(0);")}),
                   "PerformEvent recursion depth failure"});
  cases.push_back({"angle_difference given a string", OneObject({Event(kStep, 0, "angle_difference(\"a\", 1);")}),
                   "FATAL ERROR"});
  cases.push_back({"math_set_epsilon(1)", OneObject({Event(kCreate, 0, "math_set_epsilon(1);")}), "FATAL ERROR"});
  {
    SGame g = OneObject({Event(kStep, 0, "scr_args(1, 2);")});
    g.scripts.push_back({"scr_args", "return argument[2];"});
    cases.push_back({"argument[2] in a script given two arguments", g, "FATAL ERROR"});
  }
  cases.push_back({"room = 55", OneObject({Event(kStep, 0, "room = 55;")}), "FATAL ERROR"});
  {
    // A clean end whose game-end event meets a fatal error has crashed all the same.
    SGame g;
    g.Place(g.AddObject("obj_case", {Event(kStep, 0, "game_end();"),
                                     Event(kOther, kGameEnd, "show_debug_message(\"game end event ran\");"
                                                             "room_goto(5);")}),
            0, 0);
    cases.push_back({"a fatal error in the game-end event after game_end", g, "Unexisting room number: 5"});
  }
  return cases;
}

// Each fatal error ends the runner with 255 after its report and the game-end
// event, with the error form (answered by its default button, Abort, with no
// display there) and with "-noerrors", on the virtual machine and on the
// interpreter.
TEST(EndToEndFatalExit, EveryFatalRunTimeErrorEndsTheRunnerWith255) {
  for (const SFatalCase& c : FatalCases()) {
    for (const char* args : {"", "-noerrors", "-oldexec", "-oldexec -noerrors"}) {
      SCOPED_TRACE(std::string(c.what) + " with \"" + args + "\"");
      SRunnerRun r = RunRunner(c.game, args);
      EXPECT_EQ(r.code, 255) << r.out;
      EXPECT_TRUE(Has(r.out, c.message)) << r.out;
      EXPECT_TRUE(Has(r.out, "FATAL ERROR")) << r.out;
      EXPECT_EQ(CountLines(r.out, "game end event ran"), 1) << r.out;
    }
  }
}

// The rule is for fatal errors: an ordinary (non-fatal) error ends the game
// only when Abort is chosen in its form (the default button, taken at once
// with no display there), as a person's choice, and that end keeps exit code
// 0; with "-noerrors" it is only logged and the game goes on to its end.
TEST(EndToEndFatalExit, AnOrdinaryErrorIsNoFatalEnd) {
  SGame g = OneObject({Event(kCreate, 0, "show_error(\"an ordinary error\", false);"),
                       Event(kStep, 0, "if (x == 0) { x = 1; show_debug_message(\"first step ran\"); }")});
  SRunnerRun aborted = RunRunner(g, "", 5);
  EXPECT_EQ(aborted.code, 0) << aborted.out;
  EXPECT_TRUE(Has(aborted.out, "an ordinary error")) << aborted.out;
  EXPECT_FALSE(Has(aborted.out, "FATAL ERROR")) << aborted.out;
  EXPECT_EQ(CountLines(aborted.out, "game end event ran"), 1) << aborted.out;
  SRunnerRun logged = RunRunner(g, "-noerrors", 5);
  EXPECT_EQ(logged.code, 0) << logged.out;
  EXPECT_TRUE(Has(logged.out, "an ordinary error")) << logged.out;
  EXPECT_EQ(CountLines(logged.out, "first step ran"), 1) << logged.out;
  EXPECT_EQ(CountLines(logged.out, "game end event ran"), 1) << logged.out;
}

// The clean ends: game_end, the frame limit, SIGTERM (as the window's close) and
// the window's close itself.
TEST(EndToEndFatalExit, CleanEndsExitWithZero) {
  for (const char* args : {"", "-noerrors"}) {
    SCOPED_TRACE(args);
    SRunnerRun ended = RunRunner(OneObject({Event(kStep, 0, "game_end();")}), args, 100);
    EXPECT_EQ(ended.code, 0) << ended.out;
    EXPECT_EQ(CountLines(ended.out, "game end event ran"), 1) << ended.out;
    SRunnerRun limited = RunRunner(OneObject({Event(kStep, 0, "x += 1;")}), args, 5);
    EXPECT_EQ(limited.code, 0) << limited.out;
    EXPECT_EQ(CountLines(limited.out, "game end event ran"), 1) << limited.out;
  }
  // SIGTERM to a game running on (the frame limit far away), as the window's close.
  SRunnerRun terminated = RunRunner(
      OneObject({Event(kStep, 0, "if (x == 0) { x = 1; show_debug_message(\"first step ran\"); }")}), "", 1000000,
      {}, "first step ran");
  EXPECT_TRUE(Has(terminated.out, "first step ran")) << terminated.out;
  EXPECT_EQ(terminated.code, 0) << terminated.out;
  EXPECT_EQ(CountLines(terminated.out, "game end event ran"), 1) << terminated.out;
  // The window's close, in the shell the runner runs.
  SGame g = OneObject({Event(kStep, 0, "x += 1;")});
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 1000;
  o.onFrame = [](CFrame& f) { return f.number < 3; };  // then the window's close
  SRunResult closed = RunGame(g, o);
  ASSERT_TRUE(closed.exited) << closed.Describe();
  EXPECT_EQ(closed.exitCode, 0) << closed.Describe();
  EXPECT_TRUE(closed.Printed("game end event ran")) << closed.Describe();
}

// A game started by another with player_run that ends fatally hands back to
// the game that started it: that game runs again with its error report
// afresh, and its own end gives the exit code (0 for game_end, 255 for a
// fatal error of its own, which is reported).
TEST(EndToEndFatalExit, AFatalEndOfAStartedGameHandsBackToItsCaller) {
  SGame child = OneObject({Event(kCreate, 0, "show_debug_message(\"child running\"); room_goto(5);")});
  child.header.gameName = "Child";
  struct SCase {
    const char* what;
    const char* back;  // the caller's code once returned to
    int code;
    const char* report;  // printed after "caller back", or null
  } cases[] = {
      {"the caller then ends", "game_end();", 0, nullptr},
      {"the caller then meets a fatal error", "room_goto(7);", 255, "Unexisting room number: 7"},
  };
  for (const SCase& c : cases) {
    for (const char* args : {"", "-noerrors"}) {
      SCOPED_TRACE(std::string(c.what) + " with \"" + args + "\"");
      SGame caller;
      caller.Place(caller.AddObject("obj_caller",
                                    {Event(kCreate, 0,
                                           std::string("if (player_restarted()) { show_debug_message(\"caller back\"); ") +
                                               c.back + " } else player_run(\"child.dat\", \"slot\", \"\", \"\");")}),
                   0, 0);
      SRunnerRun r = RunRunner(caller, args, 100, {{"child.dat", child}});
      EXPECT_EQ(r.code, c.code) << r.out;
      EXPECT_TRUE(Has(r.out, "child running")) << r.out;
      EXPECT_TRUE(Has(r.out, "Unexisting room number: 5")) << r.out;
      EXPECT_EQ(CountLines(r.out, "game end event ran"), 1) << r.out;  // the child's
      size_t back = r.out.find("caller back");
      ASSERT_NE(back, std::string::npos) << r.out;
      if (c.report) {
        EXPECT_NE(r.out.find(c.report, back), std::string::npos) << r.out;
      }
    }
  }
}

// "room_speed = 0" is refused with one report on the virtual machine (whose
// prepared store and general store each called the setter) as on the
// interpreter, in an event run once and in one run every frame.
TEST(EndToEndFatalExit, ARefusedRoomSpeedIsReportedOnce) {
  const std::string kReport = "Trying to set the room speed to a value <= 0.";
  for (uint32_t type : {uint32_t(kCreate), uint32_t(kStep)}) {
    for (const char* args : {"-noerrors", "-oldexec -noerrors", "", "-oldexec"}) {
      SCOPED_TRACE(std::string(type == kCreate ? "Create" : "Step") + " with \"" + args + "\"");
      SGame g = OneObject({Event(type, 0, "a = 1;\nroom_speed = 0;\nshow_debug_message(\"speed \" + string(room_speed));")});
      SRunnerRun r = RunRunner(g, args, 1);
      EXPECT_EQ(Count(r.out, kReport), 1) << r.out;
      // On the virtual machine the report names the line of the store.
      if (!Has(args, "-oldexec")) {
        EXPECT_TRUE(Has(r.out, kReport + "\n at Object.obj_case." + (type == kCreate ? "Create" : "Step") +
                                 ".0 (line 2) - room_speed = 0;"))
            << r.out;
      }
    }
  }
}

// A speed past 32 bits is a very fast room, not a refused store: it is not wrapped to a negative number.
TEST(EndToEndFatalExit, ARoomSpeedPastThirtyTwoBitsIsTakenAtTheLimit) {
  for (const char* args : {"-noerrors", "-oldexec -noerrors"}) {
    SCOPED_TRACE(args);
    SGame g = OneObject({Event(kCreate, 0, "room_speed = 3000000000;\nshow_debug_message(\"speed \" + string(room_speed));")});
    SRunnerRun r = RunRunner(g, args, 1);
    EXPECT_TRUE(Has(r.out, "speed 2147483647")) << r.out;
    EXPECT_FALSE(Has(r.out, "Trying to set the room speed")) << r.out;
  }
}

// On a display (the runner on Xvfb, as on a desktop): closing the game window
// is a clean end (0); a fatal error ends the game with 255, under "-noerrors"
// at once and otherwise once a person has answered the error form (Return
// takes its default button, Abort); the game-end event runs in each.
TEST(EndToEndFatalExit, OnADisplayTheWindowsCloseIsZeroAndAFatalErrorIs255) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool to give the game a display";
  struct SCase {
    const char* what;
    const char* code;  // run by the 30th step
    const char* args;
    int exitCode;
  } cases[] = {
      {"the window closed", "show_debug_message(\"stepping\");", "", 0},
      {"a fatal error under -noerrors", "room_goto(5);", "-noerrors", 255},
      {"a fatal error answered in the form", "room_goto(5);", "", 255},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SGame g;
    g.header.displayName = "FatalOnDisplay";
    g.Place(g.AddObject("obj_case", {Event(kCreate, 0, "n = 0;"),
                                     Event(kStep, 0, std::string("n += 1; if (n == 30) { ") + c.code + " }"),
                                     Event(kOther, kGameEnd, "show_debug_message(\"game end event ran\");")}),
            0, 0);
    // The sanitized runner's leak check would count libdbus's block, kept by the X11 driver.
    GameOnDisplay game(g, "export ASAN_OPTIONS=detect_leaks=0", c.args);
    ASSERT_GT(game.Pid(), 0) << game.Output();
    XWindows x;
    ASSERT_TRUE(x.Open(game.Display())) << game.Display();
    // A loaded machine's slow start-up does not count.
    if (c.exitCode == 0) {
      ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(game.Output(), "stepping"); })) << game.Output();
      ASSERT_FALSE(game.Ended()) << game.Output();
      ASSERT_TRUE(x.Close("FatalOnDisplay", game.Pid())) << game.Output();
    } else if (*c.args == '\0') {
      ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || x.Count("Code Error") >= 1; })) << game.Output();
      ASSERT_FALSE(game.Ended()) << "the form did not wait for a person\n" << game.Output();
      std::vector<unsigned long> form = x.NotOwned("Code Error", game.Pid());
      ASSERT_FALSE(form.empty()) << game.Output();
      // The form is the box's own process's window; the person presses Return on it.
      const std::string id = std::to_string(form.back());
      EXPECT_EQ(game.OnDisplay("xdotool windowfocus --sync " + id + "; sleep 0.3; xdotool key Return"), 0);
    }
    ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended(); })) << "still running\n" << game.Output();
    EXPECT_EQ(game.ExitCode(), c.exitCode) << game.Output();
    EXPECT_EQ(CountLines(game.Output(), "game end event ran"), 1) << game.Output();
    if (c.exitCode) {
      EXPECT_TRUE(Has(game.Output(), "Unexisting room number: 5")) << game.Output();
    }
  }
}

// Tolva itself (its own game, run headless for a few frames) ends cleanly with 0.
TEST(EndToEndFatalExit, TolvaRunForSomeFramesExitsWithZero) {
  std::string runner = RunnerExecutable();
  std::string tolva = runner.substr(0, runner.find_last_of('/') + 1) + "tolva";
  ASSERT_EQ(access(tolva.c_str(), X_OK), 0) << "no Tolva beside the runner: " << tolva;
  TempFolder dir;
  int code = -1;
  std::string out = RunCommand("cd '" + dir.Path() + "' && unset DISPLAY WAYLAND_DISPLAY && XDG_DATA_HOME='" +
                                   (dir / "data") + "' XDG_CONFIG_HOME='" + (dir / "config") +
                                   "' SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=30 timeout -s KILL 120 '" + tolva +
                                   "' -noaudio 2>&1",
                               &code);
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
