#include "GraphicsTestSupport.h"
#include "support/FatalCapture.h"

namespace {

struct PageFixture {
  TPAGE_ENTRY entry;
  void Make(int16_t slot, int16_t x, int16_t y, int16_t w, int16_t h) {
    std::memset(&entry, 0, sizeof entry);
    entry.Set(TPAGE_ENTRY::X, x);
    entry.Set(TPAGE_ENTRY::Y, y);
    entry.Set(TPAGE_ENTRY::W, w);
    entry.Set(TPAGE_ENTRY::H, h);
    entry.Set(TPAGE_ENTRY::CROPW, w);
    entry.Set(TPAGE_ENTRY::CROPH, h);
    entry.Set(TPAGE_ENTRY::ORIGW, w);
    entry.Set(TPAGE_ENTRY::ORIGH, h);
    entry.Set(TPAGE_ENTRY::PAGE, slot);
  }
};

class BatchTest : public GraphicsTest {};

TEST_F(BatchTest, TwoQuadsOnOnePageMergeIntoOneDraw) {
  int32_t slot = GR_Texture_Create(64, 64, false);
  PageFixture a, b;
  a.Make(int16_t(slot), 0, 0, 16, 16);
  b.Make(int16_t(slot), 16, 0, 16, 16);
  ASSERT_TRUE(GR_PageEntry_Draw(&a.entry, 10, 20));
  ASSERT_TRUE(GR_PageEntry_Draw(&b.entry, 100, 20));
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->a[0], HPT_TRIANGLELIST);
  EXPECT_EQ(draws[0]->a[2], 4);  // four triangles
  auto v = Vertices<SVertexTextured>(*draws[0]);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[2].x, 26);
  EXPECT_FLOAT_EQ(v[2].y, 36);
  EXPECT_FLOAT_EQ(v[6].x, 100);
  EXPECT_FLOAT_EQ(v[7].u, 0.5f);  // second entry's right edge: 32 / 64
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
}

TEST_F(BatchTest, StripsAndFansNeverMerge) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  GR_Texture_DrawPart(slot, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  GR_Texture_DrawPart(slot, 0, 0, 8, 8, 10, 0, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_EQ(device_->Count(HREC_DRAW), 2);
}

TEST_F(BatchTest, BlendChangeFlushesBeforeTheNextQuad) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  GR_Texture_Draw(slot, 0, 0);
  GR_SetBlendMode(1);
  GR_Texture_Draw(slot, 10, 0);
  GraphicsFlush();
  // Order: draw, the blend state, draw.
  int32_t first = -1, state = -1, second = -1;
  for (int32_t i = 0; i < device_->CallCount(); ++i) {
    const HostRecordedCall& c = device_->Call(i);
    if (c.op == HREC_DRAW) (first < 0 ? first : second) = i;
    if (c.op == HREC_RENDERSTATE && c.a[0] == HRS_DESTBLEND && state < 0) state = i;
  }
  ASSERT_GE(second, 0);
  EXPECT_LT(first, state);
  EXPECT_LT(state, second);
  EXPECT_EQ(device_->RenderState(HRS_DESTBLEND), 2);
}

TEST_F(BatchTest, LargeRequestGetsABufferOfExactlyThatSize) {
  ASSERT_NE(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 24, 20000), nullptr);
  const HostRecordedCall* c = device_->Last(HREC_CREATEVB);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->a[0], 20000 * 24);
  EXPECT_EQ(c->a[1], HUSAGE_DYNAMIC);
  EXPECT_EQ(c->a[2], GR_FVF_TEXTURED);
}

// 180,000,000 textured vertices need 4,320,000,000 bytes: past 32 bits, the
// request is refused as fatal with no buffer made, never as a 25 MB buffer.
TEST_F(BatchTest, ARequestPastWhatABlockHoldsIsRefused) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_TRUE(FatalCaptured([&] { p = GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 24, 180000000u); }));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(device_->Count(HREC_CREATEVB), 0);
  EXPECT_EQ(g_Batch.kind, -1);
  EXPECT_NE(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 24, 6), nullptr) << "drawing goes on";
}

