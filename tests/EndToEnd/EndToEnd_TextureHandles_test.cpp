// Textures passed from one part of the engine to another: what the batch
// still holds when its sprite, background or font is freed, the numbers a
// script holds for textures and slots, and pixels read back from targets of
// every size.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"
#include "support/SamplerShader.h"
#include "support/ToneWav.h"

using namespace EndToEnd;

namespace {

SRunResult RunDrawn(const SGame& g, bool interpreter, int32_t frames, SRunOptions o = {}) {
  o.maxFrames = frames;
  o.timeoutSeconds = 1200;  // a guard: software drawing of many textures is slow, much slower on a loaded machine
  o.args.push_back("-noerrors");
  if (interpreter) o.args.push_back("-oldexec");
  return RunGame(g, o);
}

std::string DejaVu() {
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// lit(surface): the pixels of a 64 x 64 surface that are not black.
const char* kLit =
    "var b, n, i; b = buffer_create(64 * 64 * 4, buffer_fixed, 1); buffer_get_surface(b, argument0, 0, 0, 0);"
    "n = 0; for (i = 0; i < 64 * 64; i += 1) if (buffer_peek(b, i * 4, buffer_u8) != 0) n += 1;"
    "buffer_delete(b); return n;";

// The four corners of a 16 x 16 quad as a strip, given to `vertex` as "x, y" and "u, v".
std::string Quad(const std::function<std::string(const std::string&, const std::string&)>& vertex) {
  std::string text;
  for (auto c : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    text += vertex(std::to_string(16 * c.first) + ", " + std::to_string(16 * c.second),
                   std::to_string(c.first) + ", " + std::to_string(c.second));
  return text;
}

// The vertex buffer `vb` of that quad, white, with its texture coordinates.
std::string QuadBuffer() {
  return "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour();"
         "vertex_format_add_textcoord(); fmt = vertex_format_end();"
         "vb = vertex_create_buffer(); vertex_begin(vb, fmt);" +
         Quad([](const std::string& xy, const std::string& uv) {
           return "vertex_position(vb, " + xy + "); vertex_colour(vb, c_white, 1); vertex_texcoord(vb, " + uv + ");";
         }) +
         "vertex_end(vb);";
}

// A draw is an order already given: a sprite, background or font freed (or a
// sprite given another's images, or a sprite on a shader's stage) after it was
// drawn and before the batch went to the device shows as drawn, on a surface
// and in the room's Draw event.
TEST(EndToEndTextureHandles, FreedAfterItWasDrawnShowsAsDrawn) {
  std::string font = DejaVu();
  if (font.empty()) GTEST_SKIP() << "no DejaVu Sans font (fonts-dejavu-core) here";
  SGame g;
  g.sprites.push_back({"spr_red", 16, 16, 0xFFFF0000u});
  g.sprites.push_back({"spr_blue", 16, 16, 0xFF0000FFu});
  g.scripts.push_back({"lit", kLit});
  g.shaders.push_back(SamplerShader());
  const std::string on = "surface_set_target(s); draw_clear(c_black); draw_set_colour(c_white);";
  const std::string off = "surface_reset_target();";
  int32_t obj = g.AddObject(
      "obj_free",
      {Event(kCreate, 0,
             "s = surface_create(64, 64);" + on +
                 "a = sprite_duplicate(spr_red); draw_sprite(a, 0, 0, 0); sprite_delete(a);" + off +
                 "show_debug_message(\"sprite_delete \" + string(surface_getpixel(s, 8, 8)));" + on +
                 "b = background_create_colour(16, 16, c_red); draw_background(b, 0, 0); background_delete(b);" + off +
                 "show_debug_message(\"background_delete \" + string(surface_getpixel(s, 8, 8)));" + on +
                 "c = sprite_duplicate(spr_red); d = sprite_duplicate(spr_blue); draw_sprite(c, 0, 0, 0);"
                 "sprite_assign(c, d);" + off +
                 "show_debug_message(\"sprite_assign \" + string(surface_getpixel(s, 8, 8)));" + QuadBuffer() + on +
                 "st = sprite_duplicate(spr_red); shader_set(0);"
                 "texture_set_stage(shader_get_sampler_index(0, \"other\"), sprite_get_texture(st, 0));"
                 "vertex_submit(vb, pr_trianglestrip, -1); sprite_delete(st); shader_reset();" + off +
                 "show_debug_message(\"stage \" + string(surface_getpixel(s, 8, 8)));"
                 // The same text in two copies of one font, the second freed after it was drawn.
                 "f = font_add(\"sans.ttf\", 24, false, false, 32, 128);"
                 "k = font_add(\"sans.ttf\", 24, false, false, 32, 128);" + on +
                 "draw_set_font(f); draw_text(0, 0, \"I.\");" + off + "kept = lit(s);" + on +
                 "draw_set_font(k); draw_text(0, 0, \"I.\"); font_delete(k);" + off + "freed = lit(s);"
                 "draw_set_font(-1);"
                 "show_debug_message(\"font_delete \" + string(kept > 0 && freed == kept));"),
       Event(kDraw, 0, "e = sprite_duplicate(spr_red); draw_sprite(e, 0, 100, 100); sprite_delete(e);")});
  g.Place(obj, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.gameFiles = {{"sans.ttf", font}};
    o.onFrame = [](CFrame& f) {
      if (f.number == 3) f.Note("window " + std::to_string(f.Pixel(108, 108) & 0xFFFFFFu));
      return true;
    };
    SRunResult r = RunDrawn(g, interpreter, 4, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    // Red in the script's colour order is 255; a quad drawn without its texture reads white.
    for (const char* line :
         {"sprite_delete 255", "background_delete 255", "sprite_assign 255", "stage 255", "font_delete 1"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
    EXPECT_EQ(r.notes, std::vector<std::string>{"window " + std::to_string(0xFF0000u)}) << r.Describe();
  }
}

// The texture a handle names, drawn into the 16 x 16 check surface `chk` by
// each way of drawing with a texture handle `t`; the centre pixel is printed.
std::string DrawEachWay(const std::string& t) {
  const std::string paths[] = {
      "draw_primitive_begin_texture(pr_trianglestrip, " + t + ");" +
          Quad([](const std::string& xy, const std::string& uv) {
            return "draw_vertex_texture(" + xy + ", " + uv + ");";
          }) +
          "draw_primitive_end();",
      "d3d_primitive_begin_texture(pr_trianglestrip, " + t + ");" +
          Quad([](const std::string& xy, const std::string& uv) {
            return "d3d_vertex_texture(" + xy + ", 0, " + uv + ");";
          }) +
          "d3d_primitive_end();",
      "vertex_submit(vb, pr_trianglestrip, " + t + ");",
      "shader_set(0); texture_set_stage(shader_get_sampler_index(0, \"other\"), " + t + ");"
      "vertex_submit(vb, pr_trianglestrip, -1); shader_reset();",
      "d3d_model_draw(m, 0, 0, 0, " + t + ");",
  };
  const char* const names[] = {"draw_primitive", "d3d_primitive", "vertex_submit", "texture_set_stage", "d3d_model"};
  std::string text =
      QuadBuffer() + "m = d3d_model_create(); d3d_model_primitive_begin(m, pr_trianglestrip);" +
      Quad([](const std::string& xy, const std::string& uv) {
        return "d3d_model_vertex_texture(m, " + xy + ", 0, " + uv + ");";
      }) +
      "d3d_model_primitive_end(m); chk = surface_create(16, 16);";
  for (size_t i = 0; i < 5; ++i)
    text += "surface_set_target(chk); draw_clear(c_black); draw_set_colour(c_white);" + paths[i] +
            "surface_reset_target(); show_debug_message(\"" + names[i] + " \" + string(surface_getpixel(chk, 8, 8)));";
  return text;
}

// Texture-page handles stay apart from every slot number: a surface whose
// slot is past 16384 (made after 16,383 sprite copies) is drawn as itself by
// every way of drawing with a handle, and a file sprite's page handle keeps
// its UVs and names no slot however many slots there are.
TEST(EndToEndTextureHandles, PageHandlesStayApartFromSlotsPast16384) {
  SGame g;
  g.sprites.push_back({"spr_red", 16, 16, 0xFFFF0000u});
  g.sprites.push_back({"spr_blue", 16, 16, 0xFF0000FFu});
  g.shaders.push_back(SamplerShader());
  const std::string state =
      "\"uvs \" + string(u[0]) + \",\" + string(u[1]) + \",\" + string(u[2]) + \",\" + string(u[3]) + \" exists \" +"
      " string(texture_exists(h))";
  int32_t obj = g.AddObject(
      "obj_many",
      {Event(kCreate, 0,
             // The page handle is asked for first, as a game showing its sprite does.
             "h = sprite_get_texture(spr_red, 0); u = sprite_get_uvs(spr_red, 0);"
             "show_debug_message(\"before \" + " + state + ");"
             "for (i = 0; i < 16383; i += 1) sprite_duplicate(spr_blue);"
             "s = surface_create(16, 16); surface_set_target(s); draw_clear(c_lime); surface_reset_target();"
             "t = surface_get_texture(s);" + DrawEachWay("t") +
             "u = sprite_get_uvs(spr_red, 0); show_debug_message(\"after \" + " + state + ");")});
  g.Place(obj, 0, 0);
  SRunResult r = RunDrawn(g, false, 2);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Lime in the script's colour order.
  for (const char* way : {"draw_primitive", "d3d_primitive", "vertex_submit", "texture_set_stage", "d3d_model"})
    EXPECT_TRUE(r.Printed(std::string(way) + " 65280")) << way << "\n" << r.Describe();
  size_t before = r.output.find("before uvs "), after = r.output.find("after uvs ");
  ASSERT_NE(before, std::string::npos) << r.Describe();
  ASSERT_NE(after, std::string::npos) << r.Describe();
  std::string was = r.output.substr(before + 7, r.output.find('\n', before) - before - 7);
  EXPECT_EQ(was.find("uvs 0,0,1,1"), std::string::npos) << was;
  EXPECT_NE(was.find(" exists 0"), std::string::npos) << was;
  EXPECT_TRUE(r.Printed("after " + was)) << r.Describe();
}

// draw_getpixel reads the current target at its own size, in a 320 x 240
// window: an 800 x 600 surface the script set, the application surface
// resized to 640 x 480, and a view drawn into an 800 x 600 surface (and the
// last two smaller than the window). Each reads a lime square (near the far
// corner of the larger targets) and the black beside it.
TEST(EndToEndTextureHandles, DrawGetPixelReadsEachTargetOverItsOwnSize) {
  const std::string square = "draw_set_colour(c_lime); draw_rectangle(180, 130, 220, 170, false);";
  const std::string read = "show_debug_message(\"read \" + string(draw_getpixel(200, 150)) + \" \" +"
                           " string(draw_getpixel(100, 50)) + \" \" + string(draw_getpixel_ext(200, 150) != 0));";
  const std::string view =
      "view_enabled = true; view_visible[0] = true; view_xview[0] = 0; view_yview[0] = 0; view_wview[0] = 320;"
      "view_hview[0] = 240; view_xport[0] = 0; view_yport[0] = 0; view_wport[0] = 320; view_hport[0] = 240;";
  struct SCase {
    const char* name;
    std::string create, draw;
  };
  const SCase cases[] = {
      {"surface", "s = surface_create(800, 600);",
       "surface_set_target(s); draw_clear(c_black); draw_set_colour(c_lime);"
       "draw_rectangle(500, 400, 520, 420, false);"
       "show_debug_message(\"read \" + string(draw_getpixel(510, 410)) + \" \" + string(draw_getpixel(100, 50)) +"
       " \" \" + string(draw_getpixel_ext(510, 410) != 0));"
       "surface_reset_target();"},
      {"application surface", "surface_resize(application_surface, 640, 480);", "draw_clear(c_black);" + square + read},
      {"view surface", view + "view_surface_id[0] = surface_create(800, 600);", "draw_clear(c_black);" + square + read},
      // And smaller than the window.
      {"small application surface", "surface_resize(application_surface, 160, 120);",
       "draw_clear(c_black);" + square + read},
      {"small view surface", view + "view_surface_id[0] = surface_create(200, 150);",
       "draw_clear(c_black);" + square + read},
  };
  for (const SCase& c : cases)
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interpreter ? ", interpreter" : ", virtual machine"));
      SGame g;
      g.Place(g.AddObject("obj_read", {Event(kCreate, 0, "done = false;" + c.create),
                                       Event(kDraw, 0, "if (!done) {" + c.draw + "} done = true;")}),
              0, 0);
      SRunResult r = RunDrawn(g, interpreter, 3);
      if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
      ASSERT_TRUE(r.exited) << r.Describe();
      EXPECT_TRUE(r.Printed("read 65280 0 1")) << r.Describe();
    }
}

// Object indices stay below the instance ids (100000 and up), which every
// built-in taking an object or an instance tells apart by that number:
// object_add answers -1 once the indices below are used, and a game file
// with more objects than that is refused.
TEST(EndToEndTextureHandles, ObjectIndicesStayBelowInstanceIds) {
  SGame g;
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0,
                                        "n = 0; r = 0; repeat (100000) { r = object_add(); if (r >= 0) n += 1; }"
                                        "show_debug_message(\"objects \" + string(n) + \" \" + string(r) + \" \" +"
                                        " string(object_exists(99999)) + \" \" + string(object_exists(100000)));"
                                        "i = instance_create(0, 0, 99999);"
                                        "show_debug_message(\"instances \" + string(instance_number(99999)));")}),
          0, 0);
  SRunResult r = RunOnExecutor(g, false, 2);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("objects 99999 -1 1 0")) << r.Describe();
  EXPECT_TRUE(r.Printed("instances 1")) << r.Describe();

  SGame many;
  // Entries past the first are empty, as deleted objects leave them.
  many.objects.resize(100001);
  for (size_t i = 1; i < many.objects.size(); ++i) many.objects[i].present = false;
  SRunResult refused = RunOnExecutor(many, false, 2);
  ASSERT_TRUE(refused.exited) << refused.Describe();
  EXPECT_EQ(refused.exitCode, 1) << refused.Describe();
  EXPECT_NE(refused.output.find("its object chunk holds 100001 objects, more than the 100000 object indices"),
            std::string::npos)
      << refused.Describe();
}

