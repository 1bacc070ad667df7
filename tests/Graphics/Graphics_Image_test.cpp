/*
 * These tests feed small PNG, GIF, JPEG and BMP files, most of them built in memory, through the
 * image loaders and compare the decoded pixels with values worked out by hand. Damaged, truncated
 * or oversized input must come back as a null result rather than a crash or a huge allocation. The
 * later tests do the same for the working bitmap's edits, its conversion to and from TBitmap, and
 * the colour arithmetic. Ownership differs by loader: the PNG reader keeps its pixels until it is
 * released, while blocks from the GIF loader and the general decoder are freed by the test.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Files/Platform/TBitmap.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Colour.h"
#include "Graphics_API/Graphics_Image.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class ImageTest : public LeakCheckedTest {
 protected:
  // The PNG reader keeps its image between calls, so it is released before the base class teardown
  // runs.
  void TearDown() override {
    ReleasePNGReader();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(ImageTest, PngRoundTrip) {
  const int32_t w = 3, h = 2;
  uint8_t rgba[w * h * 4];
  // The 24 bytes are all different (the last, 23 * 11 + 3 = 256, wraps to 0), so a swapped
  // channel, pixel or row shows up.
  for (int i = 0; i < w * h * 4; ++i) rgba[i] = uint8_t(i * 11 + 3);
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba, w, h, &size);
  ASSERT_NE(png, nullptr);
  int32_t dw = 0, dh = 0;
  uint32_t* px = LoadPNGFromMemory(png, size, &dw, &dh, 0);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  for (int i = 0; i < w * h; ++i) {
    const uint8_t* s = rgba + 4 * i;
    // The encoder takes bytes in the order red, green, blue, alpha, and the loader returns words
    // with alpha on top. The first pixel 3, 14, 25, 36 becomes 0x24030E19.
    uint32_t want = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    EXPECT_EQ(px[i], want) << i;
  }
  // The cached reader answers the first image again.
  uint8_t other[4] = {1, 2, 3, 4};
  uint32_t otherSize = 0;
  uint8_t* png2 = PNG_EncodeToMemory(other, 1, 1, &otherSize);
  int32_t w2 = 0, h2 = 0;
  // The second file is 1 x 1, yet the old pointer and the old width come back until
  // ReleasePNGReader is called. The pixels stay with the reader, which is why px and px2 are not
  // passed to MEM_FREE.
  EXPECT_EQ(LoadPNGFromMemory(png2, otherSize, &w2, &h2, 0), px);
  EXPECT_EQ(w2, w);
  ReleasePNGReader();
  uint32_t* px2 = LoadPNGFromMemory(png2, otherSize, &w2, &h2, 0);
  ASSERT_NE(px2, nullptr);
  EXPECT_EQ(px2[0], 0x04010203u);
  MEM_FREE(png);
  MEM_FREE(png2);
}

TEST_F(ImageTest, BadAndTruncatedPngFail) {
  uint8_t rgba[16 * 16 * 4] = {};
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba, 16, 16, &size);
  int32_t w = 0, h = 0;
  // The cuts fall before and on the end of the 8-byte signature, inside the header chunk (bytes 8
  // to 32), just after it, and halfway through the file. Each must give null and set both sizes to
  // -1.
  for (uint32_t cut : {0u, 7u, 8u, 20u, 40u, size / 2}) {
    EXPECT_EQ(LoadPNGFromMemory(png, cut, &w, &h, 0), nullptr) << cut;
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
  }
  const uint8_t junk[] = "not an image at all";
  EXPECT_EQ(LoadPNGFromMemory(junk, sizeof junk, &w, &h, 0), nullptr);
  MEM_FREE(png);
}

TEST_F(ImageTest, PngWriterWritesAFileThatReadsBack) {
  std::string path = ::testing::TempDir() + "/render_writer.png";
  const uint8_t rgba[8] = {10, 20, 30, 255, 40, 50, 60, 128};
  ASSERT_TRUE(PNG_WriteFile(path.c_str(), rgba, 2, 1));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(4096);
  // The buffer is larger than this two-pixel file needs, and is cut down to the number of bytes
  // fread delivered.
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  int32_t w, h;
  uint32_t* px = Image_DecodeToBlock(bytes.data(), uint32_t(bytes.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[1], 0x8028323Cu);  // alpha 128, red 40, green 50, blue 60
  // Unlike the cached PNG reader, the general decoder hands over a block that the caller frees.
  MEM_FREE(px);
  EXPECT_FALSE(PNG_WriteFile("/nonexistent-folder/x.png", rgba, 2, 1));
  remove(path.c_str());
}

TEST_F(ImageTest, GifTransparentIndex) {
  // 1x1, global table {black, white}, graphics control marks index 0 transparent.
  const uint8_t gif[] = {'G',  'I',  'F',  '8',  '9',  'a',  1,    0,    1,    0,    0x80, 0,    0,    0,    0,
                         0,    0xFF, 0xFF, 0xFF, 0x21, 0xF9, 4,    1,    0,    0,    0,    0,    0x2C, 0,    0,
                         0,    0,    1,    0,    1,    0,    0,    2,    2,    0x44, 1,    0,    0x3B};
  int32_t w, h;
  uint32_t* px = LoadGIFFromMemory(gif, sizeof gif, &w, &h, 0);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(px[0] >> 24, 0u);
  MEM_FREE(px);
  // Prefixes of 0, 5, 10 and so on up to 40 bytes must not crash the loader. Whether a prefix
  // decodes is not checked, so p may be null or a block.
  for (size_t cut = 0; cut < sizeof gif; cut += 5) {
    uint32_t* p = LoadGIFFromMemory(gif, uint32_t(cut), &w, &h, 0);
    MEM_FREE(p);
  }
}

// Small files that claim vast images are refused before anything is
// reserved for them: a GIF screen, a GIF image larger than its screen, a PNG
// header and a JPEG frame header, each a few dozen bytes.
TEST_F(ImageTest, TinyFilesClaimingVastImagesAreRefused) {
  // Screen size and image size are separate arguments, written low byte first, so a case can make
  // the image exceed its screen. The pixel data stays the same few bytes whatever the sizes claim.
  auto gif = [](uint16_t sw, uint16_t sh, uint16_t iw, uint16_t ih) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(sw), uint8_t(sw >> 8), uint8_t(sh),
                              uint8_t(sh >> 8), 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0,
                              uint8_t(iw), uint8_t(iw >> 8), uint8_t(ih), uint8_t(ih >> 8), 0, 2, 2, 0x44, 1, 0,
                              0x3B};
    return g;
  };
  auto png = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[17] = {'I', 'H', 'D', 'R', uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                        uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 6, 0, 0, 0};
    // The checksum covers the chunk type and its 13 data bytes but not the length, hence 17 bytes.
    // It has to be right, or a checksum mismatch could refuse the file before its size matters.
    uint32_t crc = uint32_t(crc32(0, ihdr, 17));
    const uint8_t length[4] = {0, 0, 0, 13};
    p.insert(p.end(), length, length + 4);
    p.insert(p.end(), ihdr, ihdr + 17);
    for (int i = 3; i >= 0; --i) p.push_back(uint8_t(crc >> (8 * i)));
    return p;
  };
  // Start of image, a baseline frame of 16000 x 16000 with one component.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x3E, 0x80, 0x3E, 0x80, 1, 1, 0x11, 0,
                                     0xFF, 0xD9};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"a GIF screen of 16000 x 16000", gif(16000, 16000, 1, 1)},
      {"a GIF image larger than its screen", gif(100, 100, 60000, 60000)},
      {"a PNG of 16000 x 16000", png(16000, 16000)},
      {"a JPEG of 16000 x 16000", jpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t w = 0, h = 0;
    // At 4 bytes a pixel, 16000 x 16000 would need 1,024,000,000 bytes, and 60000 x 60000 would
    // need 14,400,000,000, which no longer fits in 32 bits.
    uint32_t* px = Image_DecodeToBlock(c.bytes.data(), uint32_t(c.bytes.size()), &w, &h);
    EXPECT_EQ(px, nullptr);
    // If the expectation above fails, this gives the unexpected block back.
    MEM_FREE(px);
  }
  // A GIF within its screen still decodes.
  std::vector<uint8_t> fine = gif(2, 2, 1, 1);
  int32_t w = 0, h = 0;
  uint32_t* px = Image_DecodeToBlock(fine.data(), uint32_t(fine.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  // The result has the size of the 2 x 2 screen, not of the 1 x 1 image placed on it.
  EXPECT_EQ(w, 2);
  EXPECT_EQ(px[0], 0xFF000000u);
  MEM_FREE(px);
}

TEST_F(ImageTest, CorruptJpegFailsWithoutEndingTheProcess) {
  // The data stops right after a segment length of 3. That length counts its own two bytes, so one
  // promised byte is missing.
  const uint8_t bad[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xDB, 0, 3};
  int32_t w, h;
  EXPECT_EQ(LoadJPEGFromMemory(bad, sizeof bad, &w, &h, 0), nullptr);
  EXPECT_EQ(Image_DecodeToBlock(bad, 3, &w, &h), nullptr);
}

// A BMP file in memory: 54-byte header, optional palette, bottom-up rows.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, int32_t bits, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> b(54, 0);
  // Writes the low n bytes of v at a fixed header offset, lowest byte first.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  // Pixels start after the header and palette: 54 with no palette, 54 + 1024 = 1078 with 256
  // entries.
  put(10, uint32_t(54 + palette.size()), 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, uint32_t(bits), 2);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  // The total size goes in last because it is known only once palette and rows are appended.
  put(2, uint32_t(b.size()), 4);
  return b;
}

TEST_F(ImageTest, BmpRowsArePaddedAndComeOutTopDown) {
  // Width 3 at 24 bits: 9 bytes of pixels and 3 filler bytes a row; the file's first row is the bottom.
  std::vector<uint8_t> rows = {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 7, 7, 7, 8, 8, 8, 9, 9, 9, 0, 0, 0};
  auto file = Bmp(3, 2, 24, {}, rows);
  TBitmap* b = TBitmap_Create();
  b->LoadBMP(file.data(), uint32_t(file.size()));
  EXPECT_EQ(b->GetFormat(), 6);
  EXPECT_EQ(b->pitch, 12);
  int32_t pitch;
  auto* base = static_cast<uint8_t*>(b->Lock(0, nullptr, &pitch));
  // The file's second row (7, 8, 9) is the top one, so it comes first in memory, and the file's
  // first row follows 12 bytes later.
  EXPECT_EQ(base[0], 7);
  EXPECT_EQ(base[12], 1);
  delete b;
}

TEST_F(ImageTest, PalettedBmpExpandsToThirtyTwoBits) {
  std::vector<uint8_t> palette(256 * 4, 0);
  palette[200 * 4 + 0] = 0x33;  // blue
  palette[200 * 4 + 1] = 0x22;
  palette[200 * 4 + 2] = 0x11;  // red
  auto file = Bmp(1, 1, 8, palette, {200, 0, 0, 0});
  TBitmap* b = TBitmap_Create();
  b->LoadBMP(file.data(), uint32_t(file.size()));
  ASSERT_EQ(b->GetFormat(), 7);
  // Index 200 picks the bytes 33 22 11 00, and alpha comes out as 255 although the palette's
  // fourth byte is 0.
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(b->pixels), 0xFF112233u);
  // A file whose rows run past its end loads nothing.
  auto shortFile = Bmp(100, 100, 24, {}, {1, 2, 3});
  // Rows of 300 bytes times 100 need 30,000 bytes and the file holds 3. The failed load also drops
  // the picture b held before.
  b->LoadBMP(shortFile.data(), uint32_t(shortFile.size()));
  EXPECT_EQ(b->block, nullptr);
  delete b;
}

TEST_F(ImageTest, WorkingBitmapEdgesAndBounds) {
  CBitmap32* b = CBitmap32::CreateFilled(3, 3, 0xFFFFFF);
  b->pixels[0] &= 0xFFFFFF;  // one transparent corner
  b->SoftenEdges();
  // One transparent neighbour costs 32 of alpha, 255 - 32 = 223, and the diagonal neighbour, pixel
  // 4, counts like the one beside it.
  EXPECT_EQ(b->pixels[1] >> 24, 223u);
  EXPECT_EQ(b->pixels[4] >> 24, 223u);
  CBitmap32* clear = CBitmap32::CreateFilled(10, 8, 0);
  for (int i = 0; i < 80; ++i) clear->pixels[i] = 0;
  SBitmapRect* r = clear->GetOpaqueBounds();
  // With nothing opaque, left and top stay at the last column and row while right stays 0, so left
  // > right marks an empty result.
  EXPECT_EQ(r->left, 9);
  EXPECT_EQ(r->top, 7);
  EXPECT_EQ(r->right, 0);
  MEM_FREE(r);
  CBitmap32* wide = CBitmap32::CreateFilled(3, 1, 0);
  for (int i = 0; i < 3; ++i) wide->pixels[i] = uint32_t(i);
  wide->Resize(2, 1);
  // Sampling takes the source pixel at x * old width / new width, rounded down: 1 * 3 / 2 gives 1.
  // Growing the result from 2 to 4 then gives 0, 0, 1, 1.
  EXPECT_EQ(wide->pixels[1], 1u);
  wide->Resize(4, 1);
  EXPECT_EQ(wide->pixels[1], 0u);
  EXPECT_EQ(wide->pixels[2], 1u);
  delete b;
  delete clear;
  delete wide;
}

TEST_F(ImageTest, RemoveBackgroundKeysOnTheBottomLeftPixel) {
  CBitmap32* b = CBitmap32::CreateFilled(3, 2, 0xFF00FF);  // magenta
  b->pixels[0] = 0xFF0000FFu;                              // one blue pixel top-left
  // The key is pixels[3], the first pixel of the second row. Keying on pixels[0] would remove the
  // blue pixel instead.
  b->RemoveBackground();
  EXPECT_EQ(b->pixels[0], 0xFF0000FFu);
  EXPECT_EQ(b->pixels[1], 0x000000FFu);  // transparent, coloured from its left neighbour
  EXPECT_EQ(b->pixels[5] >> 24, 0u);
  delete b;
}

// A bitmap turned into a TBitmap and back keeps every colour and alpha: the
// TBitmap holds the bytes blue, green, red, alpha that its readers expect.
TEST_F(ImageTest, TBitmapRoundTripKeepsEveryColour) {
  const uint32_t words[] = {0x80112233u, 0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0x00ABCDEFu};
  CBitmap32* b = CBitmap32::CreateFilled(5, 2, 0);
  for (int i = 0; i < 10; ++i) b->pixels[i] = words[i % 5];
  TBitmap* t = b->ToTBitmap();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetFormat(), 7);
  const uint8_t first[4] = {0x33, 0x22, 0x11, 0x80};
  EXPECT_EQ(memcmp(t->pixels, first, 4), 0);
  CBitmap32* kept = new CBitmap32(t, false, false);
  CBitmap32* opaque = CBitmap32::FromTBitmap(t, false, false);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(kept->pixels[i], words[i % 5]) << i;
    // The constructor keeps alpha as stored, while FromTBitmap forces it to 255: 0x00ABCDEF
    // becomes 0xFFABCDEF.
    EXPECT_EQ(opaque->pixels[i], words[i % 5] | 0xFF000000u) << i;
  }
  delete opaque;
  delete kept;
  delete t;
  delete b;
}

TEST_F(ImageTest, ColourRules) {
  // GR_MergeColour turns 127.5 into 128 and 1.5 into 2, while Colour_Lerp turns 2.5 into 2, so the
  // two are not interchangeable.
  EXPECT_EQ(GR_MergeColour(0, 255, 0.5) & 0xFF, 128u);
  EXPECT_EQ(GR_MergeColour(1, 2, 0.5) & 0xFF, 2u);
  EXPECT_EQ(Colour_Lerp(0, 5, 0.5), 2u);
  uint8_t hsv[3];
  Colour_ToHSV(0x0000FF, hsv);
  EXPECT_EQ(hsv[0], 0);
  EXPECT_EQ(hsv[1], 255);
  EXPECT_EQ(hsv[2], 255);
  Colour_ToHSV(0xFF0000, hsv);
  // These colours hold red in the low byte and blue in the third. Blue's hue of 240 degrees scales
  // to 240 * 255 / 360 = 170.
  EXPECT_EQ(hsv[0], 170);
  const uint8_t h255[3] = {255, 255, 255};
  // Hue 255 is the full circle, so it gives red again, like hue 0.
  EXPECT_EQ(Colour_FromHSV(h255), 0x0000FFu);
  CBitmap32* g = CBitmap32::CreateGradient(4, 1, 0, 0xFFFFFF, 0);
  // The step is x / width: 2 / 4 of 255 is 127.5, stored as 128. Dividing by width - 1 would give
  // 170.
  EXPECT_EQ(g->pixels[2] & 0xFF, 128u);
  delete g;
}

}  // namespace
