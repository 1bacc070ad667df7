// An asynchronous dialog still up when the game ends goes with it, however the
// game ends (game_end, the frame limit, SIGTERM, a fatal error, SIGKILL): no process
// the game started is left behind, with zenity or with an SDL box in its
// place. And the login dialog shows its default user name to the person, and
// an input dialog's prompt shows its underscores.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/ProcessTree.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

enum EEnd { kGameEnd, kFrameLimit, kSigterm, kFatal, kSigkill };
const char* const kEndNames[] = {"game_end", "the frame limit", "SIGTERM", "a fatal error", "SIGKILL"};
constexpr int kFrameLimitFrames = 200;

// At step 30 runs `ask`; once the file "go" is there, ends as `end` says. It
// crawls at one step a second meanwhile, so the frame limit is not reached
// before the dialog is up, and races to the limit after "go".
SGame Ender(const std::string& ask, EEnd end) {
  const char* ending = end == kGameEnd ? "game_end();" : end == kFatal ? "ds_grid_resize(ds_grid_create(2, 2), 0, 2);"
                       : end == kFrameLimit                            ? "room_speed = 1000;"
                                                                       : "";
  SGame g;
  g.header.gameName = "AskMe";
  g.header.displayName = "AskMe";
  g.Place(g.AddObject("obj_ask", {Event(kCreate, 0, "n = 0; going = false;"),
                                  Event(kStep, 0,
                                        "n += 1; if (n == 30) { " + ask +
                                            " room_speed = 1; show_debug_message(\"asked\"); }"
                                            "if (n > 30 && !going && file_exists(\"go\")) { going = true;"
                                            " show_debug_message(\"ending\"); " + ending + " }"),
                                  Event(kOther, 63, "show_debug_message(\"answered\");")}),
          0, 0);
  return g;
}

std::string Log(GameOnDisplay& game) { return game.Folder().ReadLine("log"); }
bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The windows titled `title` that the game's own process did not make: its dialogs'.
std::vector<unsigned long> DialogWindows(GameOnDisplay& game, const std::string& title) {
  XWindows x;
  if (!x.Open(game.Display())) return {};
  return x.NotOwned(title, game.Pid());
}

// Shell text that leaves PATH without zenity: only what the start needs.
std::string PathWithoutZenity(const TempFolder& bin) {
  return "for t in timeout sh mv cat echo; do ln -s \"$(command -v $t)\" '" + bin.Path() + "'/; done; export PATH='" +
         bin.Path() + "'";
}

bool HaveDesktopTools() { return HaveProgram("Xvfb") && HaveProgram("xdotool"); }

struct SEndCase {
  const char* ask;
  EEnd end;
};

// Runs the game until its dialog is up, ends it, and checks that every
// process it started ended with it.
void EndWithDialogUp(const SEndCase& c, bool zenity) {
  SCOPED_TRACE(std::string(c.ask) + " ended by " + kEndNames[c.end] + (zenity ? " with zenity" : " without zenity"));
  TempFolder bin;
  // The exit code tells how the game ended; a leak inside the desktop's
  // libraries (libdbus) must not turn it into 1.
  std::string prelude = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";
  if (!zenity) prelude += PathWithoutZenity(bin) + "\n";
  if (c.end == kFrameLimit) prelude += "export TOLVA_MAX_FRAMES=" + std::to_string(kFrameLimitFrames) + "\n";
  // Without the error form the fatal error ends the game at once.
  GameOnDisplay game(Ender(c.ask, c.end), prelude, c.end == kFatal ? "-output log -noerrors" : "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  // A loaded machine's slow start-up does not count.
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(Log(game), "asked"); })) << Log(game);
  ASSERT_TRUE(WaitFor(30000, [&] { return !DialogWindows(game, "AskMe").empty(); })) << Log(game);
  // What the game started: the dialog's process, in the runner's process group.
  long group = getpgid(pid_t(game.Pid()));
  std::vector<SProcess> started = DescendantsOf(game.Pid());
  ASSERT_FALSE(started.empty()) << "no process shows the dialog";
  for (const SProcess& p : started) EXPECT_EQ(p.group, group) << Describe({p});
  EXPECT_FALSE(Has(Log(game), "answered")) << Log(game);

  if (c.end == kSigterm || c.end == kSigkill) kill(pid_t(game.Pid()), c.end == kSigterm ? SIGTERM : SIGKILL);
  else TempFolder::WriteFile(game.Folder() / "go", "");
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended(); })) << Log(game);
  EXPECT_EQ(game.ExitCode(), c.end == kFatal ? 255 : c.end == kSigkill ? 128 + SIGKILL : 0) << game.Output();
  // The runner's parent (timeout) leads the group and is gone too once the code is written.
  std::vector<SProcess> left;
  bool gone = WaitFor(30000, [&] {
    left = InGroup(group);
    for (const SProcess& p : started)
      if (StillThere(p) && p.group != group) left.push_back(p);
    return left.empty();
  });
  EXPECT_TRUE(gone) << "left behind:\n" << Describe(left) << Log(game);
  // The X server takes the window down once it sees the dialog's connection close.
  EXPECT_TRUE(WaitFor(30000, [&] { return DialogWindows(game, "AskMe").empty(); }));
}

