// The game window's focus on a desktop (an Xvfb display with openbox, which
// gives the focus to each new window and to a window clicked; real input
// through xdotool): the game's own dialogs taking the focus are no pause,
// another program's window taking it is one paused frame, and the click that
// focuses the game window reaches the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The last "step N" the game printed; 0 before the first.
int LastStep(const std::string& out) {
  size_t at = out.rfind("step ");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 5);
}

bool HaveDesktopTools() {
  return HaveProgram("Xvfb") && HaveProgram("xdotool") && HaveProgram("openbox") && HaveProgram("zenity");
}

SGame Named(SGame g) {
  g.header.gameName = g.header.displayName = "Focus";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  return g;
}

// The game "Focus" (320 x 240) on a display with openbox; what it prints goes
// to its file "log", its debug log to "debug".
class CDesktopGame {
 public:
  explicit CDesktopGame(const SGame& g)
      : game_(Named(g),
              "HOME='" + home_.Path() + "' XDG_CONFIG_HOME='" + home_.Path() + "' openbox --sm-disable >/dev/null 2>&1 &",
              "-output log -debugoutput debug") {}
  // False, with what went wrong in `why`, when the window never showed.
  bool Shown(std::string* why) {
    XWindows x;
    if (game_.Pid() <= 0 || !x.Open(game_.Display())) return *why = "no game or display: " + game_.Output(), false;
    if (!WaitFor(30000, [&] { return x.HasWindowManager(); })) return *why = "openbox did not start", false;
    // A loaded machine's slow start-up does not count.
    if (!WaitFor(60000, [&] { return game_.Ended() || (x.Viewable("Focus", game_.Pid()) && LastStep(Log()) >= 10); }))
      return *why = "no window: " + Log(), false;
    return !game_.Ended() || (*why = "the game ended: " + Log(), false);
  }
  std::string Log() { return game_.Folder().ReadLine("log"); }
  std::string DebugLog() { return game_.Folder().ReadLine("debug"); }
  // Shell text: the game's window id into $w.
  std::string Window() {
    return "w=$(xdotool search --sync --pid " + std::to_string(game_.Pid()) + " --name '^Focus$' | head -1); ";
  }
  int Run(const std::string& command) { return game_.OnDisplay(command); }
  // Another program's window, titled Other, at the desktop's corner (clear of the game's).
  int OpenOther() {
    return Run("zenity --info --text=Other --title=Other >/dev/null 2>&1 & "
               "o=$(xdotool search --sync --name '^Other$' | head -1); xdotool windowmove --sync $o 0 0; "
               "xdotool windowactivate --sync $o");
  }
  // The dialog of the game's: a window titled Focus that its process did not make.
  std::string Dialog() {
    XWindows x;
    if (!x.Open(game_.Display())) return "";
    std::vector<unsigned long> found = x.NotOwned("Focus", game_.Pid());
    return found.empty() ? "" : std::to_string(found.back());
  }
  bool StepsOn(int steps) {
    int at = LastStep(Log());
    return WaitFor(60000, [&] { return LastStep(Log()) >= at + steps; });
  }
  GameOnDisplay& Game() { return game_; }

 private:
  TempFolder home_;  // openbox's own files
  GameOnDisplay game_;
};

