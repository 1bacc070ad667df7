// How a game ends, through the runner and the real start-up on both
// executors: one record of the ending (game_end, an error answered Abort, a
// fatal report, SIGTERM, the window's close, a second quit), set by whichever
// comes first, that no later room or game command overrides. After it no room
// is built, no game restarts or is relaunched, no other instance's event
// starts (so none is cut at a message pump, and the files its events write
// are whole or not there), and every instance's Room End and Game End run
// once, unless a second quit gives them up. The sweep runs every reason in
// every place it can land, with every room or game command pending or asked
// after it, and judges each game by README's table.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_VM.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// How many whole lines read `line`.
int Lines(const std::string& out, const std::string& line) {
  int n = 0;
  size_t at = 0;
  while ((at = out.find(line, at)) != std::string::npos) {
    bool starts = at == 0 || out[at - 1] == '\n';
    bool ends = at + line.size() == out.size() || out[at + line.size()] == '\n';
    if (starts && ends) ++n;
    at += line.size();
  }
  return n;
}

// --- Runs of the runner, several at once

// One game run by the runner executable in a folder of its own (its save
// folder inside it), on SDL's dummy driver, or on a shared X display when
// it is to be closed. A quit (SIGTERM, or the window's close) is sent once the
// game has printed the line "MARK", a second once it has printed "MARK2".
struct SRun {
  std::string what;
  SGame game;
  std::vector<std::pair<std::string, SGame>> extra;  // more game files beside it
  bool interpreter = false;
  int frames = 300;
  int quits = 0;
  bool byClose = false;
  // What came of it.
  std::string out;
  int code = -1;
  bool endedByItself = false;
  std::map<std::string, std::string> files;  // the .txt files the game wrote: name, text
  // While it runs.
  std::unique_ptr<TempFolder> dir;
  long pid = 0;
  int sent = 0;
  bool done = false;
};

void Start(SRun& r, const std::string& display) {
  r.dir = std::make_unique<TempFolder>();
  const std::string d = r.dir->Path();
  if (!AssetWriter::SaveFile(*r.dir / "game.dat", Build(r.game))) {
    r.out = "the game file could not be written";
    r.done = true;
    return;
  }
  for (const auto& e : r.extra) AssetWriter::SaveFile(*r.dir / e.first, Build(e.second));
  std::string script = "cd '" + d + "'\nunset WAYLAND_DISPLAY\n";
  if (r.byClose)
    // The display's own libraries leak at exit; the exit code is the engine's.
    script += "export DISPLAY=" + display + " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0\n";
  else
    script += "unset DISPLAY\nexport SDL_VIDEODRIVER=dummy\n";
  script += "export XDG_DATA_HOME='" + d + "/data' XDG_CONFIG_HOME='" + d + "/config' TOLVA_MAX_FRAMES=" +
            std::to_string(r.frames) + "\n";
  // The shell execs the runner, so the pid it writes is the runner's; a run
  // that does not end by itself is killed after 100 s (exit code 137).
  script += "(timeout -s KILL 100 sh -c 'echo $$ >\"$0\"/pid; exec \"$1\" -game \"$0\"/game.dat -noaudio " +
            std::string(r.interpreter ? "-oldexec" : "") + "' '" + d + "' '" + RunnerExecutable() + "' >'" + d +
            "/out' 2>&1; echo $? >'" + d + "/rc.tmp'; mv '" + d + "/rc.tmp' '" + d + "/rc') >/dev/null 2>&1 &\n";
  TempFolder::WriteFile(*r.dir / "start.sh", script);
  int code = -1;
  RunCommand("bash '" + (*r.dir / "start.sh") + "'", &code);
}

void Finish(SRun& r) {
  r.done = true;
  r.out = r.dir->ReadLine("out");
  r.code = std::atoi(r.dir->ReadLine("rc").c_str());
  r.endedByItself = r.code != 137;
  int code = -1;
  std::string list = RunCommand("cd '" + r.dir->Path() + "' && find data -name '*.txt' 2>/dev/null | sort", &code);
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(at, end - at);
    if (!name.empty()) r.files[name.substr(name.rfind('/') + 1)] = TempFolder::ReadFile(*r.dir / name);
    at = end + 1;
  }
  r.dir.reset();
}

