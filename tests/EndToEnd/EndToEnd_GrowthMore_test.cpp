// Tables a game fills one entry at a time, filled far past their first
// sizes through the built-ins: the last entry still works, numbers keep
// their order, and freed slots are reused lowest first. (Their fill times
// are measured by bench/growth.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Graphics/Graphics_Draw.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SRunResult RunDrawn(const SGame& g, bool interpreter) {
  SRunOptions o;
  o.maxFrames = 2;
  o.timeoutSeconds = 120;
  o.args.push_back("-noerrors");
  if (interpreter) o.args.push_back("-oldexec");
  return RunGame(g, o);
}

// A texture handle as string() prints it.
std::string Hex(int64_t handle) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
  return text;
}

// A 16 x 16 quad drawn into the surface `chk` with the texture `t` (its UVs in
// u[0..3]), white, and its centre pixel printed after `label`.
std::string DrawQuad(const std::string& t, const std::string& label) {
  std::string text = "chk = surface_create(16, 16); surface_set_target(chk); draw_clear(c_black);"
                     "draw_set_colour(c_white); draw_primitive_begin_texture(pr_trianglestrip, " + t + ");";
  for (auto c : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    text += "draw_vertex_texture(" + std::to_string(16 * c.first) + ", " + std::to_string(16 * c.second) + ", u[" +
            std::to_string(c.first ? 2 : 0) + "], u[" + std::to_string(c.second ? 3 : 1) + "]);";
  return text + "draw_primitive_end(); surface_reset_target();"
                "show_debug_message(\"" + label + " \" + string(surface_getpixel(chk, 8, 8)));";
}

// Page handles are numbered in the order they are first asked for, from the
// base up, and the same entry always answers the same handle: 3000 file
// sprites asked last to first, then again, and the last handle given draws
// its own sprite (red; every other sprite is blue).
TEST(EndToEndGrowthMore, PageHandlesOfThousandsOfSpritesKeepTheirNumbers) {
  constexpr int32_t kSprites = 3000;
  SGame g;
  for (int32_t i = 0; i < kSprites; ++i)
    g.sprites.push_back({"spr" + std::to_string(i), 1, 1, i == 0 ? 0xFFFF0000u : 0xFF0000FFu});
  const std::string n = std::to_string(kSprites);
  int32_t obj = g.AddObject(
      "o_pages",
      {Event(kCreate, 0,
             // Handles are pointer values, printed in hex.
             "var i, h, ok; ok = true;"
             "for (i = " + n + " - 1; i >= 0; i -= 1) h[i] = sprite_get_texture(i, 0);"
             "for (i = 0; i < " + n + "; i += 1) if (string(sprite_get_texture(i, 0)) != string(h[i])) ok = false;"
             "t = h[0]; show_debug_message(\"pages \" + string(h[" + n + " - 1]) + \" \" + string(h[1000]) + \" \""
             "  + string(h[0]) + \" \" + string(ok));"
             "u = sprite_get_uvs(0, 0);" + DrawQuad("t", "drawn"))});
  g.Place(obj, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunDrawn(g, interpreter);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("pages " + Hex(GR_PAGE_HANDLE_BASE) + " " + Hex(GR_PAGE_HANDLE_BASE + kSprites - 1 - 1000) +
                          " " + Hex(GR_PAGE_HANDLE_BASE + kSprites - 1) + " 1"))
        << r.Describe();
    EXPECT_TRUE(r.Printed("drawn 255")) << r.Describe();  // red in the script's colour order
  }
}

// Texture slots freed out of order are reused lowest first, then the table
// grows at its end; the last texture made draws as itself.
TEST(EndToEndGrowthMore, FreedTextureSlotsAreReusedLowestFirst) {
  SGame g;
  int32_t obj = g.AddObject(
      "o_slots",
      {Event(kCreate, 0,
             "var i, b, t, p, q, r, w; for (i = 0; i < 2000; i += 1) b[i] = background_create_colour(1, 1, c_blue);"
             "for (i = 0; i < 2000; i += 1) t[i] = background_get_texture(b[i]);"
             "background_delete(b[1500]); background_delete(b[7]); background_delete(b[900]);"
             "p = background_get_texture(background_create_colour(1, 1, c_blue));"
             "q = background_get_texture(background_create_colour(1, 1, c_blue));"
             "r = background_get_texture(background_create_colour(1, 1, c_blue));"
             "w = background_create_colour(2, 2, c_red);"
             "show_debug_message(\"reused \" + string(string(p) == string(t[7])) + string(string(q) == string(t[900]))"
             "  + string(string(r) == string(t[1500]))"
             "  + \" \" + string(t[1999]) + \" \" + string(background_get_texture(w)));"
             "u[0] = 0; u[1] = 0; u[2] = 1; u[3] = 1;" + DrawQuad("background_get_texture(w)", "drawn"))});
  g.Place(obj, 0, 0);
  SRunResult r = RunDrawn(g, false);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  // The table grows at its end once no freed slot is left.
  size_t at = r.output.find("reused 111 ");
  ASSERT_NE(at, std::string::npos) << r.Describe();
  char* end = nullptr;
  long last = std::strtol(r.output.c_str() + at + 11, &end, 16);
  EXPECT_EQ(std::strtol(end, nullptr, 16), last + 1) << r.Describe();
  EXPECT_TRUE(r.Printed("drawn 255")) << r.Describe();
}

