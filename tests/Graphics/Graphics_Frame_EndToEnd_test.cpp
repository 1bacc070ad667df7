// Whole games on the OpenGL device: what the window shows, its real size and
// presentation, read back from the presented frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Host/Host_Window.h"
#include "support/EndToEnd.h"

namespace {

using EndToEnd::CFrame;
using EndToEnd::Event;
using EndToEnd::SGame;
using EndToEnd::SRunOptions;
using EndToEnd::SRunResult;

std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%08X", v);
  return b;
}

// A step counter in a global and the given code run at chosen steps.
std::string AtStep(const std::string& body) {
  return "if (!variable_global_exists(\"steps\")) global.steps = 0; global.steps += 1; " + body;
}

SRunResult RunFrames(const SGame& game, int32_t frames, std::function<bool(CFrame&)> onFrame) {
  SRunOptions o;
  o.maxFrames = frames;
  o.onFrame = std::move(onFrame);
  return EndToEnd::RunGame(game, o);
}

bool HasNote(const SRunResult& r, const std::string& note) {
  for (const std::string& n : r.notes)
    if (n == note) return true;
  return false;
}

TEST(GraphicsFrameEndToEnd, RoomColourDrawnRectangleAndWindowSetSizeReachTheWindow) {
  SGame game;
  game.rooms[0].colour = 0x302010;  // red 0x10, green 0x20, blue 0x30
  int32_t painter = game.AddObject(
      "painter", {Event(EndToEnd::kDraw, 0, "draw_set_colour(c_red); draw_rectangle(10, 10, 50, 50, false);"),
                  Event(EndToEnd::kStep, 0, AtStep("if (global.steps == 5) window_set_size(400, 300); "
                                                   "if (global.steps == 9) show_debug_message(string(window_get_width()) + \"x\" + string(window_get_height()));"))});
  game.Place(painter, 0, 0);
  SRunResult r = RunFrames(game, 14, [](CFrame& f) {
    int32_t w = 0, h = 0;
    f.WindowSize(&w, &h);
    if (f.number == 3) {
      f.Note("before " + std::to_string(w) + "x" + std::to_string(h) + " " + Hex(f.Pixel(30, 30)) + " " +
             Hex(f.Pixel(200, 200)));
    }
    if (f.number == 12) {
      f.Note("after " + std::to_string(w) + "x" + std::to_string(h) + " back " +
             std::to_string(g_Graphics.screenWidth) + "x" + std::to_string(g_Graphics.screenHeight) + " " +
             Hex(f.Pixel(37, 37)) + " " + Hex(f.Pixel(395, 295)) + " " + Hex(f.Pixel(200, 200)));
    }
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(HasNote(r, "before 320x240 FFFF0000 FF102030")) << r.Describe();
  EXPECT_TRUE(HasNote(r, "after 400x300 back 400x300 FFFF0000 FF102030 FF102030")) << r.Describe();
  EXPECT_TRUE(r.Printed("400x300")) << r.Describe();
}

// The application surface reaches the window as the frame drew it, and a
// transform a Post-Draw event leaves moves it there as it moves any drawing.
TEST(GraphicsFrameEndToEnd, ApplicationSurfaceReachesTheWindowThroughWhatPostDrawLeaves) {
  struct Case {
    const char* postDraw;
    const char* pixels;  // at (25, 30) and (65, 30): the rectangle spans 10..50
  } cases[] = {
      {"", "FFFF0000 FF102030"},
      {"d3d_transform_set_translation(20, 0, 0);", "FF102030 FFFF0000"},
  };
  for (const Case& c : cases) {
    SGame game;
    game.rooms[0].colour = 0x302010;
    int32_t painter = game.AddObject(
        "painter", {Event(EndToEnd::kDraw, 0, "draw_set_colour(c_red); draw_rectangle(10, 10, 50, 50, false);"),
                    Event(EndToEnd::kDraw, 77, c.postDraw),
                    Event(EndToEnd::kDraw, 74, "d3d_transform_set_identity();")});
    game.Place(painter, 0, 0);
    SRunResult r = RunFrames(game, 6, [](CFrame& f) {
      if (f.number == 4) f.Note(Hex(f.Pixel(25, 30)) + " " + Hex(f.Pixel(65, 30)));
      return true;
    });
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(HasNote(r, c.pixels)) << c.postDraw << "\n" << r.Describe();
  }
}

TEST(GraphicsFrameEndToEnd, WindowSetFullscreenChangesTheRealWindowAndComesBack) {
  SGame game;
  int32_t o = game.AddObject("switcher", {Event(EndToEnd::kStep, 0,
                                                AtStep("if (global.steps == 3) window_set_fullscreen(true); "
                                                       "if (global.steps == 8) window_set_fullscreen(false);"))});
  game.Place(o, 0, 0);
  SRunResult r = RunFrames(game, 14, [](CFrame& f) {
    int32_t w = 0, h = 0;
    f.WindowSize(&w, &h);
    if (f.number == 2 || f.number == 6 || f.number == 12)
      f.Note(std::to_string(f.number) + (HostWindow_IsFullscreen() ? " fullscreen " : " windowed ") +
             std::to_string(w) + "x" + std::to_string(h) + " back " + std::to_string(g_Graphics.screenWidth) + "x" +
             std::to_string(g_Graphics.screenHeight));
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.notes.size(), 3u) << r.Describe();
  EXPECT_EQ(r.notes[0], "2 windowed 320x240 back 320x240");
  EXPECT_EQ(r.notes[1].substr(0, 13), "6 fullscreen ") << r.Describe();
  EXPECT_EQ(r.notes[2], "12 windowed 320x240 back 320x240");
}

// A header that asks for full screen starts the game full screen; "-inawindow"
// keeps it in its window.
TEST(GraphicsFrameEndToEnd, HeaderFullScreenAndInAWindow) {
  SGame game;
  game.header.windowFlags = 0x01;
  game.Place(game.AddObject("idle", {}), 0, 0);
  for (bool inWindow : {false, true}) {
    SCOPED_TRACE(inWindow ? "-inawindow" : "as the header asks");
    SRunOptions o;
    o.maxFrames = 4;
    if (inWindow) o.args = {"-inawindow"};
    o.onFrame = [](CFrame& f) {
      if (f.number == 2) f.Note(HostWindow_IsFullscreen() ? "fullscreen" : "windowed");
      return true;
    };
    SRunResult r = EndToEnd::RunGame(game, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], inWindow ? "windowed" : "fullscreen");
  }
}

TEST(GraphicsFrameEndToEnd, VsyncFlagSetsTheSwapIntervalAndDisplayResetChangesIt) {
  SGame game;
  game.header.windowFlags = 0x2;  // vertical sync
  int32_t o = game.AddObject("resetter", {Event(EndToEnd::kStep, 0, AtStep("if (global.steps == 4) display_reset(0, 0);"))});
  game.Place(o, 0, 0);
  SRunResult r = RunFrames(game, 10, [](CFrame& f) {
    if (f.number == 2 || f.number == 8) f.Note(std::to_string(f.number) + " " + std::to_string(GR_Display_SwapInterval()));
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(HasNote(r, "2 1")) << r.Describe();
  EXPECT_TRUE(HasNote(r, "8 0")) << r.Describe();
}

TEST(GraphicsFrameEndToEnd, CursorSpriteIsDrawnOverTheGuiLayer) {
  SGame game;
  EndToEnd::SSprite cursor;
  cursor.name = "cursor";
  cursor.colour = 0xFFFF0000u;
  game.sprites.push_back(cursor);
  int32_t o = game.AddObject("gui", {Event(EndToEnd::kCreate, 0, "cursor_sprite = 0;"),
                                     Event(EndToEnd::kDraw, 64, "draw_set_colour(c_blue); draw_rectangle(0, 0, 320, 240, false);")});
  game.Place(o, 0, 0);
  SRunResult r = RunFrames(game, 10, [](CFrame& f) {
    if (f.number == 2) f.MouseMove(100, 100);
    if (f.number == 7) f.Note(Hex(f.Pixel(104, 104)) + " " + Hex(f.Pixel(200, 50)));
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(HasNote(r, "FFFF0000 FF0000FF")) << r.Describe();
}

// The application surface holds the last drawn room for reads in a Step
// event; the GUI layer and Post-Draw draw onto the window only; a draw
// sub-event handled by an ancestor set at run time reaches the child.
TEST(GraphicsFrameEndToEnd, ApplicationSurfaceReadsAndDrawSubEventsThroughAParentSetAtRunTime) {
  SGame game;
  game.rooms[0].colour = 0x302010;
  int32_t painter = game.AddObject(
      "painter",
      {Event(EndToEnd::kDraw, 0, "draw_set_colour(c_red); draw_rectangle(10, 10, 50, 50, false);"),
       Event(EndToEnd::kDraw, 77, "draw_set_colour(c_lime); draw_rectangle(200, 150, 220, 170, false);"),
       Event(EndToEnd::kStep, 0,
             AtStep("if (global.steps == 3) object_set_parent(0, 1); "
                    "if (global.steps == 6) show_debug_message(\"surface \" + string(surface_getpixel(application_surface, 30, 30)) "
                    "+ \" \" + string(surface_getpixel(application_surface, 110, 110)) + \" \" + "
                    "string(surface_getpixel(application_surface, 210, 160)) + \" \" + "
                    "string(surface_get_texture(application_surface) >= 0)); "
                    "if (global.steps == 8) application_surface_draw_enable(false);"))});
  game.AddObject("gui_base", {Event(EndToEnd::kDraw, 64, "draw_set_colour(c_blue); draw_rectangle(100, 100, 120, 120, false);")});
  game.Place(painter, 0, 0);
  SRunResult r = RunFrames(game, 13, [](CFrame& f) {
    if (f.number == 2 || f.number == 6 || f.number == 11)
      f.Note(std::to_string(f.number) + " " + Hex(f.Pixel(30, 30)) + " " + Hex(f.Pixel(110, 110)) + " " +
             Hex(f.Pixel(210, 160)));
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  // Before the parent: no GUI square; the surface covers the Post-Draw square.
  EXPECT_TRUE(HasNote(r, "2 FFFF0000 FF102030 FF102030")) << r.Describe();
  EXPECT_TRUE(HasNote(r, "6 FFFF0000 FF0000FF FF102030")) << r.Describe();
  // The surface holds the room only (colours as 0xBBGGRR): red, room, room.
  EXPECT_TRUE(r.Printed("surface 255 " + std::to_string(0x302010) + " " + std::to_string(0x302010) + " 1"))
      << r.Describe();
  // Not drawn automatically: what Post-Draw and the GUI layer drew shows.
  ASSERT_EQ(r.notes.size(), 3u) << r.Describe();
  EXPECT_EQ(r.notes[2].substr(r.notes[2].size() - 17), "FF0000FF FF00FF00") << r.Describe();
}

// A room that draws nothing: its colour reaches the window, and each way of
// reading the application surface (its pixels, a copy of it, a draw of it
// elsewhere) sees that colour, also after the colour changes.
TEST(GraphicsFrameEndToEnd, ARoomThatDrawsNothingShowsItsColourAndReadsItThroughTheApplicationSurface) {
  SGame game;
  game.rooms[0].colour = 0x302010;
  int32_t keeper = game.AddObject(
      "keeper",
      {Event(EndToEnd::kStep, 0,
             AtStep("if (global.steps == 3) show_debug_message(\"pixel \" + string(surface_getpixel(application_surface, 5, 5))); "
                    "if (global.steps == 4) { global.copy = surface_create(64, 64); "
                    "surface_copy(global.copy, 0, 0, application_surface); "
                    "show_debug_message(\"copy \" + string(surface_getpixel(global.copy, 10, 10))); } "
                    "if (global.steps == 6) background_colour = c_blue; "
                    "if (global.steps == 10) application_surface_draw_enable(false);"))});
  game.objects[size_t(keeper)].visible = false;
  game.Place(keeper, 0, 0);
  // Hidden under the automatic drawing until that is switched off; then the
  // window shows its own clear (colour and alpha 0) left of it.
  int32_t shower = game.AddObject("shower", {Event(EndToEnd::kDraw, 77, "draw_surface(application_surface, 100, 0);")});
  game.Place(shower, 0, 0);
  SRunResult r = RunFrames(game, 16, [](CFrame& f) {
    if (f.number == 3 || f.number == 9 || f.number == 14)
      f.Note(std::to_string(f.number) + " " + Hex(f.Pixel(5, 5)) + " " + Hex(f.Pixel(150, 50)));
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(HasNote(r, "3 FF102030 FF102030")) << r.Describe();
  EXPECT_TRUE(HasNote(r, "9 FF0000FF FF0000FF")) << r.Describe();
  EXPECT_TRUE(HasNote(r, "14 00000000 FF0000FF")) << r.Describe();
  EXPECT_TRUE(r.Printed("pixel " + std::to_string(0x302010))) << r.Describe();
  EXPECT_TRUE(r.Printed("copy " + std::to_string(0x302010))) << r.Describe();
}

TEST(GraphicsFrameEndToEnd, MultisampledBackBufferFromDisplayResetStillShowsTheFrame) {
  SGame game;
  game.rooms[0].colour = 0x302010;
  int32_t painter = game.AddObject(
      "painter", {Event(EndToEnd::kDraw, 0, "draw_set_colour(c_red); draw_rectangle(10, 10, 50, 50, false);"),
                  Event(EndToEnd::kStep, 0, AtStep("if (global.steps == 3) display_reset(4, 0);"))});
  game.Place(painter, 0, 0);
  SRunResult r = RunFrames(game, 10, [](CFrame& f) {
    if (f.number == 8)
      f.Note(std::to_string(g_Graphics.antiAliasLevel) + " " + Hex(f.Pixel(30, 30)) + " " + Hex(f.Pixel(200, 200)));
    return true;
  });
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
  ASSERT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // 4 samples where the driver offers them, none otherwise; the frame is the same either way.
  EXPECT_TRUE(r.notes[0] == "4 FFFF0000 FF102030" || r.notes[0] == "0 FFFF0000 FF102030") << r.Describe();
}

// Pre-Draw runs every frame, whether or not the frame clears before it: with
// the application surface off it draws straight onto the window, and in a
// room that keeps the display it runs all the same.
TEST(GraphicsFrameEndToEnd, PreDrawRunsWithoutTheApplicationSurfaceAndInRoomsThatDoNotClear) {
  struct Case {
    const char* what;
    const char* create;
    uint32_t roomFlags;
    const char* pixel;  // at (30, 30): the Pre-Draw square spans 10..50; "" when the surface covers it
  } cases[] = {
      {"application surface off", "application_surface_enable(false);", 0, "FFFF0000"},
      {"room that does not clear the display", "", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SGame game;
    game.rooms[0].showColour = 0;  // nothing clears over what Pre-Draw drew
    game.rooms[0].flags = c.roomFlags;
    int32_t painter = game.AddObject(
        "painter", {Event(EndToEnd::kCreate, 0, std::string("said = false; ") + c.create),
                    Event(EndToEnd::kDraw, 76,
                          "if (!said) { said = true; show_debug_message(\"pre-draw\"); }"
                          "draw_set_colour(c_red); draw_rectangle(10, 10, 50, 50, false);")});
    game.Place(painter, 0, 0);
    SRunResult r = RunFrames(game, 6, [](CFrame& f) {
      if (f.number == 4) f.Note(Hex(f.Pixel(30, 30)));
      return true;
    });
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("pre-draw")) << r.Describe();
    if (c.pixel[0]) {
      EXPECT_TRUE(HasNote(r, c.pixel)) << r.Describe();
    }
  }
}

// A surface target a Draw event leaves set ends with its frame: that frame
// reports the unbalanced stack once, and the frames after it draw to the
// window again, showing what they draw now (lime from step 6 on), also when
// two nested targets were left set.
TEST(GraphicsFrameEndToEnd, ASurfaceTargetLeftSetEndsWithItsFrame) {
  for (const char* leftSet : {"surface_set_target(a);", "surface_set_target(a); surface_set_target(b);"}) {
    SCOPED_TRACE(leftSet);
    SGame game;
    game.rooms[0].colour = 0x302010;
    int32_t painter = game.AddObject(
        "painter",
        {Event(EndToEnd::kCreate, 0, "n = 0; a = -1; b = -1;"),
         Event(EndToEnd::kStep, 0, "n += 1;"),
         Event(EndToEnd::kDraw, 0,
               std::string("if (n == 3) { a = surface_create(64, 64); b = surface_create(64, 64); ") + leftSet +
                   " }"
                   "if (n < 6) draw_set_colour(c_red); else draw_set_colour(c_lime);"
                   "draw_rectangle(10, 10, 50, 50, false);")});
    game.Place(painter, 0, 0);
    SRunOptions o;
    o.maxFrames = 14;
    o.args = {"-noerrors"};  // the error is printed; no box waits for an answer
    o.onFrame = [](CFrame& f) {
      if (f.number == 2 || f.number >= 9) f.Note(std::to_string(f.number) + " " + Hex(f.Pixel(30, 30)));
      return true;
    };
    SRunResult r = EndToEnd::RunGame(game, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL on the offscreen driver";
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(HasNote(r, "2 FFFF0000")) << r.Describe();
    for (int frame = 9; frame <= 12; ++frame)
      EXPECT_TRUE(HasNote(r, std::to_string(frame) + " FF00FF00")) << frame << "\n" << r.Describe();
    const std::string unbalanced = "Unbalanced surface stack";
    size_t first = r.output.find(unbalanced);
    EXPECT_NE(first, std::string::npos) << r.Describe();
    EXPECT_EQ(r.output.find(unbalanced, first + 1), std::string::npos) << "reported after its frame\n" << r.Describe();
  }
}

}  // namespace
