// Surfaces as a game sees them on the screen: copies, a surface drawn into
// itself, and targets set and reset in the GUI layer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"
#include "support/SamplerShader.h"

using namespace EndToEnd;

namespace {

// A surface copied onto itself, its rectangles overlapping, shows the source as
// it was before the copy: a blue square at 0-4 on red moved by (2, 2) and by
// (-2, -2) becomes blue at 2-6 and at 0-2, every other pixel unchanged.
TEST(EndToEndSurfaces, OverlappingCopyWithinOneSurfaceMovesTheOldPixels) {
  SGame g;
  const std::string square =
      "surface_set_target(s); draw_clear(c_red); draw_set_colour(c_blue); draw_rectangle(0, 0, 4, 4, false);"
      "surface_reset_target();";
  int32_t obj = g.AddObject(
      "obj_copy", {Event(kCreate, 0,
                         "a = surface_create(20, 20); b = surface_create(20, 20);"
                         "s = a; " + square + " surface_copy(a, 2, 2, a);"
                         "s = b; " + square + " surface_copy_part(b, 4, 4, b, 0, 0, 10, 10);"
                         "surface_copy_part(b, 0, 0, b, 2, 2, 10, 10);"),
                   Event(kDraw, 0, "draw_surface_ext(a, 0, 0, 4, 4, 0, c_white, 1);"
                                   "draw_surface_ext(b, 100, 0, 4, 4, 0, c_white, 1);")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2)
      for (int32_t left : {0, 100}) {
        std::string row;
        for (int32_t i = 0; i < 12; ++i) row += (f.Pixel(left + i * 4 + 2, i * 4 + 2) & 0xFFFFFFu) == 0xFF ? "b" : ".";
        f.Note(row);
      }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  // The diagonal of each surface: "b" blue, "." red.
  EXPECT_EQ(r.notes[0], "bbbbbbb.....") << r.Describe();
  // b: the square copied to 4-8 over itself, then rows 2-11 moved back by 2.
  EXPECT_EQ(r.notes[1], "bbbbbbb.....") << r.Describe();
}

// A surface drawn into itself while it is the target shows what it held before
// the draw: the blue square at 0-4 drawn at (2, 2) and at (4, 4) reaches 8 on
// the diagonal, and no further.
TEST(EndToEndSurfaces, SurfaceDrawnIntoItselfDrawsWhatItHeld) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_self", {Event(kCreate, 0,
                         "a = surface_create(20, 20); surface_set_target(a); draw_clear(c_red);"
                         "draw_set_colour(c_blue); draw_rectangle(0, 0, 4, 4, false);"
                         "draw_surface(a, 2, 2); draw_surface(a, 4, 4); surface_reset_target();"),
                   Event(kDraw, 0, "draw_surface_ext(a, 0, 0, 4, 4, 0, c_white, 1);")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      std::string row;
      for (int32_t i = 0; i < 12; ++i) row += (f.Pixel(i * 4 + 2, i * 4 + 2) & 0xFFFFFFu) == 0xFF ? "b" : ".";
      f.Note(row);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "bbbbbbbbb...") << r.Describe();
}

