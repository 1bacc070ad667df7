/*
 * Finds windows by walking the X window tree from the root and comparing titles, then narrows the
 * matches by the process id each window carries as a property. Open must succeed first: it gets
 * the connection and swaps in an error handler under which a failed request shows up as a failed
 * return value. The other methods build on Find, mostly through Owned, or query the root window
 * directly. Without a connection they report false, zero or an empty list. Each call walks the
 * tree afresh, so no window id is kept between calls.
 */
#include "support/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace {

// Function pointers into libX11, typed from its headers. Naming a function inside decltype does
// not use it, so the program needs no link against the library.
struct XLib {
  decltype(&XOpenDisplay) OpenDisplay = nullptr;
  decltype(&XCloseDisplay) CloseDisplay = nullptr;
  decltype(&XDefaultRootWindow) Root = nullptr;
  decltype(&XQueryTree) QueryTree = nullptr;
  decltype(&XFetchName) FetchName = nullptr;
  decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&XInternAtom) InternAtom = nullptr;
  decltype(&XSendEvent) SendEvent = nullptr;
  decltype(&XFlush) Flush = nullptr;
  decltype(&XFree) Free = nullptr;
  decltype(&XSetErrorHandler) SetErrorHandler = nullptr;
  decltype(&XGetGeometry) GetGeometry = nullptr;
  decltype(&XTranslateCoordinates) TranslateCoordinates = nullptr;
  decltype(&XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&XGetImage) GetImage = nullptr;
  decltype(&XDestroyWindow) DestroyWindow = nullptr;
  // Set only when each pointer above was resolved; Open checks it, so later calls need not test
  // single pointers.
  bool ok = false;
};

const XLib& Lib() {
  // Filled once, on first use. The library handle is never closed, so the pointers stay valid
  // until the process ends.
  static XLib lib = [] {
    XLib l;
    void* h = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!h) return l;
#define LOAD(name) l.name = reinterpret_cast<decltype(l.name)>(dlsym(h, "X" #name))
    LOAD(OpenDisplay); LOAD(CloseDisplay);
    // Loaded by hand because the field's name is not the symbol's name without its X, which LOAD
    // relies on.
    l.Root = reinterpret_cast<decltype(l.Root)>(dlsym(h, "XDefaultRootWindow")); LOAD(QueryTree); LOAD(FetchName);
    LOAD(GetWindowProperty); LOAD(InternAtom); LOAD(SendEvent); LOAD(Flush); LOAD(Free);
    LOAD(SetErrorHandler); LOAD(GetGeometry); LOAD(TranslateCoordinates); LOAD(GetWindowAttributes);
    LOAD(GetImage); LOAD(DestroyWindow);
#undef LOAD
    l.ok = l.OpenDisplay && l.CloseDisplay && l.Root && l.QueryTree && l.FetchName &&
           l.GetWindowProperty && l.InternAtom && l.SendEvent && l.Flush && l.Free && l.SetErrorHandler &&
           l.GetGeometry && l.TranslateCoordinates && l.GetWindowAttributes && l.GetImage && l.DestroyWindow;
    return l;
  }();
  return lib;
}

// A property's bytes (8-bit) or first 32-bit item, as a string or number.
bool Property(Display* d, Window w, const char* name, Atom wanted, std::string* text, long* number) {
  const XLib& x = Lib();
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool got = false;
  // The length is counted in 32-bit units, so at most 4096 bytes are read. A missing property
  // leaves data null and the result false.
  if (x.GetWindowProperty(d, w, x.InternAtom(d, name, False), 0, 1024, False, wanted, &type, &format, &count,
                          &after, &data) == Success &&
      data) {
    if (format == 8 && text) text->assign(reinterpret_cast<char*>(data), count), got = true;
    // Xlib hands out 32-bit items as an array of long, even where long has 64 bits, so the cast
    // must be to long and not to a 32-bit type.
    if (format == 32 && count > 0 && number) *number = reinterpret_cast<long*>(data)[0], got = true;
    x.Free(data);
  }
  return got;
}

