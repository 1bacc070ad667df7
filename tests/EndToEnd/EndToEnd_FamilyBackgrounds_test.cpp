// The background and tile families in a running game: backgrounds made from
// colours, gradients, surfaces, the screen and an image file beside the game,
// duplicated, assigned, saved and loaded back, every draw_background form read
// back from the frame; tiles added, changed, found and removed by layer.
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

// 32 x 32: red top left, lime top right, blue bottom left, white bottom right.
std::string QuartersPng() {
  const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  std::vector<uint8_t> px(32 * 32 * 4);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      uint32_t c = colours[(y / 16) * 2 + x / 16];
      uint8_t* p = &px[(size_t(y) * 32 + x) * 4];
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = uint8_t(c >> 24);
    }
  uint32_t bytes = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), 32, 32, &bytes);
  std::string out(reinterpret_cast<const char*>(png), bytes);
  MEM_FREE(png);
  return out;
}

// Clears the 64 x 64 scratch surface and draws into it until surface_reset_target.
const char* kOnSurface = "surface_set_target(global.surf); draw_clear(c_black);";

const std::vector<SRow> kBackgroundRows = {
    FamilyRows::Do("b = background_create_colour(32, 16, c_red);"), {"b", "0"},
    {"background_exists(b)", "1"},
    {"background_exists(99)", "0"},
    {"background_get_width(b)", "32"},
    {"background_get_height(b)", "16"},
    {"background_get_width(99)", "-1"},
    {"background_get_name(b)", "__newbackground0"},
    {"background_name(99)", "<undefined>"},
    {"background_get_transparent(b)", "0"},
    {"background_get_smooth(b)", "0"},
    {"background_get_preload(b)", "1"},
    {"texture_get_width(background_get_texture(b))", "1"},
    FamilyRows::Do("u = background_get_uvs(b);"), {"string(u[0]) + \",\" + string(u[1]) + \",\" + string(u[2]) + \",\" + string(u[3])", "0,0,1,1"},
    // Kind 0 runs left to right: the third of four columns is half way.
    FamilyRows::Do("g = background_create_gradient(4, 4, c_black, c_white, 0); onsurf(); draw_background(g, 0, 0);surface_reset_target();"), {"surface_getpixel(global.surf, 2, 0)", "8421504"},
    FamilyRows::Do("c = background_create_color(8, 8, c_blue); onsurf(); draw_background(c, 0, 0); surface_reset_target();"), {"surface_getpixel(global.surf, 7, 7)", "16711680"},
    FamilyRows::Do("q = background_add(\"quarters.png\", false, false);"), {"background_get_width(q)", "32"},
    {"background_add(\"missing.png\", false, false)", "-1"},
    // Removing the background takes the bottom-left pixel's colour (blue) out.
    FamilyRows::Do("tq = background_add(\"quarters.png\", true, false);"), {"background_get_transparent(tq)", "1"},
    FamilyRows::Do("onsurf(); draw_background(tq, 0, 0); surface_reset_target();"), {"string(surface_getpixel(global.surf, 4, 20)) + \" \" + string(surface_getpixel(global.surf, 4, 4))", "0 255"},
    FamilyRows::Do("d = background_duplicate(b);"), {"background_get_width(d)", "32"},
    FamilyRows::Do("background_assign(d, g);"), {"background_get_width(d)", "4"},
    {"background_replace(d, \"quarters.png\", false, false)", "1"},
    {"background_get_height(d)", "32"},
    // The older file forms are not supported: -1, and the background stays as it was.
    {"background_add_background(\"quarters.png\")", "-1"},
    {"background_replace_background(d, \"quarters.png\")", "-1"},
    {"background_get_height(d)", "32"},
    {"background_delete(d)", "1"},
    {"background_exists(d)", "0"},
    FamilyRows::Do("background_save(b, \"b.png\"); s = background_add(\"b.png\", false, false);"), {"background_get_height(s)", "16"},
    FamilyRows::Do("w = background_create_colour(8, 8, c_white); background_set_alpha_from_background(w, background_create_colour(8, 8, c_black)); surface_set_target(global.surf); draw_clear(c_red);draw_background(w, 0, 0); surface_reset_target();"), {"surface_getpixel(global.surf, 4, 4)", "255"},
    FamilyRows::Do("fs = background_create_from_surface(global.surf, 0, 0, 8, 4, false, false);"), {"background_get_height(fs)", "4"},
    // Tiled over the room from the file's quarters: the second tile's red, then at half scale lime.
    FamilyRows::Do("onsurf(); draw_background_tiled(q, 0, 0); surface_reset_target();"), {"surface_getpixel(global.surf, 40, 8)", "255"},
    FamilyRows::Do("onsurf(); draw_background_tiled_ext(q, 0, 0, 0.5, 0.5, c_white, 1); surface_reset_target();"), {"surface_getpixel(global.surf, 28, 4)", "65280"},
};

