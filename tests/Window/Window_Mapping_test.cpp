/*
 * Checks how window pixels turn into room coordinates and back through registered view ports, the
 * letterbox and the mouse position, and sends text through the host clipboard. The mapping tests
 * work on process-wide state: graphics and application surface settings, the port table and the
 * current room. Their fixture saves the settings, starts each test at a 640 by 480 client with no
 * room or ports, and restores things afterwards. A test that needs views makes its room first,
 * then registers them, then maps points.
 */
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "Graphics/Graphics_AppSurface.h"
#include "Graphics_API/Graphics_Device.h"
#include "Host/Host_Window.h"
#include "IO/IO_Main.h"
#include "Room/Room_Class.h"
#include "Run/Run_Global.h"
#include "Window/Window_Main.h"
#include "support/LeakCheck.h"
#include "support/ScopedEnv.h"

namespace {

class WindowMappingTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    // Copied before Client() below overwrites the sizes, so TearDown can put back what the process
    // had.
    saved_ = g_Graphics;
    savedApp_ = g_AppSurface;
    Window_ResetPorts();
    Window_SetAppSurfaceInUse(false);
    Client(640, 480);
    g_Graphics.keepAspect = false;
    g_AppSurface.width = g_AppSurface.height = -1;
    Run_CurrentRoom = nullptr;
  }
  void TearDown() override {
    Run_CurrentRoom = nullptr;
    // The room must be gone before the base TearDown at the end, or it would count as a leak.
    delete room_;
    Window_ResetPorts();
    Window_SetAppSurfaceInUse(false);
    g_Graphics = saved_;
    g_AppSurface = savedApp_;
    LeakCheckedTest::TearDown();
  }
  void Client(int32_t w, int32_t h) {
    g_Graphics.clientWidth = g_Graphics.screenWidth = w;
    g_Graphics.clientHeight = g_Graphics.screenHeight = h;
  }
  CRoom* MakeRoom(int32_t w, int32_t h) {
    // The fixture owns one room: a second call in a test would lose the first, as TearDown deletes
    // just the last.
    room_ = new CRoom();
    room_->width = w;
    room_->height = h;
    Run_CurrentRoom = room_;
    return room_;
  }
  // One visible screen view with its port registered.
  void View(int32_t i, float vx, float vy, float vw, float vh, float px, float py, float pw, float ph,
            float angle = 0, int32_t surface = -1) {
    // Needs MakeRoom first, since room_ is null until then.
    room_->views[i].visible = true;
    room_->views[i].surfaceId = surface;
    Window_SetPort(i, px, py, pw, ph, vx, vy, vw, vh, angle, surface);
  }
  SGraphicsDeviceState saved_;
  SAppSurfaceSettings savedApp_;
  CRoom* room_ = nullptr;
};