// A full buffer makes a new one for the next request of the frame; once the
// buffers hold the budget, a buffer already drawn is rewritten instead.
TEST_F(BatchTest, PastTheBudgetAFrameRewritesADrawnBuffer) {
  for (bool overBudget : {true, false}) {
    for (int32_t i = 0; i < 6; ++i) GR_D3D_EndFrameBuffers();  // every buffer rested
    ASSERT_NE(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 24, 16384), nullptr);
    SBatchBuffer* full = g_Batch.current;
    GraphicsFlush();
    int32_t made = device_->Count(HREC_CREATEVB);
    uint64_t total = g_Batch.totalBytes;
    if (overBudget) g_Batch.totalBytes = uint64_t(128) << 20;
    ASSERT_NE(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 24, 6), nullptr);
    EXPECT_EQ(g_Batch.current == full, overBudget);
    EXPECT_EQ(device_->Count(HREC_CREATEVB) - made, overBudget ? 0 : 1);
    if (overBudget) g_Batch.totalBytes = total;
    GraphicsFlush();
  }
}

TEST_F(BatchTest, TooFewVerticesForATriangleDrawNothing) {
  auto* v = static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 16, 2));
  ASSERT_NE(v, nullptr);
  GraphicsFlush();
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
}

// Two stray vertices, then two whole triangles of the same kind and format:
// the strays are dropped and the whole ones still go out as one draw.
TEST_F(BatchTest, StrayVerticesAreDroppedAndWholeTrianglesStillMerge) {
  auto put = [](uint32_t n, float x) {
    auto* v = static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 16, n));
    ASSERT_NE(v, nullptr);
    for (uint32_t i = 0; i < n; ++i) v[i] = SVertexColour{x + float(i), 0, 0, 0xFFFFFFFFu};
  };
  put(2, 100);
  put(3, 10);
  put(3, 20);
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->a[2], 2);  // two triangles
  auto v = Vertices<SVertexColour>(*draws[0]);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[3].x, 20);
}

TEST_F(BatchTest, ABufferRestsFourFramesBeforeReuse) {
  GR_D3D_BeginPrimitive(HPT_POINTLIST, nullptr, 16, 1);
  SBatchBuffer* used = g_Batch.current;
  GraphicsFlush();
  GR_D3D_EndFrameBuffers();  // frame F ends
  for (int32_t frame = 1; frame <= 4; ++frame) {
    GR_D3D_BeginPrimitive(HPT_POINTLIST, nullptr, 16, 1);
    EXPECT_NE(g_Batch.current, used) << "frame F+" << frame;
    GraphicsFlush();
    GR_D3D_EndFrameBuffers();
  }
  // Every buffer made meanwhile rests too; F+5 finds the first again.
  GR_D3D_BeginPrimitive(HPT_POINTLIST, nullptr, 16, 1);
  EXPECT_EQ(g_Batch.current, used);
  EXPECT_EQ(used->lockStart, 0u);
  GraphicsFlush();
}

TEST_F(BatchTest, ABufferTakesMoreVerticesLaterInTheSameFrame) {
  GR_D3D_BeginPrimitive(HPT_POINTLIST, nullptr, 16, 1);
  SBatchBuffer* used = g_Batch.current;
  GR_D3D_BeginPrimitive(HPT_LINELIST, nullptr, 16, 2);  // another kind: a new batch
  EXPECT_EQ(g_Batch.current, used);
  EXPECT_EQ(used->lockStart, 1u);
  const HostRecordedCall* lock = device_->Last(HREC_LOCKVB);
  EXPECT_EQ(lock->a[3], HLOCK_NOOVERWRITE);
  GraphicsFlush();
  auto streams = Calls(HREC_STREAMSOURCE);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1]->a[1], 16);  // the second batch starts one vertex in
}

// A draw is an order already given: freeing its texture first draws the
// quads queued with it, bound, and leaves no dangling batch texture.
TEST_F(BatchTest, FreeingTheBatchTextureDrawsTheQueuedQuadsFirst) {
  int32_t slot = GR_Texture_Create(8, 8, false);
  int32_t draws = g_Batch.drawCalls;
  GR_Texture_Draw(slot, 0, 0);
  GR_Texture_Free(slot);
  EXPECT_EQ(g_Batch.drawCalls, draws + 1);
  const HostRecordedCall* bind = device_->Last(HREC_SETTEXTURE);
  ASSERT_NE(bind, nullptr);
  EXPECT_NE(bind->a[1], 0);
  EXPECT_EQ(g_Batch.texture, nullptr);
  GraphicsFlush();
  EXPECT_EQ(g_Batch.drawCalls, draws + 1);
}

}  // namespace