TEST(EndToEndAsyncDialogs, ZenitysDialogEndsWithTheGame) {
  if (!HaveDesktopTools() || !HaveProgram("zenity")) GTEST_SKIP() << "no Xvfb, xdotool or zenity";
  const char* input = "get_string_async(\"Your name?\", \"someone\");";
  const SEndCase cases[] = {
      {input, kGameEnd},
      {input, kFrameLimit},
      {input, kSigterm},
      {input, kFatal},
      {input, kSigkill},
      {"show_message_async(\"Still here?\");", kSigterm},
  };
  for (const SEndCase& c : cases) EndWithDialogUp(c, true);
}

TEST(EndToEndAsyncDialogs, WithoutZenityTheSdlBoxEndsWithTheGame) {
  if (!HaveDesktopTools()) GTEST_SKIP() << "no Xvfb or xdotool";
  const char* message = "show_message_async(\"Still here?\");";
  const SEndCase cases[] = {
      {message, kGameEnd}, {message, kFrameLimit}, {message, kSigterm}, {message, kFatal}, {message, kSigkill}};
  for (const SEndCase& c : cases) EndWithDialogUp(c, false);
}

// The person accepts the user name field as the dialog shows it, then types
// a password: the default user name was in the field.
TEST(EndToEndAsyncDialogs, ZenitysLoginShowsTheDefaultUserName) {
  if (!HaveDesktopTools() || !HaveProgram("zenity")) GTEST_SKIP() << "no Xvfb, xdotool or zenity";
  SGame g;
  g.header.gameName = "AskMe";
  g.header.displayName = "AskMe";
  g.Place(g.AddObject("obj_login", {Event(kCreate, 0, "n = 0;"),
                                    Event(kStep, 0,
                                          "n += 1; if (n == 30) { get_login_async(\"bob\", \"pw\");"
                                          " show_debug_message(\"asked\"); }"),
                                    Event(kOther, 63,
                                          "show_debug_message(\"login [\" + ds_map_find_value(async_load, \"username\") +"
                                          " \"] [\" + ds_map_find_value(async_load, \"password\") + \"] status \" +"
                                          " string(ds_map_find_value(async_load, \"status\")));")}),
          0, 0);
  GameOnDisplay game(g, "", "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(Log(game), "asked"); })) << Log(game);
  // Each field's window is a zenity process of its own (the X server may give
  // the second window the first one's id, so the processes tell them apart).
  auto zenity = [&] {
    for (const SProcess& p : DescendantsOf(game.Pid()))
      if (p.name == "zenity") return p.pid;
    return 0L;
  };
  std::vector<unsigned long> window;
  long user = 0;
  ASSERT_TRUE(WaitFor(30000, [&] { return (user = zenity()) && !(window = DialogWindows(game, "Login")).empty(); }))
      << Log(game);
  EXPECT_EQ(game.OnDisplay("xdotool windowfocus " + std::to_string(window.back()) + "; sleep 0.3; xdotool key Return"),
            0);
  // Then the password, in a window of its own.
  long password = 0;
  ASSERT_TRUE(WaitFor(30000, [&] {
    return (password = zenity()) && password != user && !(window = DialogWindows(game, "Login")).empty();
  })) << Log(game);
  EXPECT_EQ(game.OnDisplay("xdotool windowfocus " + std::to_string(window.back()) +
                           "; sleep 0.3; xdotool type --delay 50 secret; sleep 0.3; xdotool key Return"),
            0);
  EXPECT_TRUE(WaitFor(30000, [&] { return Has(Log(game), "login [bob] [secret] status 4"); })) << Log(game);
  // Both steps' processes were reaped as they ended.
  EXPECT_EQ(UnreapedChildren(game.Pid()), 0);
  EXPECT_FALSE(game.Ended());
}

// zenity's entry label drops a lone '_' (it marks a mnemonic) and shows a
// doubled one: the prompt reaches it with each '_' doubled. A stand-in zenity
// first on PATH records what it is given and answers as a person would.
TEST(EndToEndAsyncDialogs, AnInputPromptReachesZenityWithItsUnderscoresKept) {
  if (!HaveDesktopTools()) GTEST_SKIP() << "no Xvfb or xdotool";
  TempFolder bin;
  TempFolder::WriteFile(bin / "zenity",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (bin / "args") +
                            "'\necho typed\n");
  ASSERT_EQ(chmod((bin / "zenity").c_str(), 0755), 0);
  SGame g;
  g.header.gameName = "AskMe";
  g.header.displayName = "AskMe";
  g.Place(g.AddObject("obj_ask", {Event(kCreate, 0, "n = 0;"),
                                  Event(kStep, 0, "n += 1; if (n == 10) get_string_async(\"Player_name (a__b)\", \"x\");"),
                                  Event(kOther, 63,
                                        "show_debug_message(\"answer [\" + ds_map_find_value(async_load, \"result\") +"
                                        " \"]\");")}),
          0, 0);
  GameOnDisplay game(g, "export PATH='" + bin.Path() + "':\"$PATH\"", "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(Log(game), "answer [typed]"); })) << Log(game);
  std::string args = TempFolder::ReadFile(bin / "args");
  EXPECT_TRUE(Has(args, "--entry\n--text=Player__name (a____b)\n")) << args;
}

}  // namespace
