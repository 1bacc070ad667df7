// Drawing as a game sees it: 3D and shaders with the application surface on
// (the default) and off, run through the real start-up, pixels read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

const char* const kAppSurface[] = {"", "application_surface_enable(false);"};

// A near red block in front of a far blue one that fills the view: the near
// one hides the far one although it is drawn first, and with hidden-surface
// removal turned off (once, at the start) the one drawn last shows.
TEST(DrawingEndToEnd, ThreeDimensionalBlocksHideWhatIsBehindThem) {
  struct SCase {
    const char* setup;
    const char* want;
  } cases[] = {{"", "red blue blue "}, {"d3d_set_hidden(false);", "blue blue blue "}};
  for (const SCase& c : cases) {
    for (const char* surface : kAppSurface) {
      SCOPED_TRACE(std::string(surface[0] ? "application surface off " : "application surface on ") + c.setup);
      SGame g;
      int32_t obj = g.AddObject(
          "obj_blocks", {Event(kCreate, 0, std::string(surface) + "d3d_start();" + c.setup),
                         Event(kDraw, 0,
                               "d3d_set_projection_ext(0, 0, 0, 1, 0, 0, 0, 0, 1, 60, 320 / 240, 1, 1000);"
                               "draw_set_colour(c_red); d3d_draw_block(100, -10, -10, 110, 10, 10, -1, 1, 1);"
                               "draw_set_colour(c_blue); d3d_draw_block(300, -400, -400, 310, 400, 400, -1, 1, 1);")});
      g.Place(obj, 0, 0);
      SRunOptions o;
      o.maxFrames = 6;
      o.onFrame = [](CFrame& f) {
        if (f.number != 4) return true;
        std::string seen;
        for (auto p : {std::make_pair(160, 120), std::make_pair(20, 20), std::make_pair(300, 220)}) {
          uint32_t px = f.Pixel(p.first, p.second);
          seen += (px >> 16 & 0xFF) > 0xE0 ? "red " : (px & 0xFF) > 0xE0 ? "blue " : "other ";
        }
        f.Note(seen);
        return true;
      };
      SRunResult r = RunGame(g, o);
      if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
      ASSERT_TRUE(r.exited) << r.Describe();
      ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
      EXPECT_EQ(r.notes[0], c.want) << r.Describe();
    }
  }
}

AssetWriter::SShaderEntry PassThrough(const std::string& fragment) {
  AssetWriter::SShaderEntry s;
  s.name = "sh_pass";
  s.vertex =
      "#version 120\nuniform mat4 lc_Matrices[5];\n"
      "void main() { gl_FrontColor = gl_Color; gl_TexCoord[0] = gl_MultiTexCoord0;"
      " gl_Position = lc_Matrices[4] * gl_Vertex; }\n";
  s.fragment = fragment;
  return s;
}

// The same shader draw (a red band over the top half of a 32 x 32 square and
// a green sprite in its bottom-right quarter) into the window, into a surface
// and into the application surface: upright in all three.
TEST(DrawingEndToEnd, ShaderDrawsAreUprightInEveryTarget) {
  for (const char* surface : kAppSurface) {
    SCOPED_TRACE(surface[0] ? "application surface off" : "application surface on");
    SGame g;
    g.sprites.push_back({"spr_green", 16, 16, 0xFF00FF00u, 0, 0});
    g.shaders.push_back(PassThrough(
        "#version 120\nuniform sampler2D lc_BaseTexture;\nuniform float textured;\n"
        "void main() { gl_FragColor = textured > 0.5 ? texture2D(lc_BaseTexture, gl_TexCoord[0].xy) : gl_Color; }\n"));
    int32_t obj = g.AddObject(
        "obj_shaded",
        {Event(kCreate, 0, std::string(surface) + "s = surface_create(32, 32); u = shader_get_uniform(0, \"textured\");"),
         Event(kDraw, 0,
               "surface_set_target(s); draw_clear(c_black);"
               "shader_set(0); shader_set_uniform_f(u, 0); draw_set_colour(c_red); draw_rectangle(0, 0, 31, 15, false);"
               "shader_set_uniform_f(u, 1); draw_sprite(spr_green, 0, 16, 16); shader_reset();"
               "surface_reset_target();"
               "draw_surface(s, 100, 0);"
               "shader_set(0); shader_set_uniform_f(u, 0); draw_rectangle(0, 0, 31, 15, false);"
               "shader_set_uniform_f(u, 1); draw_sprite(spr_green, 0, 16, 16); shader_reset();")});
    g.Place(obj, 0, 0);
    SRunResult r = RunAndNote(g, {{8, 4}, {8, 24}, {24, 24}, {108, 4}, {108, 24}, {124, 24}});
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], "ff0000 000000 00ff00 ff0000 000000 00ff00") << r.Describe();
  }
}

