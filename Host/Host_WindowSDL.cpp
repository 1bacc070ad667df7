// The game window over SDL2. Key events become key messages carrying the
// original platform's virtual-key codes, with lParam bit 30 for auto-repeat,
// bit 24 for the right-hand Alt and Control keys and the keyboard scan code
// in bits 16-23 for the Shift keys; typed text becomes one character message
// per UTF-16 unit.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "Host/Host_Dialog.h"
#include "Host/Host_Signal.h"
#include "Host/Host_GLContext.h"
#include "Host/Host_Window.h"
#include "Host/Linux/Host_LibrarySDL.h"
#include "Host/Linux/Host_XErrors.h"
#include "Platform/MemoryManager.h"

namespace {
SDL_Window* g_window = nullptr;
bool g_videoStarted = false;
// The window's X id (0 on other drivers), and whether another client has
// destroyed it: a gone window is the game's close, and nothing is asked of
// it again (SDL would wait for answers it never sends, the GL driver would
// draw into a drawable that no longer exists).
unsigned long g_xWindow = 0;
bool g_gone = false;
bool g_goneClosed = false;  // the close it asks for is sent once
// SDL reports an empty clipboard text as no text: the empty text the game
// stored stands until the clipboard is set again or changes hands.
bool g_emptyTextStored = false;
char g_error[256] = "";
SDL_Cursor* g_cursors[15] = {};

enum : uint32_t {
  M_SETFOCUS = 0x7, M_KILLFOCUS = 0x8, M_SIZE = 0x5, M_CLOSE = 0x10, M_ACTIVATEAPP = 0x1C, M_ACTIVATE = 0x6,
  M_KEYDOWN = 0x100, M_KEYUP = 0x101, M_CHAR = 0x102, M_SYSKEYDOWN = 0x104, M_SYSKEYUP = 0x105, M_SYSCOMMAND = 0x112,
  M_MOUSEMOVE = 0x200, M_LBUTTONDOWN = 0x201, M_LBUTTONUP = 0x202, M_RBUTTONDOWN = 0x204,
  M_RBUTTONUP = 0x205, M_MBUTTONDOWN = 0x207, M_MBUTTONUP = 0x208, M_MOUSEWHEEL = 0x20A,
  M_DEVICECHANGE = 0x219, M_EXITSIZEMOVE = 0x232
};
const uint64_t kKeyMenu = 0xF100;  // the system command's "menu by keyboard"

// SDL scancode -> virtual-key code; 0 for keys scripts cannot see.
int32_t VirtualKey(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 124 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    default: return 0;
  }
}

int64_t KeyParam(const SDL_KeyboardEvent& k) {
  int64_t l = 1;
  if (k.keysym.scancode == SDL_SCANCODE_RSHIFT) l |= int64_t(0x36) << 16;
  if (k.keysym.scancode == SDL_SCANCODE_LSHIFT) l |= int64_t(0x2A) << 16;
  if (k.keysym.scancode == SDL_SCANCODE_RCTRL || k.keysym.scancode == SDL_SCANCODE_RALT ||
      k.keysym.scancode == SDL_SCANCODE_KP_ENTER)
    l |= int64_t(1) << 24;
  if (k.type == SDL_KEYDOWN && k.repeat) l |= int64_t(1) << 30;
  if (k.type == SDL_KEYUP) l |= int64_t(3) << 30;
  return l;
}

int64_t PointParam(int32_t x, int32_t y) { return int64_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16); }

// Typed text as UTF-16 units (code points above the basic plane as pairs).
void SendText(const char* s, HostMessageSink sink) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    uint32_t c = *p, extra = 0;
    if (c >= 0xF0) c &= 0x07, extra = 3;
    else if (c >= 0xE0) c &= 0x0F, extra = 2;
    else if (c >= 0xC0) c &= 0x1F, extra = 1;
    ++p;
    for (uint32_t i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = c << 6 | (*p++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      sink(M_CHAR, 0xD800 + (c >> 10), 1);
      sink(M_CHAR, 0xDC00 + (c & 0x3FF), 1);
    } else {
      sink(M_CHAR, c, 1);
    }
  }
}

void SetError(const char* what) { snprintf(g_error, sizeof g_error, "%s: %s", what, Sdl.SDL_GetError()); }

