// DDS, BMP and TGA pages: small images built here, decoded to 0xAARRGGBB
// words, and refused (null) when cut short or in a form not read.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "Files/Base/Console.h"
#include "ImageFiles.h"
#include "support/CaptureConsole.h"
#include "Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

using namespace ImageFiles;

// Builds a TGA file in memory: an 18-byte header, then the colour map, then the pixel data. Byte 0
// stays zero, so no identification field stands between header and map. An empty `map` marks the
// file as having none. Otherwise the entries are 24-bit, so their number is the byte count over
// three: 6 bytes give 2 entries. Nothing checks `data` against the size, which lets callers build
// files that are too short.
Bytes Tga(uint8_t type, uint16_t w, uint16_t h, uint8_t bpp, uint8_t descriptor, const Bytes& map, const Bytes& data) {
  Bytes b(18);
  b[1] = map.empty() ? 0 : 1;
  b[2] = type;
  Put16(b, 5, uint32_t(map.size() / 3));
  b[7] = map.empty() ? 0 : 24;
  Put16(b, 12, w);
  Put16(b, 14, h);
  b[16] = bpp;
  // Bit 0x20 puts the top row first, and without it the rows run bottom first. The low four bits
  // count the alpha bits, so 0x28 means top first with 8 bits of alpha.
  b[17] = descriptor;
  b.insert(b.end(), map.begin(), map.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// One file and what decoding it must give. For a refused file `width` and `height` are not
// compared, so those rows carry zeros.
struct SImageCase {
  const char* name;
  Bytes file;
  int32_t width, height;
  std::vector<uint32_t> pixels;  // all of them, rows top first; empty: refused
};

TEST(ImageDecodeTest, PagesDecodeToTheirPixelsOrAreRefused) {
  // One 4x4 block: colour 0 is the little-endian word 0xF800, pure red in 5-6-5, and colour 1 is
  // 0, black. Four index bytes follow, one per row with two bits per pixel. 0x00 picks colour 0
  // four times, and 0x55 (01 01 01 01) picks colour 1 across the last row.
  const Bytes dxt1Red = {0x00, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55};  // red, then black for the last row
  const std::vector<uint32_t> dxt1Pixels = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                            0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                            0xFFFF0000u, 0xFFFF0000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                            0xFF000000u};
  // Some rows worked out: the 1-bit 0xA0 starts with bits 1, 0, 1, giving white, black, white. The
  // delta 0, 2, 1, 1 moves one right and one up from the bottom left, so the single pixel of index
  // 2 lands top right and the skipped ones come out opaque black. In the colour-mapped TGA, index
  // 1 takes bytes 40, 50, 60 as blue, green, red: 0xFF3C3228. An 8x8 DXT1 image needs four 8-byte
  // blocks, so one block is too short.
  const SImageCase cases[] = {
      // Rows bottom first, padded to 4 bytes: the file's first row is the image's last.
      {"BMP 24-bit", Bmp(2, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), 2, 2,
       {0xFF090807u, 0xFF0C0B0Au, 0xFF030201u, 0xFF060504u}},
      {"BMP 8-bit palette, top first", Bmp(2, -1, 8, 0, Bytes(1024, 0x40), {0, 1, 0, 0}), 2, 1, {0xFF404040u, 0xFF404040u}},
      {"BMP 1-bit", Bmp(3, 1, 1, 0, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, {0xA0, 0, 0, 0}), 3, 1,
       {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}},
      {"BMP 32-bit masks with alpha", Bmp(1, 1, 32, 6, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF},
                                          {0x11, 0x22, 0x33, 0x44}),
       1, 1, {0x44332211u}},
      // Bottom row: a run of three reds, line end; top row: three literal indexes (padded), end.
      {"BMP run-length 8-bit", Bmp(4, 2, 8, 1, Palette(256), {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1}), 4, 2,
       {0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u}},
      {"BMP run-length 4-bit", Bmp(3, 1, 4, 2, Palette(16), {3, 0x12, 0, 1}), 3, 1,
       {0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u}},
      {"BMP run-length delta skips pixels", Bmp(2, 2, 8, 1, Palette(256), {0, 2, 1, 1, 1, 2, 0, 1}), 2, 2,
       {0xFF000000u, 0xFF00FF00u, 0xFF000000u, 0xFF000000u}},
      {"BMP run-length cut short", Bmp(4, 2, 8, 1, Palette(256), {3, 1}), 0, 0, {}},
      {"BMP run-length literal cut short", Bmp(4, 1, 8, 1, Palette(256), {0, 4, 1, 1}), 0, 0, {}},
      {"BMP run-length at the wrong depth", Bmp(4, 1, 24, 1, {}, {0, 1}), 0, 0, {}},
      {"BMP cut short", Bmp(4, 4, 24, 0, {}, {1, 2, 3}), 0, 0, {}},
      {"TGA 24-bit, bottom first", Tga(2, 1, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6}), 1, 2, {0xFF060504u, 0xFF030201u}},
      {"TGA 32-bit run-length, top first", Tga(10, 3, 1, 32, 0x28, {}, {0x82, 1, 2, 3, 4}), 3, 1,
       {0x04030201u, 0x04030201u, 0x04030201u}},
      {"TGA colour-mapped", Tga(1, 2, 1, 8, 0x20, {10, 20, 30, 40, 50, 60}, {1, 0}), 2, 1, {0xFF3C3228u, 0xFF1E140Au}},
      {"TGA grey", Tga(3, 1, 1, 8, 0x20, {}, {0x80}), 1, 1, {0xFF808080u}},
      {"TGA run-length cut short", Tga(10, 4, 1, 24, 0x20, {}, {0x83, 1, 2}), 0, 0, {}},
      {"DDS DXT1", Dds(4, 4, "DXT1", 0, 0, 0, 0, 0, 0, dxt1Red), 4, 4, dxt1Pixels},
      {"DDS DXT5 alpha", Dds(1, 1, "DXT5", 0, 0, 0, 0, 0, 0, {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x1F, 0, 0x1F, 0, 0, 0, 0, 0}),
       1, 1, {0x800000FFu}},
      {"DDS masked colour", Dds(1, 1, nullptr, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, {0x33, 0x22, 0x11, 0x80}), 1, 1,
       {0x80112233u}},
      {"DDS luminance", Dds(1, 1, nullptr, 0x20000, 8, 0xFF, 0, 0, 0, {0x7F}), 1, 1, {0xFF7F7F7Fu}},
      {"DDS DX10 BC1", Dds(4, 4, "DX10", 0, 0, 0, 0, 0, 0, Dx10(71, 3, 1, dxt1Red)), 4, 4, dxt1Pixels},
      {"DDS DX10 R8G8B8A8", Dds(1, 1, "DX10", 0, 0, 0, 0, 0, 0, Dx10(28, 3, 1, {0x11, 0x22, 0x33, 0x44})), 1, 1,
       {0x44112233u}},
      {"DDS DX10 B5G6R5", Dds(1, 1, "DX10", 0, 0, 0, 0, 0, 0, Dx10(85, 3, 1, {0x00, 0xF8})), 1, 1, {0xFFFF0000u}},
      {"DDS DX10 float format", Dds(1, 1, "DX10", 0, 0, 0, 0, 0, 0, Dx10(2, 3, 1, Bytes(16, 0))), 0, 0, {}},
      {"DDS DX10 volume", Dds(4, 4, "DX10", 0, 0, 0, 0, 0, 0, Dx10(71, 4, 1, dxt1Red)), 0, 0, {}},
      {"DDS DX10 header cut short", Dds(4, 4, "DX10", 0, 0, 0, 0, 0, 0, Bytes(12, 0)), 0, 0, {}},
      {"DDS DX10 BC3 cut short", Dds(8, 8, "DX10", 0, 0, 0, 0, 0, 0, Dx10(77, 3, 1, Bytes(16, 0))), 0, 0, {}},
      {"DDS cut short", Dds(8, 8, "DXT1", 0, 0, 0, 0, 0, 0, dxt1Red), 0, 0, {}},
      {"no known format", Bytes(40, 0x5A), 0, 0, {}},
  };
  for (const SImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at -1, a size the decoder fails to write cannot pass for a real one.
    int32_t w = -1, h = -1;
    uint32_t* px = Image_DecodeToBlock(c.file.data(), uint32_t(c.file.size()), &w, &h);
    if (c.pixels.empty()) {
      EXPECT_EQ(px, nullptr);
      // Reached with a block only when the expectation above has failed, so a wrongly accepted
      // file does not also leak.
      MEM_FREE(px);
      continue;
    }
    // These three must stop the test on failure, because the comparison below reads `w * h` words
    // from `px`. A wrong size could run past the block.
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    EXPECT_EQ(std::vector<uint32_t>(px, px + w * h), c.pixels);
    // The caller owns the decoded block.
    MEM_FREE(px);
  }
}

