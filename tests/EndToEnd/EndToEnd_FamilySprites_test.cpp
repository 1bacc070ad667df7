// The sprite family in a running game: queries of sprites from the asset
// file, sprites added from an image file beside the game, made from surfaces
// and the screen, duplicated, merged, assigned, saved and loaded back, and
// every draw_sprite form read back from the presented frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FamilyRows.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

// A strip of frames side by side, each one colour (0xAARRGGBB), as PNG bytes.
std::string StripPng(const std::vector<uint32_t>& colours, int32_t size) {
  int32_t w = size * int32_t(colours.size());
  std::vector<uint8_t> px(size_t(w) * size * 4);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = colours[size_t(x / size)];
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = uint8_t(c >> 24);
    }
  uint32_t bytes = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), w, size, &bytes);
  std::string out(reinterpret_cast<const char*>(png), bytes);
  MEM_FREE(png);
  return out;
}

// Queries and changes; `strip` is strip.png (a green and a yellow 16 x 16 frame).
const std::vector<SRow> kRows = {
    {"sprite_exists(spr_red)", "1"},
    {"sprite_exists(999)", "0"},
    {"sprite_get_name(spr_blue)", "spr_blue"},
    {"sprite_name(999)", "<undefined>"},
    // The older file form is not supported: -1, and the sprite stays as it was.
    {"sprite_replace_sprite(spr_red, \"missing.gmspr\")", "-1"},
    {"sprite_exists(spr_red)", "1"},
    {"sprite_get_number(spr_red)", "1"},
    {"sprite_get_width(spr_red)", "32"},
    {"sprite_get_height(spr_red)", "16"},
    {"sprite_get_width(999)", "-1"},
    {"sprite_get_transparent(spr_red)", "1"},
    {"sprite_get_smooth(spr_red)", "0"},
    {"sprite_get_preload(spr_red)", "1"},
    {"sprite_get_bbox_mode(spr_red)", "0"},
    {"sprite_get_bbox_right(spr_red)", "31"},
    {"sprite_get_bbox_bottom(spr_red)", "15"},
    {"sprite_get_precise(spr_red)", "0"},
    FamilyRows::Do("sprite_set_precise(spr_red, 1);"), {"sprite_get_precise(spr_red)", "1"},
    {"sprite_get_tpe(spr_red, 0)", "0"},
    {"sprite_set_cache_size(spr_red, 4)", "0"},
    {"sprite_set_cache_size_ext(spr_red, 0, 4)", "0"},
    FamilyRows::Do("sprite_set_offset(spr_blue, 3, 4);"), {"sprite_get_xoffset(spr_blue)", "3"},
    {"sprite_get_yoffset(spr_blue)", "4"},
    FamilyRows::Do("sprite_set_offset(spr_blue, 0, 0); u = sprite_get_uvs(spr_blue, 0);"), {"string(u[0]) + \",\" + string(u[1]) + \",\" + string(u[2]) + \",\" + string(u[3])", "0,0.75,0.50,1"},
    {"texture_get_width(sprite_get_texture(spr_red, 0))", "1"},
    // Run-time sprites from an image file beside the game.
    FamilyRows::Do("strip = sprite_add(\"strip.png\", 2, false, false, 5, 6);"), {"sprite_get_number(strip)", "2"},
    {"sprite_get_width(strip)", "16"},
    {"sprite_get_xoffset(strip)", "5"},
    {"sprite_add(\"missing.png\", 1, false, false, 0, 0)", "-1"},
    FamilyRows::Do("half = sprite_add(\"strip.png\", 2, 0.5, 0.5, 0, 0);"), {"sprite_get_transparent(half)", "1"},
    {"sprite_get_smooth(half)", "0"},
    FamilyRows::Do("d = sprite_duplicate(spr_white);"), {"sprite_get_width(d)", "16"},
    FamilyRows::Do("sprite_merge(d, strip);"), {"sprite_get_number(d)", "3"},
    // Merged with itself, a sprite gets a copy of each of its frames.
    FamilyRows::Do("sprite_merge(d, d);"), {"sprite_get_number(d)", "6"},
    FamilyRows::Do("sprite_set_bbox_mode(d, 2); sprite_set_bbox(d, 2, 3, 10, 11);"), {"sprite_get_bbox_left(d)", "2"},
    {"sprite_get_bbox_bottom(d)", "11"},
    FamilyRows::Do("sprite_collision_mask(d, false, 2, 1, 1, 6, 7, 0, 0);"), {"sprite_get_bbox_right(d)", "6"},
    {"sprite_get_precise(d)", "1"},
    {"sprite_replace(d, \"strip.png\", 2, false, false, 1, 2)", "1"},
    {"sprite_get_number(d)", "2"},
    {"sprite_get_yoffset(d)", "2"},
    {"sprite_assign(d, spr_red)", "0"},
    {"sprite_get_width(d)", "32"},
    {"sprite_delete(d)", "1"},
    {"sprite_exists(d)", "0"},
    // Saved and loaded back.
    FamilyRows::Do("sprite_save(spr_red, 0, \"page.png\");"), {"sprite_add(\"page.png\", 1, false, false, 0, 0)", "-1"},
    FamilyRows::Do("r = sprite_duplicate(spr_red); sprite_save(r, 0, \"red.png\");r = sprite_add(\"red.png\", 1, false, false, 0, 0);"), {"sprite_get_width(r)", "32"},
    FamilyRows::Do("sprite_save_strip(strip, \"strip2.png\"); s2 = sprite_add(\"strip2.png\", 2, false, false, 0, 0);"), {"sprite_get_width(s2)", "16"},
    // From a surface, and alpha taken from another sprite's brightness.
    FamilyRows::Do("surf = surface_create(16, 16); surface_set_target(surf); draw_clear(c_red); surface_reset_target();fs = sprite_create_from_surface(surf, 0, 0, 8, 4, false, false, 0, 0);"), {"sprite_get_height(fs)", "4"},
    FamilyRows::Do("sprite_add_from_surface(fs, surf, 0, 0, 8, 4, false, false);"), {"sprite_get_number(fs)", "2"},
    // Removing the background takes the corner's colour out: a one-colour frame draws nothing.
    FamilyRows::Do("surface_set_target(surf); draw_clear(c_red); draw_sprite(half, 0, 0, 0); surface_reset_target();"), {"surface_getpixel(surf, 4, 4)", "255"},
    FamilyRows::Do("w = sprite_duplicate(spr_white); sprite_set_alpha_from_sprite(w, sprite_duplicate(spr_black));surface_set_target(surf); draw_clear(c_red); draw_sprite(w, 0, 0, 0); surface_reset_target();"), {"surface_getpixel(surf, 4, 4)", "255"},
    FamilyRows::Do("surface_set_target(surf); draw_clear(c_black); draw_sprite_tiled_ext(spr_white, 0, 0, 0, 1, 1, c_lime, 1);surface_reset_target();"), {"surface_getpixel(surf, 12, 12)", "65280"},
};

