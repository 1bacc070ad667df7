// Talks to an X server as a window manager would, for tests that run a game
// under Xvfb: finds top-level windows by title and asks one to close
// (WM_DELETE_WINDOW, the window manager's close). libX11 is opened at run
// time; without it every call fails.
#pragma once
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

 private:
  std::vector<unsigned long> Find(const std::string& title);
  void* display_ = nullptr;
  void* previousHandler_ = nullptr;  // Xlib's error handler, back when done
};
