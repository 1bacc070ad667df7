#include "Files/Window/Window_Main.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Function/Zarn_Callbacks.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Events.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_Form.h"
#include "Host/Host_Window.h"
#include "Platform/MemoryManager.h"

uint8_t Window_Focus = 1;
bool Window_CursorVisible = true;
uint8_t Runner_ReturnFlag = 0;
void (*Window_GameEndHook)() = nullptr;

namespace {
constexpr int32_t kQueueSize = 1024;
SWindowMessage g_queue[kQueueSize];
int32_t g_head = 0, g_count = 0;

bool g_exists = false;
char* g_caption = nullptr;
int32_t g_cursorCode = 0;
uint32_t g_colour = 0xFF000000u;
bool g_inSizeMove = false;
int32_t g_rightShiftScan = 0;
// The right Shift key's scan code as key messages carry it (bits 16 to 23).
constexpr int32_t kRightShiftScan = 0x36 << 16;
SViewPortRecord g_ports[WINDOW_PORT_COUNT];
bool g_appSurfaceInUse = false;
float g_portScaleX = 1.0f, g_portScaleY = 1.0f;

// Rounding to nearest with ties to even; NaN and values beyond 32 bits give
// the lowest integer, as truncation does.
int32_t Nearest(double v) { return Value_TruncInt32(std::nearbyint(v)); }
int32_t Trunc(double v) { return Value_TruncInt32(v); }

void ClientSize(int32_t* w, int32_t* h) {
  *w = g_Graphics.clientWidth;
  *h = g_Graphics.clientHeight;
  // A run without a graphics device still maps the pointer through its window.
  if (*w <= 0 || *h <= 0) HostWindow_GetClientSize(w, h);
}

// The application surface size; without one made yet, the client size (no scaling).
void SurfaceSize(int32_t* a, int32_t* b) {
  *a = g_AppSurface.width;
  *b = g_AppSurface.height;
  if (*a <= 0 || *b <= 0) ClientSize(a, b);
}

bool Qualifies(int32_t i, const CRoom* room) {
  const SViewPortRecord& p = g_ports[i];
  return p.used && i < 8 && i < ROOM_VIEW_COUNT && room->views[i].visible && room->views[i].surfaceId == -1;
}

// The user resized the window: the back buffer follows at the next frame.
// A size the display itself just gave the window asks for nothing.
void ResizeRequest() {
  int32_t w = Window_GetWidth(), h = Window_GetHeight();
  if (w == g_Graphics.screenWidth && h == g_Graphics.screenHeight) return;
  g_Graphics.centringSuppressed = true;
  g_Graphics.pendingWidth = w;
  g_Graphics.pendingHeight = h;
  Run_DeviceResetPending = true;
}

// The window and back buffer take the size at the next frame, through a
// device reset or, without `reset`, a resize that keeps every surface; full
// screen, the size waits for the return to a window.
void RequestSize(int32_t width, int32_t height, bool reset) {
  // A size the window cannot take is refused here rather than at the reset.
  if (width < 1 || height < 1) return;
  g_Graphics.pendingWidth = width;
  g_Graphics.pendingHeight = height;
  if ((width == Window_GetWidth() && height == Window_GetHeight()) || g_Graphics.fullscreen) return;
  if (reset)
    Run_DeviceResetPending = true;
  else
    g_Graphics.resizePending = true;
}

int32_t Lo16(int64_t l) { return int16_t(uint16_t(l & 0xFFFF)); }
int32_t Hi16(int64_t l) { return int16_t(uint16_t((l >> 16) & 0xFFFF)); }

void PostToQueue(uint32_t m, uint64_t w, int64_t l) { Window_PostMessage(m, w, l); }
}  // namespace

