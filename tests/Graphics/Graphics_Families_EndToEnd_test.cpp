// One game per drawing family, run through the real start-up: each row a
// call and what it gives, pixels read back where the family draws.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::SPixel;
using FamilyRows::SRow;

namespace {

// Runs a family's game without error boxes and arranges for its pixels to be noted two frames
// before the end, frame 4 of the default 6. The games print their rows either in the create event
// or in their third draw, so a caller that shortens the run must leave room for both. The result
// is returned unchecked, since the caller has to look at noDisplay first.
SRunResult RunFamily(const SGame& g, const std::vector<SPixel>& pixels, int32_t frames = 6) {
  SRunOptions o;
  o.maxFrames = frames;
  o.args = {"-noerrors"};  // the error rows are logged, not shown
  // The pixel list given here must be the one later handed to ExpectFamily, which compares the
  // noted colours with it.
  o.onFrame = FamilyRows::NotePixels(pixels, frames - 2);
  return RunGame(g, o);
}

// A family game's checks: it ran to its end, printed its rows and drew its pixels.
void ExpectFamily(const SRunResult& r, const std::vector<SRow>& rows, const std::vector<SPixel>& pixels) {
  // A fatal assertion leaves only this helper, not the test that called it, so the caller's own
  // output checks still run and add their messages. The assertion also needs a function that
  // returns void, which is why the run result comes in as a parameter.
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // The label has to match the one given to FamilyRows::Text when the game script was built, and
  // the rows must be the same vector, or printed lines and expectations no longer pair up.
  FamilyRows::Expect(r, "row", rows);
  FamilyRows::ExpectPixels(r, pixels);
}

// Colours, draw state, shapes, primitives, blending and clearing.
TEST(FamilyEndToEnd, DrawShapesColoursAndState) {
  // Game colours keep red in the lowest byte and blue in the third: 263 is 0x107, so its red is 7,
  // and 33023 is 0x80FF, so its green is 0x80, or 128. Lime's hue of 85 is a third of 255. The Do
  // steps set state that the next row reads, so their order matters; the last row still sees the
  // blue set earlier, which shows that the failed path draw left the colour alone. Alpha is back
  // at 1 and the alpha test off before drawing starts.
  const std::vector<SRow> rows = {
      {"colour_get_red(263)", "7"},
      {"color_get_red(-1)", "-1"},
      {"colour_get_green(make_colour_rgb(255, 128, 0))", "128"},
      {"color_get_green(33023)", "128"},
      {"colour_get_blue(c_blue)", "255"},
      {"color_get_blue(c_red)", "0"},
      {"colour_get_hue(c_lime)", "85"},
      {"color_get_hue(c_red)", "0"},
      {"colour_get_saturation(c_red)", "255"},
      {"color_get_saturation(c_white)", "0"},
      {"colour_get_value(c_black)", "0"},
      {"color_get_value(c_red)", "255"},
      FamilyRows::Do("draw_set_color(c_red);"), {"draw_get_colour()", "255"},
      FamilyRows::Do("draw_set_colour(c_blue);"), {"draw_get_color()", "16711680"},
      FamilyRows::Do("draw_set_alpha(0.25);"), {"draw_get_alpha()", "0.25"},
      FamilyRows::Do("draw_set_alpha(1); draw_set_alpha_test(true);"), {"draw_get_alpha_test()", "1"},
      FamilyRows::Do("draw_set_alpha_test_ref_value(127.6);"), {"draw_get_alpha_test_ref_value()", "128"},
      FamilyRows::Do("draw_set_alpha_test(false);"), {"draw_get_alpha_test()", "0"},
      FamilyRows::Do("draw_set_swf_aa_level(0.5);"), {"draw_get_swf_aa_level()", "0.50"},
      FamilyRows::Do("draw_enable_swf_aa(true);"), {"draw_get_swf_aa_level()", "0.50"},
      FamilyRows::Do("draw_set_circle_precision(64); draw_set_halign(fa_left); draw_set_valign(fa_top);"), {"draw_texture_flush()", "0"},
      FamilyRows::Do("draw_enable_drawevent(true); draw_enable_alphablend(true);"), {"draw_get_alpha()", "1"},
      FamilyRows::Do("gone = path_add(); path_delete(gone); draw_path(gone, 0, 0, true);"), {"draw_get_colour()", "16711680"},
  };
  SGame g;
  // The rows run first in the create event, then the script makes what drawing needs: s, an 8 x 8
  // lime surface used as a texture, t, which is cleared afresh in each draw, and p, an open
  // two-point path. The draw event puts its state back after each experiment (alpha, blend mode,
  // write mask, alpha test), because state left over would change the shapes that follow and the
  // next frame's. The frame counter lets the pixel readback happen once, in the third draw, after
  // the shapes are down.
  int32_t obj = g.AddObject(
      "obj_shapes",
      {Event(kCreate, 0,
             FamilyRows::Text("row", rows) +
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
             // Row 4: the other spelling of every coloured shape.
             "draw_circle_color(10, 100, 8, c_red, c_red, false); draw_ellipse_color(22, 92, 42, 108, c_lime, c_lime, false);\n"
             "draw_line_color(50, 95, 70, 95, c_blue, c_blue); draw_line_width_color(50, 104, 70, 104, 4, c_yellow, c_yellow);\n"
             "draw_point_color(75, 100, c_white); draw_roundrect_color(80, 90, 109, 109, c_aqua, c_aqua, false);\n"
             "draw_roundrect_color_ext(115, 90, 144, 109, 3, 3, c_fuchsia, c_fuchsia, false);\n"
             "draw_triangle_color(150, 90, 170, 90, 150, 110, c_orange, c_orange, c_orange, false);\n"
             "draw_primitive_begin(pr_trianglelist); draw_vertex_color(175, 90, c_red, 1); draw_vertex_color(200, 90, c_red, 1);"
             " draw_vertex_color(175, 110, c_red, 1); draw_primitive_end();\n"
             "draw_highscore(0, 120, 200, 200);\n"
             "frame += 1; if (frame == 3) {\n"
             " show_debug_message(\"getpixel \" + string(draw_getpixel(10, 10)) + \" \" + string(draw_getpixel(40, 10)));\n"
             " show_debug_message(\"getpixel_ext \" + string(draw_getpixel_ext(10, 10))); }")});
  g.Place(obj, 0, 0);
  // Expected pixels are written red first, the reverse of the game's colour numbers, so c_orange
  // reads FFA040. Worked values: white at alpha 0.5 over black gives 80 in each channel; red plus
  // lime under bm_add gives yellow; white with the red channel masked gives 00FFFF; alpha 0.25 is
  // about 64, under the reference of 128, so that square stays black. The health bar is half full,
  // so x = 115 lies in its grey back. Lime texels times a red vertex colour leave nothing.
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
      {10, 100, 0xFF0000, "draw_circle_color"},
      {32, 100, 0x00FF00, "draw_ellipse_color"},
      {60, 95, 0x0000FF, "draw_line_color"},
      {60, 104, 0xFFFF00, "draw_line_width_color"},
      {75, 100, 0xFFFFFF, "draw_point_color"},
      {95, 100, 0x00FFFF, "draw_roundrect_color"},
      {130, 100, 0xFF00FF, "draw_roundrect_color_ext"},
      {153, 93, 0xFFA040, "draw_triangle_color"},
      {178, 93, 0xFF0000, "draw_vertex_color"},
      {194, 64, 0xFFFF00, "draw_clear into a surface"},
  };
  SRunResult r = RunFamily(g, pixels);
  // This check must come before ExpectFamily: on a machine without an OpenGL context the game
  // cannot draw, and the test should be skipped there, not failed. GTEST_SKIP returns from the
  // test at once.
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ExpectFamily(r, rows, pixels);
  // draw_getpixel answers with a game colour, so the red square reads 255 and the lime circle
  // 65280 (0x00FF00).
  EXPECT_TRUE(r.Printed("getpixel 255 65280")) << r.Describe();
  // The extended form adds alpha in the top byte: 4278190335 is 0xFF0000FF, opaque red.
  EXPECT_TRUE(r.Printed("getpixel_ext 4278190335")) << r.Describe();
  // Drawing the deleted path must log this error and let the game go on; the text is matched
  // letter for letter, in the engine's own wording.
  EXPECT_NE(r.output.find("Trying to drawn non-existing path."), std::string::npos) << r.Describe();
}