// Runs them all, `atOnce` at a time; the closed ones on one Xvfb display
// shared by them (with openbox, when there is one).
void RunAll(std::vector<SRun>& runs, size_t atOnce) {
  TempFolder xdir;
  std::string display;
  long xvfb = 0;
  auto x = std::make_unique<XWindows>();
  bool anyClose = std::any_of(runs.begin(), runs.end(), [](const SRun& r) { return r.byClose; });
  if (anyClose) {
    const std::string d = xdir.Path();
    int code = -1;
    RunCommand("Xvfb -nolisten tcp -displayfd 3 3>'" + d + "/display' >/dev/null 2>&1 & echo $! >'" + d +
                   "/xvfb'\nfor i in $(seq 600); do [ -s '" + d + "/display' ] && break; sleep 0.1; done\n"
                   "command -v openbox >/dev/null && (export DISPLAY=:$(cat '" + d + "/display') HOME='" + d +
                   "' XDG_CONFIG_HOME='" + d + "'; openbox --sm-disable >/dev/null 2>&1 & echo $! >'" + d +
                   "/wm')\n",
               &code);
    display = ":" + xdir.ReadLine("display");
    xvfb = std::atol(xdir.ReadLine("xvfb").c_str());
    x->Open(display);
  }
  size_t next = 0, running = 0;
  std::vector<SRun*> active;
  while (next < runs.size() || !active.empty()) {
    while (running < atOnce && next < runs.size()) {
      Start(runs[next], display);
      if (!runs[next].done) {
        active.push_back(&runs[next]);
        ++running;
      }
      ++next;
    }
    GameOnDisplay::Pause(50);
    for (size_t i = 0; i < active.size();) {
      SRun& r = *active[i];
      if (r.pid <= 0) r.pid = std::atol(r.dir->ReadLine("pid").c_str());
      if (!r.dir->ReadLine("rc").empty()) {
        Finish(r);
        active.erase(active.begin() + long(i));
        --running;
        continue;
      }
      if (r.pid > 0 && r.sent < r.quits) {
        const std::string out = r.dir->ReadLine("out") + "\n";
        if (Lines(out, r.sent == 0 ? "MARK" : "MARK2") > 0) {
          bool ok = r.byClose ? x->Close("EndToEnd", r.pid) : kill(pid_t(r.pid), SIGTERM) == 0;
          if (ok) ++r.sent;
        }
      }
      ++i;
    }
  }
  // The connection goes before the server: Xlib ends the process on a server gone under it.
  x.reset();
  if (xvfb > 0) {
    long wm = std::atol(xdir.ReadLine("wm").c_str());
    if (wm > 0) kill(pid_t(wm), SIGTERM);
    kill(pid_t(xvfb), SIGTERM);
  }
}

// --- The games

// Every event of the writer writes a file of kLines lines through a loop
// long enough for the message pump to fall in it several times: a write cut
// at the pump leaves a shorter file.
constexpr int kLines = 5000;
const char* const kWrite =
    "var f, i; f = file_text_open_write(argument0 + \".txt\");"
    " for (i = 0; i < 5000; i += 1) { file_text_write_string(f, \"line\"); file_text_writeln(f); }"
    " file_text_close(f);";

std::string Say(const std::string& text) { return "show_debug_message(\"" + text + "\");"; }

std::string Writes(const std::string& event) {
  std::string file = event;
  std::replace(file.begin(), file.end(), ' ', '_');
  return Say("w " + event) + " scr_write(\"w\" + string(id) + \"_" + file + "\");";
}

enum EReason { kGameEnd, kAbort, kFatal, kTerm, kClose, kSecondQuit };
const char* const kReasonNames[] = {"game_end", "an error answered Abort", "a fatal report", "SIGTERM",
                                    "the window's close", "a second quit"};
bool IsQuit(EReason r) { return r >= kTerm; }