// The X display of the window, or null on another video driver.
void* XDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!g_window || !Sdl.SDL_GetWindowWMInfo(g_window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// Asks the X server (a round trip) whether the window still exists; once it
// is known gone it stays so.
bool ProbeGone() {
  if (g_gone) return true;
  if (!g_window || !g_xWindow) return false;
  g_gone = HostXErrors_WindowGone(XDisplay(), g_xWindow);
  return g_gone;
}

bool StartVideo() {
  if (g_videoStarted) return true;
  if (!HostSDL_Open()) {
    snprintf(g_error, sizeof g_error, "%s", HostSDL_Error());
    return false;
  }
  if (Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetError("SDL video");
    return false;
  }
  g_videoStarted = true;
  // After SDL's own start-up, which puts its handler in first.
  const char* driver = Sdl.SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) {
    HostXErrors_Install();
    // The window's DestroyNotify reaches the pump only as the system's own event.
    Sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  return true;
}
}  // namespace

STARTUP_CODE bool HostWindow_Create(int32_t x, int32_t y, int32_t width, int32_t height, bool borderless, bool resizable) {
  if (!StartVideo()) return false;
  // The click that focuses the window reaches the game, as it does on the original platform.
  Sdl.SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  HostWindow_Destroy();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  // An OpenGL window when the video driver has OpenGL; the dummy driver has none.
  HostGL_PrepareWindowAttributes();
  g_window = Sdl.SDL_CreateWindow("", x, y, width > 0 ? width : 1, height > 0 ? height : 1, flags | SDL_WINDOW_OPENGL);
  if (!g_window) g_window = Sdl.SDL_CreateWindow("", x, y, width > 0 ? width : 1, height > 0 ? height : 1, flags);
  if (!g_window) {
    SetError("SDL_CreateWindow");
    return false;
  }
  static const SDL_SystemCursor kCursors[15] = {
      SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,  SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_SIZEALL};
  for (int i = 0; i < 15; ++i)
    if (i != 1 && !g_cursors[i]) g_cursors[i] = Sdl.SDL_CreateSystemCursor(kCursors[i]);
  Sdl.SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Sdl.SDL_GetWindowWMInfo(g_window, &info) && info.subsystem == SDL_SYSWM_X11) g_xWindow = info.info.x11.window;
  return true;
}

STARTUP_CODE void HostWindow_Destroy() {
  if (g_window) {
    void* display = XDisplay();
    // SDL hides a window it still takes for shown before destroying it and
    // waits for the unmap, which a gone window never sends: one is queued.
    if (ProbeGone()) HostXErrors_ExpectUnmap(display, g_xWindow);
    Sdl.SDL_DestroyWindow(g_window);
    g_window = nullptr;
    g_xWindow = 0;
    g_gone = g_goneClosed = false;
    // A window another client destroyed fails this last request too: its
    // error is taken while the handler is still in.
    HostXErrors_Settle(display);
  }
  for (SDL_Cursor*& c : g_cursors) {
    if (c) Sdl.SDL_FreeCursor(c);
    c = nullptr;
  }
}

STARTUP_CODE void HostWindow_Shutdown() {
  HostWindow_Destroy();
  HostXErrors_Remove();
  if (g_videoStarted) Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_videoStarted = false;
}

bool HostWindow_Exists() { return g_window != nullptr; }
bool HostWindow_Gone() { return g_gone; }
// A window another client destroyed never maps nor unmaps again: SDL would
// wait for that forever. These requests are rare: each asks the server first.
void HostWindow_Show() {
  if (g_window && !ProbeGone()) Sdl.SDL_ShowWindow(g_window);
}
void HostWindow_Hide() {
  if (g_window && !ProbeGone()) Sdl.SDL_HideWindow(g_window);
}
const char* HostWindow_LastError() { return g_error; }
const char* HostWindow_LibraryError() { return HostSDL_Error(); }
void* HostWindow_Native() { return g_window; }

void HostWindow_GetScreenSize(int32_t* w, int32_t* h) {
  SDL_DisplayMode mode;
  // The window is sized against the desktop before it exists: the video
  // subsystem starts here when nothing started it yet.
  if (StartVideo() && Sdl.SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    *w = mode.w, *h = mode.h;
  } else {
    *w = 800, *h = 600;
  }
}

