// Every way a game reads pixels back into an image, with rectangles reaching
// past the source's edges, negative offsets and sizes no image can have: what
// lies outside the source is transparent black, nothing past a block is read
// or written, a size beyond the largest image is refused with -1 and a
// report, and the game goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// surface_getpixel_ext words: an opaque red source pixel, and transparent black.
const char* kRed = "4278190335";
const char* kNone = "0";

// probe(image, frame, x, y): the image's pixel (x, y) exactly as stored, copied
// onto a cleared surface without blending; frame -1 reads a background.
const char* kProbe =
    "surface_set_target(chk); draw_clear_alpha(c_blue, 1); draw_set_blend_mode_ext(bm_one, bm_zero);"
    "if (argument1 < 0) draw_background(argument0, -argument2, -argument3);"
    "else draw_sprite(argument0, argument1, -argument2, -argument3);"
    "draw_set_blend_mode(bm_normal); surface_reset_target(); return surface_getpixel_ext(chk, 0, 0);";

std::string Size(const std::string& image, const char* kind) {
  return "string(" + std::string(kind) + "_get_width(" + image + ")) + \"x\" + string(" + kind + "_get_height(" +
         image + "))";
}

// Read in the Create event from a 32 x 32 red surface `s`.
const std::vector<SRow> kSurfaceRows = {
    // Rows 32-63 lie below the surface.
    FamilyRows::Do("a = sprite_create_from_surface(s, 0, 0, 32, 64, false, false, 0, 0)"),
    {Size("a", "sprite"), "32x64"},
    {"probe(a, 0, 5, 5)", kRed}, {"probe(a, 0, 5, 40)", kNone}, {"probe(a, 0, 31, 63)", kNone},
    // Past the right and bottom edges.
    FamilyRows::Do("b = sprite_create_from_surface(s, 16, 16, 32, 32, false, false, 0, 0)"),
    {"probe(b, 0, 15, 15)", kRed}, {"probe(b, 0, 16, 0)", kNone}, {"probe(b, 0, 0, 16)", kNone},
    // A negative offset reads from 0 and keeps the asked size.
    FamilyRows::Do("c = sprite_create_from_surface(s, -8, -8, 48, 48, false, false, 0, 0)"),
    {Size("c", "sprite"), "48x48"},
    {"probe(c, 0, 31, 31)", kRed}, {"probe(c, 0, 32, 0)", kNone}, {"probe(c, 0, 47, 47)", kNone},
    // A frame added past the edges.
    FamilyRows::Do("sprite_add_from_surface(a, s, 8, 0, 32, 64, false, false)"),
    {"sprite_get_number(a)", "2"},
    {"probe(a, 1, 23, 0)", kRed}, {"probe(a, 1, 24, 0)", kNone}, {"probe(a, 1, 0, 40)", kNone},
    FamilyRows::Do("bg = background_create_from_surface(s, 0, 0, 64, 64, false, false)"),
    {Size("bg", "background"), "64x64"},
    {"probe(bg, -1, 31, 31)", kRed}, {"probe(bg, -1, 40, 40)", kNone}, {"probe(bg, -1, 63, 0)", kNone},
    // The size of the report that ended games with a segmentation fault.
    FamilyRows::Do("big = sprite_create_from_surface(s, 0, 0, 4000, 4000, false, false, 0, 0)"),
    {Size("big", "sprite"), "4000x4000"},
    {"probe(big, 0, 31, 0)", kRed}, {"probe(big, 0, 3999, 3999)", kNone}, {"probe(big, 0, 2000, 31)", kNone},
    FamilyRows::Do("sprite_delete(big)"),
    // Nothing of the surface inside, or no size at all: an empty sprite, as before.
    FamilyRows::Do("e1 = sprite_create_from_surface(s, 40, 40, 8, 8, false, false, 0, 0);"
                   "e2 = sprite_create_from_surface(s, 0, 0, 0, 8, false, false, 0, 0)"),
    {"string(sprite_exists(e1)) + string(sprite_get_number(e1)) + string(sprite_exists(e2)) + "
     "string(sprite_get_number(e2))",
     "1010"},
    // Larger than any image: refused before anything is read.
    {"sprite_create_from_surface(s, 0, 0, 100000, 100000, false, false, 0, 0)", "-1"},
    {"reported(\"sprite_create_from_surface: a rectangle of 100000 x 100000 is larger than the largest image of "
     "4096 x 4096\")",
     "1"},
    {"sprite_create_from_surface(s, 0, 0, 4097, 1, false, false, 0, 0)", "-1"},
    {"sprite_create_from_surface(s, 0, 0, 1000000000000, 1000000000000, false, false, 0, 0)", "-1"},
    {"sprite_add_from_surface(a, s, 0, 0, 8, 100000, false, false)", "-1"},
    {"sprite_get_number(a)", "2"},
    {"background_create_from_surface(s, -5, -5, 1, 5000, false, false)", "-1"},
    {"reported(\"background_create_from_surface: a rectangle of 1 x 5000\")", "1"},
    // The other readers of a surface.
    {"surface_getpixel_ext(s, 31, 31)", kRed}, {"surface_getpixel_ext(s, 32, 0)", kNone},
    {"surface_getpixel(s, -1, 0)", kNone},
    FamilyRows::Do("surface_save_part(s, \"part.png\", -8, -8, 64, 64);"
                   "p = sprite_add(\"part.png\", 1, false, false, 0, 0)"),
    {Size("p", "sprite"), "32x32"},
    FamilyRows::Do("buf = buffer_create(4096, buffer_fixed, 1); buffer_get_surface(buf, s, 0, 0, 0)"),
    {"buffer_peek(buf, 4092, buffer_u32) == buffer_peek(buf, 0, buffer_u32) && buffer_peek(buf, 0, buffer_u32) != 0",
     "1"},
};

