// The desktop half of the dialog provider: SDL message boxes and clipboard.
#include <SDL.h>

#include "Host/Host_Dialog.h"

namespace {

class CSDLDialogProvider : public IHostDialogProvider {
 public:
  int32_t ShowMessageBox(const HostMessageBox& box) override {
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
    // A box that cannot be shown answers as an unattended one would.
    if (SDL_ShowMessageBox(&data, &chosen) < 0) return HostDialog_DefaultAnswer(box);
    return chosen;
  }

  void SetClipboardText(const char* text) override { SDL_SetClipboardText(text ? text : ""); }
};

}  // namespace

IHostDialogProvider* Host_CreateSDLDialogProvider() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  static CSDLDialogProvider provider;
  return &provider;
}