bool Window_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Only the latest pointer position counts, so a run of moves keeps one
  // place: a flood of motion in a long frame cannot fill the queue and drop
  // the key and button messages behind it.
  if (message == WM_MOUSEMOVE && g_count > 0) {
    SWindowMessage& last = g_queue[(g_head + g_count - 1) % kQueueSize];
    if (last.message == WM_MOUSEMOVE) {
      last = SWindowMessage{message, wParam, lParam};
      return true;
    }
  }
  if (g_count == kQueueSize) return false;
  g_queue[(g_head + g_count) % kQueueSize] = SWindowMessage{message, wParam, lParam};
  ++g_count;
  return true;
}

bool Window_NextMessage(SWindowMessage* out) {
  HostWindow_Pump(PostToQueue);
  if (g_count == 0) return false;
  *out = g_queue[g_head];
  g_head = (g_head + 1) % kQueueSize;
  --g_count;
  return true;
}

void Window_ClearMessages() { g_head = g_count = 0; }

STARTUP_CODE void Window_Create(int32_t width, int32_t height) {
  int32_t sw, sh;
  HostWindow_GetScreenSize(&sw, &sh);
  g_Graphics.windowedWidth = width;
  g_Graphics.windowedHeight = height;
  if (width > sw) width = sw;
  if (height > sh) height = sh;
  uint32_t flags = Form_State().windowFlags;
  DebugConsole->Output("CreateWindowEx\n");
  g_exists = HostWindow_Create((sw - width) / 2, (sh - height) / 2, width, height, flags & 0x1, flags & 0x40);
  if (!g_exists) {
    DebugConsole->Output("CreateWindowEx failed: %s\n", HostWindow_LastError());
    return;
  }
  Window_SetCaption(Form_State().displayName);
  Window_SetCursor((flags & 0x20) ? 0 : -1);
}

bool Window_Exists() { return g_exists; }

STARTUP_CODE void Window_Destroy() {
  HostWindow_Destroy();
  g_exists = false;
}

void Window_OnKeyDown(int32_t key, bool repeat) { IO_OnKeyDown(key, repeat); }
void Window_OnKeyUp(int32_t key) { IO_OnKeyUp(key); }

