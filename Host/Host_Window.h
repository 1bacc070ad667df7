// The game window on the host: one SDL window whose events are handed to the
// engine as the original platform's window messages (message number, wParam,
// lParam) with its key codes. Works with SDL's offscreen and dummy video
// drivers, so headless runs and tests have a window too.
#pragma once
#include <cstdint>

typedef void (*HostMessageSink)(uint32_t message, uint64_t wParam, int64_t lParam);

// Starts SDL video when needed; false with the reason in HostWindow_LastError.
bool HostWindow_Create(int32_t x, int32_t y, int32_t width, int32_t height, bool borderless, bool resizable);
void HostWindow_Destroy();
// Destroys the window and stops SDL video when this layer started it, so the
// next start (another pass, a child process) chooses its video driver afresh.
void HostWindow_Shutdown();
bool HostWindow_Exists();
// True once another client (on X11) has destroyed the window: the pump then
// sends the close, once, and nothing is asked of the window or drawn into it.
bool HostWindow_Gone();
void HostWindow_Show();
void HostWindow_Hide();
const char* HostWindow_LastError();
// Why the window library could not be opened (named, with the loader's
// reason); "" when it opened or was never needed.
const char* HostWindow_LibraryError();
// Native handle for the graphics layer (an SDL_Window*), or null.
void* HostWindow_Native();

// Desktop size of the primary display (800 x 600 when unknown).
void HostWindow_GetScreenSize(int32_t* width, int32_t* height);
void HostWindow_GetClientSize(int32_t* width, int32_t* height);
// The client area's corner on the desktop.
void HostWindow_GetPosition(int32_t* x, int32_t* y);
void HostWindow_SetPosition(int32_t x, int32_t y);
// The window manager's frame around the client area, each side's thickness;
// all 0 without a window manager or a window (the frame is the client).
void HostWindow_GetBorders(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Places the window so that its frame, borders included, is centred on a
// screen of the given size, for a client area of the given size.
void HostWindow_CentreFrame(int32_t screenWidth, int32_t screenHeight, int32_t clientWidth, int32_t clientHeight);
void HostWindow_SetClientSize(int32_t width, int32_t height);
// Fullscreen on the desktop's own mode, or back to a window.
bool HostWindow_SetFullscreen(bool on);
bool HostWindow_IsFullscreen();
void HostWindow_SetTitle(const char* utf8);
void HostWindow_Raise();
// Cursor slot of the engine's cursor table (0 .. 14); slot 1 hides it.
void HostWindow_SetCursor(int32_t slot);
void HostWindow_WarpMouse(int32_t x, int32_t y);
bool HostWindow_RightShiftDown();

// The desktop mode of the primary display; false when it cannot be read.
bool HostWindow_GetDisplayMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, int32_t* refreshRate);
// The pointer on the desktop, and moving it there.
void HostWindow_GetGlobalMouse(int32_t* x, int32_t* y);
void HostWindow_WarpGlobalMouse(int32_t x, int32_t y);

// The text clipboard (UTF-8). Starts SDL video when needed; a driver
// without a system clipboard keeps the text inside the process.
bool HostClipboard_HasText();
// A tracked copy (MEM_ALLOC) of the text, or null when there is none.
char* HostClipboard_GetText();
bool HostClipboard_SetText(const char* utf8);

// Translates every waiting host event into messages for the sink.
void HostWindow_Pump(HostMessageSink sink);
// While a modal box has the focus: takes the window's waiting events, true
// when one closed the window; the rest (input meant for the box) is dropped.
bool HostWindow_PumpForClose();