// File sound indices stay below the buffer sound ids (100000 and up), which
// the audio built-ins tell apart by that number: a game file with more sounds
// is refused, one with 100000 keeps its buffer sound 100000 its own.
TEST(EndToEndTextureHandles, SoundIndicesStayBelowBufferSoundIds) {
  for (size_t count : {size_t(100000), size_t(100001)}) {
    SCOPED_TRACE(count);
    SGame g;
    g.sounds.resize(count);
    g.sounds[0].name = "snd_quiet";
    g.sounds[0].fileName = "quiet.wav";
    // Entries past the first are empty, as deleted sounds leave them.
    for (size_t i = 1; i < count; ++i) g.sounds[i].present = false;
    g.audio = {ToneWav(0.01)};
    g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0,
                                          "b = buffer_create(400, buffer_fixed, 1);"
                                          "bs = audio_create_buffer_sound(b, buffer_s16, 22050, 0, 400, audio_mono);"
                                          "show_debug_message(\"buffer sound \" + string(bs) + \" \" +"
                                          " string(audio_sound_length(bs) > 0.009));")}),
            0, 0);
    SRunResult r = RunOnExecutor(g, false, 2);
    ASSERT_TRUE(r.exited) << r.Describe();
    if (count == 100000) {
      EXPECT_TRUE(r.Printed("buffer sound 100000 1")) << r.Describe();
    } else {
      EXPECT_EQ(r.exitCode, 1) << r.Describe();
      EXPECT_NE(r.output.find("its sound chunk holds 100001 sounds, more than the 100000 sound indices"),
                std::string::npos)
          << r.Describe();
    }
  }
}