enum ELanding {
  kAtCreate, kAtRoomCode, kAtRoomStart, kAtStepFirst, kAtStepLater, kAtDraw, kAtCollision, kAtAlarm, kAtAsync,
  kAtRoomEndOfChange, kAtRoomEndOfEnd, kAtGameEndOfRestart, kAtGameEndOfEnd, kAtNested, kAtWait, kLandings
};
const char* const kLandingNames[] = {"Create at game start", "room creation code", "Room Start",
                                     "Step of the first instance", "Step of a later instance", "Draw", "Collision",
                                     "Alarm", "an asynchronous event", "Room End of a room change",
                                     "Room End of game_end", "Game End of game_restart", "Game End of game_end",
                                     "nested script, event_user, instance_create, script_execute",
                                     "a wait (keyboard_wait)"};
bool InEndEvents(ELanding l) { return l >= kAtRoomEndOfChange && l <= kAtGameEndOfEnd; }

enum EAfter { kNothing, kRoomGoto, kRoomRestart, kGameRestart, kGameLoad, kPlayerRun, kAlsoGameEnd, kAfters };
const char* const kAfterNames[] = {"nothing", "room_goto", "room_restart", "game_restart", "game_load", "player_run",
                                   "game_end"};
const char* const kAfterCode[] = {"", "room_goto(1);", "room_restart();", "game_restart();",
                                  "game_load(\"save.dat\");", "player_run(\"b.dat\", \"\", \"\", \"\");", "game_end();"};

// The ending's code: a code reason, then the command asked after it and the
// rest of the event; a quit, after the command left pending, lands in a loop
// (or a wait) that it gives up.
std::string Ending(EReason reason, EAfter after, bool wait) {
  const std::string hold = wait ? "keyboard_wait();" : "while (true) { }";
  if (IsQuit(reason)) return std::string(kAfterCode[after]) + Say("MARK") + hold + Say("rest ran");
  const char* code = reason == kGameEnd ? "game_end();" : reason == kAbort ? "show_error(\"boom\", false);"
                                                                           : "show_error(\"boom\", true);";
  return Say("MARK") + code + kAfterCode[after] + (wait ? "keyboard_wait();" : "") + Say("rest ran");
}

SGame SweepGame(EReason reason, ELanding landing, EAfter after) {
  SGame g;
  g.sprites.push_back({"spr_box", 16, 16, 0xFFFFFFFFu, 0, 0});
  const std::string e = Ending(reason, after, landing == kAtWait);
  const std::string onFrame3 = "if (global.f == 3) { " + e + " }";
  g.scripts.push_back({"scr_write", kWrite});
  g.scripts.push_back({"scr_a", "event_user(0);" + Say("back in scr_a")});
  g.scripts.push_back({"scr_b", e});

  std::string create = Say("c create") + " global.f = 0;";
  if (landing == kAtCreate) create += e;
  if (landing == kAtAlarm) create += "alarm[0] = 3;";
  if (landing == kAtAsync)
    create += "global.buf = buffer_create(4, buffer_fixed, 1); buffer_save_async(global.buf, \"b.bin\", 0, 4);";
  std::string step;
  if (landing == kAtStepFirst || landing == kAtStepLater || landing == kAtWait) step = onFrame3;
  if (landing == kAtRoomEndOfChange) step = "if (global.f == 3) room_goto(1);";
  if (landing == kAtRoomEndOfEnd || landing == kAtGameEndOfEnd) step = "if (global.f == 3) game_end();";
  if (landing == kAtGameEndOfRestart) step = "if (global.f == 3) game_restart();";
  if (landing == kAtNested) step = "if (global.f == 3) { scr_a();" + Say("back in step") + " }";
  std::string roomEnd = Say("c room end");
  if (landing == kAtRoomEndOfChange || landing == kAtRoomEndOfEnd) roomEnd += e;
  std::string gameEnd = Say("c game end");
  if (landing == kAtGameEndOfRestart || landing == kAtGameEndOfEnd) gameEnd += e;
  if (reason == kSecondQuit) gameEnd += Say("MARK2") + "while (true) { }";

  std::vector<AssetWriter::SObjectEvent> c = {
      Event(kCreate, 0, create),
      Event(kStep, 1, "global.f += 1; if (global.f == 1) game_save(\"save.dat\");"),
      Event(kStep, 0, step),
      Event(kOther, 5, roomEnd),
      Event(kOther, 3, gameEnd),
      Event(kOther, 10, "instance_create(0, 0, obj_n);" + Say("back in user0")),
  };
  if (landing == kAtRoomStart) c.push_back(Event(kOther, 4, e));
  if (landing == kAtDraw) c.push_back(Event(kDraw, 0, onFrame3));
  if (landing == kAtAlarm) c.push_back(Event(kAlarm, 0, e));
  if (landing == kAtAsync) c.push_back(Event(kOther, 72, e));
  const int32_t objW = 1;  // the writer, added next
  if (landing == kAtCollision) c.push_back(Event(kCollision, objW, onFrame3));
  int32_t objC = g.AddObject("obj_c", c, 0);
  g.AddObject("obj_w",
              {Event(kCreate, 0, Say("w create")), Event(kOther, 4, Say("w room start")),
               Event(kStep, 0, Writes("step")), Event(kDraw, 0, Writes("draw")), Event(kOther, 5, Writes("room end")),
               Event(kOther, 3, Writes("game end"))},
              0);
  g.AddObject("obj_n", {Event(kCreate, 0, "script_execute(scr_b);" + Say("back in n create"))});
  int32_t objZ = g.AddObject("obj_z", {Event(kCreate, 0, Say("room1 create"))});
  if (landing == kAtStepLater) g.Place(objW, 0, 0);
  g.Place(objC, 0, 0);
  g.Place(objW, 0, 0);
  if (landing == kAtRoomCode) g.rooms[0].creationText = e;
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.creationText = Say("room1 code");
  room1.instances.clear();
  AssetWriter::SRoomInstanceRecord z;
  z.object = objZ;
  z.id = 100050;
  room1.instances.push_back(z);
  g.rooms.push_back(room1);
  g.header.roomOrder = {0, 1};
  g.header.lastInstanceId = 100050;
  return g;
}

