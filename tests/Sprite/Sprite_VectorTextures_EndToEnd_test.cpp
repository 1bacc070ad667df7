// Textured fills of a vector sprite as a running game draws them: an image
// item (raw pixels, a palette image, a PNG) and a red-to-green gradient keep
// their colours, red where red was stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "Sprite/VectorBody.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using vector_body::Body;

namespace {

// Shape side in twentieths of a pixel: 80 pixels.
constexpr float kSide = 1600;

struct SImage {
  const char* name;
  uint32_t format;
  std::vector<uint8_t> block1, block3;
};

// A 2 x 2 image, red on the left and green on the right, in each stored form.
std::vector<SImage> Images() {
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba.data(), 2, 2, &size);
  std::vector<uint8_t> pngBytes(png, png + size);
  MEM_FREE(png);
  return {
      {"raw pixels", 6, rgba, {}},
      // Rows of indexes padded to four bytes; the palette red, then green.
      {"palette image", 5, {0, 1, 0, 0, 0, 1, 0, 0}, {255, 0, 0, 255, 0, 255, 0, 255}},
      {"PNG", 3, pngBytes, {}},
  };
}

Body& Bytes(Body& d, const std::vector<uint8_t>& bytes) {
  d.b.insert(d.b.end(), bytes.begin(), bytes.end());
  while (d.b.size() % 4) d.b.push_back(0);
  return d;
}

Body& Square(Body& d, float top) {
  d.F(0).F(top).F(kSide).F(top).F(kSide).F(top + kSide).F(0).F(top + kSide);
  return d.W(0).W(1).W(2).W(0).W(2).W(3);
}

// One image item (id 7) and one shape: the image filling a square at the
// top, under it a linear gradient from red (left) to green (right).
std::vector<uint8_t> VectorBody(const SImage& image) {
  Body d;
  d.W(0x80000000u).W(6).W(2);
  d.W(2).W(7).W(image.format).W(2).W(2).W(uint32_t(image.block1.size())).W(0).W(uint32_t(image.block3.size()));
  std::vector<uint8_t> blocks = image.block1;
  blocks.insert(blocks.end(), image.block3.begin(), image.block3.end());
  Bytes(d, blocks);
  d.W(1).W(1).F(0).F(0).F(kSide).F(2 * kSide).W(1);
  d.W(2).W(0).W(2);  // fills, lines, meshes
  // A clamped image fill whose two texels span the square.
  d.W(3).W(1).W(7);
  for (float v : {2 / kSide, 0.0f, 0.0f, 0.0f, 2 / kSide, 0.0f, 0.0f, 0.0f, 1.0f}) d.F(v);
  // The gradient square of +-16384 stretched over the square's width.
  d.W(2).W(0);
  for (float v : {32768 / kSide, 0.0f, -16384.0f, 0.0f, 32768 / kSide, -16384.0f, 0.0f, 0.0f, 1.0f}) d.F(v);
  d.W(2).W(0).W(0xFF0000FFu).W(255).W(0xFF00FF00u);
  for (uint32_t fill = 0; fill < 2; ++fill) {
    d.W(0).W(fill).W(0xFFFFFFFFu).W(4).W(0).W(2).W(0).W(0).W(0).W(0).W(0).W(0);
    Square(d, float(fill) * kSide);
  }
  d.W(0).W(1).F(0).F(kSide).F(0).F(2 * kSide).W(0).W(0).W(0);
  d.W(1).F(0).F(kSide).F(0).F(2 * kSide);
  d.W(1).W(1).W(1).W(0);
  for (int i = 0; i < 4; ++i) d.W(256);
  for (int i = 0; i < 4; ++i) d.W(0);
  for (int i = 0; i < 4; ++i) d.F(0);
  d.Matrix(0, 0);
  return d.b;
}

std::string Name(uint32_t px) {
  uint32_t r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
  if (r > 0xC0 && g < 0x40 && b < 0x40) return "red";
  if (g > 0xC0 && r < 0x40 && b < 0x40) return "green";
  if (b > 0xC0 && r < 0x40 && g < 0x40) return "blue";
  char text[16];
  snprintf(text, sizeof text, "%06x", px & 0xFFFFFF);
  return text;
}

TEST(VectorTexturesEndToEnd, ImageAndGradientFillsKeepRedAndBlue) {
  for (const SImage& image : Images()) {
    SCOPED_TRACE(image.name);
    SGame g;
    g.sprites.push_back({"spr_vector", 4, 4, 0xFFFFFFFFu, 0, 0});
    std::vector<uint8_t> body = VectorBody(image);
    g.adjustSprite = [body](size_t, AssetWriter::SSpriteEntryRecord& r) {
      r.frames.clear();
      r.specialKind = 1;
      r.specialBody = body;
    };
    int32_t obj = g.AddObject("obj_show", {Event(kDraw, 0, "draw_sprite(spr_vector, 0, 10, 10);")});
    g.Place(obj, 0, 0);
    SRunOptions o;
    o.maxFrames = 6;
    o.onFrame = [](CFrame& f) {
      if (f.number != 4) return true;
      // The image's left and right halves; the gradient's two ends.
      f.Note(Name(f.Pixel(20, 50)) + " " + Name(f.Pixel(80, 50)) + " " + Name(f.Pixel(12, 130)) + " " +
             Name(f.Pixel(88, 130)));
      return true;
    };
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
    ASSERT_TRUE(r.exited) << r.Describe();
    ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
    EXPECT_EQ(r.notes[0], "red green red green") << r.Describe();
  }
}

}  // namespace
