// The engine's dialogs on a desktop (an Xvfb display): an asynchronous dialog
// never stops the game's steps, with zenity or (for messages and questions)
// with an SDL box in its place, and what a person types or presses reaches
// the game's Dialog event. The cursor's desktop position goes into every
// recorded frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

// Counts its steps aloud every 10; at step 30 runs `ask`; prints the Dialog
// event's answer with the step it came in.
SGame Asker(const std::string& ask) {
  SGame g;
  g.header.gameName = "AskMe";
  g.header.displayName = "AskMe";
  g.Place(g.AddObject("obj_ask",
                      {Event(kCreate, 0, "n = 0;"),
                       Event(kStep, 0,
                             "n += 1; if (n mod 10 == 0) show_debug_message(\"step \" + string(n));"
                             "if (n == 30) { " + ask + " show_debug_message(\"asked\"); }"),
                       Event(kOther, 63,
                             "show_debug_message(\"dialog [\" + string(ds_map_find_value(async_load, \"result\")) + \"] status \" +"
                             " string(ds_map_find_value(async_load, \"status\")));")}),
          0, 0);
  return g;
}

// The last "step N" the game printed; 0 before the first.
int LastStep(const std::string& out) {
  size_t at = out.rfind("step ");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 5);
}

// What the game printed, line by line as it goes (its "-output" file).
std::string Log(GameOnDisplay& game) { return game.Folder().ReadLine("log"); }

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A window titled AskMe that the game's own process did not make: the dialog's.
std::string DialogWindow(GameOnDisplay& game) {
  XWindows x;
  if (!x.Open(game.Display())) return "";
  std::vector<unsigned long> found = x.NotOwned("AskMe", game.Pid());
  return found.empty() ? "" : std::to_string(found.back());
}

// While the dialog is up the steps go on; then a person answers it with
// `keys` (xdotool commands) and the answer reaches the Dialog event.
void AnswerWhileStepping(GameOnDisplay& game, const std::string& keys, const std::string& expected) {
  ASSERT_GT(game.Pid(), 0) << Log(game);
  // A loaded machine's slow start-up does not count.
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(Log(game), "asked"); })) << Log(game);
  std::string window;
  ASSERT_TRUE(WaitFor(20000, [&] { return !(window = DialogWindow(game)).empty(); })) << Log(game);
  int at = LastStep(Log(game));
  ASSERT_TRUE(WaitFor(60000, [&] { return LastStep(Log(game)) >= at + 20; }))
      << "the steps stopped while the dialog was up\n" << Log(game);
  EXPECT_FALSE(Has(Log(game), "dialog [")) << Log(game);
  EXPECT_EQ(game.OnDisplay("timeout 30 xdotool windowfocus --sync " + window + "; sleep 0.3; " + keys), 0);
  EXPECT_TRUE(WaitFor(30000, [&] { return Has(Log(game), expected); })) << Log(game);
  // The steps go on after the answer too.
  at = LastStep(Log(game));
  EXPECT_TRUE(WaitFor(60000, [&] { return LastStep(Log(game)) >= at + 20; })) << Log(game);
  EXPECT_FALSE(game.Ended()) << Log(game);
}

// Whether a process the game started runs this executable afresh for a box
// (a forked copy of the game would hold its other threads' locks for good).
bool BoxProgramRuns(GameOnDisplay& game) {
  int code = -1;
  std::string out = RunCommand("for c in $(cat /proc/" + std::to_string(game.Pid()) +
                                   "/task/*/children); do tr '\\0' ' ' </proc/$c/cmdline; echo; done",
                               &code);
  return out.find(" --tolva-message-box ") != std::string::npos;
}

bool HaveDesktopTools() { return HaveProgram("Xvfb") && HaveProgram("xdotool"); }

TEST(EndToEndDialogs, TextTypedIntoZenitysInputReachesTheDialogEventWhileTheGameSteps) {
  if (!HaveDesktopTools() || !HaveProgram("zenity")) GTEST_SKIP() << "no Xvfb, xdotool or zenity";
  GameOnDisplay game(Asker("get_string_async(\"Your name?\", \"someone\");"), "", "-output log");
  AnswerWhileStepping(game, "xdotool key ctrl+a; xdotool type --delay 50 Tolva; sleep 0.3; xdotool key Return",
                      "dialog [Tolva] status 1");
}