int64_t Window_Proc(uint32_t m, uint64_t w, int64_t l) {
  switch (m) {
    case WM_DESTROY:
      Window_PostMessage(WM_QUIT, 0, 0);
      return 0;
    case WM_CLOSE:
      // The window stays until the teardown; the graphics device may still use it.
      HostWindow_Hide();
      return Window_Proc(WM_DESTROY, 0, 0);
    case WM_SIZE:
      // The host sends no size message for the window's creation, so none is
      // skipped as that one: the first is the player's. A size the display
      // gave the window itself asks for nothing (ResizeRequest).
      if (g_inSizeMove || g_Graphics.fullscreen || (w != 0 && w != 2)) return 0;
      ResizeRequest();
      return 0;
    case WM_SETFOCUS:
      Window_Focus = 1;
      return 0;
    case WM_KILLFOCUS:
      Window_Focus = 0;
      return 0;
    case WM_ACTIVATEAPP:
      Window_Focus = w != 0;
      return 0;
    case WM_ACTIVATE:
      // Activation passing to another application (no window of ours named) pauses for a frame.
      if ((w & 0xFFFF) == 0 && l == 0) OS_SetPauseEvent();
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      bool repeat = (l >> 30) & 1;
      int32_t key = int32_t(w);
      if (key == 0x12) {
        Window_OnKeyDown(0x12, repeat);
        Window_OnKeyDown((l >> 24) & 1 ? 0xA5 : 0xA4, repeat);
      } else if (key == 0x11) {
        Window_OnKeyDown(0x11, repeat);
        Window_OnKeyDown((l >> 24) & 1 ? 0xA3 : 0xA2, repeat);
      } else if (key == 0x10) {
        Window_OnKeyDown(0x10, repeat);
        // The message's own scan code names the key: the modifier state only says a right Shift
        // is down somewhere, so a left Shift pressed while the right one is held would read as
        // the right one (and swap the two releases).
        const int32_t scan = int32_t(l & 0xFF0000);
        if (scan ? scan == kRightShiftScan : HostWindow_RightShiftDown()) {
          g_rightShiftScan = int32_t(l & 0xFF0000);
          Window_OnKeyDown(0xA1, repeat);
        } else {
          Window_OnKeyDown(0xA0, repeat);
        }
      } else {
        if (m == WM_SYSKEYDOWN && key == 0x73 && Runner_ReturnFlag && Window_GameEndHook) Window_GameEndHook();
        Window_OnKeyDown(key, repeat);
      }
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      int32_t key = int32_t(w);
      if (key == 0x12) {
        Window_OnKeyUp(0x12);
        Window_OnKeyUp((l >> 24) & 1 ? 0xA5 : 0xA4);
      } else if (key == 0x11) {
        Window_OnKeyUp(0x11);
        Window_OnKeyUp((l >> 24) & 1 ? 0xA3 : 0xA2);
      } else if (key == 0x10) {
        Window_OnKeyUp(0x10);
        Window_OnKeyUp(int32_t(l & 0xFF0000) == g_rightShiftScan ? 0xA1 : 0xA0);
      } else {
        Window_OnKeyUp(key);
      }
      return 0;
    }
    case WM_CHAR:
      IO_OnChar(uint16_t(w));
      return 0;
    case WM_SYSCOMMAND:
      if (w == 0xF100 && l == 13 && g_Option_AltEnterFullScreen) Window_SetFullscreen(!g_Graphics.fullscreen);
      return 0;
    case WM_MOUSEMOVE:
      IO_SetLiveMousePosition(Lo16(l), Hi16(l));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      IO_OnMouseDown(m == WM_LBUTTONDOWN ? 1 : m == WM_RBUTTONDOWN ? 2 : 3, Lo16(l), Hi16(l));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      IO_OnMouseUp(m == WM_LBUTTONUP ? 1 : m == WM_RBUTTONUP ? 2 : 3, Lo16(l), Hi16(l));
      return 0;
    case WM_MOUSEWHEEL: {
      int32_t delta = int16_t(uint16_t((w >> 16) & 0xFFFF));
      if (delta > 0) IO_OnWheelUp();
      if (delta < 0) IO_OnWheelDown();
      return delta != 0 ? 0 : 1;
    }
    case WM_DEVICECHANGE:
      Joystick_Probe();
      Gamepad_ScanPads();
      return 0;
    case WM_SIZING:
      g_inSizeMove = true;
      return 0;
    case WM_EXITSIZEMOVE:
      if (g_inSizeMove) {
        g_inSizeMove = false;
        ResizeRequest();
      }
      return 0;
    default:
      return 0;
  }
}

bool Window_IsActive() { return Window_Focus != 0; }
bool Window_GetVisible() { return true; }

void Window_SetFullscreen(bool on) {
  if (on == g_Graphics.fullscreen) return;
  if (!g_Graphics.fullscreen) {
    g_Graphics.rememberedWidth = g_Graphics.screenWidth;
    g_Graphics.rememberedHeight = g_Graphics.screenHeight;
  }
  g_Graphics.fullscreen = on;
  Run_DeviceResetPending = true;
}
bool Window_GetFullscreen() { return g_Graphics.fullscreen; }

void Window_SetCaption(const char* utf8) {
  if (!utf8) utf8 = "";
  MEM_FREE(g_caption);
  g_caption = String_Dup(utf8);
  HostWindow_SetTitle(g_caption);
}
const char* Window_GetCaption() { return g_caption; }

