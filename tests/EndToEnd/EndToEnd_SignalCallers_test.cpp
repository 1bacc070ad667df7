// SIGTERM and the window's close heard in code that other code runs (a script
// call, script_execute, an event a built-in runs, a with, the events of a room
// change, a time line's moment, an alarm, an asynchronous event) give up every
// caller with it, on both executors: no later line of any of them runs, and
// the game-end event still runs. Before, on the virtual machine a built-in
// that ran the stopped code handed back its result and the caller went on.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Every line that would run after the stop prints "went on".
const char* const kBusy = "show_debug_message(\"looping\"); while (true) { global.k += 1; }";
// The leading space lets the result follow another statement directly. Each text holds "went on",
// so a single search in RunEveryWay covers them all, and `who` shows in a failure's output which
// caller resumed.
std::string WentOn(const char* who) { return std::string(" show_debug_message(\"") + who + " went on\");"; }

// The game for one way: obj_ctl (persistent, with the game-end event) starts
// it in its Create event, or the engine does later.
struct SWay {
  const char* name;
  // Called while obj_ctl is already object 0. Its events must go into `ctl`, not into g.objects,
  // since WayGame overwrites the object's event list with `ctl` afterwards; other objects, rooms
  // and time lines go straight into `g`.
  void (*make)(SGame& g, std::vector<AssetWriter::SObjectEvent>& ctl);
};

// Gives obj_busy a single event that loops and returns its object index. The text after the
// endless loop can print only if the stop leaves the loop but not the event's code.
int32_t BusyObject(SGame& g, uint32_t type, uint32_t subtype) {
  return g.AddObject("obj_busy", {Event(type, subtype, kBusy + WentOn("the callee"))});
}

