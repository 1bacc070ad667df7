#include "Files/Sprite/Sprite_Class.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/LeakCheck.h"

using namespace AssetWriter;

namespace {

// A sprite of the given size whose one mask holds the listed solid pixels.
void GiveMask(CSprite* s, int32_t w, int32_t h, const std::vector<std::pair<int, int>>& solid) {
  s->width = w;
  s->height = h;
  s->frameCount = 1;
  s->FreeMasks();
  s->masks = static_cast<SSpriteMask*>(MEM_ALLOC(sizeof(SSpriteMask)));
  s->maskCount = 1;
  s->masks[0].size = w * h;
  s->masks[0].bytes = static_cast<uint8_t*>(MEM_ALLOC(w * h));
  for (auto& p : solid) s->masks[0].bytes[p.second * w + p.first] = 1;
  s->hasMasks = true;
}

class SpriteTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    Sprite_Free();
    Form_Free();
    Chunk_ClearLoaders();
    LeakCheckedTest::TearDown();
  }
  // Reads a file made by the writer through the asset reader.
  bool Load(std::vector<uint8_t> bytes) {
    Form_Free();
    Chunk_ClearLoaders();
    Sprite_InstallLoader();
    uint32_t length = 0;
    image_ = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
    if (image_ == nullptr) return false;
    bool ok = Chunk_PreScan(image_, length) && Chunk_Dispatch(image_, length);
    return ok;
  }
  void FreeImage() {
    Sprite_Free();
    Form_Free();
    Form_FreeImage(image_);
    image_ = nullptr;
  }
  uint8_t* image_ = nullptr;
};

TEST_F(SpriteTest, LoaderReadsFramesMasksAndEmptySlots) {
  CWriter w;
  WriteGEN8(w, SGen8());
  STPageEntry e;
  e.width = e.height = e.cropWidth = e.cropHeight = e.originalWidth = e.originalHeight = 10;
  std::vector<Label> entries = WriteTPAGLabelled(w, {e, e});
  SSpriteEntryRecord s;
  s.name = "spr_ball";
  s.width = 10;
  s.height = 3;
  s.left = 1, s.right = 8, s.top = 0, s.bottom = 2;
  s.xOrigin = 5, s.yOrigin = 1;
  s.frames = {entries[0], entries[1]};
  std::vector<uint8_t> m(30, 0);
  m[0 * 10 + 9] = 1;  // second byte of the row, bit 6
  m[1 * 10 + 8] = 1;  // bit 7
  m[2 * 10 + 0] = 1;
  s.masks = {m};
  SSpriteEntryRecord gone;
  gone.present = false;
  SSpriteEntryRecord noMask = s;
  noMask.name = "spr_plain";
  noMask.masks.clear();
  WriteSPRT(w, {s, gone, noMask});
  ASSERT_TRUE(Load(w.Finish()));

  ASSERT_TRUE(Sprite_Exists(0));
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_GetName(0), "spr_ball");
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  EXPECT_EQ(Sprite_Find("spr_plain"), 2);
  CSprite* sp = Sprite_Get(0);
  EXPECT_EQ(sp->frameCount, 2);
  EXPECT_EQ(sp->bboxLeft, 1);
  EXPECT_EQ(sp->bboxRight, 8);
  EXPECT_EQ(sp->bboxBottom, 2);
  EXPECT_EQ(sp->boundingRadius, 6);  // ceil(sqrt(25 + 4))
  ASSERT_TRUE(sp->hasMasks);
  ASSERT_EQ(sp->maskCount, 1);
  EXPECT_EQ(std::vector<uint8_t>(sp->masks[0].bytes, sp->masks[0].bytes + 30), m);
  EXPECT_TRUE(sp->DrawsFromAssetEntries());
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sp->pageEntries[1]), image_ + w.OffsetOf(entries[1]));
  // One mask serves both frames.
  SCollisionBox box = {0, 0, 100, 100};
  EXPECT_TRUE(sp->CollisionPoint(1, box, 5, 1, 1, 1, 0, 9, 0));
  EXPECT_FALSE(Sprite_Get(2)->hasMasks);
  EXPECT_EQ(Sprite_Get(2)->boundingRadius, 6);
  FreeImage();
}