// Scripts place, centre and read the outer frame; the host places the client
// area inside it, which lies the left and top borders further in.
void Window_SetPosition(int32_t x, int32_t y) {
  int32_t left, top, right, bottom;
  HostWindow_GetBorders(&left, &top, &right, &bottom);
  HostWindow_SetPosition(x + left, y + top);
}
void Window_Center() {
  int32_t sw, sh, w, h;
  HostWindow_GetScreenSize(&sw, &sh);
  HostWindow_GetClientSize(&w, &h);
  HostWindow_CentreFrame(sw, sh, w, h);
}
void Window_SetSize(int32_t width, int32_t height) { RequestSize(width, height, true); }
void Window_SetSizeWithoutReset(int32_t width, int32_t height) { RequestSize(width, height, false); }
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  g_Graphics.centringSuppressed = true;
}
int32_t Window_GetX() {
  int32_t x, y, left, top, right, bottom;
  HostWindow_GetPosition(&x, &y);
  HostWindow_GetBorders(&left, &top, &right, &bottom);
  return x - left;
}
int32_t Window_GetY() {
  int32_t x, y, left, top, right, bottom;
  HostWindow_GetPosition(&x, &y);
  HostWindow_GetBorders(&left, &top, &right, &bottom);
  return y - top;
}
int32_t Window_GetWidth() {
  int32_t w, h;
  HostWindow_GetClientSize(&w, &h);
  return w;
}
int32_t Window_GetHeight() {
  int32_t w, h;
  HostWindow_GetClientSize(&w, &h);
  return h;
}
int32_t Window_GetWindowedWidth() { return g_Graphics.windowedWidth; }
int32_t Window_GetWindowedHeight() { return g_Graphics.windowedHeight; }

void Window_SetCursor(int32_t code) {
  g_cursorCode = code;
  static const int8_t kSlots[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
  if (code > 0 || code < -22) return;
  HostWindow_SetCursor(kSlots[-code]);
}
int32_t Window_GetCursor() { return g_cursorCode; }
void Window_SetColour(uint32_t colour) { g_colour = 0xFF000000u | colour; }
uint32_t Window_GetColour() { return g_colour & 0xFFFFFFu; }

void Window_ResetPorts() {
  for (SViewPortRecord& p : g_ports) p.used = 0;
  g_portScaleX = g_portScaleY = 1.0f;
}
void Window_SetPort(int32_t i, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh,
                    float angle, int32_t surface) {
  if (i < 0 || i >= WINDOW_PORT_COUNT) return;
  g_ports[i] = SViewPortRecord{1, vx, vy, vw, vh, px, py, pw, ph, angle, surface};
}
void Window_ClearPort(int32_t i) {
  if (i >= 0 && i < WINDOW_PORT_COUNT) g_ports[i].used = 0;
}
const SViewPortRecord* Window_GetPort(int32_t i) {
  return i >= 0 && i < WINDOW_PORT_COUNT ? &g_ports[i] : nullptr;
}

void Window_SetAppSurfaceInUse(bool inUse) { g_appSurfaceInUse = inUse; }
void Window_SetPortScale(float x, float y) {
  g_portScaleX = x;
  g_portScaleY = y;
}

void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = *top = 0;
  int32_t sw = g_Graphics.screenWidth, sh = g_Graphics.screenHeight;
  int32_t aw = g_AppSurface.width, ah = g_AppSurface.height;
  if (!g_Graphics.keepAspect || !g_appSurfaceInUse || aw <= 0 || ah <= 0) {
    *right = sw;
    *bottom = sh;
    return;
  }
  float W = float(sw), H = float(sh), A = float(aw), B = float(ah);
  float aspect = A / B;
  float fitted = W / aspect;
  if (H > fitted) {
    float scaled = float(B / A) * W;
    *top = Trunc((H - scaled) * 0.5);
    *bottom = Trunc(float(float(*top) + scaled));
    *right = sw;
  } else {
    float scaled = H * aspect;
    *left = Trunc((W - scaled) * 0.5);
    *right = Trunc(float(float(*left) + scaled));
    *bottom = sh;
  }
}

