#include "Host/Linux/Host_XErrors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

struct SXLib {
  decltype(&XSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&XGetErrorText) GetErrorText = nullptr;
  decltype(&XGetErrorDatabaseText) GetErrorDatabaseText = nullptr;
  decltype(&XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&XSync) Sync = nullptr;
  decltype(&XPutBackEvent) PutBackEvent = nullptr;
};

SXLib g_x;
void* g_library = nullptr;  // our reference, held while the handler is in
XErrorHandler g_previous = nullptr;
std::atomic<uint32_t> g_count{0};
// A gone window can fail every frame's requests: the first ones are logged.
constexpr uint32_t kLogged = 20;
// Set while this module asks whether a window exists: its expected error is not logged.
thread_local bool t_probing = false;

int OnXError(Display* display, XErrorEvent* e) {
  if (t_probing) return 0;
  const uint32_t n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n > kLogged) return 0;
  char text[160] = "";
  char request[80] = "";
  char code[16];
  g_x.GetErrorText(display, e->error_code, text, sizeof text);
  std::snprintf(code, sizeof code, "%d", e->request_code);
  // Xlib's own table names core requests; an extension's request keeps its number.
  g_x.GetErrorDatabaseText(display, "XRequest", code, "", request, sizeof request);
  std::fprintf(stderr,
               "X Error of failed request: %s; major opcode %d%s%s%s, minor %d, resource id 0x%lx, serial %lu "
               "(ignored, the game goes on)\n",
               text, e->request_code, request[0] ? " (" : "", request, request[0] ? ")" : "", e->minor_code,
               e->resourceid, e->serial);
  if (n == kLogged) std::fprintf(stderr, "X Error: further X errors are not logged\n");
  std::fflush(stderr);
  return 0;
}

}  // namespace

void HostXErrors_Install() {
  if (g_library) return;
  // Only a library already loaded: a process that never opened an X display needs no handler.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return;
  g_x.SetErrorHandler = reinterpret_cast<decltype(g_x.SetErrorHandler)>(dlsym(library, "XSetErrorHandler"));
  g_x.GetErrorText = reinterpret_cast<decltype(g_x.GetErrorText)>(dlsym(library, "XGetErrorText"));
  g_x.GetErrorDatabaseText =
      reinterpret_cast<decltype(g_x.GetErrorDatabaseText)>(dlsym(library, "XGetErrorDatabaseText"));
  g_x.GetWindowAttributes =
      reinterpret_cast<decltype(g_x.GetWindowAttributes)>(dlsym(library, "XGetWindowAttributes"));
  g_x.Sync = reinterpret_cast<decltype(g_x.Sync)>(dlsym(library, "XSync"));
  g_x.PutBackEvent = reinterpret_cast<decltype(g_x.PutBackEvent)>(dlsym(library, "XPutBackEvent"));
  if (!g_x.SetErrorHandler || !g_x.GetErrorText || !g_x.GetErrorDatabaseText || !g_x.GetWindowAttributes ||
      !g_x.Sync || !g_x.PutBackEvent) {
    dlclose(library);
    return;
  }
  g_library = library;
  g_previous = g_x.SetErrorHandler(OnXError);
}

bool HostXErrors_WindowGone(void* display, unsigned long window) {
  if (!g_library || !display) return false;
  XWindowAttributes attributes;
  // A round trip: the answer is the error or the attributes, whichever comes.
  t_probing = true;
  const Status got = g_x.GetWindowAttributes(static_cast<Display*>(display), Window(window), &attributes);
  t_probing = false;
  return got == 0;
}

void HostXErrors_ExpectUnmap(void* display, unsigned long window) {
  if (!g_library || !display) return;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xunmap.type = UnmapNotify;
  e.xunmap.display = static_cast<Display*>(display);
  e.xunmap.event = Window(window);
  e.xunmap.window = Window(window);
  g_x.PutBackEvent(static_cast<Display*>(display), &e);
}

void HostXErrors_Settle(void* display) {
  if (g_library && display) g_x.Sync(static_cast<Display*>(display), False);
}

void HostXErrors_Remove() {
  if (!g_library) return;
  g_x.SetErrorHandler(g_previous);
  g_previous = nullptr;
  dlclose(g_library);
  g_library = nullptr;
}
