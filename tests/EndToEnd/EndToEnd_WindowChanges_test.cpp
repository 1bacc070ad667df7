// What a game sees when its window or its room changes under a held or
// moving pointer: virtual buttons across a room change, and every window
// change (the player's resizes, maximising, sizes the game sets, larger and
// smaller than the desktop) probed for the picture's size, where a click
// lands and the GUI layer's size. The window games run on an Xvfb display of
// 1280 x 1024 with openbox; the screen's own pixels are read back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

// --- Virtual buttons across a room change

// Prints every change of the space and A keys with its step, and ends after
// 40 steps; at step 10 it goes to the next room (when there is one).
int32_t AddKeyWatcher(SGame& g) {
  return g.AddObject(
      "obj_watch",
      {Event(kCreate, 0, "persistent = true; n = 0;"),
       Event(kStep, 0,
             "n += 1;"
             "if (keyboard_check_pressed(vk_space)) show_debug_message(\"space pressed \" + string(n));"
             "if (keyboard_check_released(vk_space)) show_debug_message(\"space released \" + string(n));"
             "if (keyboard_check_pressed(ord(\"A\"))) show_debug_message(\"A pressed \" + string(n));"
             "if (keyboard_check(ord(\"A\"))) show_debug_message(\"A held \" + string(n));"
             "if (keyboard_check_released(ord(\"A\"))) show_debug_message(\"A released \" + string(n));"
             "if (n == 10 && room_exists(room_next(room))) room_goto_next();"
             "if (n == 40) game_end();")});
}

// Two rooms; the second one's creation code is `nextCreation`.
SGame TwoRooms(const std::string& nextCreation) {
  SGame g;
  g.header.roomOrder = {0, 1};
  AssetWriter::SRoomEntry next = g.rooms[0];
  next.name = "room1";
  next.instances.clear();
  next.creationText = nextCreation;
  g.rooms.push_back(next);
  g.Place(AddKeyWatcher(g), 0, 0);
  return g;
}

// The changes printed, in order, without their step numbers; "A held" once
// for a run of steps.
std::vector<std::string> KeyChanges(const std::string& output) {
  std::vector<std::string> seen;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    for (const char* what : {"space pressed", "space released", "A pressed", "A held", "A released"}) {
      if (line.rfind(what, 0) != 0) continue;
      if (!(std::string(what) == "A held" && !seen.empty() && seen.back() == what)) seen.push_back(what);
    }
  }
  return seen;
}

// The left button goes down inside (100, 100, 50, 50) at frame 5 and up at 20.
SRunResult HoldAcrossTheChange(const SGame& g, bool interpreter, const std::string& options = "") {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 60;
  if (interpreter) o.args.push_back("-oldexec");
  if (!options.empty()) o.gameFiles = {{"options.ini", options}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 5) f.MouseButton(120, 120, 1, true);
    if (f.number == 20) f.MouseButton(120, 120, 1, false);
    return true;
  };
  return RunGame(g, o);
}