TEST(EndToEndDialogs, WithoutZenityAnAsynchronousMessageIsAnSdlBoxThatDoesNotStopTheSteps) {
  if (!HaveDesktopTools()) GTEST_SKIP() << "no Xvfb or xdotool";
  // A PATH without zenity: only what the start needs.
  TempFolder bin;
  std::string prelude = "for t in timeout sh mv cat echo; do ln -s \"$(command -v $t)\" '" + bin.Path() +
                        "'/; done; export PATH='" + bin.Path() + "'";
  // A text longer than one program argument may be (128 KB) shows too, cut.
  for (const char* text : {"\"Steps go on\"", "string_repeat(\"\u00e9\", 70000)"}) {
    SCOPED_TRACE(text);
    GameOnDisplay game(Asker(std::string("show_message_async(") + text + ");"), prelude, "-output log");
    ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(Log(game), "asked"); })) << Log(game);
    EXPECT_TRUE(WaitFor(20000, [&] { return BoxProgramRuns(game); })) << Log(game);
    AnswerWhileStepping(game, "xdotool key Return", "dialog [undefined] status 1");
  }
}

// A message of thousands of lines (or one very long line) is cut to what
// fits the screen, marked "...": its box shows whole, OK button included, and
// takes the focus, so a person can answer it; SDL would size the box to the
// whole text, far past the screen, where it could not be answered at all.
TEST(EndToEndDialogs, AMessageLongerThanTheScreenCanStillBeAnswered) {
  if (!HaveDesktopTools()) GTEST_SKIP() << "no Xvfb or xdotool";
  SGame g;
  g.header.gameName = "AskMe";
  g.header.displayName = "AskMe";
  g.Place(g.AddObject("obj_say", {Event(kCreate, 0, "n = 0;"),
                                  Event(kStep, 0,
                                        "n += 1; if (n == 30) { var s, i; s = \"line#\"; for (i = 0; i < 14; i += 1) s += s;"
                                        " show_debug_message(\"asked\"); show_message(string_repeat(\"W\", 3000) + \"#\" + s);"
                                        " show_debug_message(\"answered\"); }")}),
          0, 0);
  GameOnDisplay game(g, "", "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(Log(game), "asked"); })) << Log(game);
  std::string window;
  ASSERT_TRUE(WaitFor(20000, [&] { return !(window = DialogWindow(game)).empty(); })) << Log(game);
  EXPECT_EQ(game.OnDisplay("sleep 0.5; timeout 30 xdotool windowfocus --sync " + window + "; sleep 0.3; xdotool key Return"), 0);
  EXPECT_TRUE(WaitFor(30000, [&] { return Has(Log(game), "answered"); })) << Log(game);
}

TEST(EndToEndDialogs, TheCursorsDesktopPositionIsInEveryRecordedFrame) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";
  SGame g;
  g.Place(g.AddObject("obj_move", {Event(kCreate, 0, "n = 0;"),
                                   Event(kStep, 0,
                                         "n += 1; if (n == 10) display_mouse_set(300, 200);"
                                         "if (n == 40) { show_debug_message(\"done\"); game_end(); }")}),
          0, 0);
  GameOnDisplay game(g, "", "-record rec.dat -output log");
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended(); })) << Log(game);
  std::string rec = TempFolder::ReadFile(game.Folder() / "rec.dat");
  ASSERT_GE(rec.size(), size_t(kIORecordSize) * 30) << Log(game);
  std::vector<std::pair<int, int>> cursor;
  for (size_t at = 0; at + kIORecordSize <= rec.size(); at += kIORecordSize) {
    static SInputState s;
    IO_DecodeFrame(reinterpret_cast<const uint8_t*>(rec.data() + at), &s);
    cursor.emplace_back(s.cursorX, s.cursorY);
  }
  // The last frames were recorded after the pointer moved there.
  EXPECT_EQ(cursor.back(), std::make_pair(300, 200)) << cursor.back().first << "," << cursor.back().second;
  EXPECT_NE(cursor.front(), cursor.back());
}

}  // namespace
