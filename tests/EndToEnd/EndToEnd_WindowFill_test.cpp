// The game's picture fills the window it has, on a desktop (an Xvfb display of
// 1280 x 1024 with openbox): a full-screen game whose room is smaller than the
// screen is drawn over the whole screen, its shape kept with bars, and a click
// where a button is drawn presses it; a window whose size the header gives
// but whose room is smaller takes the room's size at room start. The screen's
// own pixels are read back, as a player sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"
#include "support/GameOnDisplay.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

using namespace EndToEnd;

namespace {

constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000;

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

std::string OpenboxPrelude(const TempFolder& home) {
  return "HOME='" + home.Path() + "' XDG_CONFIG_HOME='" + home.Path() + "' openbox --sm-disable >/dev/null 2>&1 &";
}

bool Skip() { return !HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("openbox"); }

// A green 320 x 240 room with a red 32 x 32 button at (256, 176); a press of
// the button prints "pressed", and every 10 steps the game prints "step N WxH".
// `create` and `step` are more code for those events.
SGame ButtonGame(const std::string& name, const std::string& create = "", const std::string& step = "") {
  SGame g;
  g.header.gameName = g.header.displayName = name;
  g.rooms[0].colour = kGreen;
  g.sprites.push_back(SSprite{"spr_button", 32, 32, 0xFF000000u | kRed});
  g.Place(g.AddObject("obj_button",
                      {Event(kMouse, 4, "show_debug_message(\"pressed\");"),
                       Event(kCreate, 0, "n = 0;" + create),
                       Event(kStep, 0,
                             "n += 1; if (n mod 10 == 0) show_debug_message(\"step \" + string(n) + \" \" +"
                             " string(window_get_width()) + \"x\" + string(window_get_height()));" + step)},
                      0),
          256, 176);
  return g;
}

TEST(EndToEndWindowFill, FullScreenRoomFillsTheScreenAndClicksLandOnWhatIsDrawn) {
  if (Skip()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  // With the application surface, 320 x 240 scaled by 4 is 1280 x 960 with
  // 32-pixel bars above and below; without it the room is stretched over
  // the whole screen.
  const struct {
    const char* name;
    uint32_t flags;
    const char *create, *step;
    bool bars;
  } cases[] = {
      {"started full screen", 0x01 | 0x10, "", "", true},
      {"switched to full screen", 0x10, "", "if (n == 5) window_set_fullscreen(true);", true},
      {"without the application surface", 0x01 | 0x10, "application_surface_enable(false);", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g = ButtonGame("FullFill", c.create, c.step);
    g.header.windowFlags = c.flags;  // 0x01 full screen, 0x10 keep the aspect ratio
    TempFolder home;
    GameOnDisplay game(g, OpenboxPrelude(home), "-output log");
    ASSERT_GT(game.Pid(), 0) << game.Output();
    XWindows x;
    ASSERT_TRUE(x.Open(game.Display())) << game.Display();
    ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
    XWindows::Rect root, frame, client;
    ASSERT_TRUE(x.Screen(&root));
    ASSERT_EQ(root.width, 1280);
    ASSERT_EQ(root.height, 1024);
    auto log = [&] { return game.Folder().ReadLine("log"); };
    ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(log(), "step 30 1280x1024"); }))
        << game.Output() << log();
    ASSERT_FALSE(game.Ended()) << game.Output();
    ASSERT_TRUE(x.Placement("FullFill", game.Pid(), &frame, &client));
    EXPECT_EQ(client.width, 1280);
    EXPECT_EQ(client.height, 1024);
    const uint32_t edge = c.bars ? 0x000000 : kGreen;
    const struct {
      int x, y;
      uint32_t colour;
      const char* what;
    } points[] = {
        {0, 40, kGreen, "top left of the room"},
        {1279, 985, kGreen, "far corner of the room"},
        {1100, 800, kRed, "the button"},
        {1279, 1020, edge, "below the room's picture"},
        {640, 10, edge, "above the room's picture"},
    };
    for (const auto& p : points)
      EXPECT_EQ(x.ScreenPixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
    // Where the button is drawn, a click presses it; beside it, nothing.
    ASSERT_EQ(game.OnDisplay("xdotool mousemove 960 800 click 1"), 0);
    GameOnDisplay::Pause(500);
    ASSERT_EQ(game.OnDisplay("xdotool mousemove 1100 800 click 1"), 0);
    EXPECT_TRUE(WaitFor(10000, [&] { return Has(log(), "pressed"); })) << log();
    std::string said = log();
    EXPECT_EQ(said.find("pressed"), said.rfind("pressed")) << "pressed once only\n" << said;
  }
}

TEST(EndToEndWindowFill, TheWindowTakesTheSizeOfEachRoomItStartsAndTheRoomFillsIt) {
  if (Skip()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  // The header asks for 640 x 360; the first room is 320 x 240, the next one
  // shows a 480 x 360 view port.
  SGame g = ButtonGame("RoomFill");
  g.header.windowWidth = 640;
  g.header.windowHeight = 360;
  g.header.roomOrder = {0, 1};
  AssetWriter::SRoomEntry next = g.rooms[0];
  next.name = "room1";
  next.instances.clear();
  next.width = 960;
  next.height = 720;
  next.flags = 1;  // views enabled
  AssetWriter::SRoomViewRecord port;
  port.width = 960, port.height = 720, port.portWidth = 480, port.portHeight = 360;
  next.views.push_back(port);
  g.rooms.push_back(next);
  int32_t mover = g.AddObject(
      "obj_mover", {Event(kStep, 0,
                          "t += 1; if (t == 25) screen_save(\"first.png\"); if (t == 240) room_goto_next();"
                          " if (room == room1) { u += 1; if (u == 25) { screen_save(\"next.png\");"
                          " show_debug_message(\"next \" + string(window_get_width()) + \"x\" +"
                          " string(window_get_height())); } }"),
                    Event(kCreate, 0, "t = 0; u = 0; persistent = true;")});
  g.Place(mover, 0, 0);
  TempFolder home;
  GameOnDisplay game(g, OpenboxPrelude(home), "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  XWindows x;
  ASSERT_TRUE(x.Open(game.Display())) << game.Display();
  ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
  auto log = [&] { return game.Folder().ReadLine("log"); };
  XWindows::Rect frame, client;
  // The window's own far corner shows the room, on the screen and in screen_save.
  auto check = [&](const char* stage, int w, int h, const std::string& shot) {
    SCOPED_TRACE(stage);
    ASSERT_TRUE(x.Placement("RoomFill", game.Pid(), &frame, &client));
    EXPECT_EQ(client.width, w);
    EXPECT_EQ(client.height, h);
    EXPECT_EQ(x.ScreenPixel(client.x + client.width - 1, client.y + client.height - 1), kGreen);
    EXPECT_EQ(x.ScreenPixel(client.x, client.y), kGreen);
    std::string path = game.Folder().Path() + "/data/RoomFill/" + shot;
    // Read once the game has written it whole, however slow the machine.
    int32_t pw = 0, ph = 0;
    uint32_t* px = nullptr;
    WaitFor(30000, [&] {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      px = bytes.empty() ? nullptr : Image_DecodeToBlock(bytes.data(), uint32_t(bytes.size()), &pw, &ph);
      return px != nullptr;
    });
    ASSERT_NE(px, nullptr) << path;
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    if (pw == w && ph == h) {
      EXPECT_EQ(px[0] & 0xFFFFFFu, kGreen);
      EXPECT_EQ(px[size_t(pw) * size_t(ph) - 1] & 0xFFFFFFu, kGreen);
    }
    MEM_FREE(px);
  };
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(log(), "step 20 "); })) << game.Output();
  ASSERT_FALSE(game.Ended()) << game.Output();
  EXPECT_TRUE(Has(log(), "step 10 320x240")) << log();
  check("first room", 320, 240, "first.png");
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(log(), "next "); })) << game.Output();
  EXPECT_TRUE(Has(log(), "next 480x360")) << log();
  check("next room", 480, 360, "next.png");
  EXPECT_FALSE(game.Ended()) << log();
}