// The first room's key (space) is held by the pointer when the room ends; the
// next room adds a key (A) in the same record at its start. The space key
// gets its release, and A is pressed before it is held and released (it was
// held and released without a press, and space never let go).
TEST(EndToEndWindowChanges, AHeldVirtualKeyIsReleasedAtTheRoomsEndAndTheNextRoomsKeyIsPressed) {
  SGame g = TwoRooms("virtual_key_add(100, 100, 50, 50, ord(\"A\"));");
  g.Place(g.AddObject("obj_keys", {Event(kCreate, 0, "virtual_key_add(100, 100, 50, 50, vk_space);")}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = HoldAcrossTheChange(g, interpreter);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::vector<std::string> expected = {"space pressed", "space released", "A pressed", "A held", "A released"};
    EXPECT_EQ(KeyChanges(r.output), expected) << r.Describe();
  }
}

// A button of options.ini works in every room, not the first one only; the
// game's own keys still go at the room's end.
TEST(EndToEndWindowChanges, VirtualButtonsFromOptionsIniOutliveARoomChange) {
  const char* options =
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n"
      "[IO_BUTTON_0]\nX=100\nY=100\nW=50\nH=50\nKEY=VK_SPACE\n";
  SGame g = TwoRooms("");
  // A game's key beside the button, over the same place: gone in the next room.
  g.Place(g.AddObject("obj_keys", {Event(kCreate, 0, "virtual_key_add(100, 100, 50, 50, ord(\"A\"));")}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 60;
    if (interpreter) o.args.push_back("-oldexec");
    o.gameFiles = {{"options.ini", options}};
    o.onFrame = [](CFrame& f) {
      if (f.number == 5) f.MouseButton(120, 120, 1, true);
      if (f.number == 7) f.MouseButton(120, 120, 1, false);
      if (f.number == 25) f.MouseButton(120, 120, 1, true);  // in the next room
      if (f.number == 27) f.MouseButton(120, 120, 1, false);
      return true;
    };
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::vector<std::string> expected = {"space pressed", "A pressed", "A held", "space released", "A released",
                                         "space pressed", "space released"};
    EXPECT_EQ(KeyChanges(r.output), expected) << r.Describe();
  }
}

}  // namespace

// --- Window changes

namespace {

constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000;

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

bool NoDesktop() { return !HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("openbox"); }

// A green 320 x 240 room (the window's size from the header) with a red
// 32 x 32 sprite centred on (160, 120): a left press on it prints "pressed"
// with mouse_x and mouse_y, and every 10 steps the game prints
// "step N WxH gui WxH" (the window's size, then the GUI layer's). With
// `view`, the room is 640 x 480 and a 320 x 240 view of its corner is shown.
SGame SpriteGame(uint32_t windowFlags, const std::string& step, bool view) {
  SGame g;
  g.header.gameName = g.header.displayName = "Changes";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  g.header.windowFlags = windowFlags;
  g.rooms[0].width = 320;
  g.rooms[0].height = 240;
  g.rooms[0].colour = kGreen;
  if (view) {
    g.rooms[0].width = 640;
    g.rooms[0].height = 480;
    g.rooms[0].flags = 1;  // views enabled
    AssetWriter::SRoomViewRecord port;
    port.width = port.portWidth = 320;
    port.height = port.portHeight = 240;
    g.rooms[0].views.push_back(port);
  }
  g.sprites.push_back(SSprite{"spr_red", 32, 32, 0xFF000000u | kRed});
  g.Place(g.AddObject("obj_red",
                      {Event(kMouse, 4, "show_debug_message(\"pressed \" + string(mouse_x) + \",\" + string(mouse_y));")},
                      0),
          144, 104);
  g.Place(g.AddObject("obj_steps",
                      {Event(kCreate, 0, "n = 0;"),
                       Event(kStep, 0,
                             "n += 1;" + step +
                                 "if (n mod 10 == 0) show_debug_message(\"step \" + string(n) + \" \" +"
                                 " string(window_get_width()) + \"x\" + string(window_get_height()) + \" gui \" +"
                                 " string(display_get_gui_width()) + \"x\" + string(display_get_gui_height()));")}),
          0, 0);
  return g;
}

// The game on a display with openbox, printing to its file "log".
class CWindowGame {
 public:
  explicit CWindowGame(const SGame& g)
      : game_(g,
              "HOME='" + home_.Path() + "' XDG_CONFIG_HOME='" + home_.Path() +
                  "' openbox --sm-disable >/dev/null 2>&1 &",
              "-output log") {}
  std::string Log() { return game_.Folder().ReadLine("log"); }
  // False, with the reason in `why`, when the game never printed `said`.
  bool Reached(const std::string& said, std::string* why, int ms = 60000) {
    if (game_.Pid() <= 0 || (!opened_ && !(opened_ = x_.Open(game_.Display()))))
      return *why = "no game or display: " + game_.Output(), false;
    if (!WaitFor(30000, [&] { return x_.HasWindowManager(); })) return *why = "openbox did not start", false;
    if (!WaitFor(ms, [&] { return game_.Ended() || Has(Log(), said); }))
      return *why = "never printed " + said + ": " + Log(), false;
    if (game_.Ended()) return *why = "the game ended: " + game_.Output() + Log(), false;
    return true;
  }
  bool Place(XWindows::Rect* frame, XWindows::Rect* client) {
    return x_.Placement("Changes", game_.Pid(), frame, client);
  }
  // Runs a shell command with $w the game's window.
  int OnWindow(const std::string& command) {
    return game_.OnDisplay("w=$(xdotool search --pid " + std::to_string(game_.Pid()) +
                           " --name '^Changes$' | head -1); " + command);
  }
  // A left press and release at a window pixel.
  void Tap(int x, int y) {
    OnWindow("xdotool mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    GameOnDisplay::Pause(300);
  }
  XWindows& X() { return x_; }

 private:
  TempFolder home_;  // openbox's own files
  GameOnDisplay game_;
  XWindows x_;
  bool opened_ = false;
};

struct SChange {
  const char* name;
  uint32_t flags;     // 0x40 a sizeable window, 0x10 keep the aspect ratio
  std::string step;   // more Step code
  // Shell commands run one after the other once the game has drawn at its
  // first size ($w the window; FRAME_X, FRAME_Y the frame's corner, FRAME_W its width).
  std::vector<std::string> actions;
  int width, height;  // the client size that results; 0: whatever the window manager gives
  bool view = false;   // the room is shown through a view
  // When the game makes changes in turn, each once it has read the last, it
  // prints "changed" after the last: the probe waits for that line.
  bool waits = false;
};

// Step code for changes made in turn: `stages` holds pairs of a condition and
// the code run once it holds (each pair waits for the one before; `since` is
// the step the last one ran at), then the condition on which the game prints
// "changed", once.
std::string Stages(const std::vector<std::string>& stages, const std::string& last) {
  std::string code = "if (n == 1) { stage = 0; since = 0; }";
  size_t k = 0;
  for (; k + 1 < stages.size(); k += 2)
    code += "if (stage == " + std::to_string(k / 2) + " && " + stages[k] + ") { " + stages[k + 1] + " stage += 1; since = n; }"
            " else ";
  return code + "if (stage == " + std::to_string(k / 2) + " && " + last + ") { show_debug_message(\"changed\"); stage += 1; }";
}

// After the change the picture fills the window, or keeps its shape between
// bars (its visible far corner is the room's green, the sprite red where the
// picture's scale puts it), a click on the sprite hits it, and the GUI layer
// has the picture's size.
void ExpectFilledWindow(const SChange& c) {
  SCOPED_TRACE(c.name);
  CWindowGame game(SpriteGame(c.flags, c.step, c.view));
  std::string why;
  ASSERT_TRUE(game.Reached("step 10 ", &why)) << why;
  XWindows::Rect root, frame, client;
  ASSERT_TRUE(game.X().Screen(&root));
  for (const std::string& a : c.actions) {
    ASSERT_TRUE(game.Place(&frame, &client));
    game.OnWindow("FRAME_X=" + std::to_string(frame.x) + " FRAME_Y=" + std::to_string(frame.y) +
                  " FRAME_W=" + std::to_string(frame.width) + "; " + a);
    GameOnDisplay::Pause(700);
  }
  if (c.waits) {
    ASSERT_TRUE(WaitFor(60000, [&] { return Has(game.Log(), "changed"); })) << "never changed\n" << game.Log();
  }
  int w = c.width, h = c.height;
  if (w == 0) {
    ASSERT_TRUE(game.Place(&frame, &client));
    w = client.width, h = client.height;
  }
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // The picture: the whole window, or the largest 4:3 part of it, centred.
  int pw = w, ph = h;
  if ((c.flags & 0x10) && w * 3 > h * 4) pw = h * 4 / 3;
  if ((c.flags & 0x10) && w * 3 < h * 4) ph = w * 3 / 4;
  const int left = (w - pw) / 2, top = (h - ph) / 2;
  const std::string picture = std::to_string(pw) + "x" + std::to_string(ph);
  // Ten steps after the window reads the size, the device has followed it.
  std::string log = game.Log();
  size_t from = log.size();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Log().find(" " + size + " gui", from) != std::string::npos; }))
      << game.Log();
  from = game.Log().size();
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Log().find("step", from) != std::string::npos; })) << game.Log();
  ASSERT_TRUE(game.Place(&frame, &client));
  ASSERT_EQ(client.width, w);
  ASSERT_EQ(client.height, h);
  EXPECT_TRUE(Has(game.Log().substr(from), size + " gui " + picture)) << game.Log();
  // The far corner of what shows of the picture, the sprite's centre, and a bar.
  const int farX = std::min(client.x + left + pw, root.width) - 1;
  const int farY = std::min(client.y + top + ph, root.height) - 1;
  EXPECT_EQ(game.X().ScreenPixel(farX, farY), kGreen) << "far corner at " << farX << "," << farY;
  if (left > 0) {
    EXPECT_EQ(game.X().ScreenPixel(client.x + left / 2, client.y + h / 2), 0u) << "the left bar";
  }
  if (top > 0) {
    EXPECT_EQ(game.X().ScreenPixel(client.x + w / 2, client.y + top / 2), 0u) << "the top bar";
  }
  const int sx = w / 2, sy = h / 2;
  EXPECT_EQ(game.X().ScreenPixel(client.x + sx, client.y + sy), kRed) << "sprite at " << sx << "," << sy;
  // One room pixel is w / 320 window pixels: a click there reads the room
  // pixel shown there (the sprite's centre, or the row above it in an odd height).
  game.Tap(sx, sy);
  ASSERT_TRUE(WaitFor(30000, [&] { return Has(game.Log(), "pressed "); })) << game.Log();
  const std::string room = std::to_string((sx - left) * 320 / pw) + "," + std::to_string((sy - top) * 240 / ph);
  EXPECT_TRUE(Has(game.Log(), "pressed " + room)) << room << "\n" << game.Log();
}

