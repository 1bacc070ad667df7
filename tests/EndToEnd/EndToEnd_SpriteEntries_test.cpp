// Sprite entries of the asset file as a running game sees them: an entry whose
// manual box reaches outside its frame, or that holds more masks than frames
// (or a negative mask count), still loads, its box kept as the entry gives it
// and its masks used for precise tests; a vector sprite whose box goes manual and
// back takes its box from the vector bounds again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sprite/VectorBody.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

const char* kBoxOf =
    "return string(sprite_get_bbox_left(argument0)) + \",\" + string(sprite_get_bbox_top(argument0)) + \",\""
    " + string(sprite_get_bbox_right(argument0)) + \",\" + string(sprite_get_bbox_bottom(argument0));";

SRunResult RunHeadless(const SGame& g) {
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 10;
  return RunGame(g, options);
}

TEST(EndToEndSpriteEntries, OddBoxesAndMaskCountsLoadAndServeTheGame) {
  SGame g;
  g.sprites.push_back({"spr_wide", 16, 16, 0xFF00FF00u, 0, 0});
  g.sprites.push_back({"spr_bare", 16, 16, 0xFF0000FFu, 0, 0});
  g.adjustSprite = [](size_t index, AssetWriter::SSpriteEntryRecord& r) {
    r.precise = true;
    if (index == 1) {
      r.maskCountOverride = -1;
      return;
    }
    r.bboxMode = 2;
    r.left = -5, r.top = -3, r.right = 40, r.bottom = 99;
    // The first mask (the one frame 0 uses) is solid on its left half only.
    std::vector<uint8_t> left(16 * 16, 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 8; ++x) left[size_t(y * 16 + x)] = 1;
    r.masks = {left, std::vector<uint8_t>(16 * 16, 1), std::vector<uint8_t>(16 * 16, 0)};
  };
  g.scripts.push_back({"boxof", kBoxOf});
  int32_t a = g.AddObject("obj_wide", {}, 0);
  int32_t b = g.AddObject("obj_bare", {}, 1);
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kStep, 0,
             "show_debug_message(\"wide \" + boxof(spr_wide) + \" inst \" + string(obj_wide.bbox_left) + \",\""
             "  + string(obj_wide.bbox_right) + \" masks \""
             "  + string(collision_point(104, 104, obj_wide, true, false) == obj_wide.id)"
             "  + string(collision_point(112, 104, obj_wide, true, false) == noone));"
             // Without masks the box decides.
             "show_debug_message(\"bare \" + string(collision_point(212, 104, obj_bare, true, false) == obj_bare.id));"
             "game_end();")});
  g.Place(ctl, 0, 0);
  g.Place(a, 100, 100);
  g.Place(b, 200, 100);

  SRunResult r = RunHeadless(g);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("wide -5,-3,40,99 inst 95,140 masks 11")) << r.Describe();
  EXPECT_TRUE(r.Printed("bare 1")) << r.Describe();
}

TEST(EndToEndSpriteEntries, AVectorSpriteBoxReturnsToItsBoundsFromManual) {
  SGame g;
  g.sprites.push_back({"spr_shape", 4, 4, 0xFFFFFFFFu, 0, 0});
  g.adjustSprite = [](size_t, AssetWriter::SSpriteEntryRecord& r) {
    r.frames.clear();
    r.specialKind = 1;
    r.specialBody = vector_body::MakeBody(0);
  };
  g.scripts.push_back({"boxof", kBoxOf});
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kStep, 0,
             "show_debug_message(\"shape \" + boxof(spr_shape));"
             "sprite_set_bbox_mode(spr_shape, 2); sprite_set_bbox(spr_shape, 1, 2, 3, 4);"
             "show_debug_message(\"manual \" + boxof(spr_shape));"
             "sprite_set_bbox_mode(spr_shape, 1);"
             "show_debug_message(\"full \" + boxof(spr_shape));"
             "sprite_set_bbox_mode(spr_shape, 2); sprite_set_bbox(spr_shape, 1, 2, 3, 4);"
             "sprite_set_bbox_mode(spr_shape, 0);"
             "show_debug_message(\"automatic \" + boxof(spr_shape));"
             "game_end();")});
  g.Place(ctl, 0, 0);

  SRunResult r = RunHeadless(g);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // The entry's box as written first; the vector bounds are 0..20 across and 0..15 down.
  EXPECT_TRUE(r.Printed("shape 0,0,3,3")) << r.Describe();
  EXPECT_TRUE(r.Printed("manual 1,2,3,4")) << r.Describe();
  EXPECT_TRUE(r.Printed("full 0,0,20,15")) << r.Describe();
  EXPECT_TRUE(r.Printed("automatic 0,0,20,15")) << r.Describe();
}

// A vector-sprite file of a few kilobytes whose counts ask for more than 1 GB
// of collision masks is refused as a bitmap entry would be; a modest one loads.
TEST(EndToEndSpriteEntries, AVectorFileAskingForHugeMasksIsRefused) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0,
                        "show_debug_message(\"huge \" + string(sprite_add(\"huge.zrs\", 1, false, false, 0, 0))"
                        "  + \" small \" + string(sprite_add(\"small.zrs\", 1, false, false, 0, 0)));"
                        "game_end();")});
  g.Place(ctl, 0, 0);
  auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 10;
  // 17 masks of 8192 x 8192 are 1.07 GB.
  options.gameFiles = {{"huge.zrs", text(vector_body::MakeBody(17, 2, 8192, 8192))},
                       {"small.zrs", text(vector_body::MakeBody(2, 2, 64, 64))}};
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("huge -1 small 0")) << r.Describe();
}

}  // namespace
