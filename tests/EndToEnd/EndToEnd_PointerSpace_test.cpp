// The pointer, and what it is matched against, in one space whatever the
// window's size: a game on an Xvfb display with openbox, real clicks through
// xdotool at window pixels, the screen's own pixels read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

constexpr uint32_t kGreen = 0x00FF00;

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

bool Skip() { return !HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("openbox"); }

// A game named `name` on a display with openbox, printing to its file "log".
class CPointerGame {
 public:
  CPointerGame(const std::string& name, const SGame& g)
      : name_(name),
        game_(g,
              "HOME='" + home_.Path() + "' XDG_CONFIG_HOME='" + home_.Path() +
                  "' openbox --sm-disable >/dev/null 2>&1 &",
              "-output log") {}
  // False, with the reason in `why`, when the game never printed `said`.
  bool Reached(const std::string& said, std::string* why) {
    if (game_.Pid() <= 0 || !x_.Open(game_.Display())) return *why = "no game or display: " + game_.Output(), false;
    if (!WaitFor(30000, [&] { return x_.HasWindowManager(); })) return *why = "openbox did not start", false;
    if (!WaitFor(60000, [&] { return game_.Ended() || Has(Log(), said); }))
      return *why = "never printed " + said + ": " + Log(), false;
    if (game_.Ended()) return *why = "the game ended: " + game_.Output() + Log(), false;
    return Client(&client_) || (*why = "no window", false);
  }
  bool Client(XWindows::Rect* client) {
    XWindows::Rect frame;
    return x_.Placement(name_, game_.Pid(), &frame, client);
  }
  std::string Log() { return game_.Folder().ReadLine("log"); }
  // A press and release of the left button at a window pixel, in a step of
  // its own: the next tap waits for two more of the lines the game prints
  // every ten steps, however slow the steps.
  void Tap(int x, int y) {
    int at = LastStep();
    game_.OnDisplay("w=$(xdotool search --pid " + std::to_string(game_.Pid()) + " --name '^" + name_ +
                    "$' | head -1); xdotool mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1");
    WaitFor(60000, [&] { return game_.Ended() || LastStep() >= at + 20; });
  }
  // The number of the last "step N" line the game printed.
  int LastStep() {
    std::string log = Log();
    size_t at = log.rfind("step ");
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + 5);
  }
  // The screen's colour at a window pixel.
  uint32_t Pixel(int x, int y) { return x_.ScreenPixel(client_.x + x, client_.y + y); }
  const XWindows::Rect& ClientRect() const { return client_; }

 private:
  std::string name_;
  TempFolder home_;  // openbox's own files
  GameOnDisplay game_;
  XWindows x_;
  XWindows::Rect client_;
};

// The overlay's banner, black at three quarters over the green room, darkens
// the top 100 pixels of the window.
bool BannerShown(CPointerGame& game, int width) { return (game.Pixel(width / 2, 20) >> 8 & 0xFF) < 0x80; }