const std::vector<SRow> kScreenRows = {
    FamilyRows::Do("sb = background_create_from_screen(0, 0, 4, 4, false, false);"), {"background_get_width(sb)", "4"},
    FamilyRows::Do("onsurf(); draw_background(sb, 0, 0); surface_reset_target();"), {"surface_getpixel(global.surf, 1, 1)", "255"},
};

const char* kDrawing =
    "draw_background(q, 0, 0);"
    "draw_background_ext(q, 40, 0, 2, 2, 0, c_white, 1);"
    "draw_background_part(q, 16, 0, 16, 16, 120, 0);"
    "draw_background_part_ext(q, 0, 16, 16, 16, 150, 0, 2, 2, c_white, 1);"
    "draw_background_general(q, 16, 16, 16, 16, 190, 0, 1, 1, 0, c_red, c_red, c_red, c_red, 1);"
    "draw_background_stretched(q, 210, 0, 64, 64);"
    "draw_background_stretched_ext(q, 0, 100, 8, 8, c_lime, 1);";

TEST(EndToEndFamily, Backgrounds) {
  SGame g;
  g.scripts.push_back({"onsurf", kOnSurface});
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0,
                        "global.surf = surface_create(64, 64);" + FamilyRows::Text("row", kBackgroundRows) + "frames = 0;"),
                  Event(kStep, 0, "frames += 1;"),
                  Event(kDraw, 0,
                        std::string(kDrawing) + "if (frames == 3) {" + FamilyRows::Text("screen", kScreenRows) +
                            "background_delete(99); }")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 8;
  o.gameFiles = {{"quarters.png", QuartersPng()}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 2)
      f.Note(FamilyRows::Pixels(f, {{4, 4}, {20, 4}, {4, 20}, {20, 20}, {44, 4}, {76, 4}, {124, 4}, {140, 4},
                                     {178, 28}, {195, 5}, {215, 5}, {250, 5}, {6, 106}, {12, 106}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", kBackgroundRows);
  FamilyRows::Expect(r, "screen", kScreenRows);
  EXPECT_NE(r.output.find("Trying to delete non-existing background."), std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // The quarters; at twice the size; the lime part alone and black beside; the
  // blue part twice the size; white tinted red; stretched quarters; the white
  // quarter of the stretched, tinted lime, and black beyond it.
  EXPECT_EQ(r.notes[0],
            "ffff0000 ff00ff00 ff0000ff ffffffff ffff0000 ff00ff00 ff00ff00 ff000000 ff0000ff ffff0000 ffff0000 "
            "ff00ff00 ff00ff00 ff000000 ")
      << r.Describe();
}

// Run at the third step, after the room has drawn (and sorted) its tiles.
const std::vector<SRow> kTileRows = {
    {"tile_get_count()", "3"},
    {"t3 - 10000000", "1"},
    {"tile_exists(t1)", "1"},
    {"tile_exists(t1 + 100)", "0"},
    {"tile_get_x(t1)", "100"},
    {"tile_get_y(t1)", "120"},
    {"tile_get_left(t2)", "16"},
    {"tile_get_top(t3)", "16"},
    {"tile_get_width(t1)", "16"},
    {"tile_get_height(t1)", "16"},
    {"tile_get_depth(t3)", "3"},
    {"tile_get_visible(t1)", "1"},
    {"tile_get_xscale(t1)", "1"},
    {"tile_get_yscale(t1)", "1"},
    {"tile_get_blend(t1)", "16777215"},
    {"tile_get_alpha(t1)", "1"},
    {"tile_get_background(t1) == global.q", "1"},
    // In the room's drawing order (descending depth): the first added, at depth 3, now last.
    FamilyRows::Do("ids = tile_get_ids();"), {"string(array_length_1d(ids)) + \" \" + string(ids[2] == t3)", "3 1"},
    {"tile_get_id(0) == t1", "1"},
    {"tile_get_id(-1)", "-1"},
    {"tile_get_id(3)", "-1"},
    FamilyRows::Do("ids = tile_get_ids_at_depth(5);"), {"string(array_length_1d(ids)) + \" \" + string(ids[1] == t2)", "2 1"},
    FamilyRows::Do("ids = tile_get_ids_at_depth(1000);"), {"string(array_length_1d(ids)) + \" \" + string(ids[0])", "1 0"},
    FamilyRows::Do("tile_set_position(t1, 10, 130);"), {"tile_get_x(t1)", "10"},
    FamilyRows::Do("tile_set_visible(t1, 0);"), {"tile_get_visible(t1)", "0"},
    FamilyRows::Do("tile_set_background(t1, 7);"), {"tile_get_background(t1)", "7"},
    FamilyRows::Do("tile_set_region(t1, 16, 16, 8, 4);"), {"string(tile_get_left(t1)) + \" \" + string(tile_get_height(t1))", "16 4"},
    FamilyRows::Do("tile_set_scale(t2, 2, 3);"), {"string(tile_get_xscale(t2)) + \" \" + string(tile_get_yscale(t2))", "2 3"},
    FamilyRows::Do("tile_set_blend(t2, c_red);"), {"tile_get_blend(t2)", "255"},
    FamilyRows::Do("tile_set_alpha(t2, 0.25);"), {"tile_get_alpha(t2)", "0.25"},
    FamilyRows::Do("tile_set_depth(t2, 7);"), {"tile_get_depth(t2)", "7"},
    {"tile_get_id(1) == t2", "1"},  // kept its place in the list
    {"tile_layer_find(3, 185, 125) == t3", "1"},
    {"tile_layer_find(3, 0, 0)", "-1"},
    FamilyRows::Do("tile_layer_shift(3, 10, -20);"), {"string(tile_get_x(t3)) + \" \" + string(tile_get_y(t3))", "190 100"},
    FamilyRows::Do("tile_layer_depth(3, 4);"), {"tile_get_depth(t3)", "4"},
    FamilyRows::Do("tile_layer_hide(4);"), {"tile_get_visible(t3)", "0"},
    FamilyRows::Do("tile_layer_show(4);"), {"tile_get_visible(t3)", "1"},
    FamilyRows::Do("tile_layer_delete_at(4, 195, 105);"), {"tile_exists(t3)", "0"},
    FamilyRows::Do("tile_layer_delete(7);"), {"tile_exists(t2)", "0"},
    FamilyRows::Do("tile_delete(t1);"), {"tile_get_count()", "0"},
    {"tile_add(99, 0, 0, 16, 16, 0, 0, 0)", "-1"},  // reports, so it comes last
};

TEST(EndToEndFamily, Tiles) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "global.q = background_add(\"quarters.png\", false, false);"
             "t3 = tile_add(global.q, 0, 16, 16, 16, 180, 120, 3);"
             "t1 = tile_add(global.q, 0, 0, 16, 16, 100, 120, 5);"
             "t2 = tile_add(global.q, 16, 0, 16, 16, 140, 120, 5);"
             "frames = 0;"),
       Event(kStep, 0, "frames += 1; if (frames == 3) {" + FamilyRows::Text("row", kTileRows) + "}")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 8;
  o.gameFiles = {{"quarters.png", QuartersPng()}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) f.Note(FamilyRows::Pixels(f, {{105, 125}, {145, 125}, {185, 125}, {120, 125}}));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", kTileRows);
  EXPECT_NE(r.output.find("Background does not exist."), std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // The three tiles' parts of the quarters drawn by the room, black between.
  EXPECT_EQ(r.notes[0], "ffff0000 ff00ff00 ff0000ff ff000000 ") << r.Describe();
}

}  // namespace
