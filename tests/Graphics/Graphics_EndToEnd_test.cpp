// Games that use fog and several render targets, run through the real
// start-up on the OpenGL device, with the frame's pixels read back.
#include <gtest/gtest.h>

#include <cstdio>

#include "ImageFiles.h"
#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

// Red fog from 0 to 32000 over the 2D view: an instance at depth 0 sits
// half way (device depth 0.5), so its white rectangle reads half red; the
// fog goes off for the rectangle drawn after d3d_set_fog(false, ...).
TEST(GraphicsEndToEnd, FogTintsWhatTheGameDraws) {
  SGame g;
  int32_t obj = g.AddObject("obj_fog", {Event(kDraw, 0,
                                              "draw_set_colour(c_white);"
                                              "d3d_set_fog(true, c_red, 0, 32000);"
                                              "draw_rectangle(10, 10, 49, 49, false);"
                                              "d3d_set_fog(false, c_red, 0, 32000);"
                                              "draw_rectangle(60, 10, 99, 49, false);")});
  g.Place(obj, 0, 0);
  SRunResult r = RunAndNote(g, {{30, 30}, {80, 30}});
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  unsigned fogged = 0, clear = 0;
  ASSERT_EQ(sscanf(r.notes[0].c_str(), "%x %x", &fogged, &clear), 2) << r.notes[0];
  EXPECT_EQ(fogged >> 16, 0xFFu) << r.notes[0];
  EXPECT_NEAR(int(fogged >> 8 & 0xFF), 128, 6) << r.notes[0];
  EXPECT_NEAR(int(fogged & 0xFF), 128, 6) << r.notes[0];
  EXPECT_EQ(clear, 0xFFFFFFu) << r.notes[0];
}

// One rectangle drawn with two surfaces bound (index 0 and index 1) lands in
// both; an index the device has not got is refused and binds nothing.
TEST(GraphicsEndToEnd, SurfaceSetTargetExtWritesASecondSurfaceInTheSamePass) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_targets",
      {Event(kCreate, 0, "a = surface_create(32, 32); b = surface_create(32, 32);"),
       Event(kDraw, 0,
             "surface_set_target(a);"
             "if (!surface_set_target_ext(1, b)) show_debug_message(\"ext refused\");"
             "show_debug_message(\"index 7: \" + string(surface_set_target_ext(7, b)));"
             "draw_clear(c_blue);"
             "draw_set_colour(c_yellow); draw_rectangle(0, 0, 15, 31, false);"
             "surface_reset_target();"
             "draw_surface(a, 0, 0); draw_surface(b, 40, 0);")});
  g.Place(obj, 0, 0);
  SRunResult r = RunAndNote(g, {{8, 16}, {24, 16}, {48, 16}, {64, 16}});
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_FALSE(r.Printed("ext refused")) << r.Describe();
  EXPECT_TRUE(r.Printed("index 7: 0")) << r.Describe();
  ASSERT_FALSE(r.notes.empty()) << r.Describe();
  EXPECT_EQ(r.notes[0], "ffff00 0000ff ffff00 0000ff") << r.Describe();
}

// A sprite whose texture page is stored as a run-length BMP or as a DDS
// with a DX10 header: its 2x2 texels (red, green over blue, white), drawn
// 16 times larger, reach the window.
TEST(GraphicsEndToEnd, RunLengthBmpAndDx10DdsPagesDrawTheirTexels) {
  using namespace ImageFiles;
  struct SPageCase {
    const char* name;
    Bytes file;
    const char* want;
  };
  const SPageCase cases[] = {
      // Rows bottom first: blue, white, line end; red, green, end.
      {"BMP run-length", Bmp(2, 2, 8, 1, Palette(256), {1, 3, 1, 4, 0, 0, 1, 1, 1, 2, 0, 1}),
       "ff0000 00ff00 0000ff ffffff"},
      {"DDS DX10 R8G8B8A8",
       Dds(2, 2, "DX10", 0, 0, 0, 0, 0, 0, Dx10(28, 3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255})),
       "ff0000 00ff00 0000ff ffffff"},
      // One BC1 block, every texel its first colour.
      {"DDS DX10 BC1", Dds(2, 2, "DX10", 0, 0, 0, 0, 0, 0, Dx10(71, 3, 1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0})),
       "ff0000 ff0000 ff0000 ff0000"},
  };
  for (const SPageCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.sprites.push_back({"spr_page", 2, 2, 0xFF000000u, 0, 0});
    g.pageImage = c.file;
    int32_t obj = g.AddObject("obj_show", {Event(kDraw, 0, "draw_sprite_ext(spr_page, 0, 0, 0, 16, 16, 0, c_white, 1);")});
    g.Place(obj, 0, 0);
    SRunResult r = RunAndNote(g, {{8, 8}, {24, 8}, {8, 24}, {24, 24}});
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], c.want) << r.Describe();
  }
}

}  // namespace
