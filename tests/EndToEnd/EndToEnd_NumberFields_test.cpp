// Numbers a game hands to fields narrower than a real: one rule per kind of
// field, the same on the virtual machine and the interpreter (-oldexec).
// Colours: the rounded number taken as an unsigned 32-bit value, the colour
// its low 24 bits, so $FF112233 is the colour $112233 and -1 is white.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::SPixel;
using FamilyRows::SRow;

namespace {

// LCL making `spr`, a sprite of three 8-pixel square frames: red, lime, blue.
const std::string kThreeFrameSprite =
    "s = surface_create(8, 8); surface_set_target(s); draw_clear(c_red); surface_reset_target();"
    "spr = sprite_create_from_surface(s, 0, 0, 8, 8, false, false, 0, 0);"
    "surface_set_target(s); draw_clear(c_lime); surface_reset_target();"
    "sprite_add_from_surface(spr, s, 0, 0, 8, 8, false, false);"
    "surface_set_target(s); draw_clear(c_blue); surface_reset_target();"
    "sprite_add_from_surface(spr, s, 0, 0, 8, 8, false, false);";

void ExpectRowsOnBothExecutors(const std::vector<SRow>& rows, int32_t frames = 2) {
  SGame g = FamilyRows::Game(rows);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    FamilyRows::Expect(RunOnExecutor(g, interpreter, frames), "row", rows);
  }
}

// $FF112233 is 4279312947: past the sign bit of a 32-bit integer.
TEST(EndToEndNumberFields, ColourArgumentsKeepTheirLow24BitsPastTheSignBit) {
  ExpectRowsOnBothExecutors({
      FamilyRows::Do("window_set_colour($FF112233)"), {"window_get_colour()", "1122867"},
      FamilyRows::Do("draw_set_colour($FF112233)"), {"draw_get_colour()", "1122867"},
      {"colour_get_red($FF112233)", "51"},
      {"colour_get_green($FF112233)", "34"},
      {"colour_get_blue($FF112233)", "17"},
      {"colour_get_value($FF112233)", "51"},
      {"colour_get_saturation($FF0000FF)", "255"},
      // 127.5 in red and green, rounded to even.
      {"merge_colour($FF0000FF, $FF00FF00, 0.5)", "32896"},
      {"merge_color(-1, 0, 0)", "16777215"},
      // Below zero and past 32 bits: the same unsigned 32-bit value.
      {"colour_get_red(-1)", "-1"},
      {"colour_get_blue(-65536)", "-1"},
      {"colour_get_red(4294967296 + 7)", "7"},
      FamilyRows::Do("window_set_colour(-1)"), {"window_get_colour()", "16777215"},
      FamilyRows::Do("draw_set_colour(4294967296 + 255)"), {"draw_get_colour()", "255"},
      // Rounded, halves to even.
      {"colour_get_red(1.5)", "2"},
      {"colour_get_red(2.5)", "2"},
      // The stored colours read back as the unsigned value they keep.
      FamilyRows::Do("image_blend = $FF112233"), {"image_blend", "4279312947"},
      FamilyRows::Do("image_blend = -1"), {"image_blend", "4294967295"},
      FamilyRows::Do("background_colour = 4294967296 + 5"), {"background_colour", "5"},
      FamilyRows::Do("background_blend[0] = $FF112233"), {"background_blend[0]", "-15654349"},
      FamilyRows::Do("tb = background_create_colour(8, 8, c_white); tl = tile_add(tb, 0, 0, 8, 8, 0, 0, 0);"
                     "tile_set_blend(tl, $FF112233)"),
      {"tile_get_blend(tl)", "4279312947"},
      {"make_colour_rgb(300, 0, 0)", "300"},
      // Hue, saturation and value keep their low 8 bits by the same rule.
      {"make_colour_hsv(4294967296 + 85, 255, 255)", "65280"},
      // A vertex buffer's colour: ARGB $FF332211.
      FamilyRows::Do("vertex_format_begin(); vertex_format_add_colour(); vf = vertex_format_end();"
                     "vb = vertex_create_buffer(); vertex_begin(vb, vf); vertex_colour(vb, $FF112233, 1); vertex_end(vb);"
                     "bf = buffer_create_from_vertex_buffer(vb, buffer_fixed, 1)"),
      {"buffer_peek(bf, 0, buffer_u32)", "4281541137"},
  });
}

