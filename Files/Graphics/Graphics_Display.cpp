#include "Files/Graphics/Graphics_Display.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Window/Window_Main.h"
#include "Host/Host_Window.h"

int32_t GR_AntiAliasCaps = 0;
bool g_SwfAntiAlias = false;
float g_SwfAntiAliasLevel = 1.0f;

namespace {
struct SMode {
  int32_t width, height, bits, frequency;
};

bool CurrentMode(SMode* m) {
  return HostWindow_GetDisplayMode(&m->width, &m->height, &m->bits, &m->frequency);
}

bool Matches(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  SMode m;
  if (!CurrentMode(&m)) return false;
  return (width <= 0 || width == m.width) && (height <= 0 || height == m.height) &&
         (frequency <= 0 || frequency == m.frequency) && (bits <= 0 || bits == m.bits);
}
}  // namespace

int32_t GR_GetDisplayColourDepth() {
  SMode m;
  return CurrentMode(&m) ? m.bits : -1;
}

int32_t GR_GetDisplayFrequency() {
  SMode m;
  // A driver that does not know the rate answers 0, which is no rate.
  return CurrentMode(&m) && m.frequency > 0 ? m.frequency : -1;
}

bool GR_ChangeDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  bool ok = Matches(width, height, frequency, bits);
  // A reset frees every surface: under a script's surface target it would pop
  // the targets its own surface_reset_target still has to unwind, so it waits
  // for the next frame, as display_reset does.
  if (GR_Surface_AnyTarget())
    Run_DeviceResetPending = true;
  else
    GR_D3D_Reset();
  return ok;
}

bool GR_TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
  return Matches(width, height, frequency, bits);
}

int32_t GR_GetDisplayMouseX() {
  int32_t x, y;
  HostWindow_GetGlobalMouse(&x, &y);
  return x;
}

int32_t GR_GetDisplayMouseY() {
  int32_t x, y;
  HostWindow_GetGlobalMouse(&x, &y);
  return y;
}

void GR_SetDisplayMouse(int32_t x, int32_t y) {
  if (Window_Focus) HostWindow_WarpGlobalMouse(x, y);
}
