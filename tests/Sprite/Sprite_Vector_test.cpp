/*
 * Loads vector sprites from bodies built in memory and checks both what the loader stores and what
 * drawing sends to a recording device. The loading tests run on real temporary folders with a
 * captured console, so a refusal can be recognised by its log line. The drawing tests use a body
 * with a single triangle, whose few vertices can be worked out by hand. Both kinds of test depend
 * on the words of a body standing in exactly the order the loader reads them.
 */
#include "Files/Sprite/Sprite_Vector.h"

#include "Graphics/GraphicsTestSupport.h"
#include "Files/Graphics/Graphics_Display.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"
#include "Sprite/VectorBody.h"

namespace {

using vector_body::Body;
using vector_body::MakeBody;

class VectorSpriteTest : public GameFoldersTest {
 protected:
  void SetUp() override {
    GameFoldersTest::SetUp();
    saved_ = DebugConsole;
    DebugConsole = &log_;
  }
  // Sprites go before the texture slots they refer to. The old console is put back because log_ is
  // a member and dies with the fixture.
  void TearDown() override {
    Sprite_Free();
    GR_Texture_FreeAll();
    DebugConsole = saved_;
    GameFoldersTest::TearDown();
  }
  CaptureConsole log_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(VectorSpriteTest, LoadsItemsFramesAndSettings) {
  std::vector<uint8_t> body = MakeBody(0);
  CSprite s;
  ASSERT_TRUE(s.LoadVector(body.data(), uint32_t(body.size()), 5, 3)) << log_.text;
  ASSERT_NE(s.vector, nullptr);
  EXPECT_EQ(s.vector->version, 6);
  EXPECT_EQ(s.frameCount, 2);
  EXPECT_EQ(s.width, 20);
  EXPECT_EQ(s.height, 15);
  EXPECT_FALSE(s.precise);
  EXPECT_TRUE(s.transparent);
  EXPECT_EQ(s.bboxRight, 20);
  EXPECT_EQ(s.bboxBottom, 15);
  EXPECT_EQ(s.xOrigin, 5);
  // The corner farthest from the origin (5, 3) is (20, 15), which is 15 and 12 away; the root of
  // 369 is 19.2, cut to 19.
  EXPECT_EQ(s.boundingRadius, 19) << "hypot(15, 12) truncated";
  const SVectorItem& bitmap = s.vector->items[0];
  EXPECT_EQ(bitmap.width, 2);
  EXPECT_TRUE(GR_Texture_Exists(bitmap.texture));
  const SVectorSubshape& sub = s.vector->items[1].subshapes[0];
  EXPECT_EQ(sub.fills[0].colour, 0x800000FFu) << "bytes red, green, blue, alpha become ARGB";
  EXPECT_TRUE(GR_Texture_Exists(sub.fills[1].texture));
  EXPECT_EQ(sub.fills[2].bitmapItem, 0);
  EXPECT_EQ(sub.meshes[0].fillEdges, 3);
  EXPECT_EQ(s.vector->frames[1].count, 2);
  EXPECT_FLOAT_EQ(s.vector->frames[1].placements[1].matrix.m[3][0], 20);
  EXPECT_EQ(s.vector->frames[1].placements[0].multiply[2], 256);
  s.Free();
  EXPECT_EQ(s.vector, nullptr);
}

// A raw bitmap whose bytes cannot fill the size it claims gets no pixels:
// nothing is reserved or walked for them.
TEST_F(VectorSpriteTest, BitmapLargerThanItsBytesIsRefused) {
  std::vector<uint8_t> body = MakeBody(0);
  // The offsets are the low bytes of the width and height words, so writing 64 over 2 changes the
  // whole value. 64 x 64 pixels of 4 bytes need 16384. The load still succeeds, because one
  // refused bitmap costs only its texture and not the sprite.
  for (size_t at : {size_t(40), size_t(44)}) body[at] = 64;  // the 2 x 2 bitmap claims 64 x 64, 16 bytes given
  CSprite s;
  ASSERT_TRUE(s.LoadVector(body.data(), uint32_t(body.size()), 0, 0)) << log_.text;
  EXPECT_FALSE(GR_Texture_Exists(s.vector->items[0].texture));
  EXPECT_NE(log_.text.find("Vector sprite bitmap refused: 64 x 64 needs 16384 bytes, 16 given"), std::string::npos)
      << log_.text;
}

TEST_F(VectorSpriteTest, MasksComeFromRuns) {
  std::vector<uint8_t> body = MakeBody(1);
  CSprite s;
  ASSERT_TRUE(s.LoadVector(body.data(), uint32_t(body.size()), 0, 0));
  EXPECT_TRUE(s.precise);
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 2);
  ASSERT_EQ(s.maskCount, 1);
  // One byte per pixel, row by row: the top row of four is set and the bottom row lacks its first
  // pixel. The explicit length of 8 keeps the zero byte from ending the string early.
  EXPECT_EQ(std::string(s.masks[0].bytes, s.masks[0].bytes + 8), std::string("\1\1\1\1\0\1\1\1", 8));
}

// Every cut of a good body, and an index past its points, is refused cleanly.
TEST_F(VectorSpriteTest, TruncatedAndBadBodiesAreRefused) {
  std::vector<uint8_t> body = MakeBody(1);
  // The cuts advance a word at a time and stop short of the full size, so each body here lacks at
  // least its last word. A fresh sprite for each cut shows that a refused load leaves no
  // half-built vector behind.
  for (size_t cut = 0; cut < body.size(); cut += 4) {
    std::vector<uint8_t> part(body.begin(), body.begin() + long(cut));
    CSprite s;
    EXPECT_FALSE(s.LoadVector(part.data(), uint32_t(part.size()), 0, 0)) << "cut at " << cut;
    EXPECT_EQ(s.vector, nullptr);
  }
  std::vector<uint8_t> bad = MakeBody(0, 3);
  CSprite s;
  EXPECT_FALSE(s.LoadVector(bad.data(), uint32_t(bad.size()), 0, 0));
  EXPECT_NE(log_.text.find("Vector sprite refused: "), std::string::npos);
  // A null body of size 0 has to be refused before anything is read from it.
  EXPECT_FALSE(s.LoadVector(nullptr, 0, 0, 0));
}

TEST_F(VectorSpriteTest, GradientColours) {
  uint8_t ratios[2] = {64, 192};
  uint32_t colours[2] = {0xFF000000, 0xFFFFFFFF};
  SVectorFill g{};
  g.stopCount = 2;
  g.ratios = ratios;
  g.stopColours = colours;
  // Positions before the first stop or after the last take that stop's colour. Position 128 lies
  // halfway between 64 and 192: a channel going from 0 to 255 gives 127, and alpha adds two halves
  // of 255 that are each cut to 127, giving 254 or 0xFE.
  const struct {
    int32_t position;
    uint32_t want;
  } cases[] = {  // each channel is blended with truncation, alpha included
      {-5, 0xFF000000}, {0, 0xFF000000}, {64, 0xFF000000}, {128, 0xFE7F7F7F},
               {192, 0xFFFFFFFF}, {300, 0xFFFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(VectorGradient_ColourAt(g, c.position), c.want) << c.position;
  // With no stops there is no colour to clamp to, and the answer is fully transparent black.
  g.stopCount = 0;
  EXPECT_EQ(VectorGradient_ColourAt(g, 100), 0u);
}

TEST_F(VectorSpriteTest, SpriteAddLoadsZrsFiles) {
  std::vector<uint8_t> body = MakeBody(0);
  mkdir((root_.Path() + "/data").c_str(), 0755);
  mkdir(save_.c_str(), 0755);
  // The upper-case extension shows that the file type is recognised without regard to case.
  TempFolder::WriteFile(save_ + "/shape.ZRS", std::string(body.begin(), body.end()));
  TempFolder::WriteFile(save_ + "/broken.zrs", "tiny");
  int32_t s = Sprite_Add("shape.ZRS", 1, false, false, false, false, 4, 4);
  ASSERT_EQ(s, 0);
  EXPECT_EQ(Sprite_Get(s)->kind, SPRITE_KIND_VECTOR);
  EXPECT_EQ(Sprite_Get(s)->frameCount, 2);
  EXPECT_EQ(Sprite_Add("broken.zrs", 1, false, false, false, false, 0, 0), -1);
  // The failed add must leave no empty entry behind, so only the good sprite is counted.
  EXPECT_EQ(Sprite_Count(), 1);
}

// One shape of one solid triangle (0,0) (10,0) (0,10) in pixels, with three
// fringe edges; one frame placing it with the given visible word.
struct Placed {
  // A clip of 0 is an ordinary placement. Any other value makes the placement a mask for the
  // depths that follow it, up to that clip.
  uint32_t depth, clip;
};
// Coordinates are in twentieths of a pixel, so 200 stands for 10 pixels. All placements show the
// same shape and differ only in depth and clip; the loader takes the words strictly in sequence,
// so adding or dropping one shifts everything after it.
std::vector<uint8_t> SolidBody(uint32_t visible, std::vector<Placed> placed = {{1, 0}}) {
  Body d;
  d.W(0x80000000u).W(6).W(1);
  d.W(1).W(1).F(0).F(0).F(200).F(200).W(1);
  d.W(1).W(0).W(1);
  // Red is the lowest byte of the stored word, unlike the ARGB colours the loader produces.
  d.W(1).W(0xFF0000FF);  // opaque red
  d.W(0).W(0).W(0xFFFFFFFF).W(3).W(0).W(1).W(0).W(0).W(3).W(3).W(0).W(0);
  d.F(0).F(0).F(200).F(0).F(0).F(200);
  d.W(0).W(1).W(2);
  // The fringe edges are pairs of point indexes, 0-1, 1-2 and 2-0, which go once round the
  // triangle.
  d.W(0).W(1).W(1).W(2).W(2).W(0);
  for (int i = 0; i < 6; ++i) d.F(1);
  d.W(0).W(1).F(0).F(200).F(0).F(200).W(0).W(0).W(0);
  d.W(uint32_t(placed.size())).F(0).F(200).F(0).F(200);
  for (const Placed& p : placed) {
    d.W(visible).W(0).W(p.depth).W(p.clip);
    // The multipliers are in parts of 256, so 256 leaves a channel as it is, and the zeros after
    // them add nothing.
    for (int i = 0; i < 4; ++i) d.W(256);
    for (int i = 0; i < 4; ++i) d.W(0);
    for (int i = 0; i < 4; ++i) d.F(0);
    d.Matrix(0, 0);
  }
  return d.b;
}

class VectorDrawTest : public GraphicsTest {
 protected:
  // The sprite is freed while the graphics set up by the base class still exist, and the global
  // anti-alias switch is put back for later tests.
  void TearDown() override {
    sprite_.Free();
    g_SwfAntiAlias = savedAA_;
    GraphicsTest::TearDown();
  }
  // Loads a new body into the same sprite on every call, so repeated loads are covered too. It
  // asks for frame 3 of a sprite that has only one, which must still draw. An empty result means
  // that no draw reached the device.
  std::vector<SVertexColour> DrawOnce(uint32_t visible, bool antiAlias) {
    std::vector<uint8_t> body = SolidBody(visible);
    EXPECT_TRUE(sprite_.LoadVector(body.data(), uint32_t(body.size()), 0, 0));
    sprite_.kind = SPRITE_KIND_VECTOR;
    g_SwfAntiAlias = antiAlias;
    device_->ClearLog();
    sprite_.DrawVectorFrame(3, 0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1);
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    return d ? Vertices<SVertexColour>(*d) : std::vector<SVertexColour>();
  }
  CSprite sprite_;
  // Read when the fixture is constructed, before a test can change the switch.
  bool savedAA_ = g_SwfAntiAlias;
};

TEST_F(VectorDrawTest, SolidTrianglesWithAndWithoutFringes) {
  // Each of the three fringe edges becomes a quad of two triangles, 6 vertices, so anti-aliasing
  // adds 18 to the solid triangle's 3. An invisible placement draws nothing, not even its fringes.
  const struct {
    uint32_t visible;
    bool antiAlias;
    size_t vertices;
  } cases[] = {{1, false, 3}, {1, true, 3 + 3 * 6}, {0, false, 0}, {0, true, 0}};
  for (const auto& c : cases) {
    auto v = DrawOnce(c.visible, c.antiAlias);
    ASSERT_EQ(v.size(), c.vertices) << c.visible << c.antiAlias;
    if (v.empty()) continue;
    // The fringes come first in the batch and the solid triangle last, so counting back from the
    // end finds its corners in both modes.
    const SVertexColour& first = v[v.size() - 3];
    EXPECT_FLOAT_EQ(first.x, 100);
    EXPECT_FLOAT_EQ(first.y, 50);
    EXPECT_FLOAT_EQ(v[v.size() - 2].x, 110);
    EXPECT_FLOAT_EQ(v.back().y, 60);
    EXPECT_EQ(first.colour, 0xFEFE0000u) << "channels scale by 255 / 256 twice";
    if (c.antiAlias) {
      EXPECT_EQ(v[2].colour >> 24, 0u) << "fringe vertices fade out";
    }
  }
}

// The sprite's own draws reach the vector frame with their placements.
TEST_F(VectorDrawTest, SpriteDrawsRouteToTheVectorFrame) {
  std::vector<uint8_t> body = SolidBody(1);
  ASSERT_TRUE(sprite_.LoadVector(body.data(), uint32_t(body.size()), 0, 0));
  sprite_.kind = SPRITE_KIND_VECTOR;
  sprite_.xOrigin = 5;
  g_SwfAntiAlias = false;
  // The view needs a real size, or the sprite's own draws could be culled before they reach the
  // vector frame.
  g_View.visibleRight = 639;
  g_View.visibleBottom = 479;
  // The triangle is 10 pixels wide and the origin is 5. A plain draw runs from 100 - 5 = 95 to
  // 105. Doubling the x scale doubles the origin offset as well, giving 100 - 10 = 90 to 110. A
  // stretched draw ignores the origin and fills 100 to 120.
  const struct {
    const char* name;
    std::function<void()> draw;
    float x0, x1;  // first and second corner x
  } cases[] = {
      {"simple", [&] { sprite_.DrawSimple(0, 100, 50); }, 95, 105},
      {"ext", [&] { sprite_.Draw(0, 100, 50, 2, 1, 0, 0xFFFFFF, 1); }, 90, 110},
      {"stretched", [&] { sprite_.DrawStretched(0, 100, 50, 20, 10, 0xFFFFFF, 1); }, 100, 120},
  };
  for (const auto& c : cases) {
    device_->ClearLog();
    c.draw();
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    ASSERT_NE(d, nullptr) << c.name;
    auto v = Vertices<SVertexColour>(*d);
    ASSERT_EQ(v.size(), 3u) << c.name;
    EXPECT_FLOAT_EQ(v[0].x, c.x0) << c.name;
    EXPECT_FLOAT_EQ(v[1].x, c.x1) << c.name;
  }
}

// A mask of clip depth 5 clips depth 3; depth 6 takes it off first.
TEST_F(VectorDrawTest, ClippingMasksUseTheStencil) {
  std::vector<uint8_t> body = SolidBody(1, {{1, 5}, {3, 0}, {6, 0}});
  ASSERT_TRUE(sprite_.LoadVector(body.data(), uint32_t(body.size()), 0, 0));
  g_SwfAntiAlias = false;
  device_->ClearLog();
  sprite_.DrawVectorFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  // Keeps only draws and the two stencil states, in call order, so other state changes cannot
  // disturb the comparison. Three placements give four draws, because the mask is drawn again to
  // take its stencil marks back.
  std::vector<std::string> seen;
  for (int32_t i = 0; i < device_->CallCount(); ++i) {
    const HostRecordedCall& c = device_->Call(i);
    if (c.op == HREC_DRAW) seen.push_back("draw");
    if (c.op == HREC_RENDERSTATE && c.a[0] == HRS_STENCILPASS) seen.push_back("pass" + std::to_string(c.a[1]));
    if (c.op == HREC_RENDERSTATE && c.a[0] == HRS_STENCILREF) seen.push_back("ref" + std::to_string(c.a[1]));
  }
  // Increment for the mask, keep at reference 1 for depth 3, decrement to undo
  // it, then depth 6 unclipped (states reach the device in the cache's order).
  std::vector<std::string> want = {"pass7", "draw", "pass1", "ref1", "draw", "pass8", "draw", "pass1", "ref0", "draw"};
  EXPECT_EQ(seen, want);
}

}  // namespace