const SWay kWays[] = {
    {"a script call", [](SGame&, auto& ctl) { ctl.push_back(Event(kCreate, 0, "scr_busy();" + WentOn("the caller"))); }},
    {"script_execute",
     [](SGame&, auto& ctl) {
       // The result is printed before the usual line, so a call that hands back a value to its
       // caller shows up as "result=", which is checked separately.
       ctl.push_back(Event(kCreate, 0,
                           "r = script_execute(scr_busy); show_debug_message(\"result=\" + string(r));" +
                               WentOn("the caller")));
     }},
    {"event_user, with a later action",
     [](SGame&, auto& ctl) {
       ctl.push_back(Event(kCreate, 0, "event_user(0);" + WentOn("the caller")));
       AssetWriter::SObjectEvent user = Event(kOther, 10, kBusy);
       // Event builds an event with its code as an action; taking that action makes this one event
       // hold two. Stopping the first action must therefore also keep the second from starting.
       user.actions.push_back(Event(kOther, 10, WentOn("a later action")).actions[0]);
       ctl.push_back(user);
     }},
    {"event_perform",
     [](SGame&, auto& ctl) {
       // ev_user1 is subtype 11 of the "other" events, as ev_user0 is 10, so this reaches the
       // event added below.
       ctl.push_back(Event(kCreate, 0, "event_perform(ev_other, ev_user1);" + WentOn("the caller")));
       ctl.push_back(Event(kOther, 11, kBusy + WentOn("the event")));
     }},
    {"event_perform_object",
     [](SGame& g, auto& ctl) {
       BusyObject(g, kOther, 10);
       ctl.push_back(Event(kCreate, 0, "event_perform_object(obj_busy, ev_other, ev_user0);" + WentOn("the caller")));
     }},
    {"event_inherited",
     [](SGame& g, auto& ctl) {
       // Object 0 is obj_ctl, which WayGame adds before it calls this. With its own Create
       // defined, the parent's looping Create is reached through event_inherited.
       g.objects[0].parent = BusyObject(g, kCreate, 0);
       ctl.push_back(Event(kCreate, 0, "event_inherited();" + WentOn("the caller")));
     }},
    {"instance_create's Create",
     [](SGame& g, auto& ctl) {
       BusyObject(g, kCreate, 0);
       // The store into i.half uses the id that instance_create would have returned, so it too
       // lies after the stop.
       ctl.push_back(Event(kCreate, 0, "i = instance_create(0, 0, obj_busy); i.half = 1;" + WentOn("the caller")));
     }},
    {"instance_destroy's Destroy",
     [](SGame& g, auto& ctl) {
       BusyObject(g, kDestroy, 0);
       ctl.push_back(
           Event(kCreate, 0, "i = instance_create(0, 0, obj_busy); with (i) instance_destroy();" + WentOn("the caller")));
     }},
    {"instance_change",
     [](SGame& g, auto& ctl) {
       // obj_plain has no events, so its creation returns normally. The `true` given to
       // instance_change has obj_busy's Create run, which puts the event, the with body and the
       // Create code around it on the stack together.
       BusyObject(g, kCreate, 0);
       g.AddObject("obj_plain", {});
       ctl.push_back(Event(kCreate, 0,
                           "i = instance_create(0, 0, obj_plain); with (i) { instance_change(obj_busy, true);" +
                               WentOn("the with body") + " }" + WentOn("the caller")));
     }},
    {"with",
     [](SGame& g, auto& ctl) {
       g.AddObject("obj_plain", {});
       // Here the loop stands in the with body itself, with no callee between. kBusy is wrapped in
       // std::string because two plain C strings cannot be joined with +.
       ctl.push_back(Event(kCreate, 0,
                           "instance_create(0, 0, obj_plain); with (obj_plain) { " + std::string(kBusy) +
                               WentOn("the with body") + " }" + WentOn("the caller")));
     }},
    {"a room change's events",
     [](SGame& g, auto& ctl) {
       ctl.push_back(Event(kStep, 0, "if (room == 0) room_goto(1);"));
       // Room start also runs in the first room, so the check on `room` holds the loop back until
       // the change. obj_ctl is persistent and so is still there to hear it.
       ctl.push_back(Event(kOther, 4, "if (room == 1) { scr_busy();" + WentOn("the room start") + " }"));
       AssetWriter::SRoomEntry second = g.rooms[0];
       second.name = "room1";
       second.instances.clear();
       g.rooms.push_back(second);
       g.header.roomOrder = {0, 1};
     }},
    {"a time line's moment",
     [](SGame& g, auto& ctl) {
       AssetWriter::STimeLineEntry tl;
       tl.name = "tl_busy";
       AssetWriter::SAction act;
       act.codeText = "scr_busy();" + WentOn("the moment");
       // The moment is at 1 and Create starts the line at 0, so the moment comes after Create has
       // returned: the engine is the caller, not game code.
       tl.moments.push_back({1, {act}});
       g.timelines.push_back(tl);
       ctl.push_back(Event(kCreate, 0, "timeline_index = tl_busy; timeline_position = 0; timeline_running = true;"));
     }},
    {"an alarm",
     [](SGame&, auto& ctl) {
       ctl.push_back(Event(kCreate, 0, "alarm[0] = 2;"));
       ctl.push_back(Event(kAlarm, 0, "scr_busy();" + WentOn("the alarm")));
     }},
    {"an asynchronous event",
     [](SGame&, auto& ctl) {
       ctl.push_back(Event(kCreate, 0, "b = buffer_create(4, buffer_fixed, 1); buffer_save_async(b, \"b.bin\", 0, 4);"));
       // Subtype 72 is the save/load event, raised when the buffer_save_async begun in Create has
       // finished.
       ctl.push_back(Event(kOther, 72, "scr_busy();" + WentOn("the async event")));
     }},
    {"a chain: script, event_user, instance_create, script_execute",
     [](SGame& g, auto& ctl) {
       // The stack when the loop starts is obj_ctl's Create, scr_way, event_user(0),
       // instance_create, obj_busy's Create, script_execute, scr_busy. Each level that runs code
       // has its own "went on" line.
       g.AddObject("obj_busy", {Event(kCreate, 0, "r = script_execute(scr_busy);" + WentOn("the created instance"))});
       ctl.push_back(Event(kCreate, 0, "scr_way();" + WentOn("the caller")));
       ctl.push_back(Event(kOther, 10, "instance_create(0, 0, obj_busy);" + WentOn("the user event")));
     }},
};

SGame WayGame(const SWay& way) {
  SGame g;
  g.header.gameName = g.header.displayName = "SignalCallers";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  g.scripts.push_back({"scr_busy", kBusy + WentOn("scr_busy")});
  g.scripts.push_back({"scr_way", "event_user(0);" + WentOn("scr_way")});
  int32_t ctl = g.AddObject("obj_ctl", {});
  g.objects[size_t(ctl)].persistent = true;
  std::vector<AssetWriter::SObjectEvent> events = {Event(kOther, 3, "show_debug_message(\"game end ran\");")};
  way.make(g, events);
  // Assigned only after `make` has added its events to the game-end event that every way shares.
  g.objects[size_t(ctl)].events = events;
  g.Place(ctl, 0, 0);
  return g;
}