TEST_F(SpriteTest, LoaderRefusesEntriesThatDoNotFit) {
  struct Case {
    const char* name;
    int32_t frameCount, maskCount;
    bool badEntry;
    SCollisionBox box;  // left, top, right, bottom of a 64 x 64 sprite
    int32_t masks;      // real masks written
  };
  const SCollisionBox full = {0, 0, 63, 63};
  const Case cases[] = {
      {"frame count past the chunk", 100000, INT32_MIN, false, full, 0},
      {"negative frame count", -5, INT32_MIN, false, full, 0},
      {"masks past the file", INT32_MIN, 5000, false, full, 0},
      {"page entry outside the file", INT32_MIN, INT32_MIN, true, full, 0},
      {"frames zero pixels wide", INT32_MIN, INT32_MIN, false, {0, 0, 0, 63}, -1},
      {"masks of no pixels counted past the file", 0, 100000, false, {0, 0, 0, 63}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWriter w;
    WriteGEN8(w, SGen8());
    SSpriteEntryRecord s;
    s.width = c.masks < 0 ? 0 : 64;
    s.height = 64;
    s.left = c.box.left, s.top = c.box.top, s.right = c.box.right, s.bottom = c.box.bottom;
    if (c.frameCount != 0) s.frames = {kNone};
    for (int32_t k = 0; k < c.masks; ++k) s.masks.push_back(std::vector<uint8_t>(64 * 64, 1));
    s.frameCountOverride = c.frameCount;
    s.maskCountOverride = c.maskCount;
    WriteSPRT(w, {s});
    std::vector<uint8_t> bytes = w.Finish();
    if (c.badEntry) {
      // Point the frame at the file's last 10 bytes: an entry needs 22.
      size_t tag = std::string(bytes.begin(), bytes.end()).find("SPRT");
      uint32_t entry;
      memcpy(&entry, bytes.data() + tag + 12, 4);
      uint32_t at = uint32_t(bytes.size() - 10);
      memcpy(bytes.data() + entry + 60, &at, 4);
    }
    EXPECT_FALSE(Load(bytes));
    FreeImage();
  }
}

// Entries that fit the file load whatever their box and mask count: the box
// is kept as written, beyond the frame too, and every mask the entry holds is read.
TEST_F(SpriteTest, LoaderKeepsOddBoxesAndMaskCounts) {
  struct Case {
    const char* name;
    SCollisionBox box;      // as written, of a 64 x 64 sprite
    SCollisionBox kept;     // as loaded
    int32_t masks;          // real masks written
    int32_t maskCount;      // the count word, INT32_MIN for the real one
    int32_t loadedMasks;
  };
  const Case cases[] = {
      {"box right edge past the frame", {0, 0, 64, 63}, {0, 0, 64, 63}, 0, INT32_MIN, 0},
      {"box bottom edge far past the frame", {0, 0, 63, 0x01000000}, {0, 0, 63, 0x01000000}, 1, INT32_MIN, 1},
      {"box edges before the frame", {-1, INT32_MIN, 63, 63}, {-1, INT32_MIN, 63, 63}, 1, INT32_MIN, 1},
      {"box wholly outside, inverted", {200, 90, -7, -9}, {200, 90, -7, -9}, 0, INT32_MIN, 0},
      {"more masks than frames", {1, 2, 3, 4}, {1, 2, 3, 4}, 3, INT32_MIN, 3},
      {"negative mask count", {1, 2, 3, 4}, {1, 2, 3, 4}, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWriter w;
    WriteGEN8(w, SGen8());
    SSpriteEntryRecord s;
    s.width = s.height = 64;
    s.bboxMode = 2;
    s.left = c.box.left, s.top = c.box.top, s.right = c.box.right, s.bottom = c.box.bottom;
    s.frames = {kNone};
    for (int32_t k = 0; k < c.masks; ++k) {
      std::vector<uint8_t> m(64 * 64, 0);
      m[size_t(k)] = 1;  // mask k holds pixel (k, 0)
      s.masks.push_back(m);
    }
    s.maskCountOverride = c.maskCount;
    WriteSPRT(w, {s});
    ASSERT_TRUE(Load(w.Finish()));
    CSprite* sp = Sprite_Get(0);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->bboxLeft, c.kept.left);
    EXPECT_EQ(sp->bboxTop, c.kept.top);
    EXPECT_EQ(sp->bboxRight, c.kept.right);
    EXPECT_EQ(sp->bboxBottom, c.kept.bottom);
    EXPECT_EQ(sp->maskCount, c.loadedMasks);
    EXPECT_EQ(sp->hasMasks, c.loadedMasks > 0);
    for (int32_t k = 0; k < sp->maskCount; ++k) {
      EXPECT_EQ(sp->masks[k].bytes[k], 1) << "mask " << k;
      EXPECT_EQ(sp->masks[k].bytes[(k + 1) % 64], 0) << "mask " << k;
    }
    FreeImage();
  }
}

TEST_F(SpriteTest, PointTestsMapThroughOriginScaleAndAngle) {
  CSprite s;
  GiveMask(&s, 64, 64, {{10, 20}});
  s.xOrigin = s.yOrigin = 32;
  SCollisionBox box = {0, 0, 1000, 1000};
  struct Case {
    float xs, ys, angle;
    int32_t px, py;
    bool hit;
  };
  const Case cases[] = {
      {1, 1, 0, 78, 88, true},   {1, 1, 0, 79, 88, false},   {-1, 1, 0, 122, 88, true},
      {1, 1, 0, 122, 88, false}, {2, 2, 0, 56, 76, true},    {2, 2, 0, 55, 76, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.CollisionPoint(0, box, 100, 100, c.xs, c.ys, c.angle, c.px, c.py), c.hit)
        << c.xs << " " << c.angle << " (" << c.px << "," << c.py << ")";
  }
  // Turned 90 degrees counter-clockwise, frame pixel (col, row) lands near
  // (x + row - 32, y + 32 - col); single-precision pi leaves the mapped row a
  // hair below the exact one, so the mask holds the pixel and the one above.
  GiveMask(&s, 64, 64, {{10, 19}, {10, 20}});
  EXPECT_TRUE(s.CollisionPoint(0, box, 100, 100, 1, 1, 90, 88, 122));
  EXPECT_FALSE(s.CollisionPoint(0, box, 100, 100, 1, 1, 90, 78, 88));
  CSprite bare;
  bare.frameCount = 1;
  EXPECT_TRUE(bare.CollisionPoint(0, box, 0, 0, 1, 1, 0, 500, 500));  // no masks: the box decides
}

TEST_F(SpriteTest, AreaTestsStopAtTheFirstSolidPixel) {
  CSprite s;
  GiveMask(&s, 16, 16, {{15, 15}});
  SCollisionBox box = {100, 100, 115, 115};
  EXPECT_TRUE(s.CollisionRectangle(0, box, 100, 100, 1, 1, 0, {110, 110, 120, 120}));
  EXPECT_FALSE(s.CollisionRectangle(0, box, 100, 100, 1, 1, 0, {90, 90, 114, 114}));
  // The ellipse over 105..125 has its centre at 115: the corner pixel is inside it.
  EXPECT_TRUE(s.CollisionEllipse(0, box, 100, 100, 1, 1, 0, {105, 105, 125, 125}));
  // The ellipse over 115..135 leaves its top-left corner (115, 115) outside.
  EXPECT_FALSE(s.CollisionEllipse(0, box, 100, 100, 1, 1, 0, {115, 115, 135, 135}));
  // A vertical line is a one-pixel-wide rectangle; a diagonal crosses the pixel.
  EXPECT_TRUE(s.CollisionLine(0, box, 100, 100, 1, 1, 0, 115, 0, 115, 200));
  EXPECT_FALSE(s.CollisionLine(0, box, 100, 100, 1, 1, 0, 114, 0, 114, 200));
  EXPECT_TRUE(s.CollisionLine(0, box, 100, 100, 1, 1, 0, 100, 100, 130, 130));
  EXPECT_FALSE(s.CollisionLine(0, box, 100, 100, 1, 1, 0, 100, 101, 130, 131));
}

TEST_F(SpriteTest, SpriteAgainstSpriteTruncatesTowardZero) {
  CSprite a, b;
  GiveMask(&a, 4, 4, {{0, 0}});
  GiveMask(&b, 4, 4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  SCollisionBox boxA = {9, 9, 17, 17}, boxB = {9, 9, 9, 9};
  // b covers room pixel (9, 9) only; a scaled by 2 at (10, 10) maps it to
  // trunc(-0.5) = 0, inside its frame, where the point test's floor gives -1.
  EXPECT_TRUE(a.CollisionSprite(0, boxA, 10, 10, 2, 2, 0, &b, 0, boxB, 9, 9, 1, 1, 0));
  EXPECT_FALSE(a.CollisionPoint(0, boxA, 10, 10, 2, 2, 0, 9, 9));
  // Unscaled, the pixel lies outside a's frame.
  EXPECT_FALSE(a.CollisionSprite(0, boxA, 10, 10, 1, 1, 0, &b, 0, boxB, 9, 9, 1, 1, 0));
  CSprite none;
  EXPECT_FALSE(a.CollisionSprite(0, boxA, 10, 10, 1, 1, 0, &none, 0, boxB, 9, 9, 1, 1, 0));
}

TEST_F(SpriteTest, MasksFromBitmapsAndShapes) {
  CSprite s;
  for (int f = 0; f < 3; ++f) {
    CBitmap32* b = CBitmap32::CreateFilled(10, 10, 0);
    for (int i = 0; i < 100; ++i) b->pixels[i] = 0;
    b->pixels[f] = 0x01000000u;  // alpha 1 at pixel (f, 0)
    s.AddFrameBitmap(b);
  }
  s.bboxLeft = s.bboxTop = 0;
  s.bboxRight = s.bboxBottom = 9;
  s.CreateCollisionMasks(false, 0, {0, 0, 0, 0}, 0, 0);
  ASSERT_EQ(s.maskCount, 3);
  EXPECT_EQ(s.masks[0].bytes[0], 1);
  EXPECT_EQ(s.masks[0].bytes[1], 0);
  EXPECT_EQ(s.masks[2].bytes[0], 1);  // frame 0's pixel is shared
  EXPECT_EQ(s.masks[2].bytes[2], 1);
  EXPECT_EQ(s.masks[2].bytes[1], 0);
  // Tolerance 255 still takes alpha 1; tolerance 0x1000000 does not.
  s.CreateCollisionMasks(true, 0, {0, 0, 0, 0}, 0, 255);
  EXPECT_EQ(s.masks[1].bytes[1], 1);
  s.CreateCollisionMasks(true, 0, {0, 0, 0, 0}, 0, 0x1000000u);
  EXPECT_EQ(s.masks[1].bytes[1], 0);
  // Ellipse over 0..9: centre (4, 4), half-axes 4.5.
  s.CreateCollisionMasks(true, 1, {0, 0, 0, 0}, 2, 0);
  EXPECT_EQ(s.masks[0].bytes[4 * 10 + 0], 1);  // u = -4 / 4.5
  EXPECT_EQ(s.masks[0].bytes[0], 0);
  EXPECT_EQ(s.masks[0].bytes[4 * 10 + 9], 0);  // u = 5 / 4.5
  s.CreateCollisionMasks(true, 1, {0, 0, 0, 0}, 1, 0);
  EXPECT_EQ(s.masks[0].bytes[99], 1);
  // A given box past the frame ends on its border.
  s.CreateCollisionMasks(true, 2, {-50, 3, 2000000000, 9}, 1, 0);
  EXPECT_EQ(s.bboxLeft, 0);
  EXPECT_EQ(s.bboxTop, 3);
  EXPECT_EQ(s.bboxRight, 9);
  EXPECT_EQ(s.bboxBottom, 9);
  EXPECT_EQ(s.masks[0].bytes[3 * 10 + 0], 1);
  EXPECT_EQ(s.masks[0].bytes[2 * 10 + 0], 0);
  // Precise masks from alpha; a sprite drawing from asset entries gets none.
  s.SetPrecise(false);
  EXPECT_FALSE(s.hasMasks);
  s.SetPrecise(true);
  EXPECT_TRUE(s.hasMasks);
  EXPECT_EQ(s.masks[2].bytes[2], 1);
}

TEST_F(SpriteTest, BoundingBoxModesAndRadius) {
  CSprite s;
  CBitmap32* b = CBitmap32::CreateFilled(64, 64, 0);
  memset(b->pixels, 0, 64 * 64 * 4);
  b->pixels[10 * 64 + 5] = 0xFF000000u;
  b->pixels[20 * 64 + 30] = 0xFF000000u;
  s.AddFrameBitmap(b);
  s.xOrigin = s.yOrigin = 32;
  s.ComputeBoundingBox();
  EXPECT_EQ(s.boundingRadius, 46);
  EXPECT_EQ(s.bboxLeft, 5);
  EXPECT_EQ(s.bboxTop, 10);
  EXPECT_EQ(s.bboxRight, 30);
  EXPECT_EQ(s.bboxBottom, 20);
  s.SetBoundingBox(0, 0, 1, 1);  // not manual: ignored
  EXPECT_EQ(s.bboxLeft, 5);
  s.SetBoundingBoxMode(3);
  EXPECT_EQ(s.bboxMode, 0);
  s.SetBoundingBoxMode(1);
  EXPECT_EQ(s.bboxRight, 63);
  s.SetBoundingBoxMode(2);
  s.SetBoundingBox(1, 2, 3, 4);
  EXPECT_EQ(s.bboxBottom, 4);
}

}  // namespace
