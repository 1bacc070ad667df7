// The desktop half of the dialog provider: SDL message boxes and clipboard;
// the other dialogs through zenity when it is installed.
#include <SDL.h>

#include <time.h>

#include <atomic>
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

struct BoxCall {
  const SDL_MessageBoxData* data;
  int chosen;
  int rc;
  std::atomic<bool> done;
};

// A thread SDL makes, so SDL's per-thread state (its error text) goes with it.
int ShowOnWorker(void* p) {
  BoxCall* call = static_cast<BoxCall*>(p);
  HostSignal_SetBoxThread();
  call->rc = Sdl.SDL_ShowMessageBox(call->data, &call->chosen);
  call->done.store(true, std::memory_order_release);
  return 0;
}

// SDL_ShowMessageBox blocks its thread, so it runs on a worker while this
// thread keeps taking the game window's events: a close of the window then
// ends the process as a signal does. SDL shows the box in a process of its
// own (X11 forks one, Wayland starts zenity) and the worker only waits for
// it; this thread pumps only while that process is up, so SDL is never
// entered from both threads at once, apart from the worker raising the
// window as the box goes (Xlib, which SDL starts for threads). Without such
// a process the box just waits, as it would on this thread.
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
    call.rc = Sdl.SDL_ShowMessageBox(&data, &call.chosen);
  }
  if (cursor == SDL_DISABLE) Sdl.SDL_ShowCursor(SDL_DISABLE);
  *chosen = call.chosen;
  return call.rc;
}

class CSDLDialogProvider : public IHostDialogProvider {
 public:
  int32_t ShowMessageBox(const HostMessageBox& box) override {
    // The engine breaks lines with a lone carriage return.
    char* text = nullptr;
    HostMessageBox shown = box;
    if (box.text) {
      size_t n = std::strlen(box.text);
      text = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
      std::memcpy(text, box.text, n + 1);
      for (char* c = text; *c; ++c)
        if (*c == '\r' && c[1] != '\n') *c = '\n';
      shown.text = text;
    }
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
      // Without zenity the box shows now and its answer waits for the poll.
      static const HostDialogButton yesNo[] = {{1, "Yes", true}, {0, "No", false}};
      static const HostDialogButton ok[] = {{1, "OK", true}};
      bool question = request.form == HOST_FORM_QUESTION;
      HostMessageBox box = {request.title, request.text, HOST_DIALOG_INFO, question ? yesNo : ok, question ? 2 : 1};
      int32_t chosen = ShowMessageBox(box);
      for (int32_t i = 0; i < kLocal; ++i)
        if (!local_[i].used) {
          local_[i].used = true;
          local_[i].ok = chosen == 1;
          return kLocalBase + i;
        }
      return -1;
    }
    int32_t t = unattended_.OpenDialog(request);
    return t < 0 ? -1 : 2 * kLocalBase + t;
  }

  int32_t PollDialog(int32_t ticket, HostDialogAnswer* answer) override {
    if (ticket >= 2 * kLocalBase) return unattended_.PollDialog(ticket - 2 * kLocalBase, answer);
    if (ticket >= kLocalBase) {
      int32_t i = ticket - kLocalBase;
      if (i >= kLocal || !local_[i].used) return HOST_DIALOG_CANCEL;
      local_[i].used = false;
      return local_[i].ok ? HOST_DIALOG_OK : HOST_DIALOG_CANCEL;
    }
    return Zenity_Poll(ticket, answer);
  }

  void CloseDialog(int32_t ticket) override {
    if (ticket >= 2 * kLocalBase) unattended_.CloseDialog(ticket - 2 * kLocalBase);
    else if (ticket >= kLocalBase) {
      if (ticket - kLocalBase < kLocal) local_[ticket - kLocalBase].used = false;
    } else {
      Zenity_Close(ticket);
    }
  }

 private:
  static constexpr int32_t kLocal = 16;
  struct Local {
    bool used, ok;
  };
  Local local_[kLocal] = {};
  CScriptedDialogProvider unattended_{false};

  int32_t Show(const HostMessageBox& box) {
    enum { kMaxButtons = 16 };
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
    int rc = ShowServingWindow(data, &chosen);
    HostSignal_LeaveModal();
    // A box that cannot be shown answers as an unattended one would.
    if (rc < 0) return HostDialog_DefaultAnswer(box);
    return chosen;
  }
};

}  // namespace

IHostDialogProvider* Host_CreateSDLDialogProvider() {
  if (!HostSDL_Open() || Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  static CSDLDialogProvider provider;
  return &provider;
}
