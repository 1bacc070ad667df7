// Talks to an X server as a window manager would, for tests that run a game
// under Xvfb: finds top-level windows by title and asks one to close
// (WM_DELETE_WINDOW, the window manager's close). libX11 is opened at run
// time; without it every call fails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class XWindows {
 public:
  // display as in DISPLAY (":5"); Open is false when it cannot be reached.
  bool Open(const std::string& display);
  ~XWindows();
  // The windows with exactly this title (WM_NAME or _NET_WM_NAME).
  int Count(const std::string& title);
  // Sends the close request to the window of that title that the process
  // `pid` made (_NET_WM_PID); false when there is none.
  bool Close(const std::string& title, long pid);
  // Destroys that window from this connection, as a crashed or hostile
  // client may: the process that made it finds it gone.
  bool Destroy(const std::string& title, long pid);
  // The windows with this title that the process `pid` did not make: the
  // boxes and dialogs it opened in processes of their own.
  std::vector<unsigned long> NotOwned(const std::string& title, long pid);
  // True once a window manager has announced itself on the root window.
  bool HasWindowManager();
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The root window's size, and where the window of that title that `pid`
  // made lies on it: `client` is the window itself, `frame` its top-level
  // ancestor (the window manager's frame; the window itself without one).
  // False when there is no such window.
  bool Screen(Rect* root);
  bool Placement(const std::string& title, long pid, Rect* frame, Rect* client);
  // Whether the window of that title that `pid` made is mapped and shown
  // (its frame too, under a window manager).
  bool Viewable(const std::string& title, long pid);
  // The colour the screen shows at (x, y) of the root window, as 0xRRGGBB
  // (8-bit channels); 0 when it cannot be read.
  uint32_t ScreenPixel(int x, int y);

 private:
  std::vector<unsigned long> Find(const std::string& title);
  unsigned long Owned(const std::string& title, long pid);
  void* display_ = nullptr;
  void* previousHandler_ = nullptr;  // Xlib's error handler, back when done
};