void Window_PortToRoom(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  if (index < 0 || index >= WINDOW_PORT_COUNT) return;
  const SViewPortRecord& p = g_ports[index];
  if (!p.used || p.portW == 0 || p.portH == 0) return;
  int32_t left, top, right, bottom, cw, ch, a, b;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  ClientSize(&cw, &ch);
  SurfaceSize(&a, &b);
  // In 64 bits: a port set by a game may lie anywhere in 32 bits.
  int64_t px = Trunc(double(float(double(a) / double(cw - 2 * left))) / g_portScaleX * x);
  int64_t py = Trunc(double(float(double(b) / double(ch - 2 * top))) / g_portScaleY * y);
  px -= Trunc(p.portX);
  py -= Trunc(p.portY);
  float dx = float(double(px) * p.viewW / p.portW);
  float dy = float(double(py) * p.viewH / p.portH);
  if (std::fabs(p.angle) < 0.01f) {
    *roomX = Nearest(double(p.viewX) + dx);
    *roomY = Nearest(double(p.viewY) + dy);
    return;
  }
  float ang = float(-double(p.angle) * 3.1415927 / 180.0);
  float rx = float(dx - double(p.viewW) * 0.5), ry = float(dy - double(p.viewH) * 0.5);
  *roomX = Nearest(p.viewX + p.viewW * 0.5 + std::cos(ang) * double(rx) + std::sin(ang) * double(ry));
  *roomY = Nearest(p.viewY + p.viewH * 0.5 - std::sin(ang) * double(rx) + std::cos(ang) * double(ry));
}

void Window_ViewToPort(const SViewToPort& m, float x, float y, int32_t* outX, int32_t* outY) {
  float dx = float((double(x) - m.viewX) * m.portW / m.viewW);
  float dy = float((double(y) - m.viewY) * m.portH / m.viewH);
  if (std::fabs(m.angle) < 0.01f) {
    *outX = Nearest(double(m.portX) + dx);
    *outY = Nearest(double(m.portY) + dy);
    return;
  }
  float ang = float(double(m.angle) * 3.1415927 / 180.0);
  float rx = float(dx - double(m.portW) * 0.5), ry = float(dy - double(m.portH) * 0.5);
  *outX = Nearest(m.portX + m.portW * 0.5 + std::cos(ang) * double(rx) + std::sin(ang) * double(ry));
  *outY = Nearest(m.portY + m.portH * 0.5 - std::sin(ang) * double(rx) + std::cos(ang) * double(ry));
}

void Window_RoomToWindow(int32_t index, float x, float y, int32_t* windowX, int32_t* windowY) {
  *windowX = Nearest(x);
  *windowY = Nearest(y);
  if (index < 0 || index >= WINDOW_PORT_COUNT) return;
  const SViewPortRecord& p = g_ports[index];
  if (!p.used || p.viewW == 0 || p.viewH == 0) return;
  Window_ViewToPort(SViewToPort{float(p.viewX), float(p.viewY), float(p.viewW), float(p.viewH), float(p.angle),
                                float(p.portX), float(p.portY), float(p.portW), float(p.portH)},
                    x, y, windowX, windowY);
}

void Window_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  int32_t left, top, right, bottom, cw, ch;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  x -= left;
  y -= top;
  const CRoom* room = Run_CurrentRoom;
  if (!room) {
    *roomX = Trunc(x * 1.0);
    *roomY = Trunc(y * 1.0);
    return;
  }
  int32_t qualifying = 0;
  for (int32_t i = 0; i < WINDOW_PORT_COUNT; ++i)
    if (Qualifies(i, room)) ++qualifying;
  if (qualifying == 0) {
    ClientSize(&cw, &ch);
    *roomX = Trunc(x * double(float(double(room->width) / double(cw - 2 * left))));
    *roomY = Trunc(y * double(float(double(room->height) / double(ch - 2 * top))));
    return;
  }
  for (int32_t i = WINDOW_PORT_COUNT - 1; i >= 0; --i) {
    if (!Qualifies(i, room)) continue;
    Window_PortToRoom(i, x, y, roomX, roomY);
    const SViewPortRecord& p = g_ports[i];
    if (p.viewX <= *roomX && *roomX < p.viewX + p.viewW && p.viewY <= *roomY && *roomY < p.viewY + p.viewH) return;
  }
}

