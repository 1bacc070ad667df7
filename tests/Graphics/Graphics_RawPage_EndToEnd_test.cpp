// A texture page stored as a RAW pixel block whose sides are not powers of
// two: the texture made for it is larger, and each sprite on the page still
// draws its own rows and nothing of its neighbours'.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/PixelNotes.h"

using namespace EndToEnd;

namespace {

// A 32-bit RAW block holding the sprites stacked from the top at the left,
// as the game writer places them (bytes R, G, B, A).
std::vector<uint8_t> RawPage(const std::vector<SSprite>& sprites) {
  int32_t w = 1, h = 0;
  for (const SSprite& s : sprites) {
    w = std::max(w, s.width);
    h += s.height;
  }
  std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
  for (uint32_t v : {uint32_t(w), uint32_t(h), 0u})
    for (int32_t b = 0; b < 32; b += 8) out.push_back(uint8_t(v >> b));
  for (const SSprite& s : sprites)
    for (int32_t row = 0; row < s.height; ++row)
      for (int32_t col = 0; col < w; ++col) {
        uint32_t c = col < s.width ? s.colour : 0u;
        out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
      }
  return out;
}

TEST(RawPageEndToEnd, SpritesOnAPageOfOddSidesDrawTheirOwnRows) {
  struct SCase {
    const char* name;
    std::vector<SSprite> sprites;
    std::string draw;
    std::vector<std::pair<int32_t, int32_t>> points;
    const char* want;
  } cases[] = {
      // 8 x 24: three sprites, each drawn 4 times larger; the top and bottom
      // rows of each are its own colour.
      {"three 8 x 8 on 8 x 24",
       {{"spr_r", 8, 8, 0xFFFF0000u, 0, 0}, {"spr_g", 8, 8, 0xFF00FF00u, 0, 0}, {"spr_b", 8, 8, 0xFF0000FFu, 0, 0}},
       "draw_sprite_ext(spr_r, 0, 0, 0, 4, 4, 0, c_white, 1);"
       "draw_sprite_ext(spr_g, 0, 40, 0, 4, 4, 0, c_white, 1);"
       "draw_sprite_ext(spr_b, 0, 80, 0, 4, 4, 0, c_white, 1);",
       {{16, 1}, {16, 30}, {56, 1}, {56, 30}, {96, 1}, {96, 30}},
       "ff0000 ff0000 00ff00 00ff00 0000ff 0000ff"},
      // 16 x 24: the lower 8 x 8 sprite plain and its lower half as a part; the
      // 16 x 16 sprite above it.
      {"8 x 8 under 16 x 16 on 16 x 24",
       {{"spr_w", 16, 16, 0xFFFFFFFFu, 0, 0}, {"spr_y", 8, 8, 0xFFFFFF00u, 0, 0}},
       "draw_sprite_ext(spr_y, 0, 0, 0, 4, 4, 0, c_white, 1);"
       "draw_sprite_part_ext(spr_y, 0, 0, 4, 8, 4, 40, 0, 4, 4, c_white, 1);"
       "draw_sprite_ext(spr_w, 0, 80, 0, 2, 2, 0, c_white, 1);",
       {{16, 1}, {16, 30}, {48, 1}, {48, 14}, {96, 1}, {96, 30}},
       "ffff00 ffff00 ffff00 ffff00 ffffff ffffff"},
      // 64 x 80: the sprite at rows 72-79.
      {"8 x 8 at rows 72-79 of 64 x 80",
       {{"spr_big", 64, 72, 0xFF0000FFu, 0, 0}, {"spr_c", 8, 8, 0xFF00FFFFu, 0, 0}},
       "draw_sprite_ext(spr_c, 0, 0, 0, 4, 4, 0, c_white, 1);",
       {{1, 1}, {30, 30}},
       "00ffff 00ffff"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.sprites = c.sprites;
    g.pageImage = RawPage(c.sprites);
    int32_t obj = g.AddObject("obj_show", {Event(kDraw, 0, "draw_clear(c_black);" + c.draw)});
    g.Place(obj, 0, 0);
    SRunResult r = RunAndNote(g, c.points);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], c.want) << r.Describe();
  }
}

// A tiled sprite from the 8 x 24 page: every tile is the middle sprite's colour.
TEST(RawPageEndToEnd, TiledSpriteOnAPageOfOddHeight) {
  SGame g;
  g.sprites = {{"spr_r", 8, 8, 0xFFFF0000u, 0, 0}, {"spr_g", 8, 8, 0xFF00FF00u, 0, 0},
               {"spr_b", 8, 8, 0xFF0000FFu, 0, 0}};
  g.pageImage = RawPage(g.sprites);
  int32_t obj = g.AddObject("obj_show", {Event(kDraw, 0, "draw_clear(c_black); draw_sprite_tiled_ext(spr_g, 0, 0, 0, 4, 4, c_white, 1);")});
  g.Place(obj, 0, 0);
  SRunResult r = RunAndNote(g, {{16, 1}, {16, 30}, {48, 33}, {48, 62}});
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  EXPECT_EQ(r.notes[0], "00ff00 00ff00 00ff00 00ff00") << r.Describe();
}

}  // namespace
