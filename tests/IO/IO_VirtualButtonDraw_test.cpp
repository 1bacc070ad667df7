#include <algorithm>

#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Window/Window_Main.h"
#include "Graphics/GraphicsTestSupport.h"

namespace {

class IOVirtualButtonDrawTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    IO_SetRecordFile(nullptr, false);
    IO_Init();
    // As the runner connects it: the display's GUI transform.
    IO_SetGuiToWindow(GUI_GuiToWindow);
  }
  void TearDown() override {
    IO_End();
    GUI_ResetSettings();
    GraphicsTest::TearDown();
  }
  SVirtualButton* Button(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags) {
    SVirtualButton* b = IO_AllocVirtualButton();
    b->x = x, b->y = y, b->w = w, b->h = h, b->right = x + w, b->bottom = y + h;
    b->flags = flags;
    return b;
  }
  // Every recorded untextured triangle list, as its vertices.
  std::vector<SVertexColour> DrawnVertices() {
    std::vector<SVertexColour> out;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexColour>(*c);
      out.insert(out.end(), v.begin(), v.end());
    }
    return out;
  }
};

TEST_F(IOVirtualButtonDrawTest, ShownButtonsAreDrawnWhiteScaledFromTheGuiSize) {
  Button(10, 20, 20, 20, 3);
  Button(100, 100, 10, 10, 1);  // in use but not shown
  g_GUILayer.width = 320;
  g_GUILayer.height = 240;  // half the 640 x 480 back buffer
  IO_DrawVirtualButtons();
  std::vector<SVertexColour> v = DrawnVertices();
  ASSERT_EQ(v.size(), 6u);
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const SVertexColour& p : v) {
    minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
    EXPECT_EQ(p.colour, 0xFFFFFFFFu);
  }
  EXPECT_FLOAT_EQ(minX, 20);
  EXPECT_FLOAT_EQ(minY, 40);
  EXPECT_FLOAT_EQ(maxX, 60);
  EXPECT_FLOAT_EQ(maxY, 80);
}

// Maximised, the layer is placed from the window's corner at the maximise
// scales (and offsets), not scaled into the picture: the key is drawn where
// the hit test's transform puts it, and its drawn corners map back to it.
TEST_F(IOVirtualButtonDrawTest, MaximisedButtonsAreDrawnWhereTheyAreHit) {
  Button(10, 20, 20, 20, 3);
  const struct {
    float xOffset, yOffset;
    float x1, y1, x2, y2;
  } cases[] = {{GUI_NO_OFFSET, GUI_NO_OFFSET, 20, 60, 60, 120}, {50, -30, 70, 30, 110, 90}};
  for (const auto& c : cases) {
    device_->ClearLog();
    g_GUILayer = GUILayerSettings{-1, -1, c.xOffset, c.yOffset, 2, 3, true};
    IO_DrawVirtualButtons();
    std::vector<SVertexColour> v = DrawnVertices();
    ASSERT_EQ(v.size(), 6u);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const SVertexColour& p : v)
      minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    EXPECT_FLOAT_EQ(minX, c.x1);
    EXPECT_FLOAT_EQ(minY, c.y1);
    EXPECT_FLOAT_EQ(maxX, c.x2);
    EXPECT_FLOAT_EQ(maxY, c.y2);
    int32_t gx = 0, gy = 0;
    GUI_WindowToGui(int32_t(minX), int32_t(minY), &gx, &gy);
    EXPECT_EQ(gx, 10);
    EXPECT_EQ(gy, 20);
    GUI_WindowToGui(int32_t(maxX) - 1, int32_t(maxY) - 1, &gx, &gy);
    EXPECT_EQ(gx, 29);
    EXPECT_EQ(gy, 39);
  }
}

TEST_F(IOVirtualButtonDrawTest, ButtonsFollowTheLetterboxAndNothingIsDrawnWithoutShownButtons) {
  Button(0, 0, 10, 10, 1);
  IO_DrawVirtualButtons();
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
  EXPECT_EQ(device_->Count(HREC_TRANSFORM), 0);  // the overlay state is not even entered
  // A square application surface drawn pillarboxed at x 80..560.
  g_Graphics.keepAspect = true;
  g_AppSurface.width = g_AppSurface.height = 100;
  Window_SetAppSurfaceInUse(true);
  Button(0, 0, 100, 100, 3);
  g_GUILayer.width = g_GUILayer.height = 100;
  IO_DrawVirtualButtons();
  Window_SetAppSurfaceInUse(false);
  AppSurface_ResetSettings();
  std::vector<SVertexColour> v = DrawnVertices();
  ASSERT_EQ(v.size(), 6u);
  float minX = 1e9f, maxX = -1e9f;
  for (const SVertexColour& p : v) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_FLOAT_EQ(minX, 80);
  EXPECT_FLOAT_EQ(maxX, 560);
}

}  // namespace