// A few bytes that claim the largest image are refused before any pixels are
// reserved: the data could not fill them, raw or in runs of 128.
TEST(ImageDecodeTest, TgaSmallerThanItsSizeIsRefusedUpFront) {
  CaptureConsole log;
  tagIConsole* saved = DebugConsole;
  // The console is a global pointing at a local of this test, so it must be put back before
  // returning. The loop uses EXPECT, which carries on after a failure; an ASSERT would return
  // early and leave the pointer dangling.
  DebugConsole = &log;
  for (uint8_t type : {uint8_t(2), uint8_t(10)}) {
    // Raw, 8192 x 8192 pixels of 4 bytes need 268,435,456 bytes. As runs of 128 they still need
    // 524,288 packets of 5 bytes, and the data here is 5 bytes. For type 10 those bytes are one
    // valid full run: 0xFF repeats the next pixel 128 times.
    Bytes file = Tga(type, 8192, 8192, 32, 0x20, {}, {0xFF, 1, 2, 3, 4});
    int32_t w = -1, h = -1;
    EXPECT_EQ(Image_DecodeToBlock(file.data(), uint32_t(file.size()), &w, &h), nullptr);
    EXPECT_NE(log.text.find("TGA image not decoded: the file is too small for the size it claims"), std::string::npos)
        << int(type) << ": " << log.text;
    // Each type has to log the message itself; the first one's text must not satisfy the second
    // check.
    log.text.clear();
  }
  DebugConsole = saved;
}