// Issue: the first resize of a sizeable window by the player was dropped (the
// picture stayed 320 x 240 in a corner, the GUI size stayed); the second was
// served.
TEST(EndToEndWindowChanges, ThePlayersFirstResizeFillsTheWindow) {
  if (NoDesktop()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  ExpectFilledWindow({"first resize", 0x40, "", {"xdotool windowsize --sync $w 640 480"}, 640, 480});
}

// Issue: a window the game makes wider than the 1280 x 1024 desktop had its
// room drawn into the left 1280 columns while the pointer was mapped through
// the whole 1600: the sprite showed at room x 160 scaled by 4, the click
// there read x 128.
TEST(EndToEndWindowChanges, AWindowLargerThanTheDesktopIsFilledAndMapsThePointerAlike) {
  if (NoDesktop()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  ExpectFilledWindow({"wider than the desktop", 0, "if (n == 12) window_set_size(1600, 900);", {}, 1600, 900});
}

// Every other window change, probed the same way: the player's later
// resizes, maximising and restoring (a double click on the title bar), the
// sizes a game sets and full screen.
TEST(EndToEndWindowChanges, EveryWindowChangeFillsTheWindowMapsThePointerAndSizesTheGuiLayer) {
  if (NoDesktop()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  const std::string titleBar = "xdotool mousemove $((FRAME_X + FRAME_W / 2)) $((FRAME_Y + 6)) click --repeat 2 --delay 100 1";
  const SChange changes[] = {
      {"second resize", 0x40, "", {"xdotool windowsize --sync $w 480 360", "xdotool windowsize --sync $w 640 480"},
       640, 480},
      {"resized smaller than the room", 0x40, "", {"xdotool windowsize --sync $w 160 120"}, 160, 120},
      {"maximised", 0x40, "", {titleBar}, 0, 0},
      {"maximised and restored", 0x40, "", {titleBar, titleBar}, 320, 240},
      {"window_set_size larger", 0, "if (n == 12) window_set_size(640, 480);", {}, 640, 480},
      {"window_set_size smaller", 0, "if (n == 12) window_set_size(160, 120);", {}, 160, 120},
      {"window_set_size larger than the desktop both ways", 0, "if (n == 12) window_set_size(1600, 1200);", {}, 1600,
       1200},
      {"full screen", 0, "if (n == 12) window_set_fullscreen(true);", {}, 1280, 1024},
      {"started full screen, then windowed", 0x01,
       Stages({"window_get_width() == 1280", "window_set_fullscreen(false);"}, "window_get_width() == 320"), {}, 320,
       240, false, true},
      {"window_set_size while full screen, then windowed", 0,
       Stages({"n >= 12", "window_set_fullscreen(true);", "window_get_width() == 1280", "window_set_size(640, 480);",
               "n >= since + 20", "window_set_fullscreen(false);"},
              "window_get_width() == 640"),
       {}, 640, 480, false, true},
      {"resized with bars", 0x40 | 0x10, "", {"xdotool windowsize --sync $w 640 240"}, 640, 240},
      {"resized taller with bars", 0x40 | 0x10, "", {"xdotool windowsize --sync $w 320 480"}, 320, 480},
      {"resized, full screen and back", 0x40,
       Stages({"window_get_width() == 640", "window_set_fullscreen(true);", "window_get_width() == 1280",
               "window_set_fullscreen(false);"},
              "window_get_width() == 640"),
       {"xdotool windowsize --sync $w 640 480"}, 640, 480, false, true},
      {"resized without the application surface", 0x40, "if (n == 1) application_surface_enable(false);",
       {"xdotool windowsize --sync $w 640 480"}, 640, 480},
      {"minimised and restored", 0x40, "", {"xdotool windowminimize --sync $w", "xdotool windowactivate --sync $w"}, 320,
       240},
      {"window_set_rectangle larger than the desktop", 0, "if (n == 12) window_set_rectangle(0, 0, 1600, 900);", {}, 1600,
       900},
      {"resized, through a view", 0x40, "", {"xdotool windowsize --sync $w 640 480"}, 640, 480, true},
      {"maximised, through a view", 0x40, "", {titleBar}, 0, 0, true},
      {"back from full screen", 0,
       Stages({"n >= 12", "window_set_fullscreen(true);", "window_get_width() == 1280", "window_set_fullscreen(false);"},
              "window_get_width() == 320"),
       {}, 320, 240, false, true},
  };
  for (const SChange& c : changes) ExpectFilledWindow(c);
}

}  // namespace
