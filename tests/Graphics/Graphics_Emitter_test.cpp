/*
 * Draws sprites, tiles, rectangles and primitive lists through the GR_ functions and checks the
 * vertices that come out at a recording device. A test typically makes a texture slot, points a
 * page entry at it, draws, and then takes back the vertices of the last recorded draw call. The
 * flush has to come first, because drawn vertices are batched until then. Other tests check a
 * refused call's result or the shared draw state.
 */
#include "GraphicsTestSupport.h"

namespace {

class EmitterTest : public GraphicsTest {
 protected:
  // Returns an empty list when no draw call was recorded, so callers assert the size before they
  // index into it.
  std::vector<SVertexTextured> FlushAndTake() {
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    return d ? Vertices<SVertexTextured>(*d) : std::vector<SVertexTextured>();
  }
  // Zeroing first leaves the crop offsets at 0, so the entry is an untrimmed 8 x 8 region at the
  // page's top left.
  TPAGE_ENTRY Entry(int32_t slot) {
    TPAGE_ENTRY e;
    std::memset(&e, 0, sizeof e);
    e.Set(TPAGE_ENTRY::W, 8);
    e.Set(TPAGE_ENTRY::H, 8);
    e.Set(TPAGE_ENTRY::CROPW, 8);
    e.Set(TPAGE_ENTRY::CROPH, 8);
    e.Set(TPAGE_ENTRY::ORIGW, 8);
    e.Set(TPAGE_ENTRY::ORIGH, 8);
    e.Set(TPAGE_ENTRY::PAGE, int16_t(slot));
    return e;
  }
};

TEST_F(EmitterTest, CornerIdsMarkEachCorner) {
  g_CornerIds = true;
  int32_t slot = GR_Texture_Create(8, 8, false);
  TPAGE_ENTRY e = Entry(slot);
  ASSERT_TRUE(GR_PageEntry_Draw(&e, 0, 0));
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 6u);
  // TL, TR, BR, BR, BL, TL
  const uint32_t bits[6] = {0, 1, 0x10000, 0x10000, 0x10001, 0};
  // The mask keeps bits 0 and 16 of the colour, the two that carry the corner number.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour & 0x10001u, bits[i]) << i;
}

TEST_F(EmitterTest, ZeroSizedSlotDrawsEightByEight) {
  int32_t slot = GR_Texture_AllocSlot();
  GR_Texture_Free(slot);
  int32_t empty = GR_Texture_CreateFromRecord(nullptr, 0, 0);
  ASSERT_TRUE(GR_Texture_DrawExt(empty, 0, 0, 5, 5, 1, 1, 0, 0xFFFFFF, 1));
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[2].x - v[0].x, 8);
  EXPECT_EQ(GR_Texture_GetSlot(empty)->width, 8);
}

TEST_F(EmitterTest, RotationTurnsCounterClockwiseOnScreen) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  GR_Texture_DrawExt(slot, 0, 0, 100, 100, 1, 1, 1.5707964f, 0xFFFFFF, 1);
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 6u);
  // The top-right corner (8, 0) lands above the anchor.
  EXPECT_NEAR(v[1].x, 100, 1e-4);
  // A quarter turn takes the offset (8, 0) to (0, -8), as y grows downwards: 100 - 8 = 92.
  EXPECT_NEAR(v[1].y, 92, 1e-4);
}

TEST_F(EmitterTest, PartStartingInsideTheCropMarginDrawsTheRest) {
  int32_t slot = GR_Texture_Create(32, 32, false);
  TPAGE_ENTRY e = Entry(slot);
  e.Set(TPAGE_ENTRY::XOFFSET, 4);  // 4 columns cropped away on the left
  // The part covers columns 0 to 9 of the uncropped image; the first 4 have no texels, so the quad
  // starts at 50 + 4.
  ASSERT_TRUE(GR_PageEntry_DrawPart(&e, 0, 0, 10, 8, 50, 50, 1, 1, 0, 0xFFFFFF, 1));
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 54);          // shifted by the cropped amount
  EXPECT_FLOAT_EQ(v[1].x - v[0].x, 6);  // 10 - 4 visible columns
  EXPECT_FLOAT_EQ(v[0].u, 0);
}

