// The skeleton family in a running game: an instance showing a skeleton
// sprite added from ".json" files beside the game drives its tracks, mixes,
// skin, attachments and bones; the sprite's animations, skins and slots are
// listed; draw_skeleton and its forms are read back from the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Animation/SkeletonFixture.h"
#include "support/FamilyRows.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::SRow;

namespace {

std::string PagePng() {
  std::vector<uint8_t> px = skeleton_fixture::PagePixels();
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(px.data(), 24, 8, &size);
  std::string bytes(reinterpret_cast<const char*>(png), size);
  MEM_FREE(png);
  return bytes;
}

// Run by an instance whose sprite is the skeleton (global.spr).
const std::vector<SRow> kInstanceRows = {
    {"skeleton_animation_set(\"up\")", "1"},
    {"skeleton_animation_get()", "up"},
    {"skeleton_animation_set_ext(\"turn\", 1)", "1"},
    {"skeleton_animation_get_ext(1)", "turn"},
    {"skeleton_animation_get_ext(5)", ""},
    {"skeleton_animation_get_duration(\"turn\")", "1"},
    {"skeleton_animation_get_duration(\"nope\")", "0"},
    {"skeleton_animation_clear(1)", "0"},
    {"skeleton_animation_get_ext(1)", ""},
    {"skeleton_animation_mix(\"up\", \"down\", 0.5)", "1"},
    {"skeleton_skin_set(\"blue\")", "1"},
    {"skeleton_skin_get()", "blue"},
    // "body" is in the red and the blue skin: the current skin's stays (drawn blue below).
    FamilyRows::Do("skeleton_attachment_set(\"body\", \"body\");"), {"skeleton_attachment_get(\"body\")", "body"},
    {"skeleton_attachment_get(\"arm\")", "patch"},
    {"skeleton_attachment_set(\"arm\", 999)", "1"},  // no such sprite: the slot is cleared
    {"skeleton_attachment_get(\"arm\")", ""},
    {"skeleton_attachment_create(\"dot\", spr_white, 0, 0, 0, 1, 1, 0)", "1"},
    FamilyRows::Do("skeleton_attachment_set(\"arm\", \"dot\");"), {"skeleton_attachment_get(\"arm\")", "dot"},
    {"skeleton_collision_draw_set(false)", "1"},
    FamilyRows::Do("m = ds_map_create();"), {"skeleton_bone_data_get(\"arm\", m)", "1"},
    {"ds_map_find_value(m, \"parent\")", "root"},
    {"skeleton_bone_data_get(\"nope\", m)", "0"},
    FamilyRows::Do("ds_map_replace(m, \"x\", 5);"), {"skeleton_bone_data_set(\"arm\", m)", "1"},
    FamilyRows::Do("m2 = ds_map_create(); skeleton_bone_data_get(\"arm\", m2);"), {"ds_map_find_value(m2, \"x\")", "5"},
    FamilyRows::Do("m3 = ds_map_create();"), {"skeleton_bone_state_get(\"arm\", m3)", "1"},
    {"ds_map_exists(m3, \"worldX\")", "1"},
    FamilyRows::Do("ds_map_replace(m3, \"angle\", 45);"), {"skeleton_bone_state_set(\"arm\", m3)", "1"},
    FamilyRows::Do("m4 = ds_map_create(); skeleton_bone_state_get(\"arm\", m4);"), {"ds_map_find_value(m4, \"angle\")", "45"},
    // The sprite's lists (these built-ins answer -1).
    FamilyRows::Do("l = ds_list_create();"), {"skeleton_animation_list(global.spr, l)", "-1"},
    {"string(ds_list_size(l)) + \" \" + ds_list_find_value(l, 0)", "3 up"},
    FamilyRows::Do("l = ds_list_create(); skeleton_skin_list(global.spr, l);"), {"ds_list_size(l)", "3"},
    FamilyRows::Do("l = ds_list_create(); skeleton_slot_data(global.spr, l); s = ds_list_find_value(l, 1);"), {"string(ds_list_size(l)) + \" \" + ds_map_find_value(s, \"name\") + \" \" + ds_map_find_value(s, \"bone\") + \" \" + ds_map_find_value(s, \"attachment\")", "3 arm arm patch"},
};

// Run by an instance with a plain sprite.
const std::vector<SRow> kPlainRows = {
    {"skeleton_animation_set(\"up\")", "-1"},
    {"skeleton_animation_get_ext(1)", ""},
    {"skeleton_skin_get()", ""},
};

const char* kDrawing =
    "draw_skeleton(global.spr, \"up\", \"red\", 0, 60, 200, 1, 1, 0, c_white, 1);"
    "draw_skeleton_time(global.spr, \"down\", \"blue\", 0, 160, 200, 1, 1, 0, c_white, 1);"
    "draw_set_colour(c_white);"
    "draw_skeleton_collision(global.spr, \"up\", 0, 260, 200, 1, 1, 0, c_white);"
    "draw_skeleton(spr_white, \"up\", \"red\", 0, 260, 100, 1, 1, 0, c_white, 1);";  // not a skeleton: nothing

TEST(EndToEndFamily, Skeletons) {
  SGame g;
  g.sprites.push_back({"spr_white", 8, 8, 0xFFFFFFFFu});
  int32_t hero = g.AddObject("obj_hero", {Event(kCreate, 0, "sprite_index = global.spr;" +
                                                                FamilyRows::Text("row", kInstanceRows))});
  int32_t plain = g.AddObject("obj_plain", {Event(kCreate, 0, FamilyRows::Text("plain", kPlainRows))}, 0);
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "global.spr = sprite_add(\"hero.json\", 0, false, false, 0, 0); frames = 0;"
             "instance_create(60, 60, obj_hero); instance_create(200, 60, obj_plain);"),
       Event(kStep, 0, "frames += 1; if (frames == 4) skeleton_animation_set(5);"),  // reports, so it comes last
       Event(kDraw, 0, kDrawing)});
  g.Place(ctl, 0, 0);
  (void)hero;
  (void)plain;
  SRunOptions o;
  o.maxFrames = 8;
  o.gameFiles = {{"hero.json", skeleton_fixture::kJson},
                 {"hero.atlas", skeleton_fixture::kAtlas},
                 {"page.png", PagePng()}};
  o.onFrame = [](CFrame& f) {
    if (f.number == 2) {
      f.Note(FamilyRows::Pixels(f, {{60, 200}, {60, 170}, {160, 200}, {160, 230}, {260, 200}, {260, 100}, {60, 60}}));
      f.Note(std::to_string(FamilyRows::LitPixels(f, 246, 186, 274, 214)));
    }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  FamilyRows::Expect(r, "row", kInstanceRows);
  FamilyRows::Expect(r, "plain", kPlainRows);
  EXPECT_NE(r.output.find("skeleton_animation_set: Illegal argument type"), std::string::npos) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  // Red body with the arm above; blue body with the arm below; the collision
  // diamond's outline leaves its centre dark; a bitmap sprite draws nothing;
  // the blue-skinned instance's body set back by name.
  EXPECT_EQ(r.notes[0], "ffff0000 ff00ff00 ff0000ff ff00ff00 ff000000 ff000000 ff0000ff ") << r.Describe();
  EXPECT_GT(std::stoi(r.notes[1]), 20) << "the collision outline was not drawn: " << r.Describe();
}

}  // namespace
