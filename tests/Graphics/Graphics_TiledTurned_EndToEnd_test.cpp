// A one-pixel pattern tiled under a turned view or a turned transform covers
// the whole window at any angle: the tiles are as large as the target's
// pixels, so the tiling is drawn, not refused as too fine.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

// The view (or a transform) turns the room about its centre; the room is a
// square twice the view's width, so tilings bounded by the room (backgrounds
// made at run time, surfaces) cover the window too. One run draws the cases one step
// each. The window is small, so a loaded machine draws them in a few seconds,
// and twice as wide as high: the turned view's bounding rectangle then holds
// far more tiles than the window has pixels, and counting those refuses
// every case.
TEST(TiledTurnedEndToEnd, OnePixelTilesCoverATurnedView) {
  constexpr int32_t kWidth = 192, kHeight = 96;
  const std::string turn = "d3d_transform_set_identity(); d3d_transform_add_translation(-w, -h, 0);"
                           "d3d_transform_add_rotation_z(a); d3d_transform_add_translation(w, h, 0);";
  struct SCase {
    const char* name;
    const char* viewAngle;  // view_angle[0]
    std::string draw;
  } cases[] = {
      {"sprite, view at 45", "45", "draw_sprite_tiled(spr_dot, 0, 0, 0);"},
      {"background, view at 45", "45", "draw_background_tiled(b, 0, 0);"},
      {"surface, view at 40", "40", "draw_surface_tiled(dot, 0, 0);"},
      {"sprite, view at 30", "30", "draw_sprite_tiled(spr_dot, 0, 0, 0);"},
      {"sprite, transform at 50", "0",
       "a = 50;" + turn + "draw_sprite_tiled(spr_dot, 0, 0, 0); d3d_transform_set_identity();"},
      {"background, transform at 45", "0",
       "a = 45;" + turn + "draw_background_tiled(b, 0, 0); d3d_transform_set_identity();"},
  };
  SGame g;
  g.header.windowWidth = kWidth;
  g.header.windowHeight = kHeight;
  g.rooms[0].width = g.rooms[0].height = 2 * kWidth;
  g.rooms[0].flags = 1;  // views enabled
  AssetWriter::SRoomViewRecord view;
  view.x = kWidth - kWidth / 2;
  view.y = kWidth - kHeight / 2;
  view.width = view.portWidth = kWidth;
  view.height = view.portHeight = kHeight;
  g.rooms[0].views.push_back(view);
  g.sprites.push_back({"spr_dot", 1, 1, 0xFF00FF00u, 0, 0});
  // Step k + 2 sets case k's view angle, and its Draw event draws the case.
  std::string step = "k += 1;", draw = "draw_clear(c_black);";
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string at = "if (k == " + std::to_string(i) + ") ";
    step += at + "view_angle[0] = " + cases[i].viewAngle + ";";
    draw += at + "{" + cases[i].draw + "}";
  }
  int32_t obj = g.AddObject(
      "obj_tiles",
      {Event(kCreate, 0,
             "k = -2; w = room_width / 2; h = room_height / 2; b = background_create_colour(1, 1, c_lime);"
             "dot = surface_create(1, 1); surface_set_target(dot); draw_clear(c_lime); surface_reset_target();"),
       Event(kStep, 0, step), Event(kDraw, 0, draw)});
  g.Place(obj, 0, 0);
  const int32_t last = int32_t(std::size(cases)) + 1;
  SRunOptions o;
  o.maxFrames = last + 1;
  o.onFrame = [last](CFrame& f) {
    if (f.number < 2) return true;
    int32_t w = 0, h = 0;
    f.WindowSize(&w, &h);
    f.Note(std::to_string(w) + " x " + std::to_string(h) + ": " +
           PixelsAt(f, {{0, 0}, {w - 1, 0}, {w / 2, h / 2}, {0, h - 1}, {w - 1, h - 1}}));
    return f.number < last;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), std::size(cases)) << r.Describe();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(r.notes[i], std::to_string(kWidth) + " x " + std::to_string(kHeight) +
                              ": 00ff00 00ff00 00ff00 00ff00 00ff00")
        << cases[i].name << "\n" << r.Describe();
}

}  // namespace