SGame GameB() {
  SGame b;
  b.header.gameName = "GameB";
  b.Place(b.AddObject("obj_b", {Event(kCreate, 0, Say("game B ran") + "game_end();")}), 0, 0);
  return b;
}

struct SCell {
  EReason reason;
  ELanding landing;
  EAfter after;
  bool interpreter;
};

std::string CellName(const SCell& c) {
  return std::string(kReasonNames[c.reason]) + " in " + kLandingNames[c.landing] + ", " + kAfterNames[c.after] +
         (IsQuit(c.reason) ? " pending" : " after") + (c.interpreter ? ", interpreter" : ", virtual machine");
}

// README's table, for one cell: empty when the run kept it, else what it broke.
std::string Judge(const SCell& c, const SRun& r) {
  std::string faults;
  auto fault = [&](const std::string& what) { faults += "  - " + what + "\n"; };
  const std::string& out = r.out;
  const bool quit = IsQuit(c.reason);
  // A quit heard while the Room End and Game End of an ending recorded before
  // they began run is a second quit.
  const bool endedBefore = c.landing == kAtRoomEndOfEnd || c.landing == kAtGameEndOfEnd;
  const bool hurried = c.reason == kSecondQuit || (quit && InEndEvents(c.landing) && endedBefore);
  const int writers = c.landing == kAtStepLater ? 2 : 1;
  if (!r.endedByItself) fault("the process did not end by itself");
  const int code = c.reason == kFatal ? 255 : 0;
  if (r.code != code) fault("exit code " + std::to_string(r.code) + ", not " + std::to_string(code));
  if (Lines(out, "MARK") != 1) fault("the ending's code ran " + std::to_string(Lines(out, "MARK")) + " times");
  if (Lines(out, "rest ran") != (quit ? 0 : 1)) fault(quit ? "code after the quit ran" : "the rest of the event did not run");
  if (c.landing == kAtNested)
    for (const char* back : {"back in n create", "back in user0", "back in scr_a", "back in step"})
      if (Lines(out, back) != (quit ? 0 : 1)) fault(std::string(quit ? "a caller went on: " : "a caller stopped: ") + back);
  for (const char* never : {"room1 create", "room1 code", "game B ran"})
    if (Has(out, never)) fault(std::string("carried on: ") + never);
  if (Lines(out, "c create") != 1) fault("the game started " + std::to_string(Lines(out, "c create")) + " times");
  // After the ending no other instance's event starts but Room End and Game End.
  size_t mark = out.find("MARK\n");
  if (mark != std::string::npos) {
    size_t at = mark;
    while ((at = out.find("\nw ", at)) != std::string::npos) {
      size_t end = out.find('\n', at + 1);
      std::string line = out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      if (line != "w room end" && line != "w game end") fault("started after the ending: " + line);
      at += 1;
    }
  }
  // A second quit gives up the events after c's (a writer before c has run its own).
  const int wBefore = c.landing == kAtStepLater ? 1 : 0;
  const bool roomEndCutShort = hurried && (c.landing == kAtRoomEndOfEnd || (c.landing == kAtRoomEndOfChange));
  const int cRoomEnd = 1, wRoomEnd = roomEndCutShort ? wBefore : writers;
  const int cGameEnd = roomEndCutShort ? 0 : 1, wGameEnd = hurried && !roomEndCutShort ? wBefore : hurried ? 0 : writers;
  if (Lines(out, "c room end") != cRoomEnd) fault("c's Room End ran " + std::to_string(Lines(out, "c room end")) + " times");
  if (Lines(out, "w room end") != wRoomEnd) fault("w's Room End ran " + std::to_string(Lines(out, "w room end")) + " times");
  if (Lines(out, "c game end") != cGameEnd) fault("c's Game End ran " + std::to_string(Lines(out, "c game end")) + " times");
  if (Lines(out, "w game end") != wGameEnd) fault("w's Game End ran " + std::to_string(Lines(out, "w game end")) + " times");
  for (const auto& f : r.files) {
    int lines = int(std::count(f.second.begin(), f.second.end(), '\n'));
    if (lines != kLines) fault(f.first + " holds " + std::to_string(lines) + " lines");
  }
  if (!faults.empty()) faults = CellName(c) + ":\n" + faults + out.substr(out.size() > 3000 ? out.size() - 3000 : 0) + "\n";
  return faults;
}

