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

using namespace EndToEnd;

namespace {

SRunResult RunDrawn(const SGame& g, bool interpreter, int32_t frames, SRunOptions o = {}) {
  o.maxFrames = frames;
  o.timeoutSeconds = 120;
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

// A draw is an order already given: a sprite, background or font freed (or a
// sprite given another's images) after it was drawn and before the batch went
// to the device shows as drawn, on a surface and in the room's Draw event.
TEST(EndToEndTextureHandles, FreedAfterItWasDrawnShowsAsDrawn) {
  std::string font = DejaVu();
  if (font.empty()) GTEST_SKIP() << "no DejaVu Sans font (fonts-dejavu-core) here";
  SGame g;
  g.sprites.push_back({"spr_red", 16, 16, 0xFFFF0000u});
  g.sprites.push_back({"spr_blue", 16, 16, 0xFF0000FFu});
  g.scripts.push_back({"lit", kLit});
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
                 "show_debug_message(\"sprite_assign \" + string(surface_getpixel(s, 8, 8)));"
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
    for (const char* line : {"sprite_delete 255", "background_delete 255", "sprite_assign 255", "font_delete 1"})
      EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
    EXPECT_EQ(r.notes, std::vector<std::string>{"window " + std::to_string(0xFF0000u)}) << r.Describe();
  }
}

}  // namespace
