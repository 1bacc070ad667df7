// One frame drawn through the OpenGL device on an offscreen context and read
// back. The GL work runs in a child process: the driver keeps allocations of
// its own to the end of the process, which the leak checker would report as
// the engine's, and a driver fault then fails this test instead of the run.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "GraphicsTestSupport.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Host/HostGLScene.h"
#include "Host/Host_RenderDeviceGL.h"
#include "Graphics/Graphics_Display.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"

namespace {

struct SChildResult {
  int32_t status;  // 0 drawn, 1 no context or device, 2 a step failed
  char message[200];
  int32_t trackedLeak;  // tracked bytes left after teardown
  uint32_t pixels[64 * 64];
};

void Fail(SChildResult* r, int32_t status, const std::string& text) {
  r->status = status;
  snprintf(r->message, sizeof r->message, "%s", text.c_str());
}

// The engine on the OpenGL device: start-up, one frame of `scene`, the frame read back, teardown.
void DrawInChild(SChildResult* r, bool (*scene)()) {
  AllocatorTotals totals;
  const char* error = "unknown";
  IHostGLContext* context = HostGL_CreateOffscreen(64, 64, &error);
  if (!context) return Fail(r, 1, std::string("no OpenGL context could be made: ") + error);
  IHostRenderDevice* device = HostRender_CreateGLDevice(context, &error);
  if (!device) {
    HostGL_Destroy(context);
    return Fail(r, 1, std::string("the OpenGL device could not start: ") + error);
  }
  GR_D3D_ResetModuleState();
  g_RenderStateCache.Reinit();
  GR_ResetDrawSettings();
  GR_View_ResetModuleState();
  GR_InitDrawState();
  bool ok = GR_D3D_Init(device, 64, 64, 0) && Start_Frame();
  if (ok) {
    GR_D3D_Clear(0xFF000000, 1, 0, 7);
    ok = scene();
    int32_t w = 64, h = 64;
    uint32_t* p = ok ? GR_D3D_ReadScreenPixels(64, 64, 0, 0, &w, &h) : nullptr;
    if (p && w == 64 && h == 64) memcpy(r->pixels, p, sizeof r->pixels);
    ok = ok && p && w == 64 && h == 64;
    MEM_FREE(p);
    ok = End_Frame(true) && ok;
  }
  GR_D3D_Shutdown();
  HostRender_DestroyDevice(device);
  HostGL_Destroy(context);
  r->trackedLeak = totals.ByteDelta();
  if (!ok) Fail(r, 2, "a drawing step failed");
}

bool ShapesTexturesAndSurfaces() {
  GR_DrawClear(0xFF000000);
  GR_SetColour(0x0000FF);  // red
  GR_DrawRectangle(8, 8, 23, 23, false);
  // A 2x2 texture: red, green / blue, white; drawn 4 times as large at (40, 40).
  uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  int32_t slot = GR_Texture_CreateFromData(2, 2, reinterpret_cast<uint8_t*>(texels), 16);
  bool ok = GR_Texture_DrawExt(slot, 0, 0, 40, 40, 4, 4, 0, 0xFFFFFF, 1);
  // A surface cleared to green with a blue top-left corner, drawn at (0, 48).
  int32_t surface = GR_Surface_Create(16, 16, -1);
  ok = ok && surface >= 0 && GR_Surface_SetTarget(0, surface);
  if (ok) {
    GR_DrawClear(0xFF00FF00);
    GR_SetColour(0xFF0000);
    GR_DrawRectangle(0, 0, 3, 3, false);
    ok = GR_Surface_ResetTarget() && GR_Surface_Draw(surface, 0, 48);
  }
  return ok;
}

// Runs a scene in a child process and hands back what it drew; false when skipped.
bool RunScene(bool (*scene)(), SChildResult* r) {
  memset(r, 0, sizeof *r);
  int status = 0;
  if (!Child_Run(r, sizeof *r, [scene](void* block) { DrawInChild(static_cast<SChildResult*>(block), scene); }, &status))
    Fail(r, 2, "the drawing process ended early (status " + std::to_string(status) + ")");
  return r->status != 1;
}

TEST(GLReadBackTest, ShapesTexturesAndSurfacesLandOnTheRightPixels) {
  static SChildResult r;
  RunScene(ShapesTexturesAndSurfaces, &r);
  if (r.status == 1) NO_DEVICE_SKIP_OR_FAIL(r.message);
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(r.trackedLeak, 0);
  auto at2 = [&](int x, int y) { return r.pixels[y * 64 + x]; };
  EXPECT_EQ(at2(0, 0), 0xFF000000u);
  EXPECT_EQ(at2(8, 8), 0xFFFF0000u);
  EXPECT_EQ(at2(23, 23), 0xFFFF0000u);
  EXPECT_EQ(at2(24, 24), 0xFF000000u);
  EXPECT_EQ(at2(7, 8), 0xFF000000u);
  EXPECT_EQ(at2(41, 41), 0xFFFF0000u);  // texel (0, 0) at the top left
  EXPECT_EQ(at2(46, 41), 0xFF00FF00u);
  EXPECT_EQ(at2(41, 46), 0xFF0000FFu);
  EXPECT_EQ(at2(1, 49), 0xFF0000FFu);  // the surface keeps its top at the top
  EXPECT_EQ(at2(10, 58), 0xFF00FF00u);
}

// A vector sprite whose first placement (a 10-pixel triangle) is a clipping
// mask for the second (the same triangle three times as large): only the
// part inside the mask shows. Without the mask the whole large one shows.
uint32_t g_clipDepth = 0;
bool ClippedVectorSprite() {
  std::vector<uint8_t> d;
  auto w = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
  };
  auto f = [&](float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    w(u);
  };
  w(0x80000000u), w(6), w(1);
  w(1), w(1), f(0), f(0), f(200), f(200), w(1);  // a shape item: one subshape
  w(1), w(0), w(1), w(1), w(0xFF0000FF);         // one solid red fill, no lines, one mesh
  for (uint32_t v : {0u, 0u, 0xFFFFFFFFu, 3u, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u}) w(v);
  f(0), f(0), f(200), f(0), f(0), f(200);
  w(0), w(1), w(2);
  w(0), w(1), f(0), f(600), f(0), f(600), w(0), w(0), w(0);
  w(2), f(0), f(600), f(0), f(600);  // one frame of two placements
  for (int p = 0; p < 2; ++p) {
    w(1), w(0), w(p == 0 ? 1 : 3), w(p == 0 ? g_clipDepth : 0);
    for (int i = 0; i < 4; ++i) w(256);
    for (int i = 0; i < 4; ++i) w(0);
    for (int i = 0; i < 4; ++i) f(0);
    const float scale = p == 0 ? 1.0f : 3.0f;
    for (float v : {scale, 0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f, 0.0f, 1.0f}) f(v);
  }
  CSprite sprite;
  bool ok = sprite.LoadVector(d.data(), uint32_t(d.size()), 0, 0);
  g_SwfAntiAlias = false;
  if (ok) sprite.DrawVectorFrame(0, 0, 0, 8, 8, 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  sprite.Free();
  return ok;
}

TEST(GLReadBackTest, VectorSpriteMasksClipThroughTheStencil) {
  static SChildResult r;
  uint32_t outside[2];
  for (uint32_t clip : {0u, 5u}) {
    g_clipDepth = clip;
    if (!RunScene(ClippedVectorSprite, &r)) NO_DEVICE_SKIP_OR_FAIL(r.message);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.trackedLeak, 0);
    // Fills scale their channels by 255 / 256: red reads 0xFD to 0xFF.
    EXPECT_GE(r.pixels[10 * 64 + 10] & 0xFFFFFF, 0xFD0000u) << "inside both triangles";
    outside[clip ? 1 : 0] = r.pixels[10 * 64 + 28] & 0xFFFFFF;
  }
  EXPECT_GE(outside[0], 0xFD0000u) << "the large triangle without a mask";
  EXPECT_EQ(outside[1], 0u) << "clipped away by the mask";
}

}  // namespace
