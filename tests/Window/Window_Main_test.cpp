#include "Window/Window_Main.h"

#include <stdlib.h>

#include <string>

#include "Files/Run/Run_Frame.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Host/Host_Window.h"
#include "support/LeakCheck.h"
#include "support/ScopedEnv.h"

namespace {

class WindowCreateTest : public LeakCheckedTest {};

// The desktop is measured before the first window exists; the dummy driver's
// desktop is 1024 x 768, so a window of that size is not cut down.
TEST_F(WindowCreateTest, AWindowAsLargeAsTheDesktopKeepsItsSize) {
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");  // later suites read the process's own
  int32_t sw = 0, sh = 0;
  HostWindow_GetScreenSize(&sw, &sh);
  ASSERT_GE(sw, 1024);
  ASSERT_GE(sh, 768);
  Window_Create(1024, 768);
  ASSERT_TRUE(Window_Exists());
  int32_t w = 0, h = 0;
  HostWindow_GetClientSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  Window_Destroy();
  Window_Free();
}

}  // namespace

namespace {

// Size and presentation requests go into the display's one size record and
// reach the back buffer at the next reset (no window here: the record alone).
class WindowSizeTest : public GraphicsTest {};

TEST_F(WindowSizeTest, SizeAndFullscreenRequestsReachTheBackBufferAtTheReset) {
  GR_SetDesktopSize(1280, 720, 32);
  struct Step {
    const char* name;
    void (*request)();
    bool resetAsked;
    int32_t width, height;  // the back buffer after the reset
    bool windowed;
  } steps[] = {
      {"window_set_size", [] { Window_SetSize(400, 300); }, true, 400, 300, true},
      {"an impossible size is refused", [] { Window_SetSize(0, 300); }, false, 400, 300, true},
      {"fullscreen takes the desktop", [] { Window_SetFullscreen(true); }, true, 1280, 720, false},
      {"windowed again at the size it had", [] { Window_SetFullscreen(false); }, true, 400, 300, true},
      {"a rectangle keeps the window where it is put", [] { Window_SetRectangle(5, 6, 200, 100); }, true, 200, 100, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Run_DeviceResetPending = false;
    s.request();
    EXPECT_EQ(Run_DeviceResetPending, s.resetAsked);
    device_->ClearLog();
    ASSERT_TRUE(GR_D3D_Reset());
    const HostRecordedCall* reset = device_->Last(HREC_RESET);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->a[0], s.width);
    EXPECT_EQ(reset->a[1], s.height);
    EXPECT_EQ(reset->a[4] != 0, s.windowed);
    EXPECT_EQ(g_Graphics.screenWidth, s.width);
    EXPECT_EQ(g_Graphics.screenHeight, s.height);
    EXPECT_EQ(Window_GetFullscreen(), !s.windowed);
    EXPECT_FALSE(g_Graphics.centringSuppressed);  // used by the reset, then cleared
  }
  EXPECT_EQ(Window_GetWindowedWidth(), 200);
  Run_DeviceResetPending = false;
}

TEST_F(WindowSizeTest, AGameStartedFullscreenKeepsItsWindowedSize) {
  GR_D3D_Shutdown();
  GR_SetDesktopSize(1280, 720, 32);
  ASSERT_TRUE(GR_D3D_Init(device_, 400, 300, GR_INIT_FULLSCREEN));
  EXPECT_EQ(g_Graphics.screenWidth, 1280);
  EXPECT_EQ(g_Graphics.screenHeight, 720);
  EXPECT_EQ(Window_GetWindowedWidth(), 400);
  EXPECT_EQ(Window_GetWindowedHeight(), 300);
  Window_SetFullscreen(false);
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_EQ(g_Graphics.screenWidth, 400);
  EXPECT_EQ(g_Graphics.screenHeight, 300);
  Run_DeviceResetPending = false;
}

}  // namespace