// 3D mode, projections, the world transform and its stack, matrices, lights,
// primitives, shapes and models: an orthographic strip at the bottom, a
// perspective view in the middle (the camera at the origin looking along x,
// z up), models at the sides.
TEST(FamilyEndToEnd, ThreeDimensionalDrawingMatricesAndModels) {
  // Translation sits in elements 12 to 14, and the left matrix of a product acts first: (1, 2, 3)
  // doubled and moved by 10 gives 12, 4, 6. Matrix 2 is the world matrix, so setting it moves
  // d3d_transform_vertex's result. Stack top reloads the pushed translation of 5 and keeps the
  // entry; discarding from an empty stack gives 0. Rotated values are rounded because sine and
  // cosine are inexact. The light definitions return -1 for good and bad indices alike, so the bad
  // one is recognised by its log text. The rows also build m and loaded, which the draw event
  // uses.
  const std::vector<SRow> rows = {
      FamilyRows::Do("m = matrix_build(5, 6, 7, 0, 0, 0, 2, 2, 2);"), {"string(m[0]) + \",\" + string(m[5]) + \",\" + string(m[10]) + \",\" + string(m[12]) + \",\" + string(m[13]) + "
       "\",\" + string(m[14]) + \",\" + string(m[15]) + \",\" + string(m[1])", "2,2,2,5,6,7,1,0"},
      FamilyRows::Do("m = matrix_multiply(matrix_build(1, 2, 3, 0, 0, 0, 1, 1, 1), matrix_build(10, 0, 0, 0, 0, 0, 2, 2, 2));"), {"string(m[12]) + \",\" + string(m[13]) + \",\" + string(m[14]) + \",\" + string(m[0])", "12,4,6,2"},
      FamilyRows::Do("matrix_set(2, matrix_build(3, 0, 0, 0, 0, 0, 1, 1, 1)); m = matrix_get(2);"), {"m[12]", "3"},
      FamilyRows::Do("v = d3d_transform_vertex(1, 1, 1);"), {"string(v[0]) + \",\" + string(v[1]) + \",\" + string(v[2])", "4,1,1"},
      FamilyRows::Do("d3d_transform_set_translation(5, 0, 0);"), {"d3d_transform_stack_empty()", "1"},
      {"d3d_transform_stack_push()", "1"},
      FamilyRows::Do("d3d_transform_set_identity();"), {"d3d_transform_stack_top()", "1"},
      FamilyRows::Do("v = d3d_transform_vertex(0, 0, 0);"), {"v[0]", "5"},
      {"d3d_transform_stack_pop()", "1"},
      {"d3d_transform_stack_empty()", "1"},
      {"d3d_transform_stack_discard()", "0"},
      // The world transform: set and appended forms, translation first, then the rotation; all four
      // rotations turn the same way (z takes x to -y, x takes y to -z, y takes z to -x).
      FamilyRows::Do("d3d_transform_set_translation(10, 0, 0); d3d_transform_add_rotation_z(90); v = d3d_transform_vertex(0, 0, 0);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "0,-10,0"},
      FamilyRows::Do("d3d_transform_set_rotation_z(90); v = d3d_transform_vertex(10, 0, 0);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "0,-10,0"},
      FamilyRows::Do("d3d_transform_set_rotation_x(90); v = d3d_transform_vertex(0, 10, 0);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "0,0,-10"},
      FamilyRows::Do("d3d_transform_set_identity(); d3d_transform_add_rotation_x(90); v = d3d_transform_vertex(0, 10, 0);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "0,0,-10"},
      FamilyRows::Do("d3d_transform_set_rotation_y(90); v = d3d_transform_vertex(0, 0, 10);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "-10,0,0"},
      FamilyRows::Do("d3d_transform_set_identity(); d3d_transform_add_rotation_y(90); v = d3d_transform_vertex(0, 0, 10);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "-10,0,0"},
      FamilyRows::Do("d3d_transform_set_rotation_axis(0, 0, 1, 90); v = d3d_transform_vertex(10, 0, 0);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "0,-10,0"},
      FamilyRows::Do("d3d_transform_set_identity(); d3d_transform_add_rotation_axis(0, 0, 1, 90); v = d3d_transform_vertex(10, 0, 0);"), {"string(round(v[0])) + \",\" + string(round(v[1])) + \",\" + string(round(v[2]))", "0,-10,0"},
      FamilyRows::Do("d3d_transform_set_scaling(2, 3, 4); v = d3d_transform_vertex(1, 1, 1);"), {"string(v[0]) + \",\" + string(v[1]) + \",\" + string(v[2])", "2,3,4"},
      FamilyRows::Do("d3d_transform_set_translation(1, 0, 0); d3d_transform_add_scaling(2, 2, 2); d3d_transform_add_translation(0, 5, 0);"
       " v = d3d_transform_vertex(0, 0, 0);"), {"string(v[0]) + \",\" + string(v[1]) + \",\" + string(v[2])", "2,5,0"},
      FamilyRows::Do("d3d_transform_stack_push(); d3d_transform_stack_push(); d3d_transform_stack_clear();"), {"d3d_transform_stack_empty()", "1"},
      FamilyRows::Do("d3d_set_depth(10); d3d_set_projection(0, 0, 0, 1, 0, 0, 0, 0, 1);"), {"d3d_set_projection_perspective(0, 0, 320, 240, 0)", "0"},
      FamilyRows::Do("d3d_transform_set_identity();"), {"d3d_light_define_direction(8, 1, 0, 0, c_white)", "-1"},
      {"d3d_light_define_ambient(c_black)", "0"},
      {"d3d_light_define_direction(0, 1, 0, 0, c_white)", "-1"},
      {"d3d_light_define_point(1, 0, 0, 0, 100, c_white)", "-1"},
      {"d3d_light_enable(1, false)", "-1"},
      {"d3d_end()", "1"},
      {"d3d_start()", "1"},
      FamilyRows::Do("d3d_set_perspective(true); d3d_set_shading(false); d3d_set_zwriteenable(true);"), {"d3d_set_hidden(true)", "0"},
      FamilyRows::Do("m = d3d_model_create(); d3d_model_block(m, 0, 0, 0, 30, 30, 10, 1, 1);"), {"d3d_model_save(m, \"cube.d3d\")", "-1"},
      FamilyRows::Do("loaded = d3d_model_create();"), {"d3d_model_load(loaded, \"cube.d3d\")", "1"},
      FamilyRows::Do("gone = d3d_model_create(); d3d_model_cylinder(gone, 0, 0, 0, 5, 5, 5, 1, 1, true, 8);"
       "d3d_model_clear(gone);"), {"d3d_model_destroy(gone)", "0"},
  };
  SGame g;
  // A grey background keeps three outcomes apart: nothing drawn (grey), drawn but unlit (black)
  // and drawn lit (white).
  g.rooms[0].colour = 0x404040;
  // The orthographic projection maps one unit to one pixel of the 320 x 240 view, so coordinates
  // here are screen positions. Culling is off so that the winding of a flat shape cannot hide it;
  // it has to be switched off in each draw, because the perspective part leaves it on. The models
  // are placed by offset: m, a 30 x 30 block at (10, 110), has its centre at (25, 125), where its
  // pixel is read.
  const char* flat =
      "d3d_set_projection_ortho(0, 0, 320, 240, 0); d3d_set_culling(false); draw_set_colour(c_white);\n"
      "d3d_draw_floor(10, 200, 0, 40, 230, 0, -1, 1, 1);\n"
      "d3d_draw_cylinder(50, 200, 0, 80, 230, 10, -1, 1, 1, true, 24);\n"
      "d3d_draw_cone(90, 200, 0, 120, 230, 10, -1, 1, 1, true, 24);\n"
      "d3d_draw_ellipsoid(130, 200, 0, 160, 230, 10, -1, 1, 1, 24);\n"
      "d3d_primitive_begin(pr_trianglelist); d3d_vertex(170, 200, 0); d3d_vertex(200, 200, 0); d3d_vertex(170, 230, 0);"
      " d3d_primitive_end();\n"
      "d3d_primitive_begin(pr_trianglelist); d3d_vertex_colour(210, 200, 0, c_red, 1);"
      " d3d_vertex_color(240, 200, 0, c_red, 1); d3d_vertex_colour(210, 230, 0, c_red, 1); d3d_primitive_end();\n"
      "d3d_primitive_begin_texture(pr_trianglestrip, tex); d3d_vertex_texture(250, 200, 0, 0, 0);"
      " d3d_vertex_texture(280, 200, 0, 1, 0); d3d_vertex_texture(250, 230, 0, 0, 1); d3d_vertex_texture(280, 230, 0, 1, 1);"
      " d3d_primitive_end();\n"
      "draw_set_colour(c_yellow); d3d_primitive_begin(pr_trianglelist); d3d_vertex_normal(10, 160, 0, 0, 0, -1);"
      " d3d_vertex_normal(40, 160, 0, 0, 0, -1); d3d_vertex_normal(10, 190, 0, 0, 0, -1); d3d_primitive_end();\n"
      "d3d_primitive_begin_texture(pr_trianglestrip, tex); d3d_vertex_normal_texture(50, 160, 0, 0, 0, -1, 0, 0);"
      " d3d_vertex_normal_texture(80, 160, 0, 0, 0, -1, 1, 0); d3d_vertex_normal_texture_colour(50, 190, 0, 0, 0, -1, 0, 1, c_white, 1);"
      " d3d_vertex_normal_texture_color(80, 190, 0, 0, 0, -1, 1, 1, c_white, 1); d3d_primitive_end();\n"
      "d3d_primitive_begin_texture(pr_trianglestrip, tex); d3d_vertex_texture_colour(90, 160, 0, 0, 0, c_red, 1);"
      " d3d_vertex_texture_color(120, 160, 0, 1, 0, c_red, 1); d3d_vertex_texture_colour(90, 190, 0, 0, 1, c_red, 1);"
      " d3d_vertex_texture_colour(120, 190, 0, 1, 1, c_red, 1); d3d_primitive_end();\n"
      "d3d_primitive_begin(pr_trianglelist); d3d_vertex_normal_colour(130, 160, 0, 0, 0, -1, c_blue, 1);"
      " d3d_vertex_normal_color(160, 160, 0, 0, 0, -1, c_blue, 1); d3d_vertex_normal_colour(130, 190, 0, 0, 0, -1, c_blue, 1);"
      " d3d_primitive_end();\n"
      "draw_set_colour(c_white); d3d_model_draw(m, 10, 110, 0, -1); d3d_model_draw(loaded, 280, 40, 0, -1);"
      " d3d_model_draw(colours, 280, 110, 0, -1); d3d_model_draw(shapes, 280, 160, 0, -1);\n";
  // At distance 100 a 60 degree view is about 57.7 units high on each side of the centre, so a
  // unit is about 2.08 pixels. The first wall, around z = 43, lands near y = 30, the second,
  // around z = 20, near y = 78. They list their y ends in opposite order and so face opposite
  // ways, and culling removes the first. The blocks sit 30 units to either side, at about x = 98
  // and x = 222. Light 0 shines along x onto their near faces; the second block is drawn after it
  // is switched off.
  const char* deep =
      "d3d_set_projection_ext(0, 0, 0, 1, 0, 0, 0, 0, 1, 60, 320 / 240, 1, 1000); d3d_set_culling(true);\n"
      "draw_set_colour(c_white); d3d_draw_wall(100, -10, 35, 100, 10, 50, -1, 1, 1);\n"
      "d3d_draw_wall(100, 10, 15, 100, -10, 25, -1, 1, 1);\n"
      "d3d_set_lighting(true); d3d_light_enable(0, true); d3d_draw_block(100, -40, -10, 110, -20, 10, -1, 1, 1);\n"
      "d3d_light_enable(0, false); d3d_draw_block(100, 20, -10, 110, 40, 10, -1, 1, 1); d3d_set_lighting(false);\n";
  // The texture and 3D mode come first, then the rows, then two more models. The model colours is
  // one red triangle whose vertices carry their own colour. The model shapes is a 30 x 30 floor
  // plus one of each remaining shape and vertex call, all kept within 2 units of its corner, so
  // the floor's centre stays clear for the pixel check. Its nine loose vertices make three whole
  // triangles.
  int32_t obj = g.AddObject(
      "obj_3d",
      {Event(kCreate, 0,
             "s = surface_create(8, 8); surface_set_target(s); draw_clear(c_lime); surface_reset_target();"
             "tex = surface_get_texture(s); d3d_start();\n" +
                 FamilyRows::Text("row", rows) +
                 "colours = d3d_model_create(); d3d_model_primitive_begin(colours, pr_trianglelist);"
                 "d3d_model_vertex_colour(colours, 0, 0, 0, c_red, 1); d3d_model_vertex_color(colours, 30, 0, 0, c_red, 1);"
                 "d3d_model_vertex_colour(colours, 0, 30, 0, c_red, 1); d3d_model_primitive_end(colours);\n"
                 "shapes = d3d_model_create(); d3d_model_floor(shapes, 0, 0, 0, 30, 30, 0, 1, 1);"
                 "d3d_model_cylinder(shapes, 0, 0, 1, 2, 2, 2, 1, 1, true, 8); d3d_model_cone(shapes, 0, 0, 1, 2, 2, 2, 1, 1, true, 8);"
                 "d3d_model_ellipsoid(shapes, 0, 0, 1, 2, 2, 2, 1, 1, 8); d3d_model_wall(shapes, 0, 0, 1, 2, 2, 2, 1, 1);"
                 "d3d_model_primitive_begin(shapes, pr_trianglelist); d3d_model_vertex(shapes, 0, 0, 1);"
                 "d3d_model_vertex_texture(shapes, 1, 0, 1, 0, 0); d3d_model_vertex_texture_colour(shapes, 0, 1, 1, 0, 0, c_white, 1);"
                 "d3d_model_vertex_texture_color(shapes, 0, 0, 1, 0, 0, c_white, 1); d3d_model_vertex_normal(shapes, 1, 0, 1, 0, 0, -1);"
                 "d3d_model_vertex_normal_color(shapes, 0, 1, 1, 0, 0, -1, c_white, 1);"
                 "d3d_model_vertex_normal_texture(shapes, 0, 0, 1, 0, 0, -1, 0, 0);"
                 "d3d_model_vertex_normal_texture_colour(shapes, 1, 0, 1, 0, 0, -1, 0, 0, c_white, 1);"
                 "d3d_model_vertex_normal_texture_color(shapes, 0, 1, 1, 0, 0, -1, 0, 0, c_white, 1);"
                 "d3d_model_primitive_end(shapes);\n"),
       Event(kDraw, 0, std::string(flat) + deep)});
  g.Place(obj, 0, 0);
  // Triangles are sampled near their right-angled corner, because the middle of the bounding box
  // lies on the slanted edge: (175, 205) is well inside the one from (170, 200) to (200, 200) and
  // (170, 230). Quads and round shapes are sampled at the centre. The grey pixel between the two
  // blocks shows that neither spreads to the middle of the view.
  const std::vector<SPixel> pixels = {
      {25, 215, 0xFFFFFF, "d3d_draw_floor"},
      {65, 215, 0xFFFFFF, "d3d_draw_cylinder"},
      {105, 215, 0xFFFFFF, "d3d_draw_cone"},
      {145, 215, 0xFFFFFF, "d3d_draw_ellipsoid"},
      {175, 205, 0xFFFFFF, "d3d_vertex"},
      {215, 205, 0xFF0000, "d3d_vertex_colour"},
      {265, 215, 0x00FF00, "d3d_vertex_texture"},
      {15, 165, 0xFFFF00, "d3d_vertex_normal"},
      {65, 175, 0x00FF00, "d3d_vertex_normal_texture"},
      {105, 175, 0x000000, "d3d_vertex_texture_colour: green texels times red"},
      {135, 165, 0x0000FF, "d3d_vertex_normal_colour"},
      {25, 125, 0xFFFFFF, "d3d_model_draw of a block"},
      {295, 55, 0xFFFFFF, "d3d_model_load"},
      {285, 115, 0xFF0000, "d3d_model_vertex_colour"},
      {295, 175, 0xFFFFFF, "d3d_model_floor"},
      {160, 78, 0xFFFFFF, "d3d_draw_wall facing the camera"},
      {160, 30, 0x404040, "d3d_set_culling: a wall facing away"},
      {160, 120, 0x404040, "nothing ahead between the blocks"},
      {98, 120, 0xFFFFFF, "a block lit by a directional light"},
      {222, 120, 0x000000, "a block with its light off and black ambient light"},
  };
  SRunResult r = RunFamily(g, pixels);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ExpectFamily(r, rows, pixels);
  // Comes from the row that defines light 8; valid indices stop at 7.
  EXPECT_NE(r.output.find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos)
      << r.Describe();
}

// Surfaces: made, sized, read, copied, saved, freed, and drawn in every
// form. The 16 x 16 surface is red on its left half and blue on its right.
TEST(FamilyEndToEnd, SurfacesMadeReadCopiedSavedAndDrawn) {
  // 255 is red and 16711680 blue; with alpha on top, opaque blue reads 4294901760 (0xFFFF0000).
  // Copying the part that starts at column 8 moves the blue half to the left edge, so e is blue at
  // x = 2 where s is red. A size of 0 or of 9000 is refused. The saved part is loaded back as a
  // sprite to prove that the file holds 8 x 16 pixels. The rows build on each other: d is copied
  // into, resized and only then freed, after which its width reads -1.
  const std::vector<SRow> rows = {
      {"surface_exists(s)", "1"},
      {"string(surface_get_width(s)) + \"x\" + string(surface_get_height(s))", "16x16"},
      {"surface_getpixel(s, 2, 2)", "255"},
      {"surface_getpixel_ext(s, 12, 2)", "4294901760"},
      {"surface_create_ext(\"x\", 16, 16)", "-1"},
      FamilyRows::Do("bad = surface_create(0, 10);"), {"bad", "-1"},
      FamilyRows::Do("d = surface_create(16, 16); surface_copy(d, 0, 0, s);"), {"surface_getpixel(d, 12, 2)", "16711680"},
      FamilyRows::Do("e = surface_create(16, 16); surface_copy_part(e, 0, 0, s, 8, 0, 8, 16);"), {"surface_getpixel(e, 2, 2)", "16711680"},
      {"surface_resize(d, 32, 8)", "1"},
      {"string(surface_get_width(d)) + \"x\" + string(surface_get_height(d))", "32x8"},
      {"surface_resize(d, 9000, 10)", "0"},
      FamilyRows::Do("surface_save(s, \"whole.png\"); surface_save_part(s, \"part.png\", 8, 0, 8, 16);"), {"string(file_exists(\"whole.png\")) + string(file_exists(\"part.png\"))", "11"},
      FamilyRows::Do("p = sprite_add(\"part.png\", 1, false, false, 0, 0);"), {"string(sprite_get_width(p)) + \"x\" + string(sprite_get_height(p))", "8x16"},
      FamilyRows::Do("surface_free(d);"), {"surface_exists(d)", "0"},
      {"surface_get_width(d)", "-1"},
  };
  SGame g;
  // Only s, t and u are made in the create event; the rows run inside the third draw, once the
  // drawing calls of that frame are done. The tiled forms draw into t and u, 40 x 20 each, so that
  // the tiling stays inside a small target and cannot cover the other shapes in the window. Both
  // targets are cleared before each use, and the target is reset before the surface itself is
  // drawn.
  int32_t obj = g.AddObject(
      "obj_surfaces",
      {Event(kCreate, 0,
             "frame = 0; s = surface_create(16, 16); surface_set_target(s); draw_clear(c_blue);"
             "draw_rectangle_colour(0, 0, 7, 15, c_red, c_red, c_red, c_red, false); surface_reset_target();"
             "t = surface_create(40, 20); u = surface_create(40, 20);\n"),
       Event(kDraw, 0,
             "draw_surface_ext(s, 20, 0, 2, 2, 0, c_white, 1);\n"
             "draw_surface_part(s, 8, 0, 8, 16, 60, 0);\n"
             "draw_surface_part_ext(s, 0, 0, 8, 16, 70, 0, 2, 1, c_white, 1);\n"
             "draw_surface_general(s, 0, 0, 16, 16, 90, 0, 1, 1, 0, c_white, c_white, c_white, c_white, 1);\n"
             "draw_surface_stretched(s, 110, 0, 32, 8);\n"
             "draw_surface_stretched_ext(s, 150, 0, 32, 8, c_white, 0.5);\n"
             "surface_set_target(t); draw_clear(c_black); draw_surface_tiled(s, 4, 0); surface_reset_target();"
             " draw_surface(t, 200, 0);\n"
             "surface_set_target(u); draw_clear(c_black); draw_surface_tiled_ext(s, 4, 0, 2, 1, c_white, 1);"
             " surface_reset_target(); draw_surface(u, 250, 0);\n"
             "frame += 1; if (frame == 3) {\n" +
                 FamilyRows::Text("row", rows) + "}\n")});
  g.Place(obj, 0, 0);
  // The tiled rows follow from the offset of 4. In t, a tile covers columns 4 to 19, so the tile
  // before it shows its blue half in columns 0 to 3 (x = 201) and the next starts red at column 20
  // (x = 222 is column 22). In u the tile is 32 wide: red from 4 to 19, blue from 20 to 35, so the
  // same column is blue. Half alpha over the black room turns red into 800000.
  const std::vector<SPixel> pixels = {
      {25, 5, 0xFF0000, "draw_surface_ext, left half"},       {45, 5, 0x0000FF, "draw_surface_ext, right half"},
      {63, 5, 0x0000FF, "draw_surface_part"},                  {80, 5, 0xFF0000, "draw_surface_part_ext"},
      {92, 5, 0xFF0000, "draw_surface_general"},               {102, 5, 0x0000FF, "draw_surface_general, right"},
      {112, 4, 0xFF0000, "draw_surface_stretched"},            {140, 4, 0x0000FF, "draw_surface_stretched, right"},
      {152, 4, 0x800000, "draw_surface_stretched_ext at half alpha"},
      {201, 5, 0x0000FF, "draw_surface_tiled, the tile before"}, {206, 5, 0xFF0000, "draw_surface_tiled"},
      {222, 5, 0xFF0000, "draw_surface_tiled, the next tile"},
      {251, 5, 0x0000FF, "draw_surface_tiled_ext, the tile before"}, {256, 5, 0xFF0000, "draw_surface_tiled_ext"},
      {272, 5, 0x0000FF, "draw_surface_tiled_ext, its right half"},
  };
  SRunResult r = RunFamily(g, pixels);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ExpectFamily(r, rows, pixels);
  // The -1 from surface_create_ext has to come with this message.
  EXPECT_NE(r.output.find("surface_create_ext() not supported"), std::string::npos) << r.Describe();
  // Logged for a refused size such as the 0 x 10 surface.
  EXPECT_NE(r.output.find("Invalid surface dimensions"), std::string::npos) << r.Describe();
}

// The display, the window and saving the screen.
TEST(FamilyEndToEnd, DisplayWindowAndScreen) {
  // A zero in a display mode request leaves that part open, which is why a width with height 0
  // succeeds. window_default undoes the flags set just before it, leaving only visibility: 10000.
  // The part saved from x = -10 is clipped at the left edge, so 50 columns become 40, while the
  // whole screen is saved 160 wide, the application surface's new size. Setting the mouse through
  // a view does not show within the same step, so the later row still reads 20,30.
  const std::vector<SRow> rows = {
      // Resized at the frame before: the application surface takes the size at the next frame (and
      // keeps it to the end of this one: the device reset that changing the display mode makes below
      // waits for the next frame, the application surface being the drawing target here).
      {"string(surface_get_width(application_surface)) + \"x\" + string(surface_get_height(application_surface))", "160x120"},
      {"string(display_get_width() > 0) + string(display_get_height() > 0)", "11"},
      {"display_get_colordepth()", "24"},
      {"display_get_frequency()", "-1"},
      {"display_get_orientation()", "0"},
      {"string(display_get_dpi_x()) + \",\" + string(display_get_dpi_y())", "96,96"},
      {"string(display_get_gui_width()) + \"x\" + string(display_get_gui_height())", "320x240"},
      FamilyRows::Do("display_set_gui_size(640, 480);"), {"string(display_get_gui_width()) + \"x\" + string(display_get_gui_height())", "640x480"},
      FamilyRows::Do("display_set_gui_maximise(2, 2);"), {"string(display_get_gui_width()) + \"x\" + string(display_get_gui_height())", "320x240"},
      // The desktop's mode is kept: asking for it succeeds, asking for another fails.
      {"display_set_size(display_get_width(), 0)", "1"},
      {"display_set_size(display_get_width() + 1, 0)", "0"},
      {"display_set_colordepth(display_get_colordepth())", "1"},
      {"display_set_frequency(12345)", "0"},
      {"display_set_all(0, 0, 0, 0)", "1"},
      {"display_test_all(0, display_get_height(), 0, display_get_colordepth())", "1"},
      {"display_test_all(0, display_get_height() + 1, 0, 0)", "0"},
      FamilyRows::Do("display_mouse_set(display_mouse_get_x(), display_mouse_get_y());"), {"display_mouse_get_x() >= 0", "1"},
      FamilyRows::Do("window_set_caption(\"Families\");"), {"window_get_caption()", "Families"},
      FamilyRows::Do("window_set_colour(c_red);"), {"window_get_color()", "255"},
      FamilyRows::Do("window_set_color(c_blue);"), {"window_get_colour()", "16711680"},
      FamilyRows::Do("window_set_cursor(cr_none);"), {"window_get_cursor()", "-1"},
      FamilyRows::Do("window_set_cursor(cr_default);"), {"window_get_cursor()", "0"},
      FamilyRows::Do("window_set_visible(true); window_set_showborder(true); window_set_showicons(true);"
       " window_set_stayontop(true); window_set_sizeable(true); window_default();"), {"string(window_get_visible()) + string(window_get_showborder()) + string(window_get_showicons()) + "
       "string(window_get_stayontop()) + string(window_get_sizeable())", "10000"},
      {"window_get_fullscreen()", "0"},
      FamilyRows::Do("window_set_position(40, 30);"), {"string(window_get_x()) + \",\" + string(window_get_y())", "40,30"},
      FamilyRows::Do("window_set_rectangle(40, 30, 320, 240); window_center();"), {"string(window_get_width()) + \"x\" + string(window_get_height())", "320x240"},
      {"window_has_focus()", "1"},
      {"string(window_handle() != 0) + string(window_device() != 0)", "11"},
      // Set at the frame before.
      {"string(window_mouse_get_x()) + \",\" + string(window_mouse_get_y())", "20,30"},
      FamilyRows::Do("window_view_mouse_set(0, 5, 5); window_views_mouse_set(5, 5);"), {"string(window_view_mouse_get_x(0)) + \",\" + string(window_view_mouse_get_y(0)) + \",\" + "
       "string(window_views_mouse_get_x()) + \",\" + string(window_views_mouse_get_y())", "0,0,20,30"},  // a room without views has no port for view 0: the letterbox's offset
      FamilyRows::Do("screen_save(\"screen.png\"); screen_save_part(\"part.png\", -10, 0, 50, 50);"), {"string(file_exists(\"screen.png\")) + string(file_exists(\"part.png\"))", "11"},
      FamilyRows::Do("p = sprite_add(\"part.png\", 1, false, false, 0, 0); q = sprite_add(\"screen.png\", 1, false, false, 0, 0);"), {"string(sprite_get_width(p)) + \"x\" + string(sprite_get_height(p)) + \" \" + string(sprite_get_width(q))", "40x50 160"},
  };
  SGame g;
  // The work is split over two draws: the second moves the mouse and resizes the application
  // surface, and the third reads the results. Run in the same draw, the rows would still see the
  // old values, since both changes take effect at the next frame.
  int32_t obj = g.AddObject("obj_display", {Event(kCreate, 0, "frame = 0;"),
                                            Event(kDraw, 0,
                                                  "draw_rectangle_colour(0, 0, 19, 19, c_red, c_red, c_red, c_red, false);"
                                                  "frame += 1; if (frame == 2) { window_mouse_set(20, 30);"
                                                  " show_debug_message(\"resized \" + string(surface_resize(application_surface, 160, 120))); }"
                                                  "if (frame == 3) {\n" +
                                                      FamilyRows::Text("row", rows) + "}\n")});
  g.Place(obj, 0, 0);
  // Calls RunGame directly, because this family reads no pixels and needs no frame callback; the
  // checks below are those of ExpectFamily without the pixel part.
  SRunOptions o;
  o.maxFrames = 6;
  o.args = {"-noerrors"};
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", rows);
  // The resize call itself reports success in the second draw, before the new size can be read.
  EXPECT_TRUE(r.Printed("resized 1")) << r.Describe();
}

// Shaders: compiled or not, uniforms of every kind set from the game,
// samplers, the second texture stage, and back to fixed-function drawing.
// Each square shows what one uniform carried.
TEST(FamilyEndToEnd, ShaderUniformsSamplersAndStages) {
  SGame g;
  AssetWriter::SShaderEntry modes;
  modes.name = "sh_modes";
  // Passes the colour and texture coordinate through and places the vertex with matrix 4 of the
  // engine's array, so rectangles land at the same positions as without a shader.
  modes.vertex =
      "#version 120\nuniform mat4 lc_Matrices[5];\n"
      "void main() { gl_FrontColor = gl_Color; gl_TexCoord[0] = gl_MultiTexCoord0;"
      " gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  // The integer mode picks which uniform becomes the colour. A mode that matches no branch gives
  // black, so a lost mode uniform shows up in the squares. Each uniform is read in some branch: a
  // GLSL linker may drop an unread one, and its lookup would then give -1. Mode 4 multiplies its
  // third term by zero, so an identity matrix gives yellow, and mode 5 reads only the second
  // matrix of the array.
  modes.fragment =
      "#version 120\nuniform sampler2D lc_BaseTexture;\nuniform sampler2D other;\nuniform int mode;\n"
      "uniform float weights[4];\nuniform int picks[2];\nuniform mat4 tm;\nuniform mat4 tms[2];\n"
      "void main() {\n"
      "  vec4 c = vec4(0.0, 0.0, 0.0, 1.0);\n"
      "  if (mode == 1) c = vec4(1.0, 0.0, 0.0, 1.0);\n"
      "  else if (mode == 2) c = vec4(weights[0], weights[1], weights[2], weights[3]);\n"
      "  else if (mode == 3) c = vec4(float(picks[0]), float(picks[1]), 0.0, 1.0);\n"
      "  else if (mode == 4) c = vec4(tm[0][0], tm[1][1], tm[2][2] * 0.0, 1.0);\n"
      "  else if (mode == 5) c = vec4(tms[1][0][0], tms[1][1][1], tms[1][2][2], 1.0);\n"
      "  else if (mode == 6) c = texture2D(other, vec2(0.5, 0.5));\n"
      "  else if (mode == 7) c = texture2D(lc_BaseTexture, gl_TexCoord[0].xy);\n"
      "  gl_FragColor = c;\n"
      "}\n";
  // Shaders are numbered in the order they are added: this one is 0 in the scripts, the broken one
  // 1.
  g.shaders.push_back(modes);
  AssetWriter::SShaderEntry broken = modes;
  broken.name = "sh_broken";
  // Only the vertex text is spoiled; the fragment shader is the good one copied from modes. The
  // game must still start and report shader 1 as not compiled.
  broken.vertex = "#version 120\nvoid main() { this is not a program }\n";
  g.shaders.push_back(broken);
  // The joined answers are read digit by digit: "10" means shader 0 compiled and shader 1 did not,
  // "1-1" a found uniform and a missing one, and "01" sampler stages 0 and 1.
  const std::vector<SRow> rows = {
      {"shaders_are_supported()", "1"},
      {"string(shader_is_compiled(0)) + string(shader_is_compiled(1))", "10"},
      {"string(shader_get_uniform(0, \"mode\") >= 0) + string(shader_get_uniform(0, \"missing\"))", "1-1"},
      {"string(shader_get_sampler_index(0, \"lc_BaseTexture\")) + string(shader_get_sampler_index(0, \"other\"))", "01"},
      {"shader_enable_corner_id(0)", "-1"},
      {"shader_set(7)", "-1"},
  };
  // The uniform handles are looked up once, in the create event, and used in each draw. The array
  // m holds two matrices of 16 numbers; entries 16, 26 and 31 are elements 0, 10 and 15 of the
  // second, its diagonal without the green term, so mode 5 gives magenta. The stage for the second
  // texture comes from shader_get_sampler_index and not from a fixed number. The rows come after
  // shader_reset, so shader_set(7) cannot disturb that frame's squares.
  int32_t obj = g.AddObject(
      "obj_shaders",
      {Event(kCreate, 0,
             "frame = 0; s = surface_create(8, 8); surface_set_target(s); draw_clear(c_lime); surface_reset_target();"
             "o = surface_create(8, 8); surface_set_target(o); draw_clear(c_yellow); surface_reset_target();"
             "um = shader_get_uniform(0, \"mode\"); uw = shader_get_uniform(0, \"weights\");"
             "up = shader_get_uniform(0, \"picks\"); ut = shader_get_uniform(0, \"tm\"); uts = shader_get_uniform(0, \"tms\");"
             "w[0] = 0; w[1] = 1; w[2] = 1; w[3] = 1; k[0] = 0; k[1] = 1;"
             "for (i = 0; i < 32; i += 1) m[i] = 0; m[16] = 1; m[26] = 1; m[31] = 1;\n"),
       Event(kDraw, 0,
             "shader_set(0);\n"
             "shader_set_uniform_i(um, 1); draw_rectangle(0, 0, 15, 15, false);\n"
             "shader_set_uniform_i(um, 2); shader_set_uniform_f_array(uw, w); draw_rectangle(20, 0, 35, 15, false);\n"
             "shader_set_uniform_i(um, 3); shader_set_uniform_i_array(up, k); draw_rectangle(40, 0, 55, 15, false);\n"
             "shader_set_uniform_i(um, 4); shader_set_uniform_matrix(ut); draw_rectangle(60, 0, 75, 15, false);\n"
             "shader_set_uniform_i(um, 5); shader_set_uniform_matrix_array(uts, m); draw_rectangle(80, 0, 95, 15, false);\n"
             "shader_set_uniform_i(um, 6); texture_set_stage(shader_get_sampler_index(0, \"other\"), surface_get_texture(o));"
             " draw_rectangle(100, 0, 115, 15, false);\n"
             "shader_set_uniform_i(um, 7); draw_surface(s, 120, 0);\n"
             "shader_reset(); draw_set_colour(c_white); draw_rectangle(140, 0, 155, 15, false);\n"
             "frame += 1; if (frame == 3) {\n" +
                 FamilyRows::Text("row", rows) + "}\n")});
  g.Place(obj, 0, 0);
  // The squares stand 20 pixels apart, one for each mode, and neighbours differ in colour, so a
  // uniform left over from the square before would be noticed. The surface drawn in mode 7 is only
  // 8 pixels wide, hence the sample at (124, 4).
  const std::vector<SPixel> pixels = {
      {8, 8, 0xFF0000, "shader_set_uniform_i"},
      {28, 8, 0x00FFFF, "shader_set_uniform_f_array"},
      {48, 8, 0x00FF00, "shader_set_uniform_i_array"},
      {68, 8, 0xFFFF00, "shader_set_uniform_matrix: the world matrix (identity)"},
      {88, 8, 0xFF00FF, "shader_set_uniform_matrix_array: the second matrix"},
      {108, 8, 0xFFFF00, "texture_set_stage"},
      {124, 4, 0x00FF00, "lc_BaseTexture"},
      {148, 8, 0xFFFFFF, "shader_reset"},
  };
  SRunResult r = RunFamily(g, pixels);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ExpectFamily(r, rows, pixels);
  // Logged by shader_set(7), as the game has just two shaders.
  EXPECT_NE(r.output.find("Illegal shader handle"), std::string::npos) << r.Describe();
}

// Texture handles and settings: existence, sizes, texel sizes, filtering,
// wrapping and colour blending, seen in what a 2 x 1 red|blue texture draws.
TEST(FamilyEndToEnd, TextureHandlesAndSettings) {
  // The width and height of a texture handle are shares of its page, 1,1 here, not pixels; the
  // pixel size comes from inverting the texel size, 1 / 0.5 = 2. Without a texture (-1) the texel
  // size falls back to 1.
  const std::vector<SRow> rows = {
      {"texture_exists(t)", "1"},
      {"texture_exists(-1)", "0"},
      {"string(texture_get_width(t)) + \",\" + string(texture_get_height(t))", "1,1"},
      {"string(1 / texture_get_texel_width(t)) + \",\" + string(1 / texture_get_texel_height(t))", "2,1"},
      {"string(texture_get_texel_width(-1)) + \",\" + string(texture_get_texel_height(-1))", "1,1"},
      {"texture_preload(t)", "0"},
      {"texture_set_priority(t, 1)", "0"},
  };
  SGame g;
  // The surface s is red in its left texel and blue in its right one. Each setting is made just
  // before the draw that shows it, and the _ext forms act on stage 0. Filtering is off again by
  // the time wrapping is tested, so those pixels are pure texels, not mixtures. Texture blending
  // is switched back on at the end, as the next frame's draws depend on it.
  int32_t obj = g.AddObject(
      "obj_textures",
      {Event(kCreate, 0,
             "frame = 0; s = surface_create(2, 1); surface_set_target(s); draw_clear(c_blue);"
             "draw_point_colour(0, 0, c_red); surface_reset_target(); t = surface_get_texture(s);"
             "g = surface_create(4, 4); surface_set_target(g); draw_clear(c_lime); surface_reset_target();\n"),
       Event(kDraw, 0,
             // Filtering: the two texels stretched over 64 pixels, sampled just left of the middle.
             "texture_set_interpolation(false); draw_surface_stretched(s, 0, 0, 64, 8);\n"
             "texture_set_interpolation(true); draw_surface_stretched(s, 0, 10, 64, 8);\n"
             "texture_set_interpolation_ext(0, false); draw_surface_stretched(s, 0, 20, 64, 8);\n"
             // Wrapping: u from 0 to 2 over 64 pixels.
             "draw_set_colour(c_white); texture_set_repeat(true); draw_primitive_begin_texture(pr_trianglestrip, t);"
             " draw_vertex_texture(0, 30, 0, 0); draw_vertex_texture(64, 30, 2, 0); draw_vertex_texture(0, 38, 0, 1);"
             " draw_vertex_texture(64, 38, 2, 1); draw_primitive_end();\n"
             "texture_set_repeat_ext(0, false); draw_primitive_begin_texture(pr_trianglestrip, t);"
             " draw_vertex_texture(0, 40, 0, 0); draw_vertex_texture(64, 40, 2, 0); draw_vertex_texture(0, 48, 0, 1);"
             " draw_vertex_texture(64, 48, 2, 1); draw_primitive_end();\n"
             // Blending of the texture with the drawing colour.
             "texture_set_blending(true); draw_surface_ext(g, 80, 0, 4, 4, 0, c_red, 1);\n"
             "texture_set_blending(false); draw_surface_ext(g, 100, 0, 4, 4, 0, c_red, 1); texture_set_blending(true);\n"
             "frame += 1; if (frame == 3) {\n" +
                 FamilyRows::Text("row", rows) + "}\n")});
  g.Place(obj, 0, 0);
  // Pixel 31 has its centre at 31.5 / 64 = 0.492 of the width, which is 0.984 texels. Linear
  // filtering mixes between the texel centres 0.5 and 1.5, so blue has weight 0.484: 0.484 * 255
  // is about 123 (7B) and red keeps about 131 (83). With u running to 2, pixel 40 is at about
  // 1.27: repeated, that is 0.27, the red texel; clamped, it is the blue edge.
  const std::vector<SPixel> pixels = {
      {28, 4, 0xFF0000, "texture_set_interpolation(false)"},
      {36, 4, 0x0000FF, "texture_set_interpolation(false), the other texel"},
      {31, 14, 0x83007B, "texture_set_interpolation(true) mixes the texels (u 0.49)"},
      {28, 24, 0xFF0000, "texture_set_interpolation_ext(0, false)"},
      {40, 34, 0xFF0000, "texture_set_repeat(true): u 1.25 is u 0.25"},
      {40, 44, 0x0000FF, "texture_set_repeat_ext(0, false): u 1.25 is the edge"},
      {88, 8, 0x000000, "texture_set_blending(true): lime times red"},
      {108, 8, 0x00FF00, "texture_set_blending(false): the texels alone"},
  };
  SRunResult r = RunFamily(g, pixels);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ExpectFamily(r, rows, pixels);
}

// Vertex buffers in four formats (fixed and custom elements), frozen, made
// from a binary buffer, counted and deleted; each triangle in its own colour.
TEST(FamilyEndToEnd, VertexBuffersBuiltFrozenAndSubmitted) {
  // A vertex of the first format takes 12 bytes, two floats and a colour word, so the 72 bytes of
  // raw hold 6 vertices, and byte 8 is where the first colour starts. Freezing a does not change
  // its count.
  const std::vector<SRow> rows = {
      {"vertex_get_number(a)", "3"},
      {"vertex_get_number(c)", "4"},
      {"vertex_get_number(f)", "3"},
      {"vertex_get_number(x)", "6"},
      {"buffer_peek(raw, 8, 5)", "4294902015"},
      {"buffer_peek(raw, 0, 8)", "160"},
      {"vertex_create_buffer_ext(1024) >= 0", "1"},
      FamilyRows::Do("gone = vertex_create_buffer();"), {"vertex_delete_buffer(gone)", "-1"},
  };
  SGame g;
  // Between vertex_begin and vertex_end the calls write the elements in the order the format
  // declares them, so a call left out or moved shifts all the data after it. Buffer b is drawn
  // with a white texture, which leaves its vertex colours as they are. From raw, x takes all six
  // vertices, while f starts at byte 36, the fourth vertex (36 / 12 = 3 skipped), and takes the
  // cyan triangle.
  int32_t obj = g.AddObject(
      "obj_vertices",
      {Event(kCreate, 0,
             "frame = 0; s = surface_create(4, 4); surface_set_target(s); draw_clear(c_white); surface_reset_target();\n"
             "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); f1 = vertex_format_end();\n"
             "vertex_format_begin(); vertex_format_add_position_3d(); vertex_format_add_colour();"
             " vertex_format_add_textcoord(); vertex_format_add_normal(); f2 = vertex_format_end();\n"
             "vertex_format_begin(); vertex_format_add_custom(2, 1); vertex_format_add_custom(4, 2);"
             " vertex_format_add_custom(1, 4); f3 = vertex_format_end();\n"
             "vertex_format_begin(); vertex_format_add_custom(3, 1); vertex_format_add_custom(6, 2); f4 = vertex_format_end();\n"
             "a = vertex_create_buffer(); vertex_begin(a, f1);"
             " vertex_position(a, 0, 0); vertex_colour(a, c_red, 1); vertex_position(a, 30, 0); vertex_colour(a, c_red, 1);"
             " vertex_position(a, 0, 30); vertex_colour(a, c_red, 1); vertex_end(a); vertex_freeze(a);\n"
             "b = vertex_create_buffer(); vertex_begin(b, f2);"
             " vertex_position_3d(b, 40, 0, 0); vertex_argb(b, 4278255360); vertex_texcoord(b, 0, 0); vertex_normal(b, 0, 0, -1);"
             " vertex_position_3d(b, 70, 0, 0); vertex_argb(b, 4278255360); vertex_texcoord(b, 1, 0); vertex_normal(b, 0, 0, -1);"
             " vertex_position_3d(b, 40, 30, 0); vertex_argb(b, 4278255360); vertex_texcoord(b, 0, 1); vertex_normal(b, 0, 0, -1);"
             " vertex_end(b);\n"
             "c = vertex_create_buffer(); vertex_begin(c, f3);"
             " vertex_float2(c, 80, 0); vertex_float4(c, 0, 0, 1, 1); vertex_float1(c, 0);"
             " vertex_float2(c, 110, 0); vertex_float4(c, 0, 0, 1, 1); vertex_float1(c, 0);"
             " vertex_float2(c, 80, 30); vertex_float4(c, 0, 0, 1, 1); vertex_float1(c, 0);"
             " vertex_float2(c, 110, 30); vertex_float4(c, 0, 0, 1, 1); vertex_float1(c, 0); vertex_end(c);\n"
             "d = vertex_create_buffer(); vertex_begin(d, f4);"
             " vertex_float3(d, 120, 0, 0); vertex_ubyte4(d, 255, 255, 0, 255);"
             " vertex_float3(d, 150, 0, 0); vertex_ubyte4(d, 255, 255, 0, 255);"
             " vertex_float3(d, 120, 30, 0); vertex_ubyte4(d, 255, 255, 0, 255); vertex_end(d);\n"
             // Six vertices of the first format in a fixed binary buffer (kind 0) as 32-bit floats (type 8) and
             // unsigned words (type 5): a magenta and a cyan triangle.
             "raw = buffer_create(72, 0, 1);"
             " buffer_write(raw, 8, 160); buffer_write(raw, 8, 0); buffer_write(raw, 5, 4294902015);"
             " buffer_write(raw, 8, 190); buffer_write(raw, 8, 0); buffer_write(raw, 5, 4294902015);"
             " buffer_write(raw, 8, 160); buffer_write(raw, 8, 30); buffer_write(raw, 5, 4294902015);"
             " buffer_write(raw, 8, 200); buffer_write(raw, 8, 0); buffer_write(raw, 5, 4278255615);"
             " buffer_write(raw, 8, 230); buffer_write(raw, 8, 0); buffer_write(raw, 5, 4278255615);"
             " buffer_write(raw, 8, 200); buffer_write(raw, 8, 30); buffer_write(raw, 5, 4278255615);\n"
             "f = vertex_create_buffer_from_buffer_ext(raw, f1, 36, 3); x = vertex_create_buffer_from_buffer(raw, f1);\n"),
       Event(kDraw, 0,
             "vertex_submit(a, pr_trianglelist, -1); vertex_submit(b, pr_trianglelist, surface_get_texture(s));"
             " vertex_submit(c, pr_trianglestrip, -1); vertex_submit(d, pr_trianglelist, -1);"
             " vertex_submit(x, pr_trianglelist, -1); vertex_submit(f, pr_trianglelist, -1);\n"
             "frame += 1; if (frame == 3) {\n" +
                 FamilyRows::Text("row", rows) + "}\n")});
  g.Place(obj, 0, 0);
  // The packed colour word has red above green above blue, unlike a game colour: 4278255615 is
  // 0xFF00FFFF and shows as cyan. The sample for c at (105, 25) lies beyond the diagonal from
  // (110, 0) to (80, 30), in the strip's second triangle, so it is blue only if the fourth vertex
  // arrived as well. The other samples sit 5 pixels in from a triangle's right-angled corner.
  const std::vector<SPixel> pixels = {
      {5, 5, 0xFF0000, "vertex_position, vertex_colour, frozen"},
      {45, 5, 0x00FF00, "vertex_position_3d, vertex_argb, vertex_texcoord, vertex_normal"},
      {105, 25, 0x0000FF, "vertex_float2, vertex_float4, vertex_float1"},
      {125, 5, 0xFFFF00, "vertex_float3, vertex_ubyte4"},
      {165, 5, 0xFF00FF, "vertex_create_buffer_from_buffer"},
      {205, 5, 0x00FFFF, "vertex_create_buffer_from_buffer_ext"},
  };
  SRunResult r = RunFamily(g, pixels);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ExpectFamily(r, rows, pixels);
}

}  // namespace
