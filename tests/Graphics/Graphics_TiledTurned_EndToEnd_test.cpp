// A one-pixel pattern tiled under a turned view or a turned transform covers
// the whole window at any angle: the tiles are as large as the target's
// pixels, so the tiling is drawn, not refused as too fine.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

// The view (or a transform) turns the room about its centre; the room is
// twice the view's size, so tilings bounded by the room (backgrounds made at
// run time, surfaces) cover the window too.
TEST(TiledTurnedEndToEnd, OnePixelTilesCoverATurnedView) {
  const std::string turn = "d3d_transform_set_identity(); d3d_transform_add_translation(-w, -h, 0);"
                           "d3d_transform_add_rotation_z(a); d3d_transform_add_translation(w, h, 0);";
  struct SCase {
    const char* name;
    int32_t width, height;
    const char* viewAngle;  // view_angle[0]
    std::string draw;
  } cases[] = {
      {"sprite, view at 45", 640, 480, "45", "draw_sprite_tiled(spr_dot, 0, 0, 0);"},
      {"background, view at 45", 640, 480, "45", "draw_background_tiled(b, 0, 0);"},
      {"surface, view at 40", 640, 480, "40", "draw_surface_tiled(dot, 0, 0);"},
      {"sprite, transform at 50", 640, 480, "0",
       "a = 50;" + turn + "draw_sprite_tiled(spr_dot, 0, 0, 0); d3d_transform_set_identity();"},
      {"background, transform at 45", 640, 480, "0",
       "a = 45;" + turn + "draw_background_tiled(b, 0, 0); d3d_transform_set_identity();"},
      {"sprite, 16:9 view at 30", 1024, 576, "30", "draw_sprite_tiled(spr_dot, 0, 0, 0);"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.header.windowWidth = c.width;
    g.header.windowHeight = c.height;
    g.rooms[0].width = 2 * c.width;
    g.rooms[0].height = 2 * c.height;
    g.rooms[0].flags = 1;  // views enabled
    AssetWriter::SRoomViewRecord view;
    view.x = c.width / 2;
    view.y = c.height / 2;
    view.width = view.portWidth = c.width;
    view.height = view.portHeight = c.height;
    g.rooms[0].views.push_back(view);
    g.sprites.push_back({"spr_dot", 1, 1, 0xFF00FF00u, 0, 0});
    int32_t obj = g.AddObject(
        "obj_tiles",
        {Event(kCreate, 0,
               std::string("view_angle[0] = ") + c.viewAngle + "; w = room_width / 2; h = room_height / 2;"
               "b = background_create_colour(1, 1, c_lime);"
               "dot = surface_create(1, 1); surface_set_target(dot); draw_clear(c_lime); surface_reset_target();"),
         Event(kDraw, 0, "draw_clear(c_black);" + c.draw)});
    g.Place(obj, 0, 0);
    SRunOptions o;
    o.maxFrames = 3;
    o.onFrame = [](CFrame& f) {
      if (f.number != 2) return true;
      int32_t w = 0, h = 0;
      f.WindowSize(&w, &h);
      f.Note(std::to_string(w) + " x " + std::to_string(h));
      f.Note(PixelsAt(f, {{0, 0}, {w - 1, 0}, {w / 2, h / 2}, {0, h - 1}, {w - 1, h - 1}}));
      return false;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
    EXPECT_EQ(r.notes[0], std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(r.notes[1], "00ff00 00ff00 00ff00 00ff00 00ff00") << r.Describe();
  }
}

}  // namespace