TEST(EndToEndWindowFill, SurfacesOutliveTheWindowTakingEachRoomsSize) {
  if (Skip()) GTEST_SKIP() << "no Xvfb, xdotool or openbox";
  // The header asks for 320 x 240; the first room is 640 x 480, the next
  // 400 x 300. A blue surface is made in the first room's creation code and a
  // red one at its tenth step, after its window sizing; both are read and
  // drawn in both rooms, never made again.
  SGame g;
  g.header.gameName = g.header.displayName = "KeepSurfaces";
  g.header.windowWidth = 320;
  g.header.windowHeight = 240;
  g.header.roomOrder = {0, 1};
  g.rooms[0].width = 640;
  g.rooms[0].height = 480;
  g.rooms[0].colour = kGreen;
  AssetWriter::SRoomEntry next = g.rooms[0];
  next.name = "room1";
  next.instances.clear();
  next.width = 400;
  next.height = 300;
  g.rooms.push_back(next);
  const std::string make = "surface_create(32, 32); surface_set_target(a); draw_clear(c); surface_reset_target();";
  // A surface that is gone is read no further (that would stop the game with an error).
  const std::string read = "if (surface_exists(a)) p += \" \" + string(surface_getpixel(a, 5, 5)); else p += \" gone\";";
  int32_t keeper = g.AddObject(
      "obj_keeper",
      {Event(kCreate, 0, "persistent = true; t = 0; c = c_blue; a = " + make + " s = a; r = -1;"),
       Event(kStep, 0,
             "t += 1; if (t == 10) { c = c_red; a = " + make + " r = a; }"
             " if (t == 20 || t == 60) { p = string(room) + \" \" + string(window_get_width()) + \"x\" +"
             " string(window_get_height()); a = s; " + read + " a = r; " + read + " show_debug_message(p); }"
             " if (t == 30) room_goto(room1);"),
       Event(kDraw, 0, "if (surface_exists(s)) draw_surface(s, 0, 0); if (surface_exists(r)) draw_surface(r, 40, 0);")});
  g.Place(keeper, 0, 0);
  TempFolder home;
  GameOnDisplay game(g, OpenboxPrelude(home), "-output log");
  ASSERT_GT(game.Pid(), 0) << game.Output();
  XWindows x;
  ASSERT_TRUE(x.Open(game.Display())) << game.Display();
  ASSERT_TRUE(WaitFor(30000, [&] { return x.HasWindowManager(); })) << "openbox did not start";
  auto log = [&] { return game.Folder().ReadLine("log"); };
  // Each surface shows where it is drawn, the room beside them.
  auto check = [&](const char* stage, int w, int h) {
    SCOPED_TRACE(stage);
    XWindows::Rect frame, client;
    ASSERT_TRUE(x.Placement("KeepSurfaces", game.Pid(), &frame, &client));
    EXPECT_EQ(client.width, w);
    EXPECT_EQ(client.height, h);
    EXPECT_EQ(x.ScreenPixel(client.x + 5, client.y + 5), 0x0000FFu);
    EXPECT_EQ(x.ScreenPixel(client.x + 45, client.y + 5), kRed);
    EXPECT_EQ(x.ScreenPixel(client.x + 100, client.y + 5), kGreen);
  };
  // c_blue and c_red as surface_getpixel answers them.
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(log(), "\n0 "); })) << game.Output();
  EXPECT_TRUE(Has(log(), "\n0 640x480 16711680 255")) << log();
  check("first room", 640, 480);
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || Has(log(), "\n1 "); })) << game.Output();
  EXPECT_TRUE(Has(log(), "\n1 400x300 16711680 255")) << log();
  check("next room", 400, 300);
  EXPECT_FALSE(game.Ended()) << log();
}

// window_set_size far past what a back buffer can be: the reset is refused and
// the device keeps the buffers it had, so the game goes on drawing, where the
// refused reset had released them and the next one released them again.
TEST(EndToEndWindowFill, AWindowSizeNoBackBufferCanHoldKeepsTheGameDrawing) {
  SGame g;
  g.sprites.push_back({"spr_red", 320, 240, 0xFFFF0000u, 0, 0});
  g.Place(g.AddObject("obj_big",
                      {Event(kCreate, 0, "n = 0;"),
                       Event(kStep, 0,
                             "n += 1; if (n == 3 || n == 8) window_set_size(100000, 100000);"
                             "if (n == 14) show_debug_message(\"still drawing\");")},
                      0),
          0, 0);
  SRunOptions o;
  o.maxFrames = 16;
  o.onFrame = [](CFrame& f) {
    if (f.number == 15) f.Note("pixel " + std::to_string(f.Pixel(5, 5) & 0xFFFFFFu));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("still drawing")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "pixel " + std::to_string(kRed)) << r.Describe();
}

}  // namespace