TEST_F(EmitterTest, TiledSlotNarrowerThanAPixelDrawsNothing) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  // 8 columns scaled by 0.1 give a tile 0.8 pixels wide.
  EXPECT_FALSE(GR_Texture_DrawTiled(slot, 0, 0, 0, 0, 0.1f, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1));
  TPAGE_ENTRY e = Entry(slot);
  EXPECT_FALSE(GR_PageEntry_DrawTiled(&e, 0, 0, 0, 0, 0.00005f, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
}

TEST_F(EmitterTest, TiledEntryCoversTheViewPlusATileEachSide) {
  int32_t slot = GR_Texture_Create(32, 32, false);
  TPAGE_ENTRY e = Entry(slot);
  e.Set(TPAGE_ENTRY::ORIGW, 32);
  e.Set(TPAGE_ENTRY::CROPW, 32);
  GR_SetView(0, 0, 100, 100, 0);
  g_View.visibleLeft = 0;
  g_View.visibleRight = 100;
  ASSERT_TRUE(GR_PageEntry_DrawTiled(&e, 0, 0, 10, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  auto v = FlushAndTake();
  // Six tiles of two triangles each, in a single row because vertical tiling is off.
  ASSERT_EQ(v.size(), 6u * 6u);
  EXPECT_FLOAT_EQ(v[1].x, 10 - 32);  // starts one tile left of the view
}

TEST_F(EmitterTest, UnknownSlotsDrawNothing) {
  EXPECT_FALSE(GR_Texture_Draw(99, 0, 0));
  EXPECT_FALSE(GR_PageEntry_Draw(nullptr, 0, 0));
  TPAGE_ENTRY e = Entry(42);
  EXPECT_FALSE(GR_PageEntry_Draw(&e, 0, 0));
}

TEST_F(EmitterTest, RectangleOffsetsOnlyTheFarCorner) {
  // The corners come in reversed; they are sorted to 10 and 20 before the far one grows to 21.
  GR_DrawRectangle(20, 20, 10, 10, false);
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[0].y, 10);
  EXPECT_FLOAT_EQ(v[2].x, 21);
  EXPECT_FLOAT_EQ(v[2].y, 21);
}

TEST_F(EmitterTest, ColouredRectangleMovesWholeEdges) {
  GR_DrawRectangleColour(10, 10, 20, 20, 0, 0, 0, 0, false);
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 5u);
  // A whole coordinate grows by 1.01, while the fractional 20.5 below grows by exactly 1.
  EXPECT_FLOAT_EQ(v[2].x, 21.01f);
  GR_DrawRectangleColour(10, 10, 20.5f, 20.5f, 0, 0, 0, 0, false);
  v = FlushAndTake();
  EXPECT_FLOAT_EQ(v[2].x, 21.5f);
}

TEST_F(EmitterTest, CirclePrecisionAndDrawState) {
  struct Case {
    // 3 is raised to the minimum, 30 drops to a multiple of four, and 100 is capped.
    int32_t asked, got;
  } cases[] = {{3, 4}, {30, 28}, {100, 64}};
  for (const Case& c : cases) {
    GR_SetCirclePrecision(c.asked);
    EXPECT_EQ(g_DrawState.precision, c.got);
  }
  GR_SetColour(0x123456);
  GR_SetAlpha(0.5);
  EXPECT_EQ(GR_GetColour() & 0xFFFFFF, 0x123456u);
  // 0.5 * 255 is 127.5, cut down to 127; values outside 0 to 1 are clamped.
  EXPECT_EQ(g_DrawState.alpha, 127u);
  GR_SetAlpha(2);
  EXPECT_EQ(g_DrawState.alpha, 255u);
  GR_SetAlpha(-1);
  EXPECT_EQ(g_DrawState.alpha, 0u);
}

TEST_F(EmitterTest, PrimitiveListDropsVerticesPastTheLimit) {
  GR_PrimitiveBegin(HPT_POINTLIST, -1);
  for (int i = 0; i < 1010; ++i) GR_PrimitiveVertex(float(i), 0);
  EXPECT_EQ(GR_PrimitiveCount(), 1001);
  GR_PrimitiveEnd();
  auto v = FlushAndTake();
  EXPECT_EQ(v.size(), 1001u);
}

TEST_F(EmitterTest, IllegalTextureForThePrimitiveList) {
  // With display off, the message is read back through Error_GetLastMessage.
  Error_SetDisplay(false);
  GR_PrimitiveBegin(HPT_TRIANGLELIST, 5);
  const char* shown = Error_GetLastMessage();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(std::strstr(shown, "Illegal texture supplied."), nullptr);
  GR_PrimitiveVertex(0, 0);
  GR_PrimitiveVertex(1, 0);
  GR_PrimitiveVertex(0, 1);
  GR_PrimitiveEnd();
  GraphicsFlush();
  const HostRecordedCall* d = device_->Last(HREC_DRAW);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->a[4], 0);  // drawn untextured
}

TEST_F(EmitterTest, PageEntryHandlesAreSmallIntegersAboveSlots) {
  int32_t slot = GR_Texture_Create(16, 16, false);
  TPAGE_ENTRY e = Entry(slot);
  int64_t h = GR_PageEntry_Handle(&e);
  // Handles start at the slot limit, so a number alone tells a page entry from a plain slot.
  EXPECT_GE(h, GR_TEXTURE_SLOT_LIMIT);
  EXPECT_EQ(GR_PageEntry_Handle(&e), h);
  STextureHandle named = GR_TextureHandle_Resolve(h);
  EXPECT_EQ(named.kind, TEXHANDLE_ENTRY);
  EXPECT_EQ(named.entry, &e);
  EXPECT_EQ(named.slot, slot);
  GR_PrimitiveBegin(HPT_POINTLIST, h);
  GR_PrimitiveVertexTexture(0, 0, 1, 1);
  GR_PrimitiveEnd();
  auto v = FlushAndTake();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);  // 8 of the page's 16 columns
}

}  // namespace