void HostWindow_GetClientSize(int32_t* w, int32_t* h) {
  int a = 0, b = 0;
  if (g_window) Sdl.SDL_GetWindowSize(g_window, &a, &b);
  *w = a, *h = b;
}
void HostWindow_GetPosition(int32_t* x, int32_t* y) {
  int a = 0, b = 0;
  if (g_window) Sdl.SDL_GetWindowPosition(g_window, &a, &b);
  *x = a, *y = b;
}
void HostWindow_SetPosition(int32_t x, int32_t y) {
  if (g_window && !ProbeGone()) Sdl.SDL_SetWindowPosition(g_window, x, y);
}
void HostWindow_GetBorders(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int t = 0, l = 0, b = 0, r = 0;
  // Drivers that know no frame (offscreen, dummy) answer an error: no frame.
  if (!g_window || g_gone || Sdl.SDL_GetWindowBordersSize(g_window, &t, &l, &b, &r) != 0) t = l = b = r = 0;
  *left = l, *top = t, *right = r, *bottom = b;
}
void HostWindow_CentreFrame(int32_t screenWidth, int32_t screenHeight, int32_t clientWidth, int32_t clientHeight) {
  int32_t left, top, right, bottom;
  HostWindow_GetBorders(&left, &top, &right, &bottom);
  // The position is the client area's: its corner lies the left and top borders further in.
  HostWindow_SetPosition((screenWidth - (clientWidth + left + right)) / 2 + left,
                         (screenHeight - (clientHeight + top + bottom)) / 2 + top);
}
void HostWindow_SetClientSize(int32_t w, int32_t h) {
  if (g_window && w > 0 && h > 0 && !ProbeGone()) Sdl.SDL_SetWindowSize(g_window, w, h);
}
bool HostWindow_SetFullscreen(bool on) {
  if (!g_window || ProbeGone()) return false;
  // The desktop's own mode: no mode switch, the window covers the display.
  return Sdl.SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}