// Read in a Draw event once the screen has been drawn.
const std::vector<SRow> kScreenRows = {
    FamilyRows::Do("sc = sprite_create_from_screen(0, 0, 4, 4, false, false, 0, 0);"), {"sprite_get_width(sc)", "4"},
    FamilyRows::Do("sprite_add_from_screen(sc, 0, 0, 4, 4, false, false);"), {"sprite_get_number(sc)", "2"},
    FamilyRows::Do("surface_set_target(surf); draw_clear(c_black); draw_sprite(sc, 1, 0, 0); surface_reset_target();"), {"surface_getpixel(surf, 1, 1)", "255"},
    // An error report ends this headless game, so it comes last.
    {"sprite_delete(d)", "0"},
};

const char* kDrawing =
    "draw_sprite_tiled(spr_blue, 0, 0, 0);"
    "draw_sprite(spr_red, 0, 0, 0);"
    "draw_sprite_stretched(spr_white, 0, 0, 20, 64, 8);"
    "draw_sprite_ext(spr_white, 0, 80, 0, 2, 2, 0, c_lime, 1);"
    "draw_sprite_part(strip, 1, 0, 0, 4, 4, 130, 0);"
    "draw_sprite_part_ext(spr_white, 0, 0, 0, 4, 4, 140, 0, 2, 2, c_red, 1);"
    "draw_sprite_general(spr_white, 0, 0, 0, 16, 16, 160, 0, 1, 1, 0, c_red, c_red, c_red, c_red, 1);"
    "draw_sprite_stretched_ext(spr_white, 0, 180, 0, 10, 10, c_lime, 1);"
    "draw_sprite_pos(spr_white, 0, 200, 0, 220, 0, 220, 20, 200, 20, 1);"
    "draw_sprite(strip, -1, 260, 0);"
    "draw_sprite(fs, 0, 280, 0);";