std::vector<SRun> RunCells(const std::vector<SCell>& cells, size_t atOnce) {
  std::vector<SRun> runs(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const SCell& c = cells[i];
    SRun& r = runs[i];
    r.what = CellName(c);
    r.game = SweepGame(c.reason, c.landing, c.after);
    r.extra = {{"b.dat", GameB()}};
    r.interpreter = c.interpreter;
    r.quits = c.reason == kSecondQuit ? 2 : IsQuit(c.reason) ? 1 : 0;
    r.byClose = c.reason == kClose;
  }
  RunAll(runs, atOnce);
  return runs;
}

void ExpectCells(const std::vector<SCell>& cells, size_t atOnce = 6) {
  std::vector<SRun> runs = RunCells(cells, atOnce);
  int broken = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string faults = Judge(cells[i], runs[i]);
    if (!faults.empty()) {
      ++broken;
      ADD_FAILURE() << faults;
    }
  }
  std::printf("[ sweep ] %d of %zu cells broke README's table\n", broken, cells.size());
}

// --- The faults, one by one

// 1. An error answered Abort in one instance's Room End at game end, or in
// its Game End, no longer skips the other instances' Room End and Game End.
TEST(EndToEndEnding, AnAbortInOneRoomEndOrGameEndSkipsNoOtherInstances) {
  for (bool inGameEnd : {false, true}) {
    SGame g;
    const std::string boom = "show_error(\"boom\", false);" + Say("a went on");
    g.Place(g.AddObject("obj_a", {Event(kCreate, 0, "n = 0;"), Event(kStep, 0, "n += 1; if (n == 3) game_end();"),
                                  Event(kOther, 5, Say("a room end") + (inGameEnd ? "" : boom)),
                                  Event(kOther, 3, Say("a game end") + (inGameEnd ? boom : ""))}),
            0, 0);
    g.Place(g.AddObject("obj_b", {Event(kOther, 5, Say("b room end")),
                                  Event(kOther, 3, Say("b game end") +
                                                       "ini_open(\"save.ini\"); ini_write_real(\"s\", \"k\", 7); ini_close();"
                                                       "ini_open(\"save.ini\");"
                                                       "show_debug_message(\"saved \" + string(ini_read_real(\"s\", \"k\", 0)));"
                                                       "ini_close();")}),
            0, 0);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(inGameEnd ? "in Game End" : "in Room End") + (interpreter ? ", interpreter" : ", virtual machine"));
      SRunResult r = RunOnExecutor(g, interpreter, 30);
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      for (const char* line : {"a room end", "a went on", "b room end", "a game end", "b game end", "saved 7"})
        EXPECT_EQ(Lines(r.output, line), 1) << line << "\n" << r.Describe();
    }
  }
}