bool HostWindow_IsFullscreen() {
  return g_window && (Sdl.SDL_GetWindowFlags(g_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}
void HostWindow_SetTitle(const char* utf8) {
  if (g_window && !g_gone) Sdl.SDL_SetWindowTitle(g_window, utf8 ? utf8 : "");
}
void HostWindow_Raise() {
  if (g_window && !ProbeGone()) {
    Sdl.SDL_ShowWindow(g_window);
    Sdl.SDL_RaiseWindow(g_window);
  }
}
void HostWindow_SetCursor(int32_t slot) {
  if (!HostSDL_IsOpen()) return;
  if (slot < 0 || slot >= 15 || slot == 1 || !g_cursors[slot]) {
    Sdl.SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  Sdl.SDL_SetCursor(g_cursors[slot]);
  Sdl.SDL_ShowCursor(SDL_ENABLE);
}
void HostWindow_WarpMouse(int32_t x, int32_t y) {
  if (g_window && !g_gone) Sdl.SDL_WarpMouseInWindow(g_window, x, y);
}
bool HostWindow_RightShiftDown() { return g_videoStarted && (Sdl.SDL_GetModState() & KMOD_RSHIFT) != 0; }

void HostWindow_Pump(HostMessageSink sink) {
  // SIGTERM and SIGINT close the game as the window's close box does.
  if (HostSignal_TakeQuit()) sink(M_CLOSE, 0, 0);
  if (!g_videoStarted) return;
  const bool ownDialog = HostDialog_TakeWindowShown();
  SDL_Event e;
  while (Sdl.SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        sink(M_CLOSE, 0, 0);
        break;
      case SDL_SYSWMEVENT:
        if (g_xWindow && e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
            e.syswm.msg->msg.x11.event.type == DestroyNotify &&
            e.syswm.msg->msg.x11.event.xdestroywindow.window == g_xWindow)
          g_gone = true;
        break;
      case SDL_CLIPBOARDUPDATE:
        g_emptyTextStored = false;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: sink(M_SETFOCUS, 0, 0); sink(M_ACTIVATEAPP, 1, 0); break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // To one of the game's own dialogs a window of ours takes the activation (a non-zero
            // lParam) and the game stays the active application; else another application took it.
            sink(M_ACTIVATE, 0, ownDialog ? 1 : 0); sink(M_KILLFOCUS, 0, 0);
            if (!ownDialog) sink(M_ACTIVATEAPP, 0, 0);
            break;
          case SDL_WINDOWEVENT_CLOSE: sink(M_CLOSE, 0, 0); break;
          // A window destroyed while shown is unmapped first: a round trip tells whether it went.
          case SDL_WINDOWEVENT_HIDDEN: ProbeGone(); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: sink(M_SIZE, 0, PointParam(e.window.data1, e.window.data2)); break;
          case SDL_WINDOWEVENT_MAXIMIZED: sink(M_SIZE, 2, 0); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int32_t vk = VirtualKey(e.key.keysym.scancode);
        if (!vk) break;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == 0x12;
        uint32_t msg = e.type == SDL_KEYDOWN ? (alt ? M_SYSKEYDOWN : M_KEYDOWN) : (alt ? M_SYSKEYUP : M_KEYUP);
        sink(msg, uint64_t(vk), KeyParam(e.key));
        // Control characters arrive as text on the original platform; SDL gives none. With Alt
        // held they are system characters instead, which ask for the window's keyboard menu
        // command (Alt+Enter's switches full screen), once per press.
        if (e.type == SDL_KEYDOWN && (vk == 8 || vk == 9 || vk == 13 || vk == 27)) {
          if (!alt) sink(M_CHAR, uint64_t(vk), 1);
          else if (!e.key.repeat) sink(M_SYSCOMMAND, kKeyMenu, vk);
        }
        break;
      }
      case SDL_TEXTINPUT:
        SendText(e.text.text, sink);
        break;
      case SDL_MOUSEMOTION:
        sink(M_MOUSEMOVE, 0, PointParam(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t msg = 0;
        if (e.button.button == SDL_BUTTON_LEFT) msg = down ? M_LBUTTONDOWN : M_LBUTTONUP;
        if (e.button.button == SDL_BUTTON_RIGHT) msg = down ? M_RBUTTONDOWN : M_RBUTTONUP;
        if (e.button.button == SDL_BUTTON_MIDDLE) msg = down ? M_MBUTTONDOWN : M_MBUTTONUP;
        if (!msg) break;
        // The pointer is where the click is, even when no motion came first
        // (a click right after the window appears, or a synthetic one).
        sink(M_MOUSEMOVE, 0, PointParam(e.button.x, e.button.y));
        sink(msg, 0, PointParam(e.button.x, e.button.y));
        break;
      }
      case SDL_MOUSEWHEEL: {
        int32_t delta = e.wheel.y * 120;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        sink(M_MOUSEWHEEL, uint64_t(uint16_t(int16_t(delta))) << 16, 0);
        break;
      }
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        sink(M_DEVICECHANGE, 0, 0);
        break;
      default:
        break;
    }
  }
  // However it was found gone (here, or by a request about it), the game closes as by the close box.
  if (g_gone && !g_goneClosed) {
    g_goneClosed = true;
    sink(M_CLOSE, 0, 0);
  }
}

namespace {
bool g_closedDuringBox = false;
void WatchClose(uint32_t message, uint64_t, int64_t) {
  if (message == M_CLOSE) g_closedDuringBox = true;
}
}  // namespace

bool HostWindow_PumpForClose() {
  g_closedDuringBox = false;
  HostWindow_Pump(WatchClose);
  return g_closedDuringBox;
}

bool HostWindow_GetDisplayMode(int32_t* width, int32_t* height, int32_t* bits, int32_t* hz) {
  SDL_DisplayMode mode;
  if (!HostSDL_IsOpen() || !Sdl.SDL_WasInit(SDL_INIT_VIDEO) || Sdl.SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  *bits = int32_t(SDL_BITSPERPIXEL(mode.format));
  *hz = mode.refresh_rate;
  return true;
}

void HostWindow_GetGlobalMouse(int32_t* x, int32_t* y) {
  int a = 0, b = 0;
  if (HostSDL_IsOpen() && Sdl.SDL_WasInit(SDL_INIT_VIDEO)) Sdl.SDL_GetGlobalMouseState(&a, &b);
  *x = a, *y = b;
}

void HostWindow_WarpGlobalMouse(int32_t x, int32_t y) {
  if (HostSDL_IsOpen() && Sdl.SDL_WasInit(SDL_INIT_VIDEO)) Sdl.SDL_WarpMouseGlobal(x, y);
}

namespace {
bool ClipboardVideo() {
  if (!HostSDL_Open()) return false;
  if (Sdl.SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  g_videoStarted = true;
  return true;
}
}  // namespace

bool HostClipboard_HasText() {
  return ClipboardVideo() && (Sdl.SDL_HasClipboardText() == SDL_TRUE || g_emptyTextStored);
}

char* HostClipboard_GetText() {
  if (!ClipboardVideo() || Sdl.SDL_HasClipboardText() != SDL_TRUE) return nullptr;
  char* text = Sdl.SDL_GetClipboardText();
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(MEM_ALLOC_RAW(n));
  memcpy(copy, text, n);
  Sdl.SDL_free(text);
  return copy;
}

bool HostClipboard_SetText(const char* utf8) {
  if (!utf8) utf8 = "";
  bool stored = ClipboardVideo() && Sdl.SDL_SetClipboardText(utf8) == 0;
  g_emptyTextStored = stored && utf8[0] == '\0';
  return stored;
}
