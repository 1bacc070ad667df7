// The desktop half of the dialog provider: SDL message boxes and clipboard;
// the other dialogs through zenity when it is installed.
#include <SDL.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host/Host_Dialog.h"
#include "Host/Host_Signal.h"
#include "Host/Host_Window.h"
#include "Host/Host_Zenity.h"
#include "Host/Linux/Host_LibrarySDL.h"
#include "Platform/MemoryManager.h"

namespace {

// Tickets: zenity's as they are, answers already known from SDL boxes or the
// unattended fallback from kLocalBase up.
constexpr int32_t kLocalBase = 1000;

bool g_ownProgram = false;
constexpr int kMaxButtons = 16;
// The kernel refuses an exec argument longer than 128 KB: a longer box text
// is cut (at a character) rather than leaving the box unshown.
constexpr size_t kBoxArgumentBytes = 100000;

// A copy of `text` cut to kBoxArgumentBytes, or null when it fits as it is.
char* CutForArgument(const char* text) {
  if (!text || std::strlen(text) <= kBoxArgumentBytes) return nullptr;
  char* cut = static_cast<char*>(MEM_ALLOC_RAW(kBoxArgumentBytes + 1));
  HostDialog_CopyText(cut, kBoxArgumentBytes + 1, text);
  return cut;
}

// SDL_ShowMessageBox, in this executable started afresh when it answers the
// box argument: arguments flags, title, text, then each button's flags, id
// and text. A box that cannot be started answers -1, as SDL does.
int ShowBox(const SDL_MessageBoxData& data, int* chosen) {
  if (!g_ownProgram) return Sdl.SDL_ShowMessageBox(&data, chosen);
  int count = data.numbuttons < 0 ? 0 : (data.numbuttons > kMaxButtons ? kMaxButtons : data.numbuttons);
  char numbers[1 + 2 * kMaxButtons][16];
  const char* args[5 + 3 * kMaxButtons + 1];
  int n = 0;
  args[n++] = "/proc/self/exe";
  args[n++] = HOST_BOX_ARGUMENT;
  std::snprintf(numbers[0], sizeof numbers[0], "%u", unsigned(data.flags));
  args[n++] = numbers[0];
  char* title = CutForArgument(data.title);
  char* message = CutForArgument(data.message);
  args[n++] = title ? title : data.title ? data.title : "";
  args[n++] = message ? message : data.message ? data.message : "";
  for (int i = 0; i < count; ++i) {
    std::snprintf(numbers[1 + 2 * i], sizeof numbers[0], "%u", unsigned(data.buttons[i].flags));
    std::snprintf(numbers[2 + 2 * i], sizeof numbers[0], "%d", data.buttons[i].buttonid);
    args[n++] = numbers[1 + 2 * i];
    args[n++] = numbers[2 + 2 * i];
    args[n++] = data.buttons[i].text ? data.buttons[i].text : "";
  }
  args[n] = nullptr;
  int fds[2];
  pid_t pid = -1;
  if (pipe2(fds, O_CLOEXEC) == 0) {
    pid = fork();
    if (pid == 0) {
      // Async-signal-safe calls only until exec: the game has other threads.
      if (dup2(fds[1], 1) >= 0) execv(args[0], const_cast<char* const*>(args));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) close(fds[0]);
  }
  if (title) MEM_FREE(title);
  if (message) MEM_FREE(message);
  if (pid < 0) return -1;
  char answer[64];
  size_t got = 0;
  for (;;) {
    ssize_t r = read(fds[0], answer + got, sizeof answer - 1 - got);
    if (r > 0 && (got += size_t(r)) < sizeof answer - 1) continue;
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  close(fds[0]);
  answer[got] = '\0';
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int rc = -1, id = -1;
  if (std::sscanf(answer, "%d %d", &rc, &id) != 2) return -1;
  *chosen = id;
  return rc;
}

struct BoxCall {
  const SDL_MessageBoxData* data;
  int chosen;
  int rc;
  std::atomic<bool> done;
  std::atomic<long> thread;  // the worker's id once it runs
};

// A thread SDL makes, so SDL's per-thread state (its error text) goes with it.
int ShowOnWorker(void* p) {
  BoxCall* call = static_cast<BoxCall*>(p);
  HostSignal_SetBoxThread();
  HostSignal_TieForksToGame();
  call->rc = ShowBox(*call->data, &call->chosen);
  call->done.store(true, std::memory_order_release);
  return 0;
}

// An asynchronous box's worker: the game goes on stepping meanwhile, and the
// box's process is ended when its request goes unanswered.
int ShowAsyncOnWorker(void* p) {
  BoxCall* call = static_cast<BoxCall*>(p);
  HostSignal_TieForksToGame();
  call->thread.store(HostSignal_ThreadId(), std::memory_order_release);
  call->rc = ShowBox(*call->data, &call->chosen);
  call->done.store(true, std::memory_order_release);
  return 0;
}

// The engine breaks lines with a lone carriage return; SDL with a line feed.
char* CopyForBox(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
  std::memcpy(copy, text, n + 1);
  for (char* c = copy; *c; ++c)
    if (*c == '\r' && c[1] != '\n') *c = '\n';
  return copy;
}

// SDL sizes a box to its whole text: one taller or wider than the screen hides
// its button and takes no focus, so it could never be answered. A box's text
// is cut to the lines and the characters of a line that fit the desktop (at
// most 25 pixels a line and 16 a character), each cut marked with "...".
char* FitForBox(const char* text) {
  char* copy = CopyForBox(text);
  if (!copy) return nullptr;
  SDL_DisplayMode mode;
  int w = 800, h = 600;
  if (Sdl.SDL_WasInit(SDL_INIT_VIDEO) && Sdl.SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
    w = mode.w, h = mode.h;
  const int maxLines = (h - 200) / 25 > 5 ? (h - 200) / 25 : 5;
  const int maxChars = (w - 100) / 16 > 20 ? (w - 100) / 16 : 20;
  size_t n = std::strlen(copy);
  char* out = static_cast<char*>(MEM_ALLOC_RAW(n + 8));
  char* o = out;
  int line = 0;
  for (const char* c = copy; *c && line < maxLines;) {
    const char* end = std::strchr(c, '\n');
    if (!end) end = c + std::strlen(c);
    // The characters that fit, less three for the mark when the line is cut.
    int chars = 0;
    const char* p = c;
    const char* keep = c;
    for (; p < end; ++p) {
      if ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) continue;
      if (chars == maxChars - 3) keep = p;
      if (chars++ == maxChars) break;
    }
    bool cut = p < end;
    if (cut) p = keep;
    std::memcpy(o, c, size_t(p - c));
    o += p - c;
    if (cut) {
      std::memcpy(o, "...", 3);
      o += 3;
    }
    ++line;
    c = *end ? end + 1 : end;
    if (*end) *o++ = '\n';
    if (line == maxLines && *c) {
      std::memcpy(o, "...", 3);
      o += 3;
    }
  }
  *o = '\0';
  MEM_FREE(copy);
  return out;
}

// SDL_ShowMessageBox blocks its thread, so it runs on a worker while this
// thread keeps taking the game window's events: a close of the window then
// ends the process as a signal does. The box is shown in a process of its
// own (this executable started afresh; else SDL's: X11 forks one, Wayland
// starts zenity) and the worker only waits for it; this thread pumps only
// while that process is up, so SDL is never entered from both threads at
// once. Without such a process the box just waits, as it would on this thread.
int ShowServingWindow(const SDL_MessageBoxData& data, int* chosen) {
  BoxCall call;
  call.data = &data;
  call.chosen = -1;
  call.rc = -1;
  call.done.store(false);
  // SDL shows the pointer for the box and puts it back afterwards; done here
  // the worker's own steps change nothing while this thread pumps.
  int cursor = Sdl.SDL_ShowCursor(SDL_QUERY);
  if (cursor == SDL_DISABLE) Sdl.SDL_ShowCursor(SDL_ENABLE);
  if (SDL_Thread* worker = Sdl.SDL_CreateThread(ShowOnWorker, "message box", &call)) {
    while (!call.done.load(std::memory_order_acquire)) {
      if (HostSignal_BoxProcessUp() && HostWindow_PumpForClose()) HostSignal_EndModal();
      timespec ts = {0, 10 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
    Sdl.SDL_WaitThread(worker, nullptr);
  } else {
    call.rc = ShowBox(data, &call.chosen);
  }
  if (cursor == SDL_DISABLE) Sdl.SDL_ShowCursor(SDL_DISABLE);
  *chosen = call.chosen;
  return call.rc;
}

class CSDLDialogProvider : public IHostDialogProvider {
 public:
  int32_t ShowMessageBox(const HostMessageBox& box) override {
    char* text = FitForBox(box.text);
    HostMessageBox shown = box;
    if (text) shown.text = text;
    int32_t chosen = Show(shown);
    if (text) MEM_FREE(text);
    return chosen;
  }

  void SetClipboardText(const char* text) override { Sdl.SDL_SetClipboardText(text ? text : ""); }

  int32_t OpenDialog(const HostDialogRequest& request) override {
    if (Zenity_Program()) {
      int32_t t = Zenity_Open(request);
      if (t >= 0) return t;
    }
    if (request.form == HOST_FORM_QUESTION || request.form == HOST_FORM_MESSAGE) {
      // Without zenity an SDL box asks, on a worker: the step goes on.
      int32_t t = OpenBox(request);
      if (t >= 0) return kLocalBase + t;
    }
    int32_t t = unattended_.OpenDialog(request);
    return t < 0 ? -1 : 2 * kLocalBase + t;
  }

  int32_t PollDialog(int32_t ticket, HostDialogAnswer* answer) override {
    if (ticket >= 2 * kLocalBase) return unattended_.PollDialog(ticket - 2 * kLocalBase, answer);
    if (ticket >= kLocalBase) {
      int32_t i = ticket - kLocalBase;
      if (i >= kBoxes || !boxes_[i].worker) return HOST_DIALOG_CANCEL;
      AsyncBox& b = boxes_[i];
      if (!b.call.done.load(std::memory_order_acquire)) return HOST_DIALOG_PENDING;
      // A box that could not be shown answers as an unattended one would: its default, Yes or OK.
      bool ok = b.call.rc < 0 || b.call.chosen == 1;
      Release(b);
      return ok ? HOST_DIALOG_OK : HOST_DIALOG_CANCEL;
    }
    return Zenity_Poll(ticket, answer);
  }

  void CloseDialog(int32_t ticket) override {
    if (ticket >= 2 * kLocalBase) unattended_.CloseDialog(ticket - 2 * kLocalBase);
    else if (ticket >= kLocalBase) {
      if (ticket - kLocalBase < kBoxes && boxes_[ticket - kLocalBase].worker) Release(boxes_[ticket - kLocalBase]);
    } else {
      Zenity_Close(ticket);
    }
  }

 private:
  static constexpr int32_t kBoxes = 8;
  struct AsyncBox {
    SDL_Thread* worker;
    BoxCall call;
    SDL_MessageBoxData data;
    SDL_MessageBoxButtonData buttons[2];
    char* title;
    char* text;
    bool abandoned;
  };
  AsyncBox boxes_[kBoxes] = {};
  CScriptedDialogProvider unattended_{false};

  // A slot, or -1 when none is free or no worker can be made.
  int32_t OpenBox(const HostDialogRequest& request) {
    if (!HostDialog_HasDisplay()) return -1;
    int32_t i = 0;
    while (i < kBoxes && (boxes_[i].worker || boxes_[i].abandoned)) ++i;
    if (i == kBoxes) return -1;
    AsyncBox& b = boxes_[i];
    bool question = request.form == HOST_FORM_QUESTION;
    b.title = CopyForBox(request.title ? request.title : "");
    b.text = FitForBox(request.text ? request.text : "");
    b.buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, question ? "Yes" : "OK"};
    b.buttons[1] = {0, 0, "No"};
    b.data = SDL_MessageBoxData{SDL_MESSAGEBOX_INFORMATION, nullptr, b.title, b.text, question ? 2 : 1, b.buttons,
                                nullptr};
    b.call.data = &b.data;
    b.call.chosen = -1;
    b.call.rc = -1;
    b.call.done.store(false);
    b.call.thread.store(0);
    b.worker = Sdl.SDL_CreateThread(ShowAsyncOnWorker, "async box", &b.call);
    if (!b.worker) {
      FreeTexts(b);
      return -1;
    }
    HostDialog_WindowOpened();
    return i;
  }

  // Ends a box still up (its process goes, so its worker returns) and frees the slot.
  void Release(AsyncBox& b) {
    HostDialog_WindowClosed();
    for (int waited = 0; !b.call.done.load(std::memory_order_acquire); waited += 10) {
      long thread = b.call.thread.load(std::memory_order_acquire);
      if (thread > 0) HostSignal_KillChildrenOf(thread);
      if (waited >= 2000) {
        // A box that will not end is left to its worker, and its slot with it.
        b.worker = nullptr;
        b.abandoned = true;
        return;
      }
      timespec ts = {0, 10 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
    Sdl.SDL_WaitThread(b.worker, nullptr);
    b.worker = nullptr;
    FreeTexts(b);
  }

  static void FreeTexts(AsyncBox& b) {
    if (b.title) MEM_FREE(b.title);
    if (b.text) MEM_FREE(b.text);
    b.title = b.text = nullptr;
  }

  int32_t Show(const HostMessageBox& box) {
    // With no display SDL would still try a box (zenity, which fails at once
    // and reads as a close): answer as an unattended box does.
    if (!HostDialog_HasDisplay()) return HostDialog_DefaultAnswer(box);
    SDL_MessageBoxButtonData buttons[kMaxButtons];
    int count = box.buttonCount < 0 ? 0 : (box.buttonCount > kMaxButtons ? kMaxButtons : box.buttonCount);
    // SDL lays buttons out right to left on some systems; the order given is kept.
    for (int i = 0; i < count; ++i) {
      buttons[i].flags = box.buttons[i].isDefault ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
      buttons[i].buttonid = box.buttons[i].id;
      buttons[i].text = box.buttons[i].text ? box.buttons[i].text : "";
    }
    SDL_MessageBoxData data;
    data.flags = box.kind == HOST_DIALOG_ERROR     ? SDL_MESSAGEBOX_ERROR
                 : box.kind == HOST_DIALOG_WARNING ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr;
    data.title = box.title ? box.title : "";
    data.message = box.text ? box.text : "";
    data.numbuttons = count;
    data.buttons = buttons;
    data.colorScheme = nullptr;
    int chosen = -1;
    // No signal or window close is answered while the box waits: one ends the process instead.
    HostSignal_EnterModal(data.message);
    HostDialog_WindowOpened();
    int rc = ShowServingWindow(data, &chosen);
    HostDialog_WindowClosed();
    HostSignal_LeaveModal();
    // A box that cannot be shown answers as an unattended one would.
    if (rc < 0) return HostDialog_DefaultAnswer(box);
    return chosen;
  }
};

}  // namespace

void HostDialog_BoxesInOwnProgram() { g_ownProgram = true; }

bool HostDialog_IsBoxCall(int argc, char** argv) {
  return argc >= 2 && std::strcmp(argv[1], HOST_BOX_ARGUMENT) == 0;
}

int HostDialog_BoxMain(int argc, char** argv) {
  int count = (argc - 5) / 3;
  if (argc < 5 || (argc - 5) % 3 != 0 || count > kMaxButtons) {
    std::fprintf(stderr, "%s: flags, title, text, then flags, id and text of each button\n", HOST_BOX_ARGUMENT);
    return 2;
  }
  SDL_MessageBoxButtonData buttons[kMaxButtons];
  for (int i = 0; i < count; ++i) {
    buttons[i].flags = Uint32(std::strtoul(argv[5 + 3 * i], nullptr, 10));
    buttons[i].buttonid = int(std::strtol(argv[6 + 3 * i], nullptr, 10));
    buttons[i].text = argv[7 + 3 * i];
  }
  SDL_MessageBoxData data = {Uint32(std::strtoul(argv[2], nullptr, 10)), nullptr, argv[3], argv[4], count, buttons,
                             nullptr};
  int chosen = -1, rc = -1;
  if (HostSDL_Open()) {
    // The process SDL forks for the box goes with this one.
    HostSignal_TieForksToGame();
    rc = Sdl.SDL_ShowMessageBox(&data, &chosen);
  }
  std::printf("%d %d\n", rc, chosen);
  return rc < 0 ? 1 : 0;
}

IHostDialogProvider* Host_CreateSDLDialogProvider() {
  if (!HostSDL_Open() || Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  static CSDLDialogProvider provider;
  return &provider;
}