// 2. SIGTERM or the window's close during code that asked for room_goto or
// game_restart builds no room and starts no game: the game ends where it is,
// its Room End and Game End run once.
TEST(EndToEndEnding, AQuitAfterARoomGotoOrGameRestartEndsTheGameWhereItIs) {
  std::vector<SCell> cells;
  for (EReason reason : {kTerm, kClose})
    for (EAfter after : {kRoomGoto, kGameRestart})
      for (bool interpreter : {false, true}) cells.push_back({reason, kAtStepFirst, after, interpreter});
  if (!HaveProgram("Xvfb"))
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const SCell& c) { return c.reason == kClose; }),
                cells.end());
  ExpectCells(cells);
}

// 3. After an error answered Abort, a game_restart, room_goto or player_run
// later in the event is not obeyed, nor is the room change under way when
// the error comes in Room End.
TEST(EndToEndEnding, AfterAnAbortNoRoomIsBuiltAndNoGameStarts) {
  std::vector<SCell> cells;
  for (EAfter after : {kGameRestart, kRoomGoto, kPlayerRun})
    for (bool interpreter : {false, true}) cells.push_back({kAbort, kAtStepFirst, after, interpreter});
  for (bool interpreter : {false, true}) cells.push_back({kAbort, kAtRoomEndOfChange, kNothing, interpreter});
  ExpectCells(cells);
}

// 4. After a quit no other instance's event of that frame (or of the game's
// start) starts: a later instance's file of 20,000 lines is whole (from the
// frame before) or not there, never cut at a message pump.
TEST(EndToEndEnding, AfterAQuitNoOtherInstancesEventStartsAndNoFileIsCut) {
  const char* const kBig =
      "var f, i; f = file_text_open_write(argument0); for (i = 0; i < 20000; i += 1) {"
      " file_text_write_string(f, \"line\"); file_text_writeln(f); } file_text_close(f);";
  std::vector<SRun> runs;
  for (bool atStart : {false, true})
    for (bool interpreter : {false, true}) {
      SGame g;
      g.scripts.push_back({"scr_big", kBig});
      const std::string hold = Say("MARK") + "while (true) { }";
      g.Place(g.AddObject("obj_a", {Event(kCreate, 0, atStart ? hold : "n = 0;"),
                                    Event(kStep, 0, atStart ? "" : "n += 1; if (n == 5) { " + hold + " }")}),
              0, 0);
      g.Place(g.AddObject("obj_b", {Event(kCreate, 0, atStart ? Say("b create") + "scr_big(\"create.txt\");" : ""),
                                    Event(kStep, 0, Say("b step") + "scr_big(\"step.txt\");"),
                                    Event(kStep, 2, Say("b end step")), Event(kDraw, 0, Say("b draw"))}),
              0, 0);
      SRun r;
      r.what = std::string(atStart ? "at the game's start" : "in a step") + (interpreter ? ", interpreter" : ", virtual machine");
      r.game = g;
      r.interpreter = interpreter;
      r.quits = 1;
      runs.push_back(std::move(r));
    }
  RunAll(runs, 4);
  for (const SRun& r : runs) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(r.endedByItself) << r.out;
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string after = r.out.substr(std::min(r.out.size(), r.out.find("MARK")));
    for (const char* line : {"b create", "b step", "b end step", "b draw"}) EXPECT_EQ(Lines(after, line), 0) << line << "\n" << r.out;
    for (const auto& f : r.files)
      EXPECT_EQ(std::count(f.second.begin(), f.second.end(), '\n'), 20000) << f.first << "\n" << r.out;
  }
}

