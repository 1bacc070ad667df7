// Model files a game loads with d3d_model_load: a command line that stops
// early reads its missing numbers as 0, and a damaged file answers 0 and
// leaves the model as it was. What each model then holds is read back from
// the file d3d_model_save writes. Also the texture a model is drawn with: a
// sprite's, and one that has gone since the model was first drawn with it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

std::string ReadSaved(const SRunResult& r, const std::string& name) {
  std::ifstream in(r.saveFolder + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line d3d_model_save writes for a command: the kind and ten numbers.
std::string Line(int kind, std::initializer_list<double> numbers) {
  std::string line = std::to_string(kind);
  size_t n = 0;
  char field[32];
  for (double v : numbers) {
    std::snprintf(field, sizeof field, " %10.4f", v);
    line += field;
    ++n;
  }
  for (; n < 10; ++n) line += "     0.0000";
  return line + "\n";
}

TEST(EndToEndModelFile, ShortLinesReadAsZeroAndDamagedFilesKeepTheModel) {
  SGame g;
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "m = d3d_model_create(); d3d_model_vertex(m, 5, 6, 7);"
             "show_debug_message(\"short \" + string(d3d_model_load(m, \"short.d3d\")));"
             "d3d_model_save(m, \"after_short.d3d\");"
             "k = d3d_model_create(); d3d_model_vertex(k, 5, 6, 7);"
             "show_debug_message(\"lines missing \" + string(d3d_model_load(k, \"missing_lines.d3d\")));"
             "d3d_model_save(k, \"after_missing_lines.d3d\");"
             "show_debug_message(\"version \" + string(d3d_model_load(k, \"version.d3d\")));"
             "d3d_model_save(k, \"after_version.d3d\");"
             "show_debug_message(\"kind \" + string(d3d_model_load(k, \"kind.d3d\")));"
             "d3d_model_save(k, \"after_kind.d3d\");"
             "show_debug_message(\"saved \" + string(d3d_model_load(k, \"after_short.d3d\")));"
             "d3d_model_save(k, \"after_saved.d3d\");")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 2;
  o.gameFiles = {{"short.d3d", "100\n2\n2 1 2 3\n1\n"},
                 {"missing_lines.d3d", "100\n3\n2 1 2 3 0 0 0 0 0 0 0\n"},
                 {"version.d3d", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n"},
                 {"kind.d3d", "100\n1\n99 1 2 3\n"}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const std::string shortModel = "100\n2\n" + Line(2, {1, 2, 3}) + Line(1, {});
  const std::string kept = "100\n1\n" + Line(2, {5, 6, 7});
  EXPECT_TRUE(r.Printed("short 1")) << r.Describe();
  EXPECT_EQ(ReadSaved(r, "after_short.d3d"), shortModel);
  for (const char* name : {"lines missing", "version", "kind"})
    EXPECT_TRUE(r.Printed(std::string(name) + " 0")) << name << r.Describe();
  EXPECT_EQ(ReadSaved(r, "after_missing_lines.d3d"), kept);
  EXPECT_EQ(ReadSaved(r, "after_version.d3d"), kept);
  EXPECT_EQ(ReadSaved(r, "after_kind.d3d"), kept);
  // A file the save wrote loads whole.
  EXPECT_TRUE(r.Printed("saved 1")) << r.Describe();
  EXPECT_EQ(ReadSaved(r, "after_saved.d3d"), shortModel);
}

// A model drawn with a surface's texture, the surface freed, and the model
// drawn again with the same texture value: the second draw finds no texture
// A 40 x 40 square model in m, textured corner to corner.
const char* const kTexturedQuad =
    "m = d3d_model_create(); d3d_model_primitive_begin(m, pr_trianglestrip);"
    "d3d_model_vertex_texture(m, 0, 0, 0, 0, 0); d3d_model_vertex_texture(m, 40, 0, 0, 1, 0);"
    "d3d_model_vertex_texture(m, 0, 40, 0, 0, 1); d3d_model_vertex_texture(m, 40, 40, 0, 1, 1);"
    "d3d_model_primitive_end(m);";

// and draws in the draw colour, as any draw with a freed texture does.
TEST(EndToEndModelFile, ModelDrawnAgainAfterItsSurfaceIsFreedDrawsUntextured) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_model",
      {Event(kCreate, 0,
             std::string(kTexturedQuad) +
                 "s = surface_create(8, 8); surface_set_target(s); draw_clear(c_red); surface_reset_target();"
             "t = surface_get_texture(s); frame = 0;"),
       Event(kDraw, 0,
             "frame += 1; draw_set_colour(c_white); d3d_model_draw(m, 0, 0, 0, t);"
             "if (frame == 2) surface_free(s);")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 6;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2 || f.number == 4) f.Note(std::to_string(f.Pixel(20, 20) & 0xFFFFFFu));
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Red from the surface, then the draw colour (its lowest bit cleared).
  EXPECT_EQ(r.notes, (std::vector<std::string>{std::to_string(0xFF0000), std::to_string(0xFFFFFE)})) << r.Describe();
}

// A model drawn with a sprite's texture (a texture-page entry) shows the
// sprite's own image, as a primitive given the same texture does.
TEST(EndToEndModelFile, ModelDrawnWithASpritesTextureShowsTheSprite) {
  SGame g;
  g.sprites.push_back({"spr_red", 8, 8, 0xFFFF0000u, 0, 0});
  g.sprites.push_back({"spr_blue", 8, 8, 0xFF0000FFu, 0, 0});
  int32_t obj = g.AddObject(
      "obj_model",
      {Event(kCreate, 0, kTexturedQuad),
       Event(kDraw, 0,
             "draw_set_colour(c_white); d3d_model_draw(m, 0, 0, 0, sprite_get_texture(spr_blue, 0));"
             "d3d_draw_block(60, 0, 0, 100, 40, 0, sprite_get_texture(spr_blue, 0), 1, 1);")});
  g.Place(obj, 0, 0);
  SRunOptions o;
  o.maxFrames = 4;
  o.onFrame = [](CFrame& f) {
    if (f.number == 2)
      for (int32_t x : {20, 80}) {
        uint32_t p = f.Pixel(x, 20);
        f.Note((p & 0xFF) > 0xF0 && (p >> 8 & 0xFFFF) == 0 ? "blue" : std::to_string(p & 0xFFFFFFu));
      }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  // The model, then the block beside it.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"blue", "blue"})) << r.Describe();
}

}  // namespace
