#include <cmath>

#include "Graphics_API/Graphics_ReadBack.h"
#include "Graphics_API/Graphics_RenderTarget.h"
#include "GraphicsTestSupport.h"

namespace {

class ViewTest : public GraphicsTest {
 protected:
  // A room point through world x view x projection, to clip space.
  void Project(float x, float y, float* cx, float* cy) {
    const SMatrix& m = g_View.matrices[MATRIX_WVP];
    float w = x * m.m[0][3] + y * m.m[1][3] + m.m[3][3];
    *cx = (x * m.m[0][0] + y * m.m[1][0] + m.m[3][0]) / w;
    *cy = (x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]) / w;
  }
};

TEST_F(ViewTest, TwoDViewMapsTheRoomOntoTheScreenYDown) {
  GR_SetViewport(0, 0, 640, 480);
  GR_SetView(0, 0, 640, 480, 0);
  float x, y;
  Project(0, 0, &x, &y);
  EXPECT_NEAR(x, -1 - 1.0f / 640, 1e-5);
  EXPECT_NEAR(y, 1 + 1.0f / 480, 1e-5);
  Project(640, 480, &x, &y);
  EXPECT_NEAR(x, 1 - 1.0f / 640, 1e-5);
  EXPECT_NEAR(y, -1 + 1.0f / 480, 1e-5);
  EXPECT_NEAR(g_View.matrices[MATRIX_PROJECTION].m[3][0], -1.0f / 640, 1e-7);
  EXPECT_NEAR(g_View.matrices[MATRIX_PROJECTION].m[3][1], 1.0f / 480, 1e-7);
  // The projection reached the device.
  bool sent = false;
  for (auto* c : Calls(HREC_TRANSFORM)) sent |= c->a[0] == HTS_PROJECTION;
  EXPECT_TRUE(sent);
}

TEST_F(ViewTest, VisibleAreaOfARotatedView) {
  GR_ComputeVisibleArea(100, 100, 200, 100, 0);
  EXPECT_EQ(g_View.visibleLeft, 99);
  EXPECT_EQ(g_View.visibleRight, 300);
  GR_ComputeVisibleArea(100, 100, 200, 100, 90);
  EXPECT_EQ(g_View.visibleRight - g_View.visibleLeft, 100);
  EXPECT_EQ(g_View.visibleBottom - g_View.visibleTop, 200);
  EXPECT_EQ(g_View.visibleLeft, 150);
}

TEST_F(ViewTest, RotationBuilders) {
  SMatrix m;
  Matrix_BuildRotationZ(&m, 90);
  // The row vector (1, 0, 0) times m.
  EXPECT_NEAR(m.m[0][0], 0, 1e-6);
  EXPECT_NEAR(m.m[0][1], -1, 1e-6);
  SVec3 axis{0, 0, 2};
  SMatrix a;
  Matrix_BuildRotationAxis(&a, &axis, -90);
  EXPECT_FLOAT_EQ(axis.z, 1);
  EXPECT_NEAR(a.m[0][1], -1, 1e-6);  // the opposite turn: -90 about z matches +90 above
}

TEST_F(ViewTest, ClearWithNoFlagsDoesNothing) {
  GR_D3D_BeginPrimitive(HPT_POINTLIST, nullptr, 16, 1);
  GR_D3D_Clear(0xFF00FF00, 1, 0, 0);
  EXPECT_EQ(device_->Count(HREC_CLEAR), 0);
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);  // not even a flush
  GR_D3D_Clear(0xFF0000FF, 1, 0, 7);
  const HostRecordedCall* c = device_->Last(HREC_CLEAR);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(uint32_t(c->a[1]), 0xFFFF0000u);  // red and blue exchanged
  EXPECT_EQ(c->a[0], HCLEAR_TARGET | HCLEAR_ZBUFFER | HCLEAR_STENCIL);
}

TEST_F(ViewTest, ManualClearOfDepthDrawsAQuadWithColourWritesOff) {
  g_Graphics.manualClears = true;
  float before = g_View.matrices[MATRIX_PROJECTION].m[3][0];
  GR_D3D_Clear(0, 0.25f, 0, 2);
  EXPECT_EQ(device_->Count(HREC_CLEAR), 0);
  const HostRecordedCall* d = device_->Last(HREC_DRAW);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->a[0], HPT_TRIANGLESTRIP);
  auto v = Vertices<SVertexColour>(*d);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0].z, 0.25f);
  EXPECT_FLOAT_EQ(v[3].x, 1);
  // What the device had while drawing: colour writes off, z writes on.
  int64_t colourWrite = -1, zWrite = -1;
  int32_t drawAt = int32_t(d - &device_->Call(0));
  for (int32_t i = 0; i < drawAt; ++i) {
    const HostRecordedCall& c = device_->Call(i);
    if (c.op != HREC_RENDERSTATE) continue;
    if (c.a[0] == HRS_COLORWRITEENABLE) colourWrite = c.a[1];
    if (c.a[0] == HRS_ZWRITEENABLE) zWrite = c.a[1];
  }
  EXPECT_EQ(colourWrite, 0);
  EXPECT_NE(zWrite, 0);  // on already, so possibly not sent again
  EXPECT_FLOAT_EQ(g_View.matrices[MATRIX_PROJECTION].m[3][0], before);  // no second half-pixel shift
  EXPECT_TRUE(g_View.halfPixel);
}

class SurfaceTest : public GraphicsTest {};