// An 8-bit pixel is an index or a grey level; as a true colour it would be
// read as four bytes past the end of the file.
TEST(ImageDecodeTest, EightBitTrueColourTgaIsRefused) {
  for (uint8_t type : {uint8_t(2), uint8_t(10)}) {
    // Both bodies are complete for one 8-bit pixel: a raw byte, or 0x80 (a run of one) and its
    // byte. The refusal therefore has to come from the depth, not from missing data.
    Bytes file = Tga(type, 1, 1, 8, 0x20, {}, type == 2 ? Bytes{0x08} : Bytes{0x80, 0x08});
    int32_t w = -1, h = -1;
    EXPECT_EQ(Image_DecodeToBlock(file.data(), uint32_t(file.size()), &w, &h), nullptr) << int(type);
  }
}

// One reading of the first bytes serves every loader; a signature cut short names nothing.
TEST(ImageDecodeTest, TheFirstBytesNameTheFormat) {
  // TGA has no signature at its start, so its row passes a whole file whose header fields can be
  // judged. The others need just their leading bytes.
  const struct {
    Bytes bytes;
    EImageFormat format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 13, 10}, IMAGE_FORMAT_PNG},
      {{0xFF, 0xD8, 0xFF}, IMAGE_FORMAT_JPEG},
      {{'G', 'I', 'F', '8', '9', 'a'}, IMAGE_FORMAT_GIF},
      {{'B', 'M'}, IMAGE_FORMAT_BMP},
      {{'D', 'D', 'S', ' '}, IMAGE_FORMAT_DDS},
      {Tga(2, 1, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6}), IMAGE_FORMAT_TGA},
      {{0x89, 'P', 'N'}, IMAGE_FORMAT_UNKNOWN},
      {{'G', 'I', 'F'}, IMAGE_FORMAT_UNKNOWN},
      {{0xFF, 0xD8}, IMAGE_FORMAT_UNKNOWN},
      {Bytes(40, 0x5A), IMAGE_FORMAT_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(Image_Sniff(c.bytes.data(), uint32_t(c.bytes.size())), c.format);
  // The length claims 8 readable bytes, so the pointer itself has to be checked.
  EXPECT_EQ(Image_Sniff(nullptr, 8), IMAGE_FORMAT_UNKNOWN);
}

// Creating a texture needs a device, which the decoding tests above do without. The fixture
// supplies a recording one, whose calls can be inspected afterwards.
class ImagePageTest : public GraphicsTest {};

TEST_F(ImagePageTest, ABmpPageBecomesATextureWithItsLowerLevels) {
  // A row is 4 x 3 = 12 bytes, already a multiple of 4, so the BMP needs no padding. All white
  // makes the byte check below independent of channel order.
  std::vector<uint8_t> rows(4 * 4 * 3, 0xFF);
  Bytes file = Bmp(4, 4, 24, 0, {}, rows);
  STextureInfo info;
  STexture* r = GR_D3D_CreateTextureFromPage(file.data(), uint32_t(file.size()), &info, 6);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->texture, nullptr);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(CRecordingRenderDevice::TexturePixels(r->texture)[0], 0xFF);
  const HostRecordedCall* created = device_->Last(HREC_CREATETEXTURE);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->a[2], 0) << "a full chain of levels";
  int32_t lowerLocks = 0;
  // `a[1]` is the level locked. Level 0 is left out, so a 4x4 image gives one lock each for 2x2
  // and 1x1.
  for (auto* c : Calls(HREC_LOCKRECT)) lowerLocks += c->a[1] > 0;
  EXPECT_EQ(lowerLocks, 2) << "levels 1 (2x2) and 2 (1x1) written";
  GR_D3D_FreeTexture(r);
}

}  // namespace
