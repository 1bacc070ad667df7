#include "Window/Window_Main.h"

#include <stdlib.h>

#include "Host/Host_Window.h"
#include "support/LeakCheck.h"

namespace {

class WindowCreateTest : public LeakCheckedTest {};

// The desktop is measured before the first window exists; the dummy driver's
// desktop is 1024 x 768, so a window of that size is not cut down.
TEST_F(WindowCreateTest, AWindowAsLargeAsTheDesktopKeepsItsSize) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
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