// An alpha is clamped to 0..1, and NaN is no alpha at all.
TEST(EndToEndNumberFields, AlphasOutsideZeroToOneAndNaNAreClamped) {
  ExpectRowsOnBothExecutors({
      FamilyRows::Do("inf = power(10, 400); nan = inf - inf"),
      FamilyRows::Do("draw_set_alpha(nan)"), {"draw_get_alpha()", "0"},
      FamilyRows::Do("draw_set_alpha(inf)"), {"draw_get_alpha()", "1"},
      FamilyRows::Do("draw_set_alpha(-1)"), {"draw_get_alpha()", "0"},
      FamilyRows::Do("draw_set_alpha(2)"), {"draw_get_alpha()", "1"},
  });
}

// Whole-number settings are held at the 32-bit limits: one past them keeps
// its side (a depth behind everything, a reference no alpha reaches), where a
// wrapped one would turn into its opposite.
TEST(EndToEndNumberFields, WholeNumberSettingsPast32BitsHoldAtTheLimits) {
  ExpectRowsOnBothExecutors({
      FamilyRows::Do("draw_set_alpha_test_ref_value(3000000000)"), {"draw_get_alpha_test_ref_value()", "2147483647"},
      FamilyRows::Do("draw_set_alpha_test_ref_value(-3000000000)"),
      {"draw_get_alpha_test_ref_value()", "-2147483648"},
      FamilyRows::Do("object_set_depth(obj_rows, 3000000000)"), {"object_get_depth(obj_rows)", "2147483647"},
      FamilyRows::Do("object_set_depth(obj_rows, -3000000000)"), {"object_get_depth(obj_rows)", "-2147483648"},
      FamilyRows::Do("object_set_depth(obj_rows, 2.7)"), {"object_get_depth(obj_rows)", "2"},
      FamilyRows::Do("object_set_depth(obj_rows, -3.7)"), {"object_get_depth(obj_rows)", "-3"},
  });
}

// Every drawing built-in handed a colour past the sign bit draws its low 24 bits.
TEST(EndToEndNumberFields, DrawnColoursPastTheSignBitDrawTheirLow24Bits) {
  SGame g;
  g.sprites.push_back(SSprite{});  // white
  int32_t obj = g.AddObject(
      "obj_draw",
      {Event(kCreate, 0,
             "s = surface_create(8, 8); bg = background_create_colour(16, 16, c_white);"
             "tl = tile_add(bg, 0, 0, 16, 16, 180, 0, -100); tile_set_blend(tl, $FF00FF00);"
             // Square particles 16 pixels wide, drawn over the instance.
             "ps = part_system_create(); part_system_depth(ps, -10); part_system_automatic_update(ps, false);"
             "pt = part_type_create(); part_type_shape(pt, pt_shape_square); part_type_size(pt, 0.25, 0.25, 0, 0);"
             "part_type_life(pt, 1000, 1000); part_type_blend(pt, false); pw = part_type_create();"
             "part_type_shape(pw, pt_shape_square); part_type_size(pw, 0.25, 0.25, 0, 0); part_type_life(pw, 1000, 1000);"
             "part_type_blend(pw, false); part_type_colour1(pt, $FF0000FF); part_particles_create(ps, 220, 40, pt, 1);"
             "part_particles_create_colour(ps, 260, 40, pw, $FFFF0000, 1);"),
       Event(kDraw, 0,
             "draw_clear($FF112233);\n"
             "draw_set_colour($FF0000FF); draw_rectangle(0, 0, 9, 9, false);\n"
             "draw_rectangle_colour(20, 0, 29, 9, $FF00FF00, $FF00FF00, $FF00FF00, $FF00FF00, false);\n"
             "draw_sprite_ext(sprite, 0, 40, 0, 1, 1, 0, $FFFF0000, 1);\n"
             "draw_circle_colour(65, 5, 4, $FF00FFFF, $FF00FFFF, false);\n"
             "surface_set_target(s); draw_clear_alpha($FFFF00FF, 1); surface_reset_target(); draw_surface(s, 80, 0);\n"
             "draw_line_width_colour(100, 5, 120, 5, 4, -1, -1);\n"
             "draw_primitive_begin(pr_trianglelist); draw_vertex_colour(130, 0, $FF0080FF, 1);\n"
             "draw_vertex_colour(150, 0, $FF0080FF, 1); draw_vertex_colour(130, 20, $FF0080FF, 1);\n"
             "draw_primitive_end();\n"
             "draw_background_ext(bg, 160, 0, 1, 1, 0, $FFFF0000, 1);\n")});
  g.Place(obj, 0, 0);
  const std::vector<SPixel> pixels = {
      {5, 5, 0xFF0000, "draw_set_colour"},      {25, 5, 0x00FF00, "draw_rectangle_colour"},
      {45, 5, 0x0000FF, "draw_sprite_ext"},     {65, 5, 0xFFFF00, "draw_circle_colour"},
      {84, 4, 0xFF00FF, "draw_clear_alpha"},    {110, 5, 0xFFFFFF, "draw_line_width_colour"},
      {133, 3, 0xFF8000, "draw_vertex_colour"}, {165, 5, 0x0000FF, "draw_background_ext"},
      {185, 5, 0x00FF00, "tile_set_blend"},     {220, 40, 0xFF0000, "part_type_colour1"},
      {260, 40, 0x0000FF, "part_particles_create_colour"}, {200, 200, 0x332211, "draw_clear"},
  };
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = FamilyRows::NotePixels(pixels, 2);
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::ExpectPixels(r, pixels);
}