// Asking a question with zenity (the game waiting for it, or stepping on)
// moves the focus to the dialog and back: os_is_paused stays 0 on every
// frame. Another program's window taking the focus afterwards is one paused
// frame, logged once each way.
TEST(EndToEndFocus, TheGamesOwnDialogIsNoPauseAnotherProgramsWindowIsOne) {
  if (!HaveDesktopTools()) GTEST_SKIP() << "no Xvfb, xdotool, openbox or zenity";
  const struct {
    const char* name;
    const char* ask;
    const char* answered;
  } cases[] = {
      {"waiting", "s = get_string(\"Your name?\", \"someone\"); show_debug_message(\"answer [\" + s + \"]\");",
       "answer [someone]"},
      {"stepping on", "show_message_async(\"Steps go on\");", "dialog status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.Place(g.AddObject("obj_focus",
                        {Event(kCreate, 0, "n = 0;"),
                         Event(kStep, 0,
                               "n += 1; if (n mod 10 == 0) show_debug_message(\"step \" + string(n));"
                               "if (os_is_paused()) show_debug_message(\"paused at \" + string(n));"),
                         Event(kKeyPress, 32, c.ask),
                         Event(kOther, 63,
                               "show_debug_message(\"dialog status \" + string(ds_map_find_value(async_load, "
                               "\"status\")));")}),
            0, 0);
    CDesktopGame desk(g);
    std::string why;
    ASSERT_TRUE(desk.Shown(&why)) << why;
    ASSERT_EQ(desk.Run(desk.Window() + "xdotool windowactivate --sync $w; sleep 0.3; xdotool key space"), 0);
    std::string dialog;
    ASSERT_TRUE(WaitFor(20000, [&] { return !(dialog = desk.Dialog()).empty(); })) << desk.Log();
    // The dialog holds the focus a while, then is answered.
    GameOnDisplay::Pause(1000);
    EXPECT_EQ(desk.Run("xdotool windowactivate --sync " + dialog + "; sleep 0.3; xdotool key Return"), 0);
    ASSERT_TRUE(WaitFor(20000, [&] { return Has(desk.Log(), c.answered); })) << desk.Log();
    ASSERT_TRUE(desk.StepsOn(20)) << desk.Log();
    EXPECT_FALSE(Has(desk.Log(), "paused at")) << desk.Log();

    // Another program takes the focus from the game window.
    ASSERT_EQ(desk.Run(desk.Window() + "xdotool windowactivate --sync $w"), 0);
    ASSERT_TRUE(desk.StepsOn(5)) << desk.Log();
    ASSERT_EQ(desk.OpenOther(), 0);
    ASSERT_TRUE(WaitFor(20000, [&] { return Has(desk.Log(), "paused at"); })) << desk.Log();
    ASSERT_TRUE(desk.StepsOn(20)) << desk.Log();
    EXPECT_EQ(Count(desk.Log(), "paused at"), 1) << desk.Log();
    EXPECT_EQ(Count(desk.DebugLog(), "Pause event has been registered for this frame"), 1);
    EXPECT_EQ(Count(desk.DebugLog(), "Pause event has been unregistered"), 1);
  }
}

// With another program's window focused, the player's first click on the game
// window focuses it and is seen: by mouse_check_button_pressed, and as the end
// of a mouse_wait.
TEST(EndToEndFocus, TheClickThatFocusesTheWindowReachesTheGame) {
  if (!HaveDesktopTools()) GTEST_SKIP() << "no Xvfb, xdotool, openbox or zenity";
  const struct {
    const char* name;
    const char* wait;  // the step's code at step 12
    const char* seen;
  } cases[] = {
      {"pressed", "", "pressed at"},
      {"mouse_wait", "show_debug_message(\"waiting\"); mouse_wait(); show_debug_message(\"waited\");", "waited"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.Place(g.AddObject("obj_click",
                        {Event(kCreate, 0, "n = 0;"),
                         Event(kStep, 0,
                               std::string("n += 1; if (n mod 10 == 0) show_debug_message(\"step \" + string(n));"
                                           "if (n == 12) {") +
                                   c.wait +
                                   "} if (mouse_check_button_pressed(mb_left)) show_debug_message(\"pressed at \" + "
                                   "string(n));")}),
            0, 0);
    CDesktopGame desk(g);
    std::string why;
    ASSERT_TRUE(desk.Shown(&why)) << why;
    ASSERT_EQ(desk.OpenOther(), 0);
    GameOnDisplay::Pause(500);
    ASSERT_FALSE(Has(desk.Log(), "pressed at")) << desk.Log();
    // The click comes once the game waits for it, however slow its steps.
    if (*c.wait) {
      ASSERT_TRUE(WaitFor(60000, [&] { return Has(desk.Log(), "waiting"); })) << desk.Log();
    }
    // One click on the game window, away from the other one.
    ASSERT_EQ(desk.Run(desk.Window() + "xdotool mousemove --window $w 40 40; sleep 0.3; xdotool click 1"), 0);
    EXPECT_TRUE(WaitFor(20000, [&] { return Has(desk.Log(), c.seen); })) << desk.Log();
    EXPECT_FALSE(desk.Game().Ended()) << desk.Log();
  }
}

}  // namespace
