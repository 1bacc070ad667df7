// A game that adds a skeleton sprite from ".json" files in its game folder at
// run time and shows it on three instances: each draws its own animation and
// skin (a copy keeps them), and collides by its own bounding polygon.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Animation/SkeletonFixture.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

std::string PagePng() {
  std::vector<uint8_t> px = skeleton_fixture::PagePixels();
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), 24, 8, &size);
  std::string bytes(reinterpret_cast<const char*>(png), size);
  MEM_FREE(png);
  return bytes;
}

TEST(EndToEndSkeleton, JsonSkeletonAddedAtRunTimeDrawsEachInstancesOwnPose) {
  SGame g;
  int32_t hero = g.AddObject("obj_hero", {Event(kOther, 58, "global.updates += 1;")});
  // Three heroes: red with the arm up, blue with the arm down, and a copy of the blue one.
  std::string create =
      "global.updates = 0;"
      "global.reported = 0;"
      "global.spr = sprite_add(\"hero.json\", 0, false, false, 0, 0);"
      "show_debug_message(\"frames \" + string(sprite_get_number(global.spr)));"
      "global.a = instance_create(60, 120, obj_hero);"
      "with (global.a) { sprite_index = global.spr; skeleton_animation_set(\"up\"); skeleton_skin_set(\"red\");"
      "  show_debug_message(\"image_number \" + string(image_number)); }"
      "global.b = instance_create(160, 120, obj_hero);"
      "with (global.b) { sprite_index = global.spr; skeleton_animation_set(\"down\"); skeleton_skin_set(\"blue\");"
      "  global.c = instance_copy(false); }"
      "with (global.c) { x = 260; show_debug_message(\"copy \" + skeleton_animation_get() + \" \" + skeleton_skin_get()); }";
  std::string step =
      "if (global.updates > 0 && global.reported == 0) {"
      "  global.reported = 1;"
      "  show_debug_message(\"updated\");"
      "  show_debug_message(\"inside \" + string(collision_point(63, 123, obj_hero, true, false) == global.a));"
      "  show_debug_message(\"corner \" + string(collision_point(67, 127, obj_hero, true, false) == noone));"
      "  show_debug_message(\"box corner \" + string(collision_point(67, 127, obj_hero, false, false) == global.a));"
      "}";
  int32_t control = g.AddObject("obj_control", {Event(kCreate, 0, create), Event(kStep, 0, step)});
  (void)hero;
  g.Place(control, 0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  o.gameFiles = {{"hero.json", skeleton_fixture::kJson},
                 {"hero.atlas", skeleton_fixture::kAtlas},
                 {"page.png", PagePng()}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 5) {
      const int32_t at[][2] = {{60, 120}, {60, 90}, {60, 150}, {160, 120}, {160, 150}, {160, 90}, {260, 120},
                               {260, 150}};
      std::string text;
      for (const auto& p : at) {
        char one[16];
        snprintf(one, sizeof one, "%08x ", f.Pixel(p[0], p[1]));
        text += one;
      }
      f.Note(text);
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("frames 2147483647")) << r.Describe();
  EXPECT_TRUE(r.Printed("image_number 60")) << r.Describe();  // 1 s at the room's 60 frames a second
  EXPECT_TRUE(r.Printed("copy down blue")) << r.Describe();
  EXPECT_TRUE(r.Printed("updated")) << r.Describe();
  EXPECT_TRUE(r.Printed("inside 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("corner 1")) << r.Describe();  // in the box, outside the diamond
  EXPECT_TRUE(r.Printed("box corner 1")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  // Red body and green arm above; blue body and green arm below, twice; black where no arm is.
  EXPECT_EQ(r.notes[0],
            "ffff0000 ff00ff00 ff000000 ff0000ff ff00ff00 ff000000 ff0000ff ff00ff00 ")
      << r.Describe();
}

// One instance a of obj_hero at (60, 120) with the skeleton sprite; the
// control object runs step once its Create has made it.
SRunResult RunWithHero(const std::string& step) {
  SGame g;
  g.AddObject("obj_hero", {});
  int32_t control = g.AddObject(
      "obj_control",
      {Event(kCreate, 0,
             "done = false; spr = sprite_add(\"hero.json\", 0, false, false, 0, 0);"
             "a = instance_create(60, 120, obj_hero); a.sprite_index = spr;"),
       Event(kStep, 0, step)});
  g.Place(control, 0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  o.gameFiles = {{"hero.json", skeleton_fixture::kJson},
                 {"hero.atlas", skeleton_fixture::kAtlas},
                 {"page.png", PagePng()}};
  return RunGame(g, o);
}

// A rectangle that holds a skeleton's whole bounding polygon, or lies wholly
// inside it, crosses none of its edges and still collides, as the ellipse of
// the same box does; one beside the polygon does not.
TEST(EndToEndSkeleton, RectangleAroundOrInsideTheBoundingPolygonCollides) {
  std::string step =
      "if (!done) { done = true;"
      "  show_debug_message(\"around \" + string(collision_rectangle(0, 0, 300, 230, obj_hero, true, false) == a));"
      "  show_debug_message(\"inside \" + string(collision_rectangle(58, 118, 62, 122, obj_hero, true, false) == a));"
      "  show_debug_message(\"ellipse \" + string(collision_ellipse(0, 0, 300, 230, obj_hero, true, false) == a));"
      "  show_debug_message(\"beside \" + string(collision_rectangle(80, 80, 120, 110, obj_hero, true, false)));"
      "  game_end(); }";
  SRunResult r = RunWithHero(step);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("around 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("inside 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("ellipse 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("beside -4")) << r.Describe();
}

// mp_grid_add_instances takes a skeleton instance's box from its bounding
// polygon: the precise cells it blocks are the diamond's, not only the cell
// that holds the instance's origin.
TEST(EndToEndSkeleton, MotionGridBlocksTheCellsOfTheBoundingPolygon) {
  std::string step =
      "if (!done) { done = true; grid = mp_grid_create(0, 0, 40, 40, 4, 4); mp_grid_add_instances(grid, obj_hero, true);"
      "  for (v = 26; v <= 33; v += 1) { row = \"row \";"
      "    for (h = 11; h <= 18; h += 1) if (mp_grid_get_cell(grid, h, v) == -1) row += \"#\"; else row += \".\";"
      "    show_debug_message(row); }"
      "  game_end(); }";
  SRunResult r = RunWithHero(step);
  ASSERT_TRUE(r.exited) << r.Describe();
  std::vector<std::string> rows;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("row ", 0) == 0) rows.push_back(line.substr(4));
  // Cells of 4 x 4 around the diamond of radius 10 at (60, 120).
  EXPECT_EQ(rows, (std::vector<std::string>{"........", "...##...", "..####..", ".######.", ".######.", "..####..",
                                            "...##...", "........"}))
      << r.Describe();
}

}  // namespace