// Frame numbers past the 32-bit range count modulo the frames, as smaller
// ones do: they draw that frame, not another (nor the instance's).
TEST(EndToEndNumberFields, FrameNumbersPast32BitsCountModuloTheFrames) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_frames",
      {Event(kCreate, 0,
             kThreeFrameSprite +
                 "sprite_index = spr; image_speed = 0; image_index = 3000000000;"),
       Event(kDraw, 0,
             "draw_self();\n"                                  // frame 3000000000 mod 3 = 0
             "draw_sprite(spr, 3000000256, 20, 0);\n"          // 1
             "draw_sprite_ext(spr, 3000000512, 40, 0, 1, 1, 0, c_white, 1);\n"  // 2
             "draw_sprite(spr, -1, 60, 0);\n"                  // the instance's frame: 0
             "draw_sprite(spr, 4, 80, 0);\n")});               // 1
  g.Place(obj, 0, 0);
  const std::vector<SPixel> pixels = {
      {4, 4, 0xFF0000, "draw_self"},           {24, 4, 0x00FF00, "draw_sprite"},
      {44, 4, 0x0000FF, "draw_sprite_ext"},    {64, 4, 0xFF0000, "draw_sprite with -1"},
      {84, 4, 0x00FF00, "draw_sprite with 4"},
  };
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = FamilyRows::NotePixels(pixels, 2);
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::ExpectPixels(r, pixels);
}