TEST_F(SurfaceTest, IdsCountUpAndAreNotReused) {
  int32_t a = GR_Surface_Create(32, 32, -1), b = GR_Surface_Create(16, 8, -1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  GR_Surface_Free(a, false);
  EXPECT_FALSE(GR_Surface_Exists(a));
  EXPECT_EQ(GR_Surface_Create(4, 4, -1), 2);
  EXPECT_EQ(GR_Surface_GetWidth(b), 16);
  // A render-target texture keeps its exact size.
  STexture* t = GR_Texture_Get(GR_Surface_GetTexture(b));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 16);
  EXPECT_EQ(t->Height(), 8);
}

TEST_F(SurfaceTest, SettingTheBoundTargetAgainPushesNothing) {
  int32_t s = GR_Surface_Create(32, 32, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  EXPECT_EQ(GR_D3D_RenderTargetDepth(), 1);
  EXPECT_EQ(g_View.viewportWidth, 32);
  EXPECT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(g_View.viewportWidth, 640);
  EXPECT_EQ(device_->CurrentTarget(0), device_->BackBuffer());
  EXPECT_FALSE(GR_Surface_ResetTarget());
}

TEST_F(SurfaceTest, EightNestedTargetsWorkTheNinthFails) {
  Error_SetDisplay(false);
  int32_t ids[9];
  for (int i = 0; i < 9; ++i) ids[i] = GR_Surface_Create(8 + i, 8, -1);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[i])) << i;
  EXPECT_FALSE(GR_Surface_SetTarget(0, ids[8]));
  ASSERT_NE(Error_GetLastMessage(), nullptr);
  EXPECT_STREQ(Error_GetLastMessage(),
               "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  // The refused target left no frame behind: eight resets bring back the back buffer.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
  EXPECT_EQ(GR_Surface_StackWords(), 0);
  EXPECT_EQ(device_->CurrentTarget(0), device_->BackBuffer());
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetRestoresTheView) {
  int32_t s = GR_Surface_Create(50, 40, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  EXPECT_EQ(g_View.viewportWidth, 50);
  GR_Surface_Free(s, false);
  EXPECT_EQ(g_View.viewportWidth, 640);
  EXPECT_EQ(GR_Surface_BoundId(0), -1);
  EXPECT_EQ(device_->CurrentTarget(0), device_->BackBuffer());
}

TEST_F(SurfaceTest, ASurfaceRendersIntoItsTextureOrIsCopiedOnceWhenMultisampled) {
  // Without multisampling the texture is the target: drawn as it is, no copy.
  // A multisampled target is resolved into the texture once, when first bound.
  for (int32_t samples : {0, 4}) {
    SCOPED_TRACE(samples);
    g_Graphics.antiAliasLevel = samples;
    int32_t s = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    GR_D3D_Clear(0xFF0000FF, 1, 0, 1);
    GR_Surface_ResetTarget();
    device_->ClearLog();
    STexture* t = GR_Texture_Get(GR_Surface_GetTexture(s));
    GR_D3D_SetTexture(0, t);
    GR_D3D_SetTexture(0, t);
    EXPECT_EQ(device_->Count(HREC_STRETCHRECT), samples ? 1 : 0);
    EXPECT_EQ(CRecordingRenderDevice::TexturePixels(t->texture)[2], 0xFF);  // red reached the texture
    GR_Surface_Free(s, true);
  }
  g_Graphics.antiAliasLevel = 0;
}

TEST_F(SurfaceTest, ReadBackOfASurface) {
  int32_t s = GR_Surface_Create(4, 4, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  GR_D3D_Clear(0xFF112233, 1, 0, 1);
  int32_t w = 10, h = 2;
  uint32_t* p = GR_D3D_ReadScreenPixels(30, 30, -10, 0, &w, &h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 4);  // clamped to the surface
  EXPECT_EQ(p[0], 0xFF332211u);
  MEM_FREE(p);
  GR_Surface_ResetTarget();
}

// Targets a frame leaves set, one or several nested, end with the frame: the
// next frame starts on the back buffer with the view it had before them.
TEST_F(SurfaceTest, EndOfFrameUndoesALeftTarget) {
  int32_t s = GR_Surface_Create(8, 8, -1), t = GR_Surface_Create(16, 16, -1);
  auto endedOnTheBackBuffer = [&] {
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
    EXPECT_EQ(device_->CurrentTarget(0), device_->BackBuffer());
    EXPECT_EQ(GR_Surface_StackWords(), 0);
    EXPECT_EQ(GR_Surface_BoundId(0), -1);
    EXPECT_EQ(g_View.viewportWidth, 640);
  };
  ASSERT_TRUE(Start_Frame());
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  ASSERT_TRUE(End_Frame(true));
  endedOnTheBackBuffer();
  EXPECT_EQ(device_->Count(HREC_PRESENT), 1);
  // A second end in the same frame ends nothing.
  End_Frame(false);
  EXPECT_EQ(device_->Count(HREC_ENDSCENE), 1);

  ASSERT_TRUE(Start_Frame());
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  ASSERT_TRUE(GR_Surface_SetTarget(0, t));
  ASSERT_TRUE(End_Frame(true));
  endedOnTheBackBuffer();
  // The surface set in the next frame is pushed afresh.
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  EXPECT_EQ(GR_D3D_RenderTargetDepth(), 1);
  EXPECT_TRUE(GR_Surface_ResetTarget());
}

TEST_F(SurfaceTest, ResetFreesEverySurface) {
  int32_t s = GR_Surface_Create(8, 8, -1);
  g_Graphics.pendingWidth = 320;
  g_Graphics.pendingHeight = 200;
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_FALSE(GR_Surface_Exists(s));
  EXPECT_EQ(g_Graphics.windowedWidth, 320);
  const HostRecordedCall* r = device_->Last(HREC_RESET);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->a[0], 320);
}

}  // namespace