// The same with the surface's texture given to the other ways of drawing: a
// frozen vertex buffer, a shader's second sampler bound by texture_set_stage,
// and a 3D model. Each draws its surface at (2, 2) and at (4, 4) in one call.
TEST(EndToEndSurfaces, SurfaceReadThroughEveryDrawingPathDrawsWhatItHeld) {
  // The two copies as six corners each, given to `vertex` as "x, y" and "u, v".
  auto each = [](const std::function<std::string(const std::string&, const std::string&)>& vertex) {
    std::string text;
    for (int32_t q : {2, 4})
      for (auto c : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}})
        text += vertex(std::to_string(q + 20 * c.first) + ", " + std::to_string(q + 20 * c.second),
                       std::to_string(c.first) + ", " + std::to_string(c.second));
    return text;
  };
  auto buffer = [&](const std::string& vb) {
    return vb + " = vertex_create_buffer(); vertex_begin(" + vb + ", f);" +
           each([&](const std::string& xy, const std::string& uv) {
             return "vertex_position(" + vb + ", " + xy + "); vertex_colour(" + vb + ", c_white, 1);"
                    "vertex_texcoord(" + vb + ", " + uv + ");";
           }) +
           "vertex_end(" + vb + ");";
  };
  SGame g;
  // Shader 0: draws what its second sampler "other" holds.
  g.shaders.push_back(SamplerShader());
  // Each path draws into its own surface; the three are shown side by side.
  const char* const paths[] = {
      "vertex_submit(frozen, pr_trianglelist, surface_get_texture(s[0]));",
      "shader_set(0); texture_set_stage(shader_get_sampler_index(0, \"other\"), surface_get_texture(s[1]));"
      "vertex_submit(plain, pr_trianglelist, -1); shader_reset();",
      "draw_set_colour(c_white); d3d_model_draw(m, 0, 0, 0, surface_get_texture(s[2]));",
  };
  std::string draw;
  for (int32_t i = 0; i < 3; ++i)
    draw += "surface_set_target(s[" + std::to_string(i) + "]); draw_clear(c_red); draw_set_colour(c_blue);"
            "draw_rectangle(0, 0, 4, 4, false);" + paths[i] + "surface_reset_target();"
            "draw_surface_ext(s[" + std::to_string(i) + "], " + std::to_string(i * 100) + ", 0, 4, 4, 0, c_white, 1);";
  int32_t obj = g.AddObject(
      "obj_self",
      {Event(kCreate, 0,
             "for (i = 0; i < 3; i += 1) s[i] = surface_create(20, 20);"
             "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour();"
             "vertex_format_add_textcoord(); f = vertex_format_end();" +
                 buffer("frozen") + "vertex_freeze(frozen);" + buffer("plain") +
                 "m = d3d_model_create(); d3d_model_primitive_begin(m, pr_trianglelist);" +
                 each([](const std::string& xy, const std::string& uv) {
                   return "d3d_model_vertex_texture(m, " + xy + ", 0, " + uv + ");";
                 }) +
                 "d3d_model_primitive_end(m);"),
       Event(kDraw, 0, draw)});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2)
      for (int32_t left : {0, 100, 200}) {
        std::string row;
        // Blue, allowing for the model's draw colour (its lowest bit cleared).
        for (int32_t i = 0; i < 12; ++i) {
          uint32_t p = f.Pixel(left + i * 4 + 2, i * 4 + 2);
          row += (p & 0xFF) > 0xF0 && (p >> 16 & 0xFF) < 0x10 ? "b" : ".";
        }
        f.Note(row);
      }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  // The diagonal of each surface: the square at 0-4 and its copies at 2-6 and 4-8.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"bbbbbbbbb...", "bbbbbbbbb...", "bbbbbbbbb..."})) << r.Describe();
}

// A surface target set and reset in Draw GUI gives back the GUI layer's own
// projection: a GUI of 160 x 120 on a 320 x 240 window draws twice as large
// after the reset as before it.
TEST(EndToEndSurfaces, ResetTargetInDrawGUIKeepsTheGUIScale) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_gui", {Event(kCreate, 0, "display_set_gui_size(160, 120); s = surface_create(8, 8);"),
                  Event(kDraw, 64,
                        "draw_set_colour(c_aqua); draw_rectangle(0, 0, 9, 9, false);"
                        "surface_set_target(s); draw_clear(c_blue); surface_reset_target();"
                        "draw_set_colour(c_yellow); draw_rectangle(100, 100, 109, 109, false);")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2)
      for (auto p : {std::pair{10, 10}, {210, 210}, {105, 105}})
        f.Note(std::to_string(f.Pixel(p.first, p.second) & 0xFFFFFFu));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 3u) << r.Describe();
  EXPECT_EQ(r.notes[0], std::to_string(0x00FFFF)) << "before the target, GUI (5, 5)";
  EXPECT_EQ(r.notes[1], std::to_string(0xFFFF00)) << "after the reset, GUI (105, 105)";
  EXPECT_EQ(r.notes[2], "0") << "screen (105, 105) lies outside both rectangles";
}

// draw_getpixel reads a room point where the room is drawn. The application
// surface keeps the first room's 320 x 240 in a 640 x 480 room, which it shows
// at half size: a red square at (600, 400) reads red, not the nothing past the
// surface's edge, and the green room around it reads green.
TEST(EndToEndSurfaces, DrawGetpixelReadsTheRoomWhereItIsDrawn) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_probe", {Event(kCreate, 0, "frames = 0;"),
                    Event(kStep, 0, "frames += 1; if (frames == 2) room_goto(1); if (frames == 6) game_end();"),
                    Event(kDraw, 0,
                          "draw_set_colour(c_red); draw_rectangle(600, 400, 619, 419, false);"
                          "if (frames == 5) show_debug_message(\"room \" + string(room) + \" \" +"
                          " string(draw_getpixel(610, 410)) + \" \" + string(draw_getpixel(580, 380)));")});
  g.objects[size_t(obj)].persistent = true;
  g.Place(obj, 0, 0);
  AssetWriter::SRoomEntry large = g.rooms[0];
  large.name = "room_large";
  large.width = 640;
  large.height = 480;
  large.colour = 0x00FF00;
  large.instances.clear();
  g.rooms.push_back(large);
  g.header.roomOrder = {0, 1};
  SRunOptions o;
  o.maxFrames = 8;
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("room 1 255 65280")) << r.Describe();
}

}  // namespace