// The room's own drawing of an instance with no Draw event takes image_index
// as a frame by the same rule as draw_sprite: rows 0 (room, unscaled), 20
// (room, rotated by 360 so the scaled path draws) and 40 (draw_sprite) agree;
// action_draw_sprite follows the rule too.
TEST(EndToEndNumberFields, DefaultDrawTakesFramesPast32BitsLikeDrawSprite) {
  SGame g;
  int32_t plain = g.AddObject("obj_plain", {});
  const std::string make =
      kThreeFrameSprite +
      "frames[0] = 3000000000; frames[1] = -1; frames[2] = 3000000512;"
      "for (i = 0; i < 3; i += 1) for (j = 0; j < 2; j += 1) {"
      "  with (instance_create(i * 20, j * 20, " + std::to_string(plain) + ")) {"
      "    sprite_index = other.spr; image_speed = 0; image_index = other.frames[other.i];"
      "    image_angle = other.j * 360; } }";
  int32_t ctrl = g.AddObject(
      "obj_ctrl", {Event(kCreate, 0, make),
                   Event(kDraw, 0,
                                   "for (i = 0; i < 3; i += 1) draw_sprite(spr, frames[i], i * 20, 40);"
                                   // 3000000256 mod 3 = 1; a clamped frame would be 0.
                                   "action_draw_sprite(spr, 0, 60, 3000000256);")});
  g.Place(ctrl, 0, 0);
  // 3000000000 mod 3 = 0, -1 is the last frame, 3000000512 mod 3 = 2.
  std::vector<SPixel> pixels;
  const uint32_t colours[3] = {0xFF0000, 0x0000FF, 0x0000FF};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t row = 0; row < 3; ++row)
      pixels.push_back({i * 20 + 4, row * 20 + 4, colours[i], row == 2 ? "draw_sprite" : "room"});
  pixels.push_back({4, 64, 0x00FF00, "action_draw_sprite"});
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = FamilyRows::NotePixels(pixels, 2);
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::ExpectPixels(r, pixels);
}

// The precise tests take image_index past 32 bits modulo the frame count too:
// frames solid, empty, solid, so a clamped or wrapped frame finds the wrong one.
TEST(EndToEndNumberFields, PreciseCollisionsTakeFramesPast32BitsModuloTheFrames) {
  const std::vector<SRow> rows = {
      FamilyRows::Do(
          "s = surface_create(8, 8); surface_set_target(s); draw_clear(c_red); surface_reset_target();"
          "spr = sprite_create_from_surface(s, 0, 0, 8, 8, false, false, 0, 0);"
          "surface_set_target(s); draw_clear_alpha(c_black, 0); surface_reset_target();"
          "sprite_add_from_surface(spr, s, 0, 0, 8, 8, false, false);"
          "surface_set_target(s); draw_clear(c_red); surface_reset_target();"
          "sprite_add_from_surface(spr, s, 0, 0, 8, 8, false, false);"
          "sprite_collision_mask(spr, true, 1, 0, 0, 0, 0, 0, 0);"
          "i = instance_create(0, 0, obj_shape); i.sprite_index = spr; i.image_speed = 0;"
          "j = instance_create(0, 0, obj_shape); j.sprite_index = spr; j.image_speed = 0"),
      // 3000000000 mod 3 = 0: solid.
      FamilyRows::Do("i.image_index = 3000000000; with (j) hit = place_meeting(x, y, other.i)"),
      {"collision_point(4, 4, i, true, false) == i", "1"},
      {"collision_rectangle(3, 3, 5, 5, i, true, false) == i", "1"},
      {"j.hit", "1"},
      // 3000000256 mod 3 = 1: empty.
      FamilyRows::Do("i.image_index = 3000000256; with (j) hit = place_meeting(x, y, other.i)"),
      {"collision_point(4, 4, i, true, false) == noone", "1"},
      {"collision_rectangle(3, 3, 5, 5, i, true, false) == noone", "1"},
      {"j.hit", "0"},
  };
  SGame g = FamilyRows::Game(rows);
  g.AddObject("obj_shape", {});
  // The frames are drawn on a surface: a run that draws.
  SRunOptions o;
  o.maxFrames = 2;
  FamilyRows::Expect(RunGame(g, o), "row", rows);
}

// A circle precision past 32 bits is the finest (64 segments), not a diamond.
TEST(EndToEndNumberFields, CirclePrecisionPast32BitsIsTheFinest) {
  SGame g;
  int32_t obj = g.AddObject("obj_circle", {Event(kDraw, 0,
                                                 "draw_set_circle_precision(3000000000); draw_set_colour(c_white);"
                                                 "draw_circle(100, 100, 50, false);")});
  g.Place(obj, 0, 0);
  // Inside the circle, outside the diamond of 4 segments.
  const std::vector<SPixel> pixels = {{134, 134, 0xFFFFFF, "inside the circle"}, {100, 100, 0xFFFFFF, "centre"}};
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = FamilyRows::NotePixels(pixels, 2);
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::ExpectPixels(r, pixels);
}

}  // namespace
