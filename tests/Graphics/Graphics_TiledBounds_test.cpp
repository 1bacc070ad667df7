// Tiled drawing is bounded by what the current target can show: tiles out of
// sight are not emitted, tiles smaller than the target's pixels are refused
// (and the draw says so), and any scale or transform keeps the work small.
#include <algorithm>

#include "GraphicsTestSupport.h"

namespace {

class TiledBoundsTest : public GraphicsTest {
 protected:
  TPAGE_ENTRY Entry(int32_t slot, int16_t size) {
    TPAGE_ENTRY e;
    std::memset(&e, 0, sizeof e);
    for (TPAGE_ENTRY::Field f : {TPAGE_ENTRY::W, TPAGE_ENTRY::H, TPAGE_ENTRY::CROPW, TPAGE_ENTRY::CROPH, TPAGE_ENTRY::ORIGW,
                      TPAGE_ENTRY::ORIGH})
      e.Set(f, size);
    e.Set(TPAGE_ENTRY::PAGE, int16_t(slot));
    return e;
  }
  static float MaxX(const std::vector<SVertexTextured>& v) {
    float m = -1e30f;
    for (const auto& p : v) m = std::max(m, p.x);
    return m;
  }
  static float MaxY(const std::vector<SVertexTextured>& v) {
    float m = -1e30f;
    for (const auto& p : v) m = std::max(m, p.y);
    return m;
  }
};

// A surface-style tiling over an area far larger than the 640 x 480 view:
// the tiles that show (and a margin) are drawn, to the view's far corner.
TEST_F(TiledBoundsTest, SlotTilingDrawsOnlyWhatTheViewShows) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  ASSERT_TRUE(GR_Texture_DrawTiled(slot, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 100000, 100000, 0xFFFFFF, 1));
  auto v = Drawn();
  size_t tiles = v.size() / 6;
  EXPECT_GE(tiles, 80u * 60u);
  EXPECT_LE(tiles, 84u * 64u);
  EXPECT_GE(MaxX(v), 640);
  EXPECT_GE(MaxY(v), 480);
  // Far outside the view, nothing; the draw still did what was asked.
  device_->ClearLog();
  ASSERT_TRUE(GR_Texture_DrawTiled(slot, 0, 0, 5000, 5000, 1, 1, false, false, 0, 0, 100000, 100000, 0xFFFFFF, 1));
  EXPECT_TRUE(Drawn().empty());
}