// Read in a Draw event once the screen (320 x 240) and the application surface have been drawn.
const std::vector<SRow> kScreenRows = {
    // The screen is read from (0, 0) and cut to what it shows.
    FamilyRows::Do("sc = sprite_create_from_screen(-10, -10, 100000, 100000, false, false, 0, 0)"),
    {Size("sc", "sprite"), "320x240"},
    FamilyRows::Do("sc2 = sprite_create_from_screen(300, 200, 64, 64, false, false, 0, 0)"),
    {Size("sc2", "sprite"), "20x40"},
    FamilyRows::Do("sprite_add_from_screen(sc2, 310, 230, 64, 64, false, false)"),
    {"sprite_get_number(sc2)", "2"},
    FamilyRows::Do("bs = background_create_from_screen(-5, -5, 50, 50, false, false)"),
    {Size("bs", "background"), "50x50"},
    FamilyRows::Do("screen_save_part(\"screen.png\", -10, -10, 100000, 100000);"
                   "q = sprite_add(\"screen.png\", 1, false, false, 0, 0)"),
    {Size("q", "sprite"), "320x240"},
    // The application surface read past its right edge.
    FamilyRows::Do("aw = surface_get_width(application_surface);"
                   "ap = sprite_create_from_surface(application_surface, aw - 8, 0, 16, 4, false, false, 0, 0)"),
    {"sprite_get_width(ap)", "16"},
    {"probe(ap, 0, 8, 0)", kNone}, {"probe(ap, 0, 15, 3)", kNone},
};

// Read once a view shows a vast area (65536 x 16384 room pixels): a screen
// read cut to it is still larger than any image.
const char* kVastView =
    "view_enabled = true; view_visible[0] = true; view_xview[0] = 0; view_yview[0] = 0;"
    "view_wview[0] = 65536; view_hview[0] = 16384; view_wport[0] = 320; view_hport[0] = 240;";
const std::vector<SRow> kVastRows = {
    {"sprite_create_from_screen(-10, 0, 100000, 100000, false, false, 0, 0)", "-1"},
    // The visible area's edges are rounded outwards.
    {"reported(\"sprite_create_from_screen: a rectangle of 65537 x 16384 is larger than the largest image of "
     "4096 x 4096\")",
     "1"},
    {"background_create_from_screen(0, 0, 100000, 16, false, false)", "-1"},
    {"sprite_add_from_screen(sc2, 0, 0, 16, 5000, false, false)", "-1"},
    {"sprite_get_number(sc2)", "2"},
    {"sprite_get_width(sprite_create_from_screen(0, 0, 64, 64, false, false, 0, 0))", "64"},
};

TEST(ReadBackEndToEnd, RectanglesPastTheSourceReadTransparentBlackAndHugeOnesAreRefused) {
  SGame g;
  g.scripts.push_back({"probe", kProbe});
  g.scripts.push_back({"reported", "return string_pos(argument0, error_last) > 0;"});
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "s = surface_create(32, 32); surface_set_target(s); draw_clear(c_red); surface_reset_target();"
             "chk = surface_create(8, 8); frames = 0;\n" +
                 FamilyRows::Text("surface", kSurfaceRows) + "show_debug_message(\"created\");"),
       Event(kStep, 0,
             "frames += 1; if (frames == 3) {" + std::string(kVastView) +
                 "} if (frames == 5) show_debug_message(\"still running\");"),
       Event(kDraw, 0,
             "draw_clear(c_lime); if (frames == 2) {" + FamilyRows::Text("screen", kScreenRows) +
                 "} if (frames == 3) {" + FamilyRows::Text("vast", kVastRows) + "}")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 6;
  o.args.push_back("-noerrors");
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "surface", kSurfaceRows);
  FamilyRows::Expect(r, "screen", kScreenRows);
  FamilyRows::Expect(r, "vast", kVastRows);
  EXPECT_TRUE(r.Printed("created")) << r.Describe();
  EXPECT_TRUE(r.Printed("still running")) << r.Describe();
}

}  // namespace