void Window_RoomToScreen(int32_t index, float x, float y, int32_t* windowX, int32_t* windowY) {
  const CRoom* room = Run_CurrentRoom;
  Window_RoomToWindow(index, x, y, windowX, windowY);
  if (!room) return;
  int32_t qualifying = 0;
  for (int32_t i = 0; i < WINDOW_PORT_COUNT; ++i)
    if (Qualifies(i, room)) ++qualifying;
  // A point on the application surface: through the port, scaled as the
  // ports are drawn, or the room stretched over the whole surface.
  int32_t a, b;
  SurfaceSize(&a, &b);
  if (a <= 0 || b <= 0) return;
  double sx, sy;
  if (index >= 0 && index < WINDOW_PORT_COUNT && Qualifies(index, room)) {
    sx = double(*windowX) * g_portScaleX;
    sy = double(*windowY) * g_portScaleY;
  } else if (qualifying == 0 && room->width > 0 && room->height > 0) {
    sx = double(x) * a / room->width;
    sy = double(y) * b / room->height;
  } else {
    return;
  }
  int32_t left, top, right, bottom, cw, ch;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  ClientSize(&cw, &ch);
  *windowX = Nearest(left + sx * (cw - 2 * left) / a);
  *windowY = Nearest(top + sy * (ch - 2 * top) / b);
}

namespace {
// The input state owns every pointer's position.
void PointerPosition(int32_t device, int32_t* x, int32_t* y) { IO_GetDeviceMousePosition(device, x, y); }
}  // namespace

void Window_DeviceToRoom(int32_t* x, int32_t* y, int32_t device) {
  *x = *y = 0;
  if (uint32_t(device) > 9) return;
  int32_t px, py;
  PointerPosition(device, &px, &py);
  if (Run_CurrentRoom) {
    Window_WindowToRoom(px, py, x, y);
  } else {
    *x = px;
    *y = py;
  }
}

int32_t Window_GetRoomMouseX(int32_t device) {
  int32_t x, y;
  Window_DeviceToRoom(&x, &y, device);
  return x;
}
int32_t Window_GetRoomMouseY(int32_t device) {
  int32_t x, y;
  Window_DeviceToRoom(&x, &y, device);
  return y;
}
int32_t Window_MouseGetX() {
  int32_t x, y;
  PointerPosition(0, &x, &y);
  return x;
}
int32_t Window_MouseGetY() {
  int32_t x, y;
  PointerPosition(0, &x, &y);
  return y;
}

namespace {
// Both answers through one port; the letterbox's left offset when it does not map.
void ViewMouse(int32_t view, int32_t* x, int32_t* y) {
  int32_t left, top, right, bottom;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  int32_t mx, my;
  PointerPosition(0, &mx, &my);
  int32_t rx = INT32_MIN, ry = INT32_MIN;
  Window_PortToRoom(view, mx - left, my - top, &rx, &ry);
  bool mapped = view >= 0 && view < WINDOW_PORT_COUNT && g_ports[view].used && g_ports[view].portW != 0 &&
                g_ports[view].portH != 0;
  *x = mapped ? rx : left;
  *y = mapped ? ry : left;
}
}  // namespace

int32_t Window_ViewMouseGetX(int32_t view) {
  int32_t x, y;
  ViewMouse(view, &x, &y);
  return x;
}
int32_t Window_ViewMouseGetY(int32_t view) {
  int32_t x, y;
  ViewMouse(view, &x, &y);
  return y;
}

void Window_SetMousePosition(int32_t x, int32_t y) {
  if (!Window_Focus) return;
  // The host warps in client coordinates, which is what the mapping to the desktop is for.
  HostWindow_WarpMouse(x, y);
}

STARTUP_CODE void Window_Free() {
  HostWindow_Shutdown();
  MEM_FREE(g_caption);
  g_caption = nullptr;
  Window_ClearMessages();
}
