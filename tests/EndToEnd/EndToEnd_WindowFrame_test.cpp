// Window placement under a window manager: a game run by the runner on an
// Xvfb display with openbox framing its window places, centres and reads back
// the outer frame, not the client area inside it. The frame's place is read
// from the X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

bool Have(const char* program) {
  int code = -1;
  RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1", &code);
  return code == 0;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls `done` every 50 ms for at most `ms`.
template <typename F>
bool WaitFor(int ms, F done) {
  for (int waited = 0; waited < ms; waited += 50, Pause(50))
    if (done()) return true;
  return done();
}

// A fresh 1024 x 768 Xvfb display with openbox on it; the game is started on
// it once the manager runs. Everything started here ends with the object.
class ManagedDisplay {
 public:
  ManagedDisplay() {
    std::string d = dir_.Path();
    std::string script =
        "Xvfb -nolisten tcp -screen 0 1024x768x24 -displayfd 3 3>'" + d + "/display' >/dev/null 2>&1 &"
        " echo $! >'" + d + "/xvfb'\n"
        "for i in $(seq 100); do [ -s '" + d + "/display' ] && break; sleep 0.1; done\n"
        "export DISPLAY=:$(cat '" + d + "/display') HOME='" + d + "' XDG_CONFIG_HOME='" + d + "/config'\n"
        "openbox --sm-disable >/dev/null 2>&1 & echo $! >'" + d + "/wm'\n";
    TempFolder::WriteFile(dir_ / "wm.sh", script);
    int code = -1;
    RunCommand("bash '" + (dir_ / "wm.sh") + "'", &code);
    display_ = ":" + dir_.ReadLine("display");
  }
  ~ManagedDisplay() {
    for (const char* name : {"pid", "wm", "xvfb"}) {
      long pid = std::atol(dir_.ReadLine(name).c_str());
      if (pid > 0) kill(pid, SIGTERM);
    }
  }
  const std::string& Display() const { return display_; }
  // Saves a game beside the started one; answers its path.
  std::string Put(const char* name, const SGame& g) {
    return AssetWriter::SaveFile(dir_ / name, Build(g)) ? dir_ / name : "";
  }
  // Starts the runner on the game; false when it could not be saved.
  bool Start(const SGame& g) {
    std::string d = dir_.Path();
    if (Put("game.dat", g).empty()) return false;
    std::string script =
        "export DISPLAY=" + display_ + " SDL_VIDEODRIVER=x11 TOLVA_MAX_FRAMES=100000 XDG_DATA_HOME='" + d + "/data'\n"
        "(timeout -s KILL 120 sh -c 'echo $$ >\"$0\"/pid; exec \"$1\" -game \"$0\"/game.dat' '" + d + "' '" +
        RunnerExecutable() + "' >'" + d + "/out' 2>&1) >/dev/null 2>&1 &\n";
    TempFolder::WriteFile(dir_ / "start.sh", script);
    int code = -1;
    RunCommand("bash '" + (dir_ / "start.sh") + "'", &code);
    return WaitFor(30000, [&] { return Pid() > 0; });
  }
  long Pid() { return std::atol(dir_.ReadLine("pid").c_str()); }
  std::string Output() { return dir_.ReadLine("out"); }
  // A file beside the game file, which the game waits for.
  void Signal(const char* name) { TempFolder::WriteFile(dir_ / name, "go"); }

 private:
  TempFolder dir_;
  std::string display_;
};

// Places its window at (100, 80) once "place" is beside it, centres it once
// "centre" is, and prints where window_get_x/y say it is after each.
SGame Placer() {
  SGame g;
  g.header.gameName = "FramePlacer";
  g.header.displayName = "FramePlacer";
  g.Place(g.AddObject(
              "obj_place",
              {Event(kCreate, 0, "n = 0; phase = 0; t = 0;"),
               Event(kStep, 0,
                     "n += 1;"
                     "if (phase == 0 && file_exists(\"place\")) { window_set_position(100, 80); phase = 1; t = n; }"
                     "if (phase == 1 && n == t + 20) { phase = 2;"
                     " show_debug_message(\"placed \" + string(window_get_x()) + \",\" + string(window_get_y())); }"
                     "if (phase == 2 && file_exists(\"centre\")) { window_center(); phase = 3; t = n; }"
                     "if (phase == 3 && n == t + 20) { phase = 4;"
                     " show_debug_message(\"centred \" + string(window_get_x()) + \",\" + string(window_get_y())); }")}),
          0, 0);
  return g;
}

// Once "resize" is beside it, moves its window to (10, 10) and asks for a
// 400 x 300 client area; once "reset" is, moves it there again and resets the
// display. Each time the display's reset places the window: it prints where
// window_get_x/y say it is afterwards.
SGame Resizer() {
  SGame g;
  g.header.gameName = "FrameResizer";
  g.header.displayName = "FrameResizer";
  g.Place(g.AddObject(
              "obj_resize",
              {Event(kCreate, 0, "n = 0; phase = 0; t = 0;"),
               Event(kStep, 0,
                     "n += 1;"
                     "if (phase == 0 && file_exists(\"resize\")) { window_set_position(10, 10); phase = 1; t = n; }"
                     "if (phase == 1 && n == t + 20) { window_set_size(400, 300); phase = 2; t = n; }"
                     "if (phase == 2 && n == t + 20) { phase = 3;"
                     " show_debug_message(\"resized \" + string(window_get_x()) + \",\" + string(window_get_y())); }"
                     "if (phase == 3 && file_exists(\"reset\")) { window_set_position(10, 10); phase = 4; t = n; }"
                     "if (phase == 4 && n == t + 20) { display_reset(0, false); phase = 5; t = n; }"
                     "if (phase == 5 && n == t + 20) { phase = 6;"
                     " show_debug_message(\"reset \" + string(window_get_x()) + \",\" + string(window_get_y())); }")}),
          0, 0);
  return g;
}

// A whole line of the output.
bool Printed(const std::string& out, const std::string& line) {
  return ("\n" + out + "\n").find("\n" + line + "\n") != std::string::npos;
}

std::string Text(const XWindows::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

TEST(EndToEndWindowFrame, PositionAndCentringPlaceTheOuterFrame) {
  if (!Have("Xvfb") || !Have("openbox")) GTEST_SKIP() << "no Xvfb or openbox to frame the game's window";
  ManagedDisplay screen;
  XWindows x;
  ASSERT_TRUE(x.Open(screen.Display())) << screen.Display();
  ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
  ASSERT_TRUE(screen.Start(Placer())) << screen.Output();
  XWindows::Rect frame, client, root;
  ASSERT_TRUE(x.Screen(&root));
  // Framed: the client lies below a title bar inside a window of the manager's.
  auto framed = [&] {
    return x.Placement("FramePlacer", screen.Pid(), &frame, &client) && client.y > frame.y;
  };
  ASSERT_TRUE(WaitFor(60000, framed)) << screen.Output();
  Pause(500);  // the game's window hears of its frame's borders

  screen.Signal("place");
  ASSERT_TRUE(WaitFor(30000, [&] { return screen.Output().find("placed ") != std::string::npos; }))
      << screen.Output();
  ASSERT_TRUE(x.Placement("FramePlacer", screen.Pid(), &frame, &client));
  EXPECT_EQ(frame.x, 100) << Text(frame) << " client " << Text(client);
  EXPECT_EQ(frame.y, 80) << Text(frame) << " client " << Text(client);
  EXPECT_TRUE(Printed(screen.Output(), "placed 100,80")) << screen.Output();

  screen.Signal("centre");
  ASSERT_TRUE(WaitFor(30000, [&] { return screen.Output().find("centred ") != std::string::npos; }))
      << screen.Output();
  ASSERT_TRUE(x.Placement("FramePlacer", screen.Pid(), &frame, &client));
  int cx = (root.width - frame.width) / 2, cy = (root.height - frame.height) / 2;
  EXPECT_EQ(frame.x, cx) << Text(frame) << " on " << Text(root);
  EXPECT_EQ(frame.y, cy) << Text(frame) << " on " << Text(root);
  std::string centred = "centred " + std::to_string(cx) + "," + std::to_string(cy);
  EXPECT_TRUE(Printed(screen.Output(), centred)) << centred << "\n" << screen.Output();
}

TEST(EndToEndWindowFrame, TheDisplaysResetCentresTheOuterFrame) {
  if (!Have("Xvfb") || !Have("openbox")) GTEST_SKIP() << "no Xvfb or openbox to frame the game's window";
  ManagedDisplay screen;
  XWindows x;
  ASSERT_TRUE(x.Open(screen.Display())) << screen.Display();
  ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
  ASSERT_TRUE(screen.Start(Resizer())) << screen.Output();
  XWindows::Rect frame, client, root;
  ASSERT_TRUE(x.Screen(&root));
  auto framed = [&] {
    return x.Placement("FrameResizer", screen.Pid(), &frame, &client) && client.y > frame.y;
  };
  ASSERT_TRUE(WaitFor(60000, framed)) << screen.Output();
  Pause(500);  // the game's window hears of its frame's borders

  // A size change (the window's reset) and a display reset alike.
  for (const char* step : {"resize", "reset"}) {
    SCOPED_TRACE(step);
    const std::string said = std::string(step == std::string("resize") ? "resized " : "reset ");
    screen.Signal(step);
    ASSERT_TRUE(WaitFor(30000, [&] { return screen.Output().find(said) != std::string::npos; }))
        << screen.Output();
    ASSERT_TRUE(x.Placement("FrameResizer", screen.Pid(), &frame, &client));
    EXPECT_EQ(client.width, 400) << Text(client);
    EXPECT_EQ(client.height, 300) << Text(client);
    // The frame is larger than the client on the top at least (its title bar).
    EXPECT_GT(frame.height, client.height) << Text(frame) << " client " << Text(client);
    int cx = (root.width - frame.width) / 2, cy = (root.height - frame.height) / 2;
    EXPECT_EQ(frame.x, cx) << Text(frame) << " client " << Text(client) << " on " << Text(root);
    EXPECT_EQ(frame.y, cy) << Text(frame) << " client " << Text(client) << " on " << Text(root);
    std::string line = said + std::to_string(cx) + "," + std::to_string(cy);
    EXPECT_TRUE(Printed(screen.Output(), line)) << line << "\n" << screen.Output();
  }
}

// A game started by player_run makes a window of its own, and so does the
// game it returns to: each is shown at its first picture, not only the
// process's first window. The child ends once "back" is beside it, the
// caller once "done" is.
TEST(EndToEndWindowFrame, RelaunchedGamesShowTheirWindows) {
  if (!Have("Xvfb") || !Have("openbox")) GTEST_SKIP() << "no Xvfb or openbox to frame the game's window";
  ManagedDisplay screen;
  XWindows x;
  ASSERT_TRUE(x.Open(screen.Display())) << screen.Display();
  ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
  SGame child;
  child.header.gameName = child.header.displayName = "ShownChild";
  child.Place(child.AddObject("obj_child", {Event(kStep, 0, "if (file_exists(\"back\")) game_end();")}), 0, 0);
  std::string childPath = screen.Put("child.dat", child);
  ASSERT_FALSE(childPath.empty());
  SGame caller;
  caller.header.gameName = caller.header.displayName = "ShownCaller";
  caller.Place(caller.AddObject("obj_caller",
                                {Event(kCreate, 0,
                                       "if (player_restarted()) show_debug_message(\"caller back\");"
                                       "else player_run(\"" + childPath + "\", \"slot\", \"\", \"\");"),
                                 Event(kStep, 0, "if (file_exists(\"done\")) game_end();")}),
               0, 0);
  ASSERT_TRUE(screen.Start(caller)) << screen.Output();
  EXPECT_TRUE(WaitFor(60000, [&] { return x.Viewable("ShownChild", screen.Pid()); }))
      << "the started game's window stayed hidden\n" << screen.Output();
  screen.Signal("back");
  EXPECT_TRUE(WaitFor(60000, [&] {
    return screen.Output().find("caller back") != std::string::npos && x.Viewable("ShownCaller", screen.Pid());
  })) << "the returned-to game's window stayed hidden\n" << screen.Output();
  screen.Signal("done");
  EXPECT_TRUE(WaitFor(30000, [&] { return kill(screen.Pid(), 0) != 0; })) << screen.Output();
}

}  // namespace
