// Resource churn: a game that makes and frees every kind of run-time resource
// many times a step (a surface drawn into, a buffer, a map holding a marked
// list, a grid, a queue, a priority queue, a stack, a sprite from a PNG, a
// sound from a WAV, a path, a particle system with a type and particles, a
// vertex buffer, and now and then a font from a font file), with a sound
// device running. It must end cleanly, in the sanitized build too.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

std::string Wav(int32_t samples) {
  std::string w;
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&w](uint32_t v) { for (int i = 0; i < 2; ++i) w += char((v >> (8 * i)) & 0xFF); };
  w += "RIFF";
  u32(36 + uint32_t(samples) * 2);
  w += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  w += "data";
  u32(uint32_t(samples) * 2);
  for (int32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(8000 * std::sin(i * 0.1))));
  return w;
}

std::string Png() {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 3] = 0xFF;
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba.data(), 8, 8, &size);
  std::string s = png ? std::string(reinterpret_cast<const char*>(png), size) : std::string();
  MEM_FREE(png);
  return s;
}

std::string FontFile() {
  std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return f ? std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()) : std::string();
}

// perStep rounds a step until `rounds` have run; a font every fontEvery
// rounds. The particle system and type of a round go at the start of the
// next, so particles live across a frame; everything else goes in its round.
SGame ChurnGame(int32_t perStep, int32_t rounds, int32_t fontEvery) {
  SGame g;
  const std::string n = std::to_string(perStep), total = std::to_string(rounds), every = std::to_string(fontEvery);
  std::string step =
      "repeat (" + n + ") {\n"
      " if (rounds >= " + total + ") break;\n"
      " if (ps >= 0) { part_system_destroy(ps); part_type_destroy(pt); }\n"
      " s = surface_create(32, 32); surface_set_target(s); draw_clear(c_red);\n"
      " draw_rectangle(2, 2, 12, 12, false); draw_sprite(spr0, 0, 4, 4);\n"
      " sp = sprite_add(\"pic.png\", 2, true, false, 0, 0); draw_sprite(sp, 1, 8, 8);\n"
      " vb = vertex_create_buffer(); vertex_begin(vb, vf);\n"
      " repeat (3) { vertex_position(vb, random(32), random(32)); vertex_colour(vb, c_white, 1); }\n"
      " vertex_end(vb); vertex_submit(vb, pr_trianglelist, -1); vertex_delete_buffer(vb);\n"
      " if (rounds mod " + every + " == 0) { f = font_add(\"sans.ttf\", 10 + rounds mod 7, false, false, 32, 128);\n"
      "  draw_set_font(f); draw_text(0, 0, \"Ab\" + string(rounds)); draw_set_font(-1); font_delete(f); }\n"
      " surface_reset_target(); draw_surface(s, 0, 0); surface_free(s);\n"
      " b = buffer_create(16, buffer_grow, 1); repeat (8) buffer_write(b, buffer_u32, rounds); buffer_delete(b);\n"
      " m = ds_map_create(); l = ds_list_create(); ds_list_add(l, 1, \"two\", 3);\n"
      " ds_map_add_list(m, \"list\", l); ds_map_add(m, \"n\", rounds); ds_map_destroy(m);\n"
      " g = ds_grid_create(5, 5); ds_grid_set(g, 1, 1, \"x\"); ds_grid_destroy(g);\n"
      " q = ds_queue_create(); ds_queue_enqueue(q, 1, \"a\"); ds_queue_destroy(q);\n"
      " p = ds_priority_create(); ds_priority_add(p, \"a\", 2); ds_priority_add(p, 5, 1); ds_priority_destroy(p);\n"
      " k = ds_stack_create(); ds_stack_push(k, 1, \"b\"); ds_stack_destroy(k);\n"
      " so = sound_add(\"beep.wav\", 0, true); sound_play(so); sound_delete(so);\n"
      " pa = path_add(); path_add_point(pa, 0, 0, 100); path_add_point(pa, 50, 20, 100); path_delete(pa);\n"
      " ps = part_system_create(); pt = part_type_create(); part_type_sprite(pt, spr0, false, false, false);\n"
      " part_type_life(pt, 5, 10); part_type_speed(pt, 1, 2, 0, 0); part_particles_create(ps, 10, 10, pt, 8);\n"
      " sprite_delete(sp);\n"
      " rounds += 1;\n"
      "}\n"
      "if (rounds >= " + total + " && !done) { done = true; show_debug_message(\"churned \" + string(rounds));\n"
      " game_end(); }";
  g.olderSoundInterface = true;  // sound_add belongs to the older interface
  g.sprites.push_back(SSprite{"spr0", 8, 8, 0xFF00FF00u});
  g.Place(g.AddObject("obj_churn",
                      {Event(kCreate, 0,
                             "rounds = 0; done = false; ps = -1; pt = -1;"
                             "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour();"
                             "vf = vertex_format_end();"),
                       Event(kStep, 0, step)}),
          0, 0);
  return g;
}

SRunOptions ChurnOptions(const TempFolder& scratch, int32_t maxFrames) {
  SRunOptions o;
  o.maxFrames = maxFrames;
  o.timeoutSeconds = 240;
  o.gameFiles = {{"pic.png", Png()}, {"beep.wav", Wav(2205)}};
  std::string font = FontFile();
  if (!font.empty()) o.gameFiles.push_back({"sans.ttf", font});
  // OpenAL's null output: a device and its mixing thread, nothing heard.
  std::ofstream(scratch / "alsoft.conf") << "[general]\ndrivers=null\n";
  o.environment = {{"ALSOFT_CONF", scratch / "alsoft.conf"}};
  return o;
}

TEST(EndToEndChurn, ManyResourcesMadeAndFreedEachStepEndCleanly) {
  TempFolder scratch;
  SGame g = ChurnGame(50, 2000, 100);
  SRunResult r = RunGame(g, ChurnOptions(scratch, 200));
  if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("churned 2000")) << r.Describe();
}

}  // namespace