// Tests the window itself, then its children, so a parent comes before its descendants in found. A
// window that vanishes midway merely ends its own branch.
void Search(Display* d, Window w, const std::string& title, int depth, std::vector<unsigned long>* found) {
  const XLib& x = Lib();
  char* name = nullptr;
  bool match = false;
  if (x.FetchName(d, w, &name) && name) {
    match = title == name;
    x.Free(name);
  }
  std::string net;
  // The UTF-8 title is asked for only when WM_NAME did not match, so a window carrying both is
  // still added once.
  if (!match && Property(d, w, "_NET_WM_NAME", x.InternAtom(d, "UTF8_STRING", False), &net, nullptr))
    match = net == title;
  if (match) found->push_back(w);
  // The root is depth 0, so windows down to depth 4 are tested, but those at depth 4 are not
  // expanded. The depth leaves room for clients that a window manager has put inside frames.
  if (depth > 3) return;
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!x.QueryTree(d, w, &root, &parent, &children, &n)) return;
  // Copied so that Xlib's array can be freed before the recursion starts.
  std::vector<Window> list(children, children + n);
  if (children) x.Free(children);
  for (Window c : list) Search(d, c, title, depth + 1, found);
}

// A window may go between listing it and asking about it (a box closing, a
// game ending): the call then fails and the window is not counted, where
// Xlib's own handler would end the test's process.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool XWindows::Open(const std::string& display) {
  if (!Lib().ok) return false;
  display_ = Lib().OpenDisplay(display.c_str());
  // Xlib keeps one handler for the whole process, so this affects its other connections too until
  // the destructor puts the old one back.
  if (display_) previousHandler_ = reinterpret_cast<void*>(Lib().SetErrorHandler(IgnoreError));
  return display_ != nullptr;
}

XWindows::~XWindows() {
  if (!display_) return;
  // Closing comes first because it can still deliver errors from pending requests, and those must
  // reach IgnoreError, not the restored handler.
  Lib().CloseDisplay(static_cast<Display*>(display_));
  Lib().SetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler_));
}

std::vector<unsigned long> XWindows::Find(const std::string& title) {
  std::vector<unsigned long> found;
  if (!display_) return found;
  Display* d = static_cast<Display*>(display_);
  Search(d, Lib().Root(d), title, 0, &found);
  return found;
}

int XWindows::Count(const std::string& title) { return int(Find(title).size()); }

unsigned long XWindows::Owned(const std::string& title, long pid) {
  Display* d = static_cast<Display*>(display_);
  Window w = 0;
  // There is no early exit, so the last match wins. Among siblings that is the topmost, as
  // XQueryTree lists children from bottom to top. Without a connection the list is empty and d is
  // never used.
  for (unsigned long candidate : Find(title)) {
    long owner = 0;
    if (Property(d, candidate, "_NET_WM_PID", XA_CARDINAL, nullptr, &owner) && owner == pid) w = candidate;
  }
  return w;
}

std::vector<unsigned long> XWindows::NotOwned(const std::string& title, long pid) {
  Display* d = static_cast<Display*>(display_);
  std::vector<unsigned long> others;
  for (unsigned long candidate : Find(title)) {
    long owner = 0;
    // A window that has no process id property counts as not owned by pid.
    if (!Property(d, candidate, "_NET_WM_PID", XA_CARDINAL, nullptr, &owner) || owner != pid)
      others.push_back(candidate);
  }
  return others;
}

