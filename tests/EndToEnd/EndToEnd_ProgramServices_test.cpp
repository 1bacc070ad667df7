// Process-wide services in running games: the program priority a game can
// always lower and take back as an ordinary user, the text clipboard holding
// an empty text, and the frame-rate figures logged at the end of a run.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"
#include "support/GameOnDisplay.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// The game's thread as an ordinary user's: without the right to lower its
// niceness, and with a limit that allows no lowering either.
void BecomeOrdinaryUser() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) == 0) {
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    data[0].permitted &= ~(1u << CAP_SYS_NICE);
    data[0].inheritable &= ~(1u << CAP_SYS_NICE);
    syscall(SYS_capset, &header, data);
  }
  rlimit none = {0, 0};
  setrlimit(RLIMIT_NICE, &none);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ThreadPriority() {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  return "nice " + std::to_string(nice) + " policy " + std::to_string(sched_getscheduler(0));
}

TEST(EndToEndProgramServices, AnOrdinaryUsersGameTakesItsPriorityBackToNormal) {
  SGame g;
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, "n = 0;"),
                                  Event(kStep, 0,
                                        "n += 1;"
                                        "if (n == 2) set_program_priority(-3);"
                                        "if (n == 5) set_program_priority(0);"
                                        "if (n == 8) set_program_priority(-1);"
                                        "if (n == 11) set_program_priority(5);"
                                        "if (n == 14) set_program_priority(3);")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 18;
  o.workingFolder = "work";
  o.args = {"-debugoutput", "debug.txt"};
  o.onFrame = [](CFrame& f) {
    if (f.number == 0) BecomeOrdinaryUser();
    f.Note(std::to_string(f.number) + " " + ThreadPriority());
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_GE(r.notes.size(), 17u) << r.Describe();
  auto at = [&r](int frame) {
    std::string n = r.notes[size_t(frame)];
    return n.substr(n.find(' ') + 1);
  };
  const std::string start = at(0);
  const std::string batch = "nice " + start.substr(5, start.find(" policy") - 5) + " policy " + std::to_string(SCHED_BATCH);
  // Lowered after step 2 and step 8, back to the start after steps 5 and 11.
  EXPECT_EQ(at(3), batch) << r.Describe();
  EXPECT_EQ(at(6), start) << r.Describe();
  EXPECT_EQ(at(9), batch) << r.Describe();
  EXPECT_EQ(at(12), start) << r.Describe();
  // Raising it needs a right the user lacks: refused aloud, nothing changed.
  EXPECT_EQ(at(16), start) << r.Describe();
  std::string log = ReadAll(r.gameFolder + "/work/debug.txt");
  EXPECT_NE(log.find("set_program_priority: cannot set the niceness"), std::string::npos) << log;
  EXPECT_NE(log.find("set_program_priority: lowered by batch scheduling only"), std::string::npos) << log;
}

const std::vector<SRow> kClipboardRows = {
    FamilyRows::Do("clipboard_set_text(\"\");"), {"clipboard_has_text()", "1"},
    {"\"[\" + clipboard_get_text() + \"]\"", "[]"},
    FamilyRows::Do("clipboard_set_text(\"words\");"), {"clipboard_has_text()", "1"},
    {"clipboard_get_text()", "words"},
    FamilyRows::Do("clipboard_set_text(\"\");"), {"clipboard_has_text()", "1"},
    {"\"[\" + clipboard_get_text() + \"]\"", "[]"},
};

// Without a system clipboard (SDL keeps the text) and with X's on Xvfb, where
// the text must also outlive a few frames of events.
TEST(EndToEndProgramServices, AnEmptyClipboardTextIsStillText) {
  SGame g;
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, FamilyRows::Text("row", kClipboardRows) + "n = 0;"),
                                  Event(kStep, 0,
                                        "n += 1; if (n == 20) show_debug_message(\"later \" + "
                                        "string(clipboard_has_text()) + \" [\" + clipboard_get_text() + \"]\");"
                                        "if (n == 21) game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 30;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "row", kClipboardRows);
  EXPECT_TRUE(r.Printed("later 1 []")) << r.Describe();

  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb here";
  GameOnDisplay x(g, "", "-output log");
  ASSERT_TRUE(WaitFor(60000, [&x] { return x.Ended(); })) << x.Output();
  std::string out = x.Folder().ReadLine("log");
  SRunResult shown;
  shown.output = out;
  FamilyRows::Expect(shown, "row", kClipboardRows);
  EXPECT_TRUE(shown.Printed("later 1 []")) << out;
}

// The last "min, max, avg" line of the logged frame-rate figures.
bool LoggedRates(const std::string& log, int* mn, int* mx, int* avg) {
  size_t at = log.rfind("minFPS, maxFPS, avgFPS\n");
  if (at == std::string::npos) return false;
  return std::sscanf(log.c_str() + at + 23, "%d, %d, %d", mn, mx, avg) == 3;
}

TEST(EndToEndProgramServices, TheLoggedAverageFrameRateLiesBetweenTheMinimumAndTheMaximum) {
  SGame g;
  g.Place(g.AddObject("obj_ctl", {Event(kStep, 0, "var s, i; s = 0; for (i = 0; i < 200; i += 1) s += i;")}), 0, 0);
  SRunOptions o;  // drawn: the figures come from the frames the device presents
  o.maxFrames = 200;
  o.workingFolder = "work";
  o.args = {"-debugoutput", "debug.txt"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  std::string log = ReadAll(r.gameFolder + "/work/debug.txt");
  int mn = 0, mx = 0, avg = 0;
  ASSERT_TRUE(LoggedRates(log, &mn, &mx, &avg)) << log << r.Describe();
  EXPECT_LE(mn, mx) << log;
  EXPECT_GE(avg, mn) << log;
  EXPECT_LE(avg, mx) << log;
}

// The first 101 frames are not counted: a run that ends among them logs 0 for
// each figure, not the figures' starting values.
TEST(EndToEndProgramServices, AShortRunLogsZeroFrameRates) {
  SGame g;
  g.Place(g.AddObject("obj_ctl", {Event(kStep, 0, "x += 1;")}), 0, 0);
  SRunOptions o;  // drawn: the figures are logged when a device was there
  o.maxFrames = 20;
  o.workingFolder = "work";
  o.args = {"-debugoutput", "debug.txt"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  std::string log = ReadAll(r.gameFolder + "/work/debug.txt");
  int mn = -1, mx = -1, avg = -1;
  ASSERT_TRUE(LoggedRates(log, &mn, &mx, &avg)) << log << r.Describe();
  EXPECT_EQ(mn, 0) << log;
  EXPECT_EQ(mx, 0) << log;
  EXPECT_EQ(avg, 0) << log;
}

}  // namespace