// 3000 vertex formats: their ids follow one another and the last one made
// lays out a buffer that draws (a red quad of position and colour).
TEST(EndToEndGrowthMore, LastOfThousandsOfVertexFormatsDraws) {
  SGame g;
  std::string quad;
  for (auto c : {std::pair{0, 0}, {16, 0}, {0, 16}, {16, 16}})
    quad += "vertex_position(vb, " + std::to_string(c.first) + ", " + std::to_string(c.second) +
            "); vertex_colour(vb, c_red, 1);";
  int32_t obj = g.AddObject(
      "o_formats",
      {Event(kCreate, 0,
             "var i, f, first, ok; ok = true;"
             "for (i = 0; i < 3000; i += 1) { vertex_format_begin(); vertex_format_add_position();"
             "  vertex_format_add_colour(); f = vertex_format_end(); if (i == 0) first = f;"
             "  else if (f != first + i) ok = false; }"
             "vb = vertex_create_buffer(); vertex_begin(vb, f);" + quad + "vertex_end(vb);"
             "chk = surface_create(16, 16); surface_set_target(chk); draw_clear(c_black);"
             "vertex_submit(vb, pr_trianglestrip, -1); surface_reset_target();"
             "show_debug_message(\"formats \" + string(ok) + \" \" + string(surface_getpixel(chk, 8, 8)));")});
  g.Place(obj, 0, 0);
  SRunResult r = RunDrawn(g, false);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("formats 1 255")) << r.Describe();
}

// 3000 models: destroyed ones are reused lowest first, then ids go on from
// the end, and the last model made draws (a red quad).
TEST(EndToEndGrowthMore, ModelIdsReusedLowestFirstAndTheLastDraws) {
  SGame g;
  std::string quad;
  for (auto c : {std::pair{0, 0}, {16, 0}, {0, 16}, {16, 16}})
    quad += "d3d_model_vertex_colour(m, " + std::to_string(c.first) + ", " + std::to_string(c.second) +
            ", 0, c_red, 1);";
  int32_t obj = g.AddObject(
      "o_models",
      {Event(kCreate, 0,
             "var i, k, p, q, m; for (i = 0; i < 3000; i += 1) k[i] = d3d_model_create();"
             "d3d_model_destroy(k[2500]); d3d_model_destroy(k[4]); p = d3d_model_create(); q = d3d_model_create();"
             "m = d3d_model_create(); d3d_model_primitive_begin(m, pr_trianglestrip);" + quad +
             "d3d_model_primitive_end(m);"
             "chk = surface_create(16, 16); surface_set_target(chk); draw_clear(c_black);"
             "d3d_model_draw(m, 0, 0, 0, -1); surface_reset_target();"
             "show_debug_message(\"models \" + string(p == k[4]) + string(q == k[2500]) + string(m == k[2999] + 1)"
             "  + \" \" + string(surface_getpixel(chk, 8, 8)));")});
  g.Place(obj, 0, 0);
  SRunResult r = RunDrawn(g, false);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("models 111 255")) << r.Describe();
}

// 20,000 globals and 300 variables of one instance, well past the 64 chains
// the lists once stopped at: the last of each reads back and a saved game
// brings them all back.
TEST(EndToEndGrowthMore, ThousandsOfGlobalsAndInstanceVariablesSaveAndLoad) {
  SGame g;
  int32_t obj = g.AddObject(
      "o_vars",
      {Event(kCreate, 0,
             "var i; for (i = 0; i < 20000; i += 1) variable_global_set(\"g\" + string(i), i);"
             "for (i = 0; i < 300; i += 1) variable_local_set(\"v\" + string(i), -i);"
             "global.mark = 0; global.saved = buffer_create(1, buffer_grow, 1); game_save_buffer(global.saved);"
             "for (i = 0; i < 20000; i += 1) variable_global_set(\"g\" + string(i), 0);"
             "for (i = 0; i < 300; i += 1) variable_local_set(\"v\" + string(i), 0);"
             "global.mark = 1;"),
       // The load may land after the next Step: the saved mark (0) says it has.
       Event(kStep, 0,
             "var i, s, t; if (global.mark == 1) { global.mark = 2;"
             "  buffer_seek(global.saved, buffer_seek_start, 0); game_load_buffer(global.saved); exit; }"
             "if (global.mark == 2) exit;"
             "s = 0; t = 0; for (i = 0; i < 20000; i += 1) s += variable_global_get(\"g\" + string(i));"
             "for (i = 0; i < 300; i += 1) t += variable_local_get(\"v\" + string(i));"
             "show_debug_message(\"vars \" + string(global.g19999) + \" \" + string(v299) + \" \" + string(s) + \" \""
             "  + string(t));"
             "game_end();")});
  g.Place(obj, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 6);
    ASSERT_TRUE(r.exited) << r.Describe();
    // 0 + 1 + ... + 19999 and -(0 + ... + 299).
    EXPECT_TRUE(r.Printed("vars 19999 -299 199990000 -44850")) << r.Describe();
  }
}

}  // namespace