bool XWindows::Close(const std::string& title, long pid) {
  const XLib& x = Lib();
  Display* d = static_cast<Display*>(display_);
  Window w = Owned(title, pid);
  if (!w) return false;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = x.InternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(x.InternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // The result says only that the event was sent, not that the window closed.
  bool sent = x.SendEvent(d, w, False, NoEventMask, &e) != 0;
  // Requests wait in Xlib's buffer, and nothing here reads a reply that would push this one out.
  x.Flush(d);
  return sent;
}

bool XWindows::Destroy(const std::string& title, long pid) {
  Display* d = static_cast<Display*>(display_);
  Window w = Owned(title, pid);
  if (!w) return false;
  Lib().DestroyWindow(d, w);
  // True means the request went out; an error the server reports for it is swallowed by
  // IgnoreError.
  Lib().Flush(d);
  return true;
}

bool XWindows::HasWindowManager() {
  if (!display_) return false;
  Display* d = static_cast<Display*>(display_);
  long check = 0;
  return Property(d, Lib().Root(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, nullptr, &check) && check != 0;
}

bool XWindows::Screen(Rect* root) {
  if (!display_) return false;
  Display* d = static_cast<Display*>(display_);
  Window r;
  int x, y;
  unsigned int w, h, border, depth;
  if (!Lib().GetGeometry(d, Lib().Root(d), &r, &x, &y, &w, &h, &border, &depth)) return false;
  *root = Rect{0, 0, int(w), int(h)};
  return true;
}

bool XWindows::Placement(const std::string& title, long pid, Rect* frame, Rect* client) {
  const XLib& x = Lib();
  if (!display_) return false;
  Display* d = static_cast<Display*>(display_);
  Window w = Owned(title, pid);
  if (!w) return false;
  // For a client C inside frame F, the loop moves top from C to F, sees that F's parent is the
  // root and stops. Unframed, top stays at C.
  Window root = x.Root(d), top = w;
  // Up to the window whose parent is the root: the frame a manager put it in.
  for (int depth = 0; depth < 8; ++depth) {
    Window r, parent, *children = nullptr;
    unsigned int n = 0;
    if (!x.QueryTree(d, top, &r, &parent, &children, &n)) return false;
    if (children) x.Free(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  // Geometry gives a position relative to the parent, so the window's own origin is translated to
  // root coordinates instead. With a border of 2, an origin at 10 and a width of 100, the outer
  // rectangle starts at 8 and is 104 wide.
  auto place = [&](Window win, bool outer, Rect* out) {
    Window r, child;
    int gx, gy, rx, ry;
    unsigned int width, height, border, depth;
    if (!x.GetGeometry(d, win, &r, &gx, &gy, &width, &height, &border, &depth)) return false;
    if (!x.TranslateCoordinates(d, win, root, 0, 0, &rx, &ry, &child)) return false;
    // The frame's X border, if any, lies outside its origin.
    int b = outer ? int(border) : 0;
    *out = Rect{rx - b, ry - b, int(width) + 2 * b, int(height) + 2 * b};
    return true;
  };
  // The frame is written before the client is measured, so it may already be filled in when the
  // result is false.
  return place(top, true, frame) && place(w, false, client);
}

bool XWindows::Viewable(const std::string& title, long pid) {
  if (!display_) return false;
  Display* d = static_cast<Display*>(display_);
  Window w = Owned(title, pid);
  XWindowAttributes a;
  // IsViewable requires the ancestors to be mapped as well; a mapped window in an unmapped frame
  // reports IsUnviewable.
  return w && Lib().GetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

uint32_t XWindows::ScreenPixel(int x, int y) {
  if (!display_) return 0;
  Display* d = static_cast<Display*>(display_);
  // A point outside the root makes the request fail, which gives a null image and so 0.
  XImage* image = Lib().GetImage(d, Lib().Root(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  // Counting the trailing zeros of a zero mask is undefined, so such images are turned away before
  // the shifts below.
  if (!image->red_mask || !image->green_mask || !image->blue_mask) {
    XDestroyImage(image);
    return 0;
  }
  // The image's own routines, so its visual's channel masks apply.
  unsigned long p = XGetPixel(image, 0, 0);
  // Each channel is shifted down to bit 0 and then up to its place. With a red mask of 0xFF0000,
  // pixel 0x336699 gives 0x33 after a shift by 16, which then returns to bits 16 to 23.
  uint32_t rgb = uint32_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask) << 16 |
                          (p & image->green_mask) >> __builtin_ctzl(image->green_mask) << 8 |
                          (p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
  XDestroyImage(image);
  return rgb;
}