// Found by the sweep: the window's close repeats as SDL's quit, and the
// repeat, heard in the next instance's Room End or Game End, counted as a
// second quit and cut it. A quit that begins the ending in those events gives
// up only the code it came in; the others run in full.
TEST(EndToEndEnding, AQuitThatBeginsTheEndingInARoomEndIsNoSecondQuit) {
  std::vector<SCell> cells;
  for (EReason reason : {kTerm, kClose})
    for (ELanding landing : {kAtRoomEndOfChange, kAtGameEndOfRestart})
      for (EAfter after : {kNothing, kAlsoGameEnd})
        for (bool interpreter : {false, true}) cells.push_back({reason, landing, after, interpreter});
  if (!HaveProgram("Xvfb"))
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const SCell& c) { return c.reason == kClose; }),
                cells.end());
  ExpectCells(cells);
}

// 7. game_restart starts the game's loop-pass count from 0, as player_run does.
TEST(EndToEndEnding, GameRestartCountsLoopPassesFromZero) {
  SGame g;
  g.Place(g.AddObject("obj_c", {Event(kCreate, 0, "if (!variable_global_exists(\"runs\")) global.runs = 0; global.runs += 1; n = 0;"),
                                Event(kStep, 0,
                                      "var i; for (i = 0; i < 3000; i += 1) { } n += 1;"
                                      " if (n == 3 && global.runs == 1) game_restart();")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 6;
    if (interpreter) o.args.push_back("-oldexec");
    o.onFrame = [](CFrame& f) {
      f.Note(std::to_string(VM_BranchCount()));
      return true;
    };
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_GE(r.notes.size(), 5u) << r.Describe();
    std::string notes;
    for (const std::string& n : r.notes) notes += n + " ";
    // Three steps of 3,000 passes or more, then the restart at the third
    // frame's end: the count before the fourth frame starts afresh.
    EXPECT_GE(std::stoul(r.notes[3 - 1]), 6000u) << notes;
    EXPECT_LT(std::stoul(r.notes[3]), 100u) << notes;
  }
}

// --- The sweep

// Every reason x every place it lands x what is pending or asked after it,
// with a writer instance beside it. Every command is swept where the ending
// meets the most (game start, a step, a room change's Room End, a restart's
// Game End, nested code); elsewhere nothing, room_goto and game_restart. A
// second quit follows a first one in every place outside the game-end events
// with nothing or game_restart pending. The window's close ends the game by
// the path SIGTERM takes, on a display: swept over every place with nothing,
// room_goto, game_restart and player_run pending. The virtual machine runs
// every cell, the interpreter every other one (by place and command), so each
// executor meets every reason in every place.
TEST(EndToEndEndingSweep, EveryReasonInEveryPlaceKeepsReadmesTable) {
  const bool display = HaveProgram("Xvfb");
  std::vector<SCell> cells;
  for (bool interpreter : {false, true})
    for (EReason reason : {kGameEnd, kAbort, kFatal, kTerm, kSecondQuit, kClose})
      for (int l = 0; l < kLandings; ++l)
        for (int a = 0; a < kAfters; ++a) {
          const ELanding landing = ELanding(l);
          const EAfter after = EAfter(a);
          const bool busy = landing == kAtCreate || landing == kAtStepFirst || landing == kAtRoomEndOfChange ||
                            landing == kAtGameEndOfRestart || landing == kAtNested;
          const bool common = after == kNothing || after == kRoomGoto || after == kGameRestart;
          if (reason == kClose ? !(common || after == kPlayerRun) || !display : !(busy || common)) continue;
          // A second quit lands in c's Game End: its first quit lands before.
          if (reason == kSecondQuit && (InEndEvents(landing) || (after != kNothing && after != kGameRestart)))
            continue;
          if (interpreter && (l + a) % 2 == 1 && after != kNothing) continue;
          // After game_end a wait returns at once: a quit has no wait to land in.
          if (IsQuit(reason) && landing == kAtWait && after == kAlsoGameEnd) continue;
          cells.push_back({reason, landing, after, interpreter});
        }
  ExpectCells(cells, 8);
}

}  // namespace
