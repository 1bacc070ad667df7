// The game window on the engine side: its creation from the header's size,
// the window procedure that turns window messages into input and window
// state, the message queue that ProcessMessages drains, and the window state
// scripts read and change (caption, cursor, colour, size requests, view
// ports). Only Host/ talks to the real window.
#pragma once
#include <cstdint>

// Window messages, numbered as on the original platform.
enum : uint32_t {
  WM_DESTROY = 0x2, WM_SIZE = 0x5, WM_ACTIVATE = 0x6, WM_SETFOCUS = 0x7, WM_KILLFOCUS = 0x8,
  WM_CLOSE = 0x10, WM_QUIT = 0x12, WM_ACTIVATEAPP = 0x1C, WM_SETCURSOR = 0x20, WM_NCACTIVATE = 0x86,
  WM_KEYDOWN = 0x100, WM_KEYUP = 0x101, WM_CHAR = 0x102, WM_SYSKEYDOWN = 0x104, WM_SYSKEYUP = 0x105,
  WM_SYSCOMMAND = 0x112, WM_MOUSEMOVE = 0x200, WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202,
  WM_RBUTTONDOWN = 0x204, WM_RBUTTONUP = 0x205, WM_MBUTTONDOWN = 0x207, WM_MBUTTONUP = 0x208,
  WM_MOUSEWHEEL = 0x20A, WM_SIZING = 0x214, WM_DEVICECHANGE = 0x219, WM_EXITSIZEMOVE = 0x232
};

struct SWindowMessage {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
};

// The engine's message queue (1024 entries; a full queue drops the newest).
bool Window_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
bool Window_NextMessage(SWindowMessage* out);
void Window_ClearMessages();

// Creates the window hidden, centred, client size clamped to the screen.
void Window_Create(int32_t width, int32_t height);
bool Window_Exists();
void Window_Destroy();
int64_t Window_Proc(uint32_t message, uint64_t wParam, int64_t lParam);

void Window_OnKeyDown(int32_t key, bool repeat);
void Window_OnKeyUp(int32_t key);

// Window state.
extern uint8_t Window_Focus;
// False once window_set_cursor chose cr_none.
extern bool Window_CursorVisible;
bool Window_IsActive();
// The window-visible flag that window_get_visible reads and the mouse events
// wait for; window_set_visible changes nothing here, so it stays set.
bool Window_GetVisible();
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetCaption(const char* utf8);
const char* Window_GetCaption();
// Position is the outer frame's corner on the desktop (the client's where
// there is no window manager); centring centres the frame.
void Window_SetPosition(int32_t x, int32_t y);
void Window_Center();
// Size requests go to the display's one size record (g_Graphics) and are
// applied to the real window and back buffer at the next frame's reset.
void Window_SetSize(int32_t width, int32_t height);
// A room's size for the window: applied at the next frame too, but without a
// device reset, so every surface stays.
void Window_SetSizeWithoutReset(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Window_GetWindowedWidth();
int32_t Window_GetWindowedHeight();
void Window_SetCursor(int32_t code);
int32_t Window_GetCursor();
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();

// The view-port records registered by the room drawing each frame.
struct SViewPortRecord {
  uint8_t used;
  float viewX, viewY, viewW, viewH;
  float portX, portY, portW, portH;
  float angle;
  int32_t surface;
};
constexpr int32_t WINDOW_PORT_COUNT = 32;
void Window_ResetPorts();
void Window_SetPort(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                    float viewW, float viewH, float angle, int32_t surface);
void Window_ClearPort(int32_t index);
const SViewPortRecord* Window_GetPort(int32_t index);

// Mouse mapping between window pixels and the room through the registered
// ports. The room drawing says each frame whether the application surface
// is drawn to the window and sets the port scale.
void Window_SetAppSurfaceInUse(bool inUse);
void Window_SetPortScale(float x, float y);
void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void Window_PortToRoom(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void Window_RoomToWindow(int32_t index, float x, float y, int32_t* windowX, int32_t* windowY);
// A room point through a view rectangle (turned by its angle) into the
// rectangle it is drawn to: a port, or the viewport of the current target.
struct SViewToPort {
  float viewX, viewY, viewW, viewH, angle;
  float portX, portY, portW, portH;
};
void Window_ViewToPort(const SViewToPort& mapping, float x, float y, int32_t* outX, int32_t* outY);
void Window_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// Where a room point shows in the window: through the port of view `index`
// (or, with no view on the screen, the room's scaling to the application
// surface), the application surface's stretch and the keep-aspect bars;
// the inverse of the mouse mapping.
void Window_RoomToScreen(int32_t index, float x, float y, int32_t* windowX, int32_t* windowY);
void Window_DeviceToRoom(int32_t* x, int32_t* y, int32_t device);
int32_t Window_GetRoomMouseX(int32_t device);
int32_t Window_GetRoomMouseY(int32_t device);
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
int32_t Window_ViewMouseGetX(int32_t view);
int32_t Window_ViewMouseGetY(int32_t view);
void Window_SetMousePosition(int32_t x, int32_t y);

// The return flag: this game was started by another that asked to be
// returned to; Alt+F4 then ends the game. Hook for the game-end action.
extern uint8_t Runner_ReturnFlag;
extern void (*Window_GameEndHook)();

// Frees the caption and the queue (teardown).
void Window_Free();
