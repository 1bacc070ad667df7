/*
 * Draws a bitmap sprite of four 8 x 8 frames, its origin at the centre, and checks the corners,
 * colours and textures that reach a recording device. Draw calls only gather vertices, so a test
 * has to flush before it can look at the device's log. The log keeps earlier draws until it is
 * cleared, which matters wherever a test counts calls or expects none.
 */
#include "Graphics/GraphicsTestSupport.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

class SpriteDrawTest : public GraphicsTest {
 protected:
  // Frames must exist before the box and textures are made from them. The log is cleared last so
  // that it starts without the calls made by this setup.
  void SetUp() override {
    GraphicsTest::SetUp();
    sprite_ = new CSprite();
    for (int f = 0; f < 4; ++f) sprite_->AddFrameBitmap(CBitmap32::CreateFilled(8, 8, 0xFF0000FFu));
    sprite_->xOrigin = sprite_->yOrigin = 4;
    sprite_->ComputeBoundingBox();
    sprite_->InitTexture();
    sprite_->InitLocalTPE();
    g_View.visibleLeft = 0;
    g_View.visibleTop = 0;
    g_View.visibleRight = 639;
    g_View.visibleBottom = 479;
    device_->ClearLog();
  }
  void TearDown() override {
    sprite_->FreeTextures();
    delete sprite_;
    GraphicsTest::TearDown();
  }
  // Returns the newest draw in the log. If nothing was queued, that is an older draw, unless the
  // log was cleared in between.
  std::vector<SVertexTextured> Flush() {
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    return d ? Vertices<SVertexTextured>(*d) : std::vector<SVertexTextured>();
  }
  HostTexture* FrameTexture(int32_t f) { return GR_Texture_Get(sprite_->textures[f])->texture; }
  CSprite* sprite_ = nullptr;
};

// Frame -1 wraps to 3 and frame 9 to 1. The origin of 4 puts the corners at 100 - 4 = 96 and 96 +
// 8 = 104.
TEST_F(SpriteDrawTest, SimpleDrawTakesTheWrappedFrameAtTheOrigin) {
  sprite_->DrawSimple(-1, 100, 50);
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 96);
  EXPECT_FLOAT_EQ(v[0].y, 46);
  EXPECT_FLOAT_EQ(v[2].x, 104);
  EXPECT_FLOAT_EQ(v[2].y, 54);
  EXPECT_EQ(device_->BoundTexture(0), FrameTexture(3));
  sprite_->DrawSimple(9, 100, 50);
  Flush();
  EXPECT_EQ(device_->BoundTexture(0), FrameTexture(1));
}

TEST_F(SpriteDrawTest, ExtendedDrawScalesTurnsAndColours) {
  sprite_->Draw(0, 100, 100, 2, 2, 90, 0x0000FF, 0.5f);
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  // The top-left corner (-8, -8 from the anchor) turns to (-8, +8).
  EXPECT_NEAR(v[0].x, 92, 1e-3);
  EXPECT_NEAR(v[0].y, 108, 1e-3);
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);  // red with alpha 127, in device order
}

TEST_F(SpriteDrawTest, CullingUsesTheScaledRadius) {
  ASSERT_EQ(sprite_->boundingRadius, 6);
  // At scale 1 the sprite reaches -10 + 6 = -4, still left of the view. At scale 2 the radius is
  // 12 and it reaches 2, so it is drawn.
  sprite_->Draw(0, -10, 100, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
  GraphicsFlush();
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
  sprite_->Draw(0, -10, 100, 2, 2, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Flush().size(), 6u);
  device_->ClearLog();
  g_DrawSettings.mode3D = true;  // 3D mode never culls the extended draw
  sprite_->Draw(0, -100, 100, 1, 1, 0, 0xFFFFFF, 1);
  g_DrawSettings.mode3D = false;
  EXPECT_EQ(Flush().size(), 6u);
}

TEST_F(SpriteDrawTest, StretchedAndPositionedDraws) {
  // A width of 0 must queue nothing at all.
  sprite_->DrawStretched(0, 10, 10, 0, 16, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
  sprite_->DrawStretched(-1, 10, 10, 16, 24, 0xFFFFFF, 1);
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[2].x, 26);
  EXPECT_FLOAT_EQ(v[2].y, 34);
  EXPECT_EQ(device_->BoundTexture(0), FrameTexture(3));
  sprite_->DrawPos(0, 0, 0, 10, 0, 10, 10, 0, 10, 0xFFFFFF, 1);  // through the local entries
  EXPECT_FALSE(Flush().empty());
  EXPECT_EQ(sprite_->GetTexture(5), sprite_->textures[1]);
}

}  // namespace
