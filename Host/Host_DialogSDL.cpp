// The desktop half of the dialog provider: SDL message boxes and clipboard;
// the other dialogs through zenity when it is installed.
#include <SDL.h>

#include <cstring>

#include "Host/Host_Dialog.h"
#include "Host/Host_Signal.h"
#include "Host/Host_Zenity.h"
#include "Host/Linux/Host_LibrarySDL.h"
#include "Platform/MemoryManager.h"

namespace {

// Tickets: zenity's as they are, answers already known from SDL boxes or the
// unattended fallback from kLocalBase up.
constexpr int32_t kLocalBase = 1000;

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
    // No signal is answered while the box waits: one ends the process instead.
    HostSignal_EnterModal(data.message);
    int rc = Sdl.SDL_ShowMessageBox(&data, &chosen);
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