// A 2 x 2 pattern over a full-HD view is drawn whole, to the far corner:
// about half a million tiles, with no fixed cap below what the view shows.
TEST_F(TiledBoundsTest, ATwoByTwoPatternCoversAFullHDView) {
  GR_SetViewport(0, 0, 1920, 1080);
  GR_SetView(0, 0, 1920, 1080, 0);
  int32_t slot = GR_Texture_Create(8, 8, false);
  TPAGE_ENTRY two = Entry(slot, 2);
  device_->ClearLog();
  ASSERT_TRUE(GR_PageEntry_DrawTiled(&two, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  GraphicsFlush();
  size_t vertices = 0;
  float maxX = -1, maxY = -1;
  for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
    const auto* v = reinterpret_cast<const SVertexTextured*>(device_->CallData(*c));
    size_t n = c->dataSize / sizeof(SVertexTextured);
    for (size_t i = 0; i < n; ++i) maxX = std::max(maxX, v[i].x), maxY = std::max(maxY, v[i].y);
    vertices += n;
  }
  EXPECT_GE(vertices / 6, 960u * 540u);
  EXPECT_GE(maxX, 1920);
  EXPECT_GE(maxY, 1080);
}

// Tiles smaller than the target's pixels cannot be told apart: the draw is
// refused whole and answers false.
TEST_F(TiledBoundsTest, TilesSmallerThanAPixelAreRefused) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  TPAGE_ENTRY e = Entry(slot, 8);
  EXPECT_FALSE(GR_PageEntry_DrawTiled(&e, 0, 0, 0, 0, 0.01f, 0.01f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  // A world transform that shrinks the drawing a thousandfold does the same.
  SMatrix shrink;
  Matrix_Identity(&shrink);
  shrink.m[0][0] = shrink.m[1][1] = 0.001f;
  GR_D3D_SetMatrix(MATRIX_WORLD, &shrink.m[0][0]);
  EXPECT_FALSE(GR_PageEntry_DrawTiled(&e, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_Texture_DrawTiled(slot, 0, 0, 0, 0, 1, 1, true, true, -1e6f, -1e6f, 2e6f, 2e6f, 0xFFFFFF, 1));
  EXPECT_TRUE(Drawn().empty());
}

// Under a world scale of 4 the view shows a quarter of the drawing's plane:
// the tiles cover that quarter and no more.
TEST_F(TiledBoundsTest, TilesFollowTheWorldTransform) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  TPAGE_ENTRY e = Entry(slot, 8);
  SMatrix grow;
  Matrix_Identity(&grow);
  grow.m[0][0] = grow.m[1][1] = 4;
  GR_D3D_SetMatrix(MATRIX_WORLD, &grow.m[0][0]);
  ASSERT_TRUE(GR_PageEntry_DrawTiled(&e, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  auto v = Drawn();
  EXPECT_GE(MaxX(v), 160);
  EXPECT_LE(MaxX(v), 160 + 3 * 8);
  EXPECT_GE(MaxY(v), 120);
  EXPECT_LE(MaxY(v), 120 + 3 * 8);
}

// A camera that sees the drawing plane's horizon gives no bound of its own:
// a slot tiling then covers the caller's whole area.
TEST_F(TiledBoundsTest, AHorizonInSightKeepsTheCallersArea) {
  SMatrix view, projection;
  Matrix_BuildLookAt(&view, SVec3{50, 200, -10}, SVec3{50, 0, 0}, SVec3{0, 0, -1});
  Matrix_BuildPerspectiveFov(&projection, 1.5f, 640.0f / 480.0f, 1, 1000);
  GR_D3D_SetMatrix(MATRIX_VIEW, &view.m[0][0]);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  int32_t slot = GR_Texture_Create(8, 8, false);
  ASSERT_TRUE(GR_Texture_DrawTiled(slot, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 96, 96, 0xFFFFFF, 1));
  EXPECT_EQ(Drawn().size(), 6u * 12u * 12u);
}

// Huge scales, far positions and a long row of small tiles stay cheap and
// whole: a few tiles, or the row split over several requests.
TEST_F(TiledBoundsTest, ExtremeScalesAndPositions) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  TPAGE_ENTRY e = Entry(slot, 8);
  EXPECT_TRUE(GR_PageEntry_DrawTiled(&e, 0, 0, 1e30f, -1e30f, 1e30f, 1e30f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(GR_Texture_DrawTiled(slot, 0, 0, -1e30f, 0, 1e30f, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1));
  EXPECT_LE(Drawn().size(), 6u * 9u + 6u * 64u);
  // Tiles too large for a float's range are refused.
  EXPECT_FALSE(GR_Texture_DrawTiled(slot, 0, 0, 0, 0, 1e38f, 1e38f, true, true, 0, 0, 640, 480, 0xFFFFFF, 1));
  // 1 x 1 tiles over a view 16,000 wide shown on 16,000 pixels: rows longer
  // than one request's budget are split, and every tile is drawn.
  GR_SetViewport(0, 0, 16000, 2);
  GR_SetView(0, 0, 16000, 2, 0);
  device_->ClearLog();
  TPAGE_ENTRY one = Entry(slot, 1);
  ASSERT_TRUE(GR_PageEntry_DrawTiled(&one, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  auto v = Drawn();
  EXPECT_EQ(v.size() % 6, 0u);
  EXPECT_GE(MaxX(v), 16000);
  EXPECT_GE(v.size() / 6, 16000u * 2u);
}

// Tiles one pixel wide are drawn whole under a view turned to any angle, on
// wide, tall and thin targets, and only those the turned view shows: about
// one per pixel of the target.
TEST_F(TiledBoundsTest, OnePixelTilesAtEveryAngle) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  TPAGE_ENTRY one = Entry(slot, 1);
  struct SSize {
    int32_t w, h;
  } sizes[] = {{320, 240}, {16000, 2}, {2, 600}, {1, 1}};
  for (const SSize& size : sizes)
    for (int32_t angle = 0; angle <= 90; angle += 15) {
      SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + " at " + std::to_string(angle));
      GR_SetViewport(0, 0, size.w, size.h);
      GR_SetView(1000, 1000, float(size.w), float(size.h), float(angle));
      device_->ClearLog();
      ASSERT_TRUE(GR_PageEntry_DrawTiled(&one, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
      size_t pageTiles = Drawn().size() / 6;
      device_->ClearLog();
      ASSERT_TRUE(GR_Texture_DrawTiled(slot, 0, 0, 0, 0, 1.0f / 8, 1.0f / 8, true, true, 0, 0, 1e5f, 1e5f,
                                       0xFFFFFF, 1));
      size_t slotTiles = Drawn().size() / 6;
      double pixels = double(size.w) * size.h, edges = 6.0 * (size.w + size.h) + 16;
      EXPECT_GE(double(pageTiles), pixels * 0.99);
      EXPECT_LE(double(pageTiles), pixels + edges);
      EXPECT_GE(double(slotTiles), pixels * 0.99);
      EXPECT_LE(double(slotTiles), pixels + edges);
    }
}

}  // namespace
