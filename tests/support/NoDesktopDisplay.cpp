// The tests never use the display of the desktop they are started from: a
// box or window there would wait for a person (an error form of a fatal
// error, say). The tests that need a display start their own Xvfb and name
// it to the processes they start. Cleared before any test or death-test
// child runs.
#include <stdlib.h>

namespace {

bool ClearDesktopDisplay() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

const bool g_cleared = ClearDesktopDisplay();

}  // namespace