TEST(EndToEndFamily, Sprites) {
  SGame g;
  g.sprites = {{"spr_red", 32, 16, 0xFFFF0000u},
               {"spr_white", 16, 16, 0xFFFFFFFFu},
               {"spr_black", 16, 16, 0xFF000000u},
               {"spr_blue", 16, 16, 0xFF0000FFu}};
  int32_t self = g.AddObject("obj_self", {Event(kCreate, 0, "image_blend = c_lime;"), Event(kDraw, 0, "draw_self();")},
                             1);
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0, FamilyRows::Text("row", kRows) + "image_index = 1; image_speed = 0; frames = 0;"),
       Event(kStep, 0, "frames += 1;"),
       Event(kDraw, 0,
             std::string(kDrawing) + "if (frames == 3) {" + FamilyRows::Text("screen", kScreenRows) + "}")});
  g.objects[size_t(ctl)].depth = 10;  // drawn first, under obj_self
  g.Place(ctl, 0, 0);
  g.Place(self, 240, 0);
  SRunOptions o;
  o.maxFrames = 8;
  o.gameFiles = {{"strip.png", StripPng({0xFF00FF00u, 0xFFFFFF00u}, 16)}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 2)
      f.Note(FamilyRows::Pixels(f, {{300, 230}, {5, 5}, {60, 26}, {60, 30}, {110, 30}, {114, 40}, {132, 2},
                                     {136, 2}, {146, 6}, {149, 6}, {165, 5}, {185, 5}, {210, 10}, {245, 5},
                                     {265, 5}, {282, 2}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", kRows);
  FamilyRows::Expect(r, "screen", kScreenRows);
  EXPECT_NE(r.output.find("Trying to delete non-existing sprite."), std::string::npos) << r.Describe();
  // The report names the object whose code failed.
  EXPECT_NE(r.output.find("at Object.obj_ctl.Draw.0"), std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // Tiled blue to the far corner; red; stretched white and blue under it;
  // lime scaled x2 and blue beside; the yellow part of the strip and blue
  // beside; red part scaled x2 and blue beside; red general; lime stretched;
  // white corners; lime draw_self; the yellow current frame; the red surface sprite.
  EXPECT_EQ(r.notes[0],
            "ff0000ff ffff0000 ffffffff ff0000ff ff00ff00 ff0000ff ffffff00 ff0000ff ffff0000 ff0000ff ffff0000 "
            "ff00ff00 ffffffff ff00ff00 ffffff00 ffff0000 ")
      << r.Describe();
}

// Sprites made from a surface or the screen act on themselves: duplicated,
// assigned to, and their instances' boxes refreshed, with the game's own
// first sprite left alone.
const std::vector<SRow> kMadeRows = {
    FamilyRows::Do("surf = surface_create(32, 32); surface_set_target(surf); draw_clear(c_red); surface_reset_target();"
                   "cs = sprite_create_from_surface(surf, 0, 0, 12, 6, false, false, 0, 0); dd = sprite_duplicate(cs);"),
    {"string(sprite_get_width(dd)) + \"x\" + string(sprite_get_height(dd)) + \"/\" + string(sprite_get_number(dd))",
     "12x6/1"},
    FamilyRows::Do("cs2 = sprite_create_from_surface(surf, 0, 0, 5, 3, false, false, 0, 0); sprite_assign(cs2, dd);"),
    {"string(sprite_get_width(cs2)) + \"x\" + string(sprite_get_height(cs2))", "12x6"},
    {"string(sprite_get_width(spr_first)) + \"x\" + string(sprite_get_height(spr_first))", "16x16"},
    FamilyRows::Do("inst = instance_create(100, 100, obj_shown); inst.sprite_index = cs;"),
    {"string(inst.bbox_left) + \",\" + string(inst.bbox_top)", "100,100"},
    FamilyRows::Do("sprite_set_offset(cs, 4, 2);"),
    {"string(inst.bbox_left) + \",\" + string(inst.bbox_top)", "96,98"},
    FamilyRows::Do("sprite_set_bbox_mode(cs, 2); sprite_set_bbox(cs, 2, 1, 5, 4);"),
    {"string(inst.bbox_left) + \",\" + string(inst.bbox_top)", "98,99"},
};
const std::vector<SRow> kFromScreenRows = {
    FamilyRows::Do("sc = sprite_create_from_screen(0, 0, 6, 4, false, false, 0, 0); sd = sprite_duplicate(sc);"),
    {"string(sprite_get_width(sd)) + \"x\" + string(sprite_get_height(sd))", "6x4"},
    FamilyRows::Do("sprite_assign(sc, dd);"),
    {"string(sprite_get_width(sc)) + \"x\" + string(sprite_get_height(sc))", "12x6"},
    {"string(sprite_get_width(spr_first)) + \"/\" + string(sprite_get_number(spr_first))", "16/1"},
    // The game file's sprite has no frame images of its own to add beside; the report ends this game.
    FamilyRows::Do("sprite_add_from_surface(spr_first, surf, 0, 0, 4, 4, false, false);"),
};

TEST(EndToEndFamily, SpritesMadeFromSurfaceOrScreenActOnThemselves) {
  SGame g;
  g.sprites = {{"spr_first", 16, 16, 0xFF0000FFu}};
  g.AddObject("obj_shown", {});
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, FamilyRows::Text("made", kMadeRows) + "frames = 0;"),
                  Event(kStep, 0, "frames += 1;"),
                  Event(kDraw, 0,
                        "draw_sprite(dd, 0, 200, 200); draw_sprite(spr_first, 0, 250, 200);"
                        "if (frames == 3) {" + FamilyRows::Text("screen", kFromScreenRows) + "}")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 6;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) f.Note(FamilyRows::Pixels(f, {{205, 202}, {255, 205}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "made", kMadeRows);
  FamilyRows::Expect(r, "screen", kFromScreenRows);
  EXPECT_NE(r.output.find("sprite_add_from_surface: the sprite must be duplicated before frames are added to it"),
            std::string::npos)
      << r.Describe();
  // The copy of the surface sprite is red; the first sprite stays blue.
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "ffff0000 ff0000ff ") << r.Describe();
}

// A sprite whose origin moves far from its frame is still drawn where its
// frame lands in the view: its culling radius follows the new origin.
TEST(EndToEndFamily, ASpriteMovedByItsOriginIsNotCulledInTheView) {
  SGame g;
  g.sprites = {{"spr_red", 16, 16, 0xFFFF0000u}};
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, "sprite_set_offset(spr_red, 200, 0);"),
                                        Event(kDraw, 0,
                                              "draw_sprite_ext(spr_red, 0, 400, 60, 1, 1, 0, c_white, 1);")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    // Drawn at 400 - 200: columns 200..215 of the 320-wide view.
    if (f.number == 2) f.Note(FamilyRows::Pixels(f, {{205, 65}, {215, 65}, {216, 65}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "ffff0000 ffff0000 ff000000 ") << r.Describe();
}

// An origin at the 32-bit limit still gives a culling radius (the squared
// distance to a corner passes 64-bit integers), so the frame it puts in the
// view is drawn: at -2147483520 + 2147483648 = 128 on both axes.
TEST(EndToEndFamily, ASpriteWithAnOriginAtThe32BitLimitIsDrawnWhereItLands) {
  SGame g;
  g.sprites = {{"spr_red", 16, 16, 0xFFFF0000u}};
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, "sprite_set_offset(spr_red, -2147483648, -2147483648);"),
                  Event(kDraw, 0, "draw_sprite(spr_red, 0, -2147483520, -2147483520);")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) f.Note(FamilyRows::Pixels(f, {{130, 130}, {143, 143}, {144, 130}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "ffff0000 ffff0000 ff000000 ") << r.Describe();
}

// A sprite of the game file keeps no frame bitmaps (it draws from the
// texture pages): asked for its automatic box again, it measures its masks,
// here full, rather than keeping the inverted start box (15, 15, 0, 0), and
// a point query at the corner of an instance of it finds that instance.
TEST(EndToEndFamily, AGameFileSpriteSwitchedBackToTheAutomaticBoxKeepsItsBox) {
  SGame g;
  g.sprites = {{"spr_red", 16, 16, 0xFFFF0000u}};
  int32_t target = g.AddObject("obj_target", {}, 0);
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "sprite_set_bbox_mode(spr_red, 1); sprite_set_bbox_mode(spr_red, 0);"
             "show_debug_message(\"box \" + string(sprite_get_bbox_left(spr_red)) + \" \" +"
             " string(sprite_get_bbox_top(spr_red)) + \" \" + string(sprite_get_bbox_right(spr_red)) + \" \" +"
             " string(sprite_get_bbox_bottom(spr_red)));"
             "show_debug_message(\"found \" + string(collision_point(115, 115, obj_target, false, true) != noone));"
             "game_end();")});
  g.Place(target, 100, 100);
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("box 0 0 15 15")) << r.Describe();
  EXPECT_TRUE(r.Printed("found 1")) << r.Describe();
}

}  // namespace
