// Vector-sprite files a game adds with sprite_add: meshes of more points than
// drawing transforms, and fringe lists of another length than the points,
// load and draw; a triangle naming a point the mesh lacks is refused.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Sprite/VectorBody.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

struct SMesh {
  int32_t points;                 // the square's corners are 0, 1, 2 and `corner`
  uint32_t corner;
  int32_t fringes;                // offsets stored (0: none)
  std::vector<uint32_t> extra;    // a third triangle's indices, when set
};

// Version 6, no tables: one shape (a solid green fill) whose mesh is a
// 20 x 20 square, in one frame with its bounds 0..20.
std::string SquareFile(const SMesh& m) {
  vector_body::Body d;
  d.W(0x80000000u).W(6).W(1);
  d.W(1).W(1).F(0).F(0).F(400).F(400).W(1);  // shape item, id 1, bounds, one subshape
  d.W(1).W(0).W(1);                          // one fill, no lines, one mesh
  d.W(1).W(0xFF00FF00u);                     // solid: bytes 00 FF 00 FF, opaque green
  int32_t triangles = m.extra.empty() ? 2 : 3;
  d.W(0).W(0).W(uint32_t(-1)).W(uint32_t(m.points)).W(0).W(uint32_t(triangles)).W(0).W(0);
  d.W(4).W(uint32_t(m.fringes)).W(0).W(0);  // four edges, the fringes, no line lists
  const float corners[4][2] = {{0, 0}, {400, 0}, {400, 400}, {0, 400}};
  for (int32_t i = 0; i < m.points; ++i) {
    int32_t c = i < 3 ? i : uint32_t(i) == m.corner ? 3 : -1;  // other points stay at 0, 0
    d.F(c < 0 ? 0 : corners[c][0]).F(c < 0 ? 0 : corners[c][1]);
  }
  d.W(0).W(1).W(2).W(0).W(2).W(m.corner);
  for (uint32_t v : m.extra) d.W(v);
  d.W(0).W(1).W(1).W(2).W(2).W(m.corner).W(m.corner).W(0);
  for (int32_t i = 0; i < 2 * m.fringes; ++i) d.F(0.5f);
  d.W(0).W(1).F(0).F(400).F(0).F(400).W(0).W(0).W(0);  // frames header, no masks
  d.W(1).F(0).F(400).F(0).F(400);                      // one placement
  d.W(1).W(0).W(1).W(0);
  for (int32_t i = 0; i < 4; ++i) d.W(256);
  for (int32_t i = 0; i < 4; ++i) d.W(0);
  for (int32_t i = 0; i < 4; ++i) d.F(20);
  d.Matrix(0, 0);
  return std::string(d.b.begin(), d.b.end());
}

TEST(EndToEndResourcesVectorFiles, LongMeshesAndOddFringeListsLoadAndDraw) {
  const struct {
    const char* file;
    SMesh mesh;
    const char* drawn;  // "g" where the square's second triangle drew green, without and with anti-aliasing
  } cases[] = {
      {"plain.zrs", {4, 3, 4, {}}, "gg"},
      // 70,000 points; the triangles use the first 65,536, its last among them.
      {"long.zrs", {70000, 65535, 0, {}}, "gg"},
      {"long_fringed.zrs", {70000, 65535, 70000, {}}, "gg"},
      // Three offsets for four points, or nine: the mesh draws without fringes.
      {"few_fringes.zrs", {4, 3, 3, {}}, "gg"},
      {"many_fringes.zrs", {4, 3, 9, {}}, "gg"},
      // A triangle naming point 4 of a 4-point mesh.
      {"past_the_end.zrs", {4, 3, 4, {0, 1, 4}}, ".."},
  };
  SGame g;
  std::string create, draw, smooth;
  SRunOptions o;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    create += "s[" + n + "] = sprite_add(\"" + cases[i].file + "\", 1, false, false, 0, 0);";
    draw += "if (s[" + n + "] >= 0) draw_sprite(s[" + n + "], 0, " + std::to_string(i * 40) + ", 0);";
    smooth += "if (s[" + n + "] >= 0) draw_sprite(s[" + n + "], 0, " + std::to_string(i * 40) + ", 40);";
    o.gameFiles.push_back({cases[i].file, SquareFile(cases[i].mesh)});
  }
  create += "show_debug_message(\"added\"";
  for (size_t i = 0; i < std::size(cases); ++i) create += " + \" \" + string(s[" + std::to_string(i) + "])";
  create += ");";
  draw += "draw_enable_swf_aa(true);" + smooth + "draw_enable_swf_aa(false);";
  g.Place(g.AddObject("obj_shapes", {Event(kCreate, 0, create), Event(kDraw, 0, draw)}), 0, 0);
  o.maxFrames = 4;
  o.timeoutSeconds = 120;
  o.onFrame = [n = std::size(cases)](CFrame& f) {
    if (f.number == 2)
      for (size_t i = 0; i < n; ++i) {
        std::string drawn;
        for (int32_t y : {14, 54}) {
          uint32_t p = f.Pixel(int32_t(i * 40 + 5), y);
          drawn += (p >> 8 & 0xFF) > 0xF0 && (p >> 16 & 0xFF) < 0x10 ? "g" : ".";
        }
        f.Note(drawn);
      }
    return true;
  };
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("added 0 1 2 3 4 -1")) << r.Describe();
  ASSERT_EQ(r.notes.size(), std::size(cases)) << r.Describe();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.notes[i], cases[i].drawn) << cases[i].file;
}

}  // namespace
