// Sprites grown a frame at a time (sprite_add_from_surface, sprite_merge) and
// buffers grown a byte at a time (buffer_resize): the frames, sizes and bytes
// a game reads back, and the work behind them staying per frame and per byte
// (a frame texture holds no framebuffer of its own; a buffer's block moves
// only now and then as it grows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

constexpr int32_t kFrames = 300;
const std::vector<int32_t> kProbed = {0, 1, 2, 149, 298, 299};

// Frame k's colour as surface_getpixel gives it (0xBBGGRR).
uint32_t FrameColour(int32_t k) { return uint32_t(k % 256) | uint32_t(255 - k % 256) << 8 | 100u << 16; }

// Frame textures of every sprite that hold a render surface (a driver
// framebuffer each, which every later texture upload walks).
int32_t FrameTexturesWithSurfaces() {
  int32_t n = 0;
  for (int32_t i = 0; i < Sprite_Count(); ++i) {
    const CSprite* s = Sprite_Get(i);
    for (int32_t f = 0; s != nullptr && f < s->textureCount; ++f) {
      const STexture* t = GR_Texture_Get(s->textures[f]);
      if (t != nullptr && t->surface != nullptr) ++n;
    }
  }
  return n;
}

// One sprite grown by sprite_add_from_surface and one by sprite_merge of a
// one-frame sprite, frame k of each drawn in colour k; then a duplicate of a
// file sprite merged on the end. Each probed frame is drawn to a surface and
// its middle pixel read back.
SGame FramesGame() {
  SGame g;
  g.sprites.push_back({"spr_a", 4, 4, 0xFF0000FFu});
  std::string create =
      "var s, k, one, a; s = surface_create(8, 8); global.t = surface_create(8, 8);"
      "for (k = 0; k < " + std::to_string(kFrames) + "; k += 1) {"
      "  surface_set_target(s); draw_clear(make_colour_rgb(k mod 256, 255 - k mod 256, 100)); surface_reset_target();"
      "  if (k == 0) global.added = sprite_create_from_surface(s, 0, 0, 8, 8, false, false, 0, 0);"
      "  else sprite_add_from_surface(global.added, s, 0, 0, 8, 8, false, false);"
      "  one = sprite_create_from_surface(s, 0, 0, 8, 8, false, false, 0, 0);"
      "  if (k == 0) global.merged = sprite_duplicate(one); else sprite_merge(global.merged, one);"
      "  sprite_delete(one); }"
      "a = sprite_duplicate(spr_a); sprite_merge(global.merged, a); sprite_delete(a);"
      "show_debug_message(\"frames \" + string(sprite_get_number(global.added)) + \" \" +"
      "  string(sprite_get_number(global.merged)) + \" \" + string(sprite_get_width(global.merged)) + \" \" +"
      "  string(sprite_get_bbox_right(global.added)));";
  // Probed frames of each sprite: "<0 added, 1 merged> <frame> <pixel>".
  std::string probes;
  for (int32_t which : {0, 1})
    for (int32_t k : kProbed)
      probes += "spr = " + std::string(which == 0 ? "global.added" : "global.merged") + "; k = " + std::to_string(k) +
                "; surface_set_target(global.t); draw_clear_alpha(c_black, 0); draw_sprite(spr, k, 0, 0);"
                "surface_reset_target(); show_debug_message(\"" + std::to_string(which) +
                " \" + string(k) + \" \" + string(surface_getpixel(global.t, 1, 1)));";
  probes += "k = " + std::to_string(kFrames) +
            "; surface_set_target(global.t); draw_clear_alpha(c_black, 0); draw_sprite(global.merged, k, 0, 0);"
            "surface_reset_target(); show_debug_message(\"1 \" + string(k) + \" \" +"
            " string(surface_getpixel(global.t, 1, 1))); game_end();";
  int32_t ctl = g.AddObject("o_ctl", {Event(kCreate, 0, create + "global.step = 0;"),
                                      Event(kStep, 0, "var k, spr; global.step += 1; if (global.step == 3) { " + probes + " }")});
  g.Place(ctl, 0, 0);
  return g;
}

TEST(EndToEndFramesBuffers, FramesAddedOneAtATimeReadBackAndHoldNoFramebuffers) {
  SGame g = FramesGame();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.maxFrames = 10;
    o.timeoutSeconds = 120;
    if (interpreter) o.args.push_back("-oldexec");
    o.onFrame = [](CFrame& f) {
      if (f.number == 2) f.Note("surfaces " + std::to_string(FrameTexturesWithSurfaces()));
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_TRUE(r.Printed("frames 300 301 8 7")) << r.output;
    for (int32_t k : kProbed)
      for (int32_t which : {0, 1})
        EXPECT_TRUE(r.Printed(std::to_string(which) + " " + std::to_string(k) + " " + std::to_string(FrameColour(k))))
            << which << " " << k << "\n" << r.output;
    // The file sprite's 4 x 4 frame, at the top left of the merged 8 x 8 frame.
    EXPECT_TRUE(r.Printed("1 300 " + std::to_string(0xFF0000u))) << r.output;
    EXPECT_EQ(r.notes, (std::vector<std::string>{"surfaces 0"})) << r.Describe();
  }
}