TEST_F(WindowMappingTest, WithoutRoomOrViews) {
  int32_t x = -1, y = -1;
  Window_WindowToRoom(123, 45, &x, &y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
  Client(1280, 960);
  MakeRoom(640, 480);
  // With no view registered the room fills the client: 640 * 640 / 1280 = 320.
  Window_WindowToRoom(640, 480, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
}

TEST_F(WindowMappingTest, LetterboxOfAFourByThreeImageInAWideWindow) {
  Client(1600, 900);
  g_Graphics.keepAspect = true;
  g_AppSurface.width = 640;
  g_AppSurface.height = 480;
  Window_SetAppSurfaceInUse(true);
  int32_t l, t, r, b;
  Window_GetLetterbox(&l, &t, &r, &b);
  EXPECT_EQ(l, 200);  // 1200 wide image centred in 1600
  EXPECT_EQ(t, 0);
  EXPECT_EQ(r, 1400);
  EXPECT_EQ(b, 900);
  MakeRoom(640, 480);
  View(0, 0, 0, 640, 480, 0, 0, 640, 480);
  Window_SetPortScale(1, 1);
  int32_t x, y;
  // The scale is min(1600 / 640, 900 / 480) = 1.875, so y is 450 / 1.875 = 240.
  Window_WindowToRoom(200, 450, &x, &y);
  EXPECT_EQ(x, 0);  // the bar's inner edge
  EXPECT_EQ(y, 240);
  Window_WindowToRoom(100, 450, &x, &y);
  EXPECT_LT(x, 0);  // inside the bar: no clamping
  Window_SetAppSurfaceInUse(false);
  // keepAspect is still on, yet without the application surface the image spans the full client
  // width.
  Window_GetLetterbox(&l, &t, &r, &b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 1600);
}

TEST_F(WindowMappingTest, OverlappingViewsAndViewsOnSurfaces) {
  MakeRoom(2000, 2000);
  // View 0 shows the room at 0,0 over the whole window; view 1 shows 1000,1000 in the right half.
  View(0, 0, 0, 640, 480, 0, 0, 640, 480);
  View(1, 1000, 1000, 320, 480, 320, 0, 320, 480);
  int32_t x, y;
  // Through view 1: 400 - 320 + 1000 = 1080 across, 100 + 1000 = 1100 down.
  Window_WindowToRoom(400, 100, &x, &y);
  EXPECT_EQ(x, 1080);  // the higher index wins in the overlap
  EXPECT_EQ(y, 1100);
  Window_WindowToRoom(100, 100, &x, &y);
  EXPECT_EQ(x, 100);
  // Drawn to a surface: left out of the mapping.
  View(1, 1000, 1000, 320, 480, 320, 0, 320, 480, 0, 5);
  Window_WindowToRoom(400, 100, &x, &y);
  EXPECT_EQ(x, 400);
  // A point outside every view keeps the lowest qualifying view's mapping.
  View(0, 0, 0, 100, 100, 0, 0, 100, 100);
  Window_WindowToRoom(300, 300, &x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 300);
}

TEST_F(WindowMappingTest, RotatedPortRoundTrip) {
  MakeRoom(1000, 1000);
  View(0, 100, 100, 640, 480, 0, 0, 640, 480, 90);
  for (int32_t wx : {10, 320, 600})
    for (int32_t wy : {5, 240, 470}) {
      int32_t rx = 0, ry = 0, bx = 0, by = 0;
      Window_PortToRoom(0, wx, wy, &rx, &ry);
      Window_RoomToWindow(0, float(rx), float(ry), &bx, &by);
      // Room coordinates are whole numbers, so the trip there and back may be off by one pixel.
      EXPECT_LE(std::abs(bx - wx), 1) << wx << "," << wy;
      EXPECT_LE(std::abs(by - wy), 1) << wx << "," << wy;
    }
}

TEST_F(WindowMappingTest, UnmappableRecordsWriteNothing) {
  int32_t x = 7, y = 8;
  Window_PortToRoom(40, 1, 1, &x, &y);
  Window_PortToRoom(3, 1, 1, &x, &y);  // not registered
  // Registered, but with a port width of 0.
  Window_SetPort(2, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1);
  Window_PortToRoom(2, 1, 1, &x, &y);
  // The starting 7 and 8 show that none of the three calls wrote its outputs.
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  // A client as wide as its letterbox, a NaN port: no crash, some answer.
  Client(0, 0);
  Window_SetPort(4, 0, 0, 1e30f, 1e30f, 0, 0, 1e30f, 1e30f, 0, -1);
  Window_PortToRoom(4, 1, 1, &x, &y);
  Window_RoomToWindow(4, 1e30f, -1e30f, &x, &y);
  Window_DeviceToRoom(&x, &y, 12);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(WindowMappingTest, ViewMouseUsesTheStepMousePosition) {
  MakeRoom(1000, 1000);
  View(0, 100, 200, 640, 480, 0, 0, 640, 480);
  int32_t mx, my;
  // Expectations build on the position read here, so they hold wherever the mouse is.
  IO_GetMousePosition(&mx, &my);
  EXPECT_EQ(Window_ViewMouseGetX(0), 100 + mx);
  EXPECT_EQ(Window_ViewMouseGetY(0), 200 + my);
  EXPECT_EQ(Window_ViewMouseGetX(5), 0);  // not registered: the letterbox's left offset
  EXPECT_EQ(Window_GetRoomMouseX(0), 100 + mx);
}

TEST(WindowClipboardTest, TextRoundTripsThroughTheHostClipboard) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy", false);
  ASSERT_TRUE(HostClipboard_SetText("héllo"));
  EXPECT_TRUE(HostClipboard_HasText());
  char* text = HostClipboard_GetText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "héllo");
  // The caller owns the returned text and must free it, unlike the literal passed in.
  MEM_FREE(text);
}

}  // namespace