// Every read-back of a surface reads it over its own size: the far corner of
// an 800 x 600 surface (larger than the 320 x 240 window) and of a 100 x 80
// one, through each built-in that reads a surface, and draw_getpixel on a
// surface target smaller than the window, inside it and past its edge.
TEST(EndToEndTextureHandles, SurfaceReadBacksReadTheFarCornerOfLargeAndSmallSurfaces) {
  using FamilyRows::SRow;
  // far(image, frame): the pixel 24, 24 of a 32 x 32 image cut from a far corner.
  const char* kFar =
      "surface_set_target(chk); draw_clear(c_black);"
      "if (argument1 < 0) draw_background(argument0, 0, 0); else draw_sprite(argument0, 0, 0, 0);"
      "surface_reset_target(); return surface_getpixel(chk, 24, 24);";
  std::vector<SRow> rows;
  for (const char* s : {"big", "small"}) {
    const std::string v(s), w = "surface_get_width(" + v + ")", h = "surface_get_height(" + v + ")";
    const std::string corner = v + ", " + w + " - 32, " + h + " - 32, 32, 32";
    rows.push_back({"surface_getpixel(" + v + ", " + w + " - 8, " + h + " - 8)", "65280"});
    rows.push_back({"surface_getpixel_ext(" + v + ", " + w + " - 8, " + h + " - 8) != 0", "1"});
    rows.push_back({"far(sprite_create_from_surface(" + corner + ", false, false, 0, 0), 0)", "65280"});
    rows.push_back({"far(background_create_from_surface(" + corner + ", false, false), -1)", "65280"});
    rows.push_back(FamilyRows::Do("surface_save_part(" + v + ", \"far.png\", " + w + " - 32, " + h + " - 32, 32, 32)"));
    rows.push_back({"far(sprite_add(\"far.png\", 1, false, false, 0, 0), 0)", "65280"});
    rows.push_back(FamilyRows::Do("buf = buffer_create(" + w + " * " + h + " * 4, buffer_fixed, 1);"
                                  "buffer_get_surface(buf, " + v + ", 0, 0, 0)"));
    rows.push_back({"buffer_peek(buf, ((" + h + " - 8) * " + w + " + " + w + " - 8) * 4 + 1, buffer_u8)", "255"});
    rows.push_back(FamilyRows::Do("buffer_delete(buf)"));
  }
  SGame g;
  g.scripts.push_back({"far", kFar});
  g.Place(g.AddObject(
              "obj_read",
              {Event(kCreate, 0,
                     "chk = surface_create(32, 32); done = false;"
                     "big = surface_create(800, 600); small = surface_create(100, 80);"
                     "surface_set_target(big); draw_clear(c_black); draw_set_colour(c_lime);"
                     "draw_rectangle(776, 576, 799, 599, false); surface_reset_target();"
                     "surface_set_target(small); draw_clear(c_black); draw_set_colour(c_lime);"
                     "draw_rectangle(76, 56, 99, 79, false); surface_reset_target();" +
                         FamilyRows::Text("surface", rows)),
               Event(kDraw, 0,
                     "if (!done) { surface_set_target(small);"
                     "show_debug_message(\"small target \" + string(draw_getpixel(92, 72)) + \" \" +"
                     " string(draw_getpixel(150, 100)) + \" \" + string(draw_getpixel(20, 20)));"
                     "surface_reset_target(); } done = true;")}),
          0, 0);
  SRunResult r = RunDrawn(g, false, 3);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "surface", rows);
  EXPECT_TRUE(r.Printed("small target 65280 0 0")) << r.Describe();
}

}  // namespace