struct SRun {
  std::string what;
  std::unique_ptr<GameOnDisplay> game;
};

// Runs every way on both executors at once (a few games at a time), ends each
// by the signal or the window's close once it loops, and checks what it printed.
void RunEveryWay(bool byClose) {
  std::vector<std::pair<std::string, SGame>> cells;
  // The order matters: all virtual machine cells come first, then all interpreter cells, and the
  // executor is later told from the index alone.
  for (bool interpreter : {false, true})
    for (const SWay& way : kWays)
      cells.push_back({std::string(way.name) + (interpreter ? ", interpreter" : ", virtual machine"), WayGame(way)});
  constexpr size_t kAtOnce = 6;
  for (size_t first = 0; first < cells.size(); first += kAtOnce) {
    std::vector<SRun> runs;
    std::vector<std::unique_ptr<TempFolder>> homes;
    for (size_t i = first; i < cells.size() && i < first + kAtOnce; ++i) {
      // With 15 ways there are 30 cells: 0 to 14 run on the virtual machine, 15 to 29 on the
      // interpreter. The third batch, 12 to 17, holds both.
      const bool interpreter = i >= cells.size() / 2;
      std::string prelude;
      if (byClose) {
        homes.push_back(std::make_unique<TempFolder>());  // openbox's own files
        const std::string home = homes.back()->Path();
        // The display's own libraries (libdbus) leak at exit; the exit code is the engine's.
        prelude = "HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                  "' openbox --sm-disable >/dev/null 2>&1 &\nexport ASAN_OPTIONS=detect_leaks=0";
      } else {
        // In a build with AddressSanitizer a leak makes the exit code nonzero, so the exit code
        // check below also catches memory the abandoned callers fail to release.
        prelude = "unset DISPLAY; export SDL_VIDEODRIVER=dummy ASAN_OPTIONS=detect_leaks=1";
      }
      runs.push_back({cells[i].first, std::make_unique<GameOnDisplay>(cells[i].second, prelude,
                                                                      interpreter ? "-oldexec" : "")});
    }
    for (SRun& r : runs) {
      SCOPED_TRACE(r.what);
      GameOnDisplay& game = *r.game;
      ASSERT_GT(game.Pid(), 0) << game.Output();
      // The wait also ends when the game does, so that an early exit fails at once in the next
      // check instead of using up the 60 seconds.
      ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(game.Output(), "looping"); })) << game.Output();
      ASSERT_FALSE(game.Ended()) << "the loop ended by itself\n" << game.Output();
      if (byClose) {
        XWindows x;
        ASSERT_TRUE(x.Open(game.Display())) << game.Display();
        ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
        // The title is the displayName set in WayGame. The request is repeated until Close reports
        // success.
        ASSERT_TRUE(WaitFor(30000, [&] { return x.Close("SignalCallers", game.Pid()); })) << "no window\n"
                                                                                          << game.Output();
      } else {
        ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
      }
    }
    // A second pass, so that the whole batch has been told to stop before any game is waited for,
    // and their endings overlap.
    for (SRun& r : runs) {
      SCOPED_TRACE(r.what);
      GameOnDisplay& game = *r.game;
      EXPECT_TRUE(WaitFor(10000, [&] { return game.Ended(); })) << "still running\n" << game.Output();
      // A game still running has no final exit code or output to judge; the rest of the batch is
      // still checked.
      if (!game.Ended()) continue;
      const std::string out = game.Output();
      EXPECT_EQ(game.ExitCode(), 0) << out;
      EXPECT_TRUE(Has(out, "game end ran")) << out;
      EXPECT_FALSE(Has(out, "went on")) << out;
      EXPECT_FALSE(Has(out, "result=")) << out;
      EXPECT_FALSE(Has(out, "ERROR")) << out;
    }
  }
}

TEST(EndToEndSignalCallers, SigtermGivesUpEveryCallerOnBothExecutors) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb to give the game a display";
  RunEveryWay(false);
}

TEST(EndToEndSignalCallers, TheWindowsCloseGivesUpEveryCallerOnBothExecutors) {
  if (!HaveProgram("Xvfb") || !HaveProgram("openbox")) GTEST_SKIP() << "no Xvfb or openbox";
  RunEveryWay(true);
}

}  // namespace