// Seven taps at the window's corner cells reveal the banner and its CLOSE,
// drawn 80 pixels from the window's right, hides it: in a window of the
// room's size, in one the game made twice as large, and full screen, where
// the cells and the button are measured in the window the player taps, not
// in the room the pointer maps to.
TEST(EndToEndPointerSpace, OverlayCornerTapsAndCloseWorkInAnyWindowSize) {
  if (Skip()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  const struct {
    const char* name;
    uint32_t flags;
    const char* step;
    const char* ready;
  } cases[] = {
      {"the room's size", 0, "", "320x240"},
      {"resized at step 3", 0, "if (n == 3) window_set_size(640, 480);", "640x480"},
      {"full screen", 0x01, "", "1280x1024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.header.gameName = g.header.displayName = "Taps";
    g.header.windowFlags = c.flags;
    g.rooms[0].colour = kGreen;
    g.Place(g.AddObject("obj_steps",
                        {Event(kCreate, 0, "n = 0;"),
                         Event(kStep, 0,
                               std::string("n += 1;") + c.step +
                                   "if (n mod 10 == 0) show_debug_message(\"step \" + string(n) + \" \" +"
                                   " string(window_get_width()) + \"x\" + string(window_get_height()));")}),
            0, 0);
    CPointerGame game("Taps", g);
    std::string why;
    ASSERT_TRUE(game.Reached(std::string("0 ") + c.ready, &why)) << why;
    const int w = game.ClientRect().width, h = game.ClientRect().height;
    ASSERT_EQ(std::to_string(w) + "x" + std::to_string(h), c.ready);
    EXPECT_FALSE(BannerShown(game, w));
    // Sequence A: the corners clockwise from the top left, then three more.
    const int corners[4][2] = {{10, 10}, {w - 10, 10}, {w - 10, h - 10}, {10, h - 10}};
    for (int k = 0; k < 7; ++k) game.Tap(corners[k % 4][0], corners[k % 4][1]);
    EXPECT_TRUE(WaitFor(30000, [&] { return BannerShown(game, w); })) << game.Log();
    game.Tap(w - 40, 88);  // on CLOSE
    EXPECT_TRUE(WaitFor(30000, [&] { return !BannerShown(game, w); })) << game.Log();
  }
}

// A 320 x 240 picture in a 640 x 240 window keeps its shape with 160-pixel
// bars at each side. The GUI layer is drawn over the picture, so a click on
// what Draw GUI draws, and on a virtual key where it is drawn, reads that
// place in device_mouse_x_to_gui and presses the key; display_get_gui_width
// is the width the layer is drawn over: the picture's at one pixel a unit,
// or the size the game set. Maximised at twice the scale, the layer is placed
// on the whole window from its corner, and the key is drawn there too (it was
// drawn shrunk into the picture and hit at twice its place).
TEST(EndToEndPointerSpace, GuiLayerClicksAndSizesFollowTheBars) {
  if (Skip()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  const struct {
    const char* name;
    const char* create;
    int x, y;  // a window pixel inside the key and the rectangle at GUI (100, 80, 32, 32)
    const char* said;
  } cases[] = {
      {"the picture's size", "", 276, 96, "gui 116,96 of 320x240"},
      {"a size set", "display_set_gui_size(160, 120);", 376, 176, "gui 108,88 of 160x120"},
      {"maximised", "display_set_gui_maximise(2, 2);", 216, 176, "gui 108,88 of 640x240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.header.gameName = g.header.displayName = "Bars";
    g.header.windowFlags = 0x10;  // keep the aspect ratio
    g.rooms[0].colour = kGreen;
    g.Place(g.AddObject(
                "obj_gui",
                {Event(kCreate, 0,
                       std::string("n = 0;") + c.create + "k = virtual_key_add(100, 80, 32, 32, ord(\"A\")); virtual_key_show(k);"),
                 Event(kStep, 0,
                       "n += 1; if (n == 3) window_set_size(640, 240);"
                       "if (n mod 10 == 0) show_debug_message(\"step \" + string(n) + \" \" +"
                       " string(window_get_width()) + \"x\" + string(window_get_height()));"
                       "if (keyboard_check_pressed(ord(\"A\"))) show_debug_message(\"key A\");"
                       "if (mouse_check_button_pressed(mb_left)) show_debug_message(\"gui \" +"
                       " string(device_mouse_x_to_gui(0)) + \",\" + string(device_mouse_y_to_gui(0)) + \" of \" +"
                       " string(display_get_gui_width()) + \"x\" + string(display_get_gui_height()));"),
                 Event(kDraw, 64, "draw_set_colour(c_blue); draw_rectangle(100, 80, 131, 111, false);")}),
            0, 0);
    CPointerGame game("Bars", g);
    std::string why;
    ASSERT_TRUE(game.Reached("0 640x240", &why)) << why;
    // The key is drawn white over the rectangle.
    EXPECT_EQ(game.Pixel(c.x, c.y), 0xFFFFFFu);
    game.Tap(c.x, c.y);
    EXPECT_TRUE(WaitFor(30000, [&] { return Has(game.Log(), "key A"); })) << game.Log();
    EXPECT_TRUE(Has(game.Log(), c.said)) << game.Log();
  }
}

// draw_getpixel in a step reads the window where the room point is shown: in
// a window twice the room's size, and between keep-aspect bars, a point of
// the red square reads red (it read the window pixel at the room's
// coordinates, green room).
TEST(EndToEndPointerSpace, DrawGetpixelInAStepReadsWhereThePointIsShown) {
  if (Skip()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  const struct {
    const char* name;
    uint32_t flags;
    const char* size;
  } cases[] = {
      {"twice the room's size", 0, "640, 480"},
      {"between bars", 0x10, "640, 240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.header.gameName = g.header.displayName = "Pixel";
    g.header.windowFlags = c.flags;
    g.rooms[0].colour = kGreen;
    g.sprites.push_back(SSprite{"spr_red", 32, 32, 0xFFFF0000u});
    g.Place(g.AddObject("obj_red", {}, 0), 256, 176);
    g.Place(g.AddObject("obj_steps",
                        {Event(kCreate, 0, "n = 0;"),
                         Event(kStep, 0,
                               std::string("n += 1; if (n == 3) window_set_size(") + c.size +
                                   "); if (n mod 10 == 0) show_debug_message(\"step \" + string(n) + \" read \" +"
                                   " string(draw_getpixel(270, 190)) + \" \" + string(draw_getpixel(20, 20)));")}),
            0, 0);
    CPointerGame game("Pixel", g);
    std::string why;
    ASSERT_TRUE(game.Reached("step 30 ", &why)) << why;
    // c_red, then the room's green.
    EXPECT_TRUE(Has(game.Log(), "step 30 read 255 65280")) << game.Log();
  }
}

}  // namespace
