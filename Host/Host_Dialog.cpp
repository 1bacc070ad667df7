#include "Host/Host_Dialog.h"

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

char* Copy(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* out = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
  std::memcpy(out, text, n + 1);
  return out;
}

void Replace(char*& slot, const char* text) {
  char* copy = Copy(text);
  if (slot) MEM_FREE(slot);
  slot = copy;
}

IHostDialogProvider* g_override = nullptr;
IHostDialogProvider* g_automatic = nullptr;
bool g_chosen = false;

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (w && w[0]);
}

}  // namespace

int32_t HostDialog_DefaultAnswer(const HostMessageBox& box) {
  if (!box.buttons || box.buttonCount <= 0) return -1;
  for (int32_t i = 0; i < box.buttonCount; ++i)
    if (box.buttons[i].isDefault) return box.buttons[i].id;
  return box.buttons[0].id;
}

CScriptedDialogProvider::~CScriptedDialogProvider() { Reset(); }

void CScriptedDialogProvider::Reset() {
  Replace(lastTitle_, nullptr);
  Replace(lastText_, nullptr);
  Replace(clipboard_, nullptr);
  head_ = count_ = shown_ = lastButtons_ = 0;
}

bool CScriptedDialogProvider::QueueAnswer(int32_t id) {
  if (count_ >= MAX_ANSWERS) return false;
  answers_[(head_ + count_) % MAX_ANSWERS] = id;
  ++count_;
  return true;
}

int32_t CScriptedDialogProvider::ShowMessageBox(const HostMessageBox& box) {
  ++shown_;
  lastButtons_ = box.buttonCount;
  if (keepRecord_) {
    Replace(lastTitle_, box.title);
    Replace(lastText_, box.text);
  }
  if (count_ > 0) {
    int32_t id = answers_[head_];
    head_ = (head_ + 1) % MAX_ANSWERS;
    --count_;
    return id;
  }
  return HostDialog_DefaultAnswer(box);
}

void CScriptedDialogProvider::SetClipboardText(const char* text) {
  if (keepRecord_) Replace(clipboard_, text);
}

IHostDialogProvider* Host_GetDialogProvider() {
  if (g_override) return g_override;
  if (!g_chosen) {
    g_chosen = true;
    if (HasDisplay()) g_automatic = Host_CreateSDLDialogProvider();
    if (!g_automatic) {
      // Lives to the end of the process; headless runs answer every box by its default.
      static CScriptedDialogProvider headless(false);
      g_automatic = &headless;
    }
  }
  return g_automatic;
}

void Host_SetDialogProvider(IHostDialogProvider* provider) { g_override = provider; }