// A buffer grown one byte at a time, each new byte written; then shrunk and
// grown again, a little and a lot; and a grow buffer cut and grown with its
// position past the cut.
SGame BytesGame() {
  SGame g;
  std::string create =
      "var b, n, i, a, moves, ok, zeros, w;"
      "n = 20000; b = buffer_create(1, buffer_fixed, 1); a = buffer_get_address(b); moves = 0;"
      "for (i = 0; i < n; i += 1) { buffer_resize(b, i + 2); buffer_poke(b, i + 1, buffer_u8, i mod 251);"
      "  if (buffer_get_address(b) != a) { moves += 1; a = buffer_get_address(b); } }"
      "ok = 0; for (i = 0; i < n; i += 1) if (buffer_peek(b, i + 1, buffer_u8) == i mod 251) ok += 1;"
      "show_debug_message(\"grown \" + string(buffer_get_size(b)) + \" \" + string(ok) + \" \" +"
      "  string(buffer_peek(b, 0, buffer_u8)) + \" \" + string(buffer_peek(b, n, buffer_u8)) + \" \" +"
      "  string(buffer_peek(b, n + 1, buffer_u8)));"
      "if (moves < 64) show_debug_message(\"moves few\"); else show_debug_message(\"moves \" + string(moves));"
      // A shrink to half, then a regrow (within the block's room): the bytes past the shrunk size read 0.
      "buffer_resize(b, 10000);"
      "show_debug_message(\"shrunk \" + string(buffer_get_size(b)) + \" \" + string(buffer_peek(b, 9999, buffer_u8)) +"
      "  \" \" + string(buffer_peek(b, 10000, buffer_u8)));"
      "buffer_resize(b, 19000); zeros = 0;"
      "for (i = 10000; i < 19000; i += 1) if (buffer_peek(b, i, buffer_u8) == 0) zeros += 1;"
      "show_debug_message(\"regrown \" + string(buffer_get_size(b)) + \" \" + string(buffer_peek(b, 9999, buffer_u8)) +"
      "  \" \" + string(zeros));"
      // A shrink to almost nothing, then a large regrow.
      "buffer_resize(b, 3); buffer_resize(b, 50000); zeros = 0;"
      "for (i = 3; i < 50000; i += 1) if (buffer_peek(b, i, buffer_u8) == 0) zeros += 1;"
      "show_debug_message(\"far \" + string(buffer_get_size(b)) + \" \" + string(buffer_peek(b, 2, buffer_u8)) + \" \" +"
      "  string(zeros));"
      "w = buffer_create(8, buffer_grow, 1); for (i = 0; i < 8; i += 1) buffer_write(w, buffer_u8, i + 1);"
      "buffer_resize(w, 4); show_debug_message(\"cut \" + string(buffer_tell(w)) + \" \" + string(buffer_get_size(w)));"
      "buffer_resize(w, 8); buffer_seek(w, buffer_seek_start, 6); buffer_write(w, buffer_u32, 9);"
      "a = \"\"; for (i = 0; i < buffer_get_size(w); i += 1) a += string(buffer_peek(w, i, buffer_u8));"
      "show_debug_message(\"grow \" + string(buffer_get_size(w)) + \" \" + a);"
      "game_end();";
  g.Place(g.AddObject("o_ctl", {Event(kCreate, 0, create)}), 0, 0);
  return g;
}

TEST(EndToEndFramesBuffers, ABufferGrownAByteAtATimeKeepsItsBytesAndMovesRarely) {
  SGame g = BytesGame();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    ASSERT_TRUE(r.exited) << r.Describe();
    // 20,001 bytes, each written one read back; past the size reads 0.
    EXPECT_TRUE(r.Printed("grown 20001 20000 0 170 0")) << r.output;
    // The block moved a few times as it grew, not at every byte.
    EXPECT_TRUE(r.Printed("moves few")) << r.output;
    EXPECT_TRUE(r.Printed("shrunk 10000 209 0")) << r.output;
    EXPECT_TRUE(r.Printed("regrown 19000 209 9000")) << r.output;
    EXPECT_TRUE(r.Printed("far 50000 1 49997")) << r.output;
    // A position past the cut goes back to 0; a write past the size grows the buffer.
    EXPECT_TRUE(r.Printed("cut 0 4")) << r.output;
    EXPECT_TRUE(r.Printed("grow 16 1234009000000000")) << r.output;
  }
}

}  // namespace