// A uniform array of structs: each member of each element is found by its
// whole name, and the value set through it reaches the drawing.
TEST(DrawingEndToEnd, UniformArraysOfStructsAreFoundByElement) {
  SGame g;
  g.shaders.push_back(PassThrough(
      "#version 120\nstruct Light { vec4 colour; float range; };\nuniform Light lights[2];\n"
      "void main() { gl_FragColor = lights[1].colour * lights[1].range + lights[0].colour * lights[0].range; }\n"));
  int32_t obj = g.AddObject(
      "obj_lights",
      {Event(kCreate, 0,
             "show_debug_message(\"found \" + string(shader_get_uniform(0, \"lights[0].colour\") >= 0)"
             " + string(shader_get_uniform(0, \"lights[1].colour\") >= 0)"
             " + string(shader_get_uniform(0, \"lights[1].range\") >= 0)"
             " + string(shader_get_uniform(0, \"lights\")));"),
       Event(kDraw, 0,
             "shader_set(0);"
             "shader_set_uniform_f(shader_get_uniform(0, \"lights[0].colour\"), 1, 0, 0, 1);"
             "shader_set_uniform_f(shader_get_uniform(0, \"lights[0].range\"), 0);"
             "shader_set_uniform_f(shader_get_uniform(0, \"lights[1].colour\"), 0, 1, 0, 1);"
             "shader_set_uniform_f(shader_get_uniform(0, \"lights[1].range\"), 1);"
             "draw_rectangle(0, 0, 31, 31, false); shader_reset();")});
  g.Place(obj, 0, 0);
  SRunResult r = RunAndNote(g, {{16, 16}});
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("found 111-1")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "00ff00") << r.Describe();
}

// The runner banner, shown by its hidden tap sequence (the four corners
// clockwise from the top left, then along the top and down again), carries
// the engine's line and under it the game's own; the engine's line ends in
// a star when the object table carries the marker flag.
TEST(DrawingEndToEnd, TheBannerNamesTheGameAndShowsTheMarker) {
  int32_t rightmost[2] = {0, 0};
  for (int32_t marked = 0; marked < 2; ++marked) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    SGame g;
    g.sprites.push_back({"spr_any", 4, 4, 0xFF000000u, 0, 0});
    int32_t obj = g.AddObject("obj_idle", {Event(kDraw, 0, "")}, 0);
    if (marked) g.objects[size_t(obj)].spriteWord = 0x80000000u;
    g.Place(obj, 0, 0);
    SRunOptions o;
    o.maxFrames = 24;
    o.onFrame = [](CFrame& f) {
      static const int32_t taps[7][2] = {{5, 5}, {315, 5}, {315, 235}, {5, 235}, {5, 5}, {315, 5}, {315, 235}};
      // One tap every three frames: move there, press, release.
      int32_t tap = (f.number - 1) / 3, phase = (f.number - 1) % 3;
      if (f.number >= 1 && tap < 7) {
        const int32_t x = taps[tap][0], y = taps[tap][1];
        if (phase == 0) f.MouseMove(x, y);
        else f.MouseButton(x, y, 1, phase == 1);
      }
      // Frame 21 took the last release and drew the banner: read what it presented.
      if (f.number == 22) {
        int32_t lit[2] = {0, 0}, right = 0;
        for (int32_t line = 0; line < 2; ++line)
          for (int32_t y = 40 + 14 * line; y < 52 + 14 * line; ++y)
            for (int32_t x = 0; x < 320; ++x)
              if ((f.Pixel(x, y) & 0xFF) > 0xC0) {
                ++lit[line];
                if (line == 0 && x > right) right = x;
              }
        f.Note("engine " + std::to_string(lit[0] > 0) + " game " + std::to_string(lit[1] > 0));
        f.Note(std::to_string(right));
      }
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
    EXPECT_EQ(r.notes[0], "engine 1 game 1") << r.Describe();
    rightmost[marked] = atoi(r.notes[1].c_str());
  }
  // The same number of characters, centred the same: the star lights pixels past the last letter.
  EXPECT_GT(rightmost[1], rightmost[0]);
}

}  // namespace
