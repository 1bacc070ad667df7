// One game per drawing family, run through the real start-up: each row a
// call and what it gives, pixels read back where the family draws.
#include <gtest/gtest.h>

#include "FamilyGame.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using namespace FamilyGame;

namespace {

SRunResult RunFamily(const SGame& g, const std::vector<SPixel>& pixels, int32_t frames = 6) {
  SRunOptions o;
  o.maxFrames = frames;
  o.onFrame = NotePixels(pixels, frames - 2);
  return RunGame(g, o);
}

// Colours, draw state, shapes, primitives, blending and clearing.
TEST(FamilyEndToEnd, DrawShapesColoursAndState) {
  const std::vector<SRow> rows = {
      {"", "colour_get_red(263)", "7"},
      {"", "color_get_red(-1)", "-1"},
      {"", "colour_get_green(make_colour_rgb(255, 128, 0))", "128"},
      {"", "color_get_green(33023)", "128"},
      {"", "colour_get_blue(c_blue)", "255"},
      {"", "color_get_blue(c_red)", "0"},
      {"", "colour_get_hue(c_lime)", "85"},
      {"", "color_get_hue(c_red)", "0"},
      {"", "colour_get_saturation(c_red)", "255"},
      {"", "color_get_saturation(c_white)", "0"},
      {"", "colour_get_value(c_black)", "0"},
      {"", "color_get_value(c_red)", "255"},
      {"draw_set_color(c_red);", "draw_get_colour()", "255"},
      {"draw_set_colour(c_blue);", "draw_get_color()", "16711680"},
      {"draw_set_alpha(0.25);", "draw_get_alpha()", "0.25"},
      {"draw_set_alpha(1); draw_set_alpha_test(true);", "draw_get_alpha_test()", "1"},
      {"draw_set_alpha_test_ref_value(127.6);", "draw_get_alpha_test_ref_value()", "128"},
      {"draw_set_alpha_test(false);", "draw_get_alpha_test()", "0"},
      {"draw_set_swf_aa_level(0.5);", "draw_get_swf_aa_level()", "0.50"},
      {"draw_enable_swf_aa(true);", "draw_get_swf_aa_level()", "0.50"},
      {"draw_set_circle_precision(64); draw_set_halign(fa_left); draw_set_valign(fa_top);", "draw_texture_flush()",
       "0"},
      {"draw_enable_drawevent(true); draw_enable_alphablend(true);", "draw_get_alpha()", "1"},
  };
  SGame g;
  int32_t obj = g.AddObject(
      "obj_shapes",
      {Event(kCreate, 0,
             Lcl(rows) +
                 "s = surface_create(8, 8); surface_set_target(s); draw_clear_alpha(c_lime, 1); surface_reset_target();\n"
                 "frame = 0; t = surface_create(8, 8); p = path_add(); path_set_closed(p, false);\n"
                 "path_add_point(p, 200, 70, 100); path_add_point(p, 300, 70, 100);"),
       Event(kDraw, 0,
             // Row 1: filled shapes, each in its own colour.
             "draw_rectangle_colour(0, 0, 19, 19, c_red, c_red, c_red, c_red, false);\n"
             "draw_set_colour(c_lime); draw_circle(40, 10, 8, false);\n"
             "draw_circle_colour(60, 10, 8, c_blue, c_blue, false);\n"
             "draw_set_colour(c_yellow); draw_ellipse(70, 2, 90, 18, false);\n"
             "draw_ellipse_colour(95, 2, 115, 18, c_aqua, c_aqua, false);\n"
             "draw_set_colour(c_white); draw_triangle(120, 0, 140, 0, 120, 20, false);\n"
             "draw_triangle_colour(145, 0, 165, 0, 145, 20, c_fuchsia, c_fuchsia, c_fuchsia, false);\n"
             "draw_set_colour(c_orange); draw_roundrect(170, 0, 199, 19, false);\n"
             "draw_roundrect_colour(205, 0, 234, 19, c_red, c_red, false);\n"
             "draw_set_colour(c_white); draw_roundrect_ext(240, 0, 269, 19, 4, 4, false);\n"
             "draw_roundrect_colour_ext(275, 0, 304, 19, 4, 4, c_lime, c_lime, false);\n"
             // Row 2: lines, points, bars, buttons, primitives.
             "draw_line_colour(0, 30, 40, 30, c_red, c_red);\n"
             "draw_line_width_colour(0, 40, 40, 40, 5, c_blue, c_blue);\n"
             "draw_point_colour(50, 30, c_lime); draw_set_colour(c_white); draw_point(52, 30);\n"
             "draw_rectangle(200, 200, 219, 219, true);\n"
             "draw_healthbar(60, 30, 119, 49, 50, c_gray, c_red, c_lime, 0, true, false);\n"
             "draw_set_colour(c_white); draw_button(130, 30, 169, 49, true);\n"
             "draw_primitive_begin(pr_trianglelist); draw_vertex_colour(180, 30, c_red, 1);\n"
             "draw_vertex_colour(220, 30, c_red, 1); draw_vertex_colour(180, 50, c_red, 1); draw_primitive_end();\n"
             "draw_set_colour(c_aqua); draw_primitive_begin(pr_trianglelist); draw_vertex(221, 30); draw_vertex(229, 30);\n"
             "draw_vertex(221, 50); draw_primitive_end();\n"
             "draw_primitive_begin_texture(pr_trianglestrip, surface_get_texture(s));\n"
             "draw_vertex_texture(230, 30, 0, 0); draw_vertex_texture(260, 30, 1, 0);\n"
             "draw_vertex_texture_colour(230, 50, 0, 1, c_white, 1); draw_vertex_texture(260, 50, 1, 1);\n"
             "draw_primitive_end();\n"
             "draw_primitive_begin_texture(pr_trianglestrip, surface_get_texture(s));\n"
             "draw_vertex_texture_color(270, 30, 0, 0, c_red, 1); draw_vertex_texture_color(300, 30, 1, 0, c_red, 1);\n"
             "draw_vertex_texture_color(270, 50, 0, 1, c_red, 1); draw_vertex_texture_color(300, 50, 1, 1, c_red, 1);\n"
             "draw_primitive_end();\n"
             // Row 3: alpha, blend modes, write masks, alpha test, clears.
             "draw_set_colour(c_white); draw_set_alpha(0.5); draw_rectangle(0, 60, 19, 79, false); draw_set_alpha(1);\n"
             "draw_set_blend_mode(bm_add); draw_rectangle_color(30, 60, 49, 79, c_red, c_red, c_red, c_red, false);\n"
             "draw_rectangle_color(30, 60, 49, 79, c_lime, c_lime, c_lime, c_lime, false); draw_set_blend_mode(bm_normal);\n"
             "draw_set_blend_mode_ext(bm_one, bm_one); draw_rectangle_color(60, 60, 79, 79, c_blue, c_blue, c_blue, c_blue, false);\n"
             "draw_rectangle_color(60, 60, 79, 79, c_red, c_red, c_red, c_red, false); draw_set_blend_mode(bm_normal);\n"
             "draw_set_colour_write_enable(false, true, true, true); draw_rectangle(90, 60, 109, 79, false);\n"
             "draw_set_color_write_enable(true, true, true, true);\n"
             "draw_set_alpha_test(true); draw_set_alpha_test_ref_value(128); draw_set_alpha(0.25);\n"
             "draw_rectangle(120, 60, 139, 79, false); draw_set_alpha(1); draw_set_alpha_test(false);\n"
             "draw_enable_alphablend(false); draw_set_alpha(0.5); draw_rectangle(150, 60, 169, 79, false);\n"
             "draw_set_alpha(1); draw_enable_alphablend(true);\n"
             "draw_surface(s, 180, 60);\n"
             "surface_set_target(t); draw_clear(c_yellow); surface_reset_target(); draw_surface(t, 190, 60);\n"
             "draw_set_colour(c_lime); draw_path(p, 0, 0, true);\n"
             "draw_highscore(0, 100, 200, 200);\n"
             "frame += 1; if (frame == 3) {\n"
             " show_debug_message(\"getpixel \" + string(draw_getpixel(10, 10)) + \" \" + string(draw_getpixel(40, 10)));\n"
             " show_debug_message(\"getpixel_ext \" + string(draw_getpixel_ext(10, 10))); }")});
  g.Place(obj, 0, 0);
  const std::vector<SPixel> pixels = {
      {10, 10, 0xFF0000, "draw_rectangle_colour"},
      {40, 10, 0x00FF00, "draw_circle"},
      {60, 10, 0x0000FF, "draw_circle_colour"},
      {80, 10, 0xFFFF00, "draw_ellipse"},
      {105, 10, 0x00FFFF, "draw_ellipse_colour"},
      {123, 3, 0xFFFFFF, "draw_triangle"},
      {148, 3, 0xFF00FF, "draw_triangle_colour"},
      {185, 10, 0xFFA040, "draw_roundrect"},
      {220, 10, 0xFF0000, "draw_roundrect_colour"},
      {255, 10, 0xFFFFFF, "draw_roundrect_ext"},
      {290, 10, 0x00FF00, "draw_roundrect_colour_ext"},
      {20, 30, 0xFF0000, "draw_line_colour"},
      {20, 41, 0x0000FF, "draw_line_width_colour"},
      {50, 30, 0x00FF00, "draw_point_colour"},
      {52, 30, 0xFFFFFF, "draw_point"},
      {53, 31, 0x000000, "draw_point lights one pixel"},
      {219, 219, 0xFFFFFF, "an outline's bottom-right corner"},
      {220, 220, 0x000000, "nothing outside an outline's corner"},
      {115, 40, 0x808080, "draw_healthbar's back"},
      {185, 33, 0xFF0000, "draw_vertex_colour"},
      {223, 33, 0x00FFFF, "draw_vertex"},
      {245, 40, 0x00FF00, "draw_vertex_texture"},
      {285, 40, 0x000000, "draw_vertex_texture_colour: green texels times red"},
      {10, 70, 0x808080, "draw_set_alpha"},
      {40, 70, 0xFFFF00, "draw_set_blend_mode(bm_add)"},
      {70, 70, 0xFF00FF, "draw_set_blend_mode_ext(bm_one, bm_one)"},
      {100, 70, 0x00FFFF, "draw_set_colour_write_enable"},
      {130, 70, 0x000000, "draw_set_alpha_test"},
      {160, 70, 0xFFFFFF, "draw_enable_alphablend(false)"},
      {184, 64, 0x00FF00, "draw_clear_alpha into a surface"},
      {194, 64, 0xFFFF00, "draw_clear into a surface"},
  };
  SRunResult r = RunFamily(g, pixels);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  Expect(r, rows);
  ExpectPixels(r, pixels);
  EXPECT_TRUE(r.Printed("getpixel 255 65280")) << r.Describe();
  EXPECT_TRUE(r.Printed("getpixel_ext 4278190335")) << r.Describe();
}

}  // namespace
