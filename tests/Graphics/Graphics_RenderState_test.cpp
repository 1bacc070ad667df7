/*
 * These tests check how render and sampler states travel from the drawing calls through a cache to
 * a recording device. The cache holds the wanted values beside those last applied and marks the
 * differences dirty, and a flush sends what is marked. Tests therefore look at the cached value,
 * the dirty bits or the device's call log, depending on which step they cover.
 */
#include "GraphicsTestSupport.h"

namespace {

class RenderStateTest : public GraphicsTest {};

TEST_F(RenderStateTest, ChangingAStateAndBackSendsNothing) {
  int32_t applied = g_RenderStateCache.applied[RS_SRCBLEND];
  g_RenderStateCache.SetRenderState(RS_SRCBLEND, 2);
  EXPECT_NE(g_RenderStateCache.renderDirty, 0u);
  g_RenderStateCache.SetRenderState(RS_SRCBLEND, applied);
  // Setting the applied value again clears the dirty mark, so the flush has nothing to send.
  EXPECT_EQ(g_RenderStateCache.renderDirty, 0u);
  GraphicsFlush();
  EXPECT_EQ(device_->Count(HREC_RENDERSTATE), 0);
}

TEST_F(RenderStateTest, TranslationTable) {
  // Each row gives a state and value going in, then the device state and value expected out.
  // Values outside a state's range fall back to a fixed one, as cull mode 9 gives 1, and the
  // colour mask keeps its low four bits, 0x1F to 15.
  struct Case {
    int32_t id, value, state, device;
  } cases[] = {
      {RS_SRCBLEND, 0, HRS_SRCBLEND, 1},   {RS_SRCBLEND, 18, HRS_SRCBLEND, 1}, {RS_DESTBLEND, 17, HRS_DESTBLEND, 17},
      {RS_CULLMODE, 1, HRS_CULLMODE, 2},   {RS_CULLMODE, 2, HRS_CULLMODE, 3},  {RS_CULLMODE, 9, HRS_CULLMODE, 1},
      {RS_FILLMODE, 7, HRS_FILLMODE, 3},   {RS_ZFUNC, 0, HRS_ZFUNC, 8},        {RS_STENCILFAIL, 9, HRS_STENCILFAIL, 1},
      {RS_COLORWRITEENABLE, 0x1F, HRS_COLORWRITEENABLE, 15}, {RS_FOGTABLEMODE, 5, HRS_FOGTABLEMODE, 3},
  };
  for (const Case& c : cases) {
    int32_t state;
    EXPECT_EQ(GR_D3D_TranslateRenderState(c.id, c.value, &state), c.device) << c.id << " " << c.value;
    EXPECT_EQ(state, c.state);
  }
  int32_t none;
  GR_D3D_TranslateRenderState(14, 1, &none);
  // An id with no device counterpart is reported through the state output as -1.
  EXPECT_EQ(none, -1);
}

TEST_F(RenderStateTest, BlendModes) {
  struct Case {
    int32_t mode, source, dest;
  } cases[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {7, 5, 6}};
  for (const Case& c : cases) {
    GR_SetBlendMode(c.mode);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_SRCBLEND), c.source) << c.mode;
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DESTBLEND), c.dest) << c.mode;
  }
}

TEST_F(RenderStateTest, DeviceHearsAValueOnlyOnce) {
  GR_D3D_SetRenderState(RS_ALPHAREF, 77);
  GR_D3D_SetRenderState(RS_ALPHAREF, 77);
  int32_t sent = 0;
  // The log can hold other states too, so only the ALPHAREF entries are counted.
  for (auto* c : Calls(HREC_RENDERSTATE)) sent += c->a[0] == HRS_ALPHAREF;
  EXPECT_EQ(sent, 1);
}

TEST_F(RenderStateTest, HiddenSurfacesNeedThreeDMode) {
  GR_3D_SetHidden(true);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZENABLE), 0);
  g_DrawSettings.mode3D = true;
  GR_3D_SetHidden(true);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZENABLE), 1);
}

TEST_F(RenderStateTest, AlphaTestIsNotStoredWithoutADevice) {
  IHostRenderDevice* saved = g_Graphics.device;
  g_Graphics.device = nullptr;
  GR_SetAlphaTest(true);
  // The device is put back before any check, so a failure cannot leave the global null.
  g_Graphics.device = saved;
  EXPECT_FALSE(GR_GetAlphaTest());
  GR_SetAlphaTest(true);
  EXPECT_TRUE(GR_GetAlphaTest());
}

TEST_F(RenderStateTest, ResetBringsBackStartUpInterpolationAndStageZeroRepeat) {
  GR_SetTextureInterpolation(true);  // start-up said off (flags 0)
  GR_SetTextureRepeatExt(0, true);
  GR_SetTextureRepeatExt(3, false);
  GR_D3D_ApplyDrawState();
  // Stage 5 was not set on its own here, so this shows the reset reaching past stage 0.
  EXPECT_EQ(g_RenderStateCache.GetSamplerState(5, 0), 1);  // point filtering again
  EXPECT_EQ(g_RenderStateCache.GetSamplerState(3, 2), 0);  // wrap, like stage 0
  EXPECT_EQ(g_RenderStateCache.samplerDirty, 0u);
  EXPECT_EQ(g_RenderStateCache.renderDirty, 0u);
}

TEST_F(RenderStateTest, FogStaysOffWithoutFogHardware) {
  g_Graphics.caps.fogTable = g_Graphics.caps.fogVertex = false;
  GR_3D_SetFog(true, 0x0000FF, 0, 100);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_FOGENABLE), 0);
  EXPECT_FALSE(g_DrawSettings.fogEnabled);
  g_Graphics.caps.fogTable = true;
  // Table fog alone is enough, since fogVertex is still false.
  GR_3D_SetFog(true, 0x0000FF, 0, 100);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_FOGENABLE), 1);
  // Red moves from the low byte to the third, and alpha is filled with 255.
  EXPECT_EQ(uint32_t(g_RenderStateCache.GetRenderState(RS_FOGCOLOR)), 0xFFFF0000u);
}

TEST_F(RenderStateTest, SaveAndRestoreFollowTheAppliedValues) {
  g_RenderStateCache.Save();
  g_RenderStateCache.SetRenderState(RS_LIGHTING, 1);
  g_RenderStateCache.SetSamplerState(2, 3, 1);
  // Nothing was flushed after Save, so the restored values equal the applied ones and both dirty
  // masks empty.
  g_RenderStateCache.Restore();
  EXPECT_EQ(g_RenderStateCache.renderDirty, 0u);
  EXPECT_EQ(g_RenderStateCache.samplerDirty, 0u);
}

}  // namespace
