/*
 * Chooses who answers the game's dialogs, and holds the scripted provider that answers without a
 * person. Host_GetDialogProvider prefers the override, then a cached automatic choice. A dialog
 * runs from OpenDialog, which hands out a ticket, through PollDialog until it stops being pending;
 * HostDialog_Run wraps that loop. The scripted provider keeps two separate answer rings, one for
 * message boxes and one for dialogs, and owns copies of the texts it holds. Atomic counters track
 * open windows for the focus check.
 */
#include "Host/Host_Dialog.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Files/Base/UTF8.h"
#include "Host/Host_Zenity.h"
#include "Platform/MemoryManager.h"

namespace {

char* Copy(const char* text) {
  // Null stays null, so a missing text remains distinct from an empty one.
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* out = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
  std::memcpy(out, text, n + 1);
  return out;
}

void Replace(char*& slot, const char* text) {
  // Copied before the old string is freed, so text may be the slot's own string.
  char* copy = Copy(text);
  if (slot) MEM_FREE(slot);
  slot = copy;
}

void FreeSecret(char*& p) {
  if (!p) return;
  // The length comes from the terminator, so the wipe has to come before the free and can happen
  // only once.
  HostDialog_Wipe(p, std::strlen(p));
  MEM_FREE(p);
  p = nullptr;
}

IHostDialogProvider* g_override = nullptr;
IHostDialogProvider* g_automatic = nullptr;
bool g_chosen = false;
// Dialog windows open now, and whether one opened or closed since the window last asked.
std::atomic<int32_t> g_windowsOpen{0};
std::atomic<bool> g_windowShown{false};

}  // namespace

void HostDialog_WindowOpened() {
  g_windowsOpen.fetch_add(1);
  g_windowShown.store(true);
}

void HostDialog_WindowClosed() {
  // fetch_sub returns the count before the change: a close without an open sees 0, and the add
  // brings -1 back to 0.
  if (g_windowsOpen.fetch_sub(1) <= 0) g_windowsOpen.fetch_add(1);
  g_windowShown.store(true);
}

// The exchange runs first so that the flag is cleared on each call, even while a window is still
// open.
bool HostDialog_TakeWindowShown() { return g_windowShown.exchange(false) || g_windowsOpen.load() > 0; }

bool HostDialog_HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (w && w[0]);
}

int32_t HostDialog_DefaultAnswer(const HostMessageBox& box) {
  if (!box.buttons || box.buttonCount <= 0) return -1;
  for (int32_t i = 0; i < box.buttonCount; ++i)
    if (box.buttons[i].isDefault) return box.buttons[i].id;
  return box.buttons[0].id;
}

// Capacity 4 with "abcdef" stores "abc" and the terminator; capacity 0 writes nothing.
void HostDialog_CopyText(char* out, size_t capacity, const char* text) {
  if (!out || capacity == 0) return;
  // Never end on half a UTF-8 sequence.
  size_t n = text ? UTF8_CutLength(text, std::strlen(text), capacity - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

void HostDialog_Wipe(void* p, size_t n) {
  // Writing through volatile keeps these stores from being optimised away as dead just before the
  // memory is freed.
  volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
  while (n--) *b++ = 0;
}

// Blocks the calling thread, polling every 10 ms. A dialog that cannot be opened counts as
// cancelled, with the answer untouched.
int32_t HostDialog_Run(IHostDialogProvider* provider, const HostDialogRequest& request, HostDialogAnswer* answer) {
  int32_t ticket = provider->OpenDialog(request);
  if (ticket < 0) return HOST_DIALOG_CANCEL;
  for (;;) {
    int32_t r = provider->PollDialog(ticket, answer);
    if (r != HOST_DIALOG_PENDING) return r;
    timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

CScriptedDialogProvider::~CScriptedDialogProvider() { Reset(); }

void CScriptedDialogProvider::FreeAnswer(DialogAnswer& a) {
  if (a.text) MEM_FREE(a.text);
  FreeSecret(a.password);
  // Cleared pointers make it harmless to free the same entry again.
  a = DialogAnswer{};
}

void CScriptedDialogProvider::FreeSlot(OpenSlot& s) {
  if (s.defaultText) MEM_FREE(s.defaultText);
  FreeSecret(s.defaultPassword);
  s = OpenSlot{};
}

void CScriptedDialogProvider::Reset() {
  Replace(lastTitle_, nullptr);
  Replace(lastText_, nullptr);
  Replace(clipboard_, nullptr);
  Replace(lastDefault_, nullptr);
  Replace(lastFilter_, nullptr);
  // Message box answers are plain ids, so zeroing the counters empties that ring; dialog answers
  // own strings and must be freed one by one below.
  head_ = count_ = shown_ = lastButtons_ = 0;
  while (dialogCount_ > 0) {
    FreeAnswer(dialogAnswers_[dialogHead_]);
    dialogHead_ = (dialogHead_ + 1) % MAX_ANSWERS;
    --dialogCount_;
  }
  dialogHead_ = 0;
  for (OpenSlot& s : open_) FreeSlot(s);
  opened_ = 0;
  hold_ = false;
}

bool CScriptedDialogProvider::QueueDialogAnswer(bool ok, const char* text, const char* password) {
  if (dialogCount_ >= MAX_ANSWERS) return false;
  // The ring wraps: head 62 with 3 queued writes to slot 65 % 64 = 1.
  DialogAnswer& a = dialogAnswers_[(dialogHead_ + dialogCount_) % MAX_ANSWERS];
  a.ok = ok;
  a.text = Copy(text);
  a.password = Copy(password);
  ++dialogCount_;
  return true;
}

int32_t CScriptedDialogProvider::OpenDialogCount() const {
  int32_t n = 0;
  for (const OpenSlot& s : open_) n += s.used;
  return n;
}

// The ticket is the index of the first free slot, so a number is reused once its dialog is
// finished. The defaults are copied because polling may happen after the request's strings are
// gone.
int32_t CScriptedDialogProvider::OpenDialog(const HostDialogRequest& request) {
  for (int32_t i = 0; i < MAX_OPEN; ++i) {
    OpenSlot& s = open_[i];
    if (s.used) continue;
    s.used = true;
    s.form = request.form;
    s.defaultText = Copy(request.defaultText);
    s.defaultPassword = Copy(request.defaultPassword);
    ++opened_;
    lastForm_ = request.form;
    if (keepRecord_) {
      Replace(lastTitle_, request.title);
      Replace(lastText_, request.text);
      Replace(lastDefault_, request.defaultText);
      Replace(lastFilter_, request.filter);
    }
    return i;
  }
  return -1;
}

int32_t CScriptedDialogProvider::PollDialog(int32_t ticket, HostDialogAnswer* answer) {
  // A spent or unknown ticket reads as Cancel and uses up no queued answer.
  if (ticket < 0 || ticket >= MAX_OPEN || !open_[ticket].used) return HOST_DIALOG_CANCEL;
  OpenSlot& s = open_[ticket];
  bool ok;
  const char* text;
  const char* password;
  DialogAnswer queued = {};
  if (dialogCount_ > 0) {
    queued = dialogAnswers_[dialogHead_];
    // Ownership moves to the local copy; clearing the ring entry keeps its strings from being
    // freed twice.
    dialogAnswers_[dialogHead_] = DialogAnswer{};
    dialogHead_ = (dialogHead_ + 1) % MAX_ANSWERS;
    --dialogCount_;
    ok = queued.ok;
    text = queued.text;
    password = queued.password;
  } else if (hold_) {
    // Holding applies only while no answer is queued. The slot is kept, so the same ticket can be
    // polled again.
    return HOST_DIALOG_PENDING;
  } else {
    // Unattended: Enter on the default button; nobody picks a file.
    ok = s.form != HOST_FORM_OPEN_FILE && s.form != HOST_FORM_SAVE_FILE;
    text = s.defaultText;
    password = s.defaultPassword;
  }
  // On Cancel the caller's buffers are left as they were.
  if (ok && answer) {
    HostDialog_CopyText(answer->text, answer->textCapacity, text);
    HostDialog_CopyText(answer->password, answer->passwordCapacity, password);
  }
  // Freed only now, since text and password point into the queued answer or the slot.
  FreeAnswer(queued);
  FreeSlot(s);
  return ok ? HOST_DIALOG_OK : HOST_DIALOG_CANCEL;
}

void CScriptedDialogProvider::CloseDialog(int32_t ticket) {
  // Closing an already finished ticket does nothing, as its slot is empty.
  if (ticket >= 0 && ticket < MAX_OPEN) FreeSlot(open_[ticket]);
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
    if (HostDialog_HasDisplay()) g_automatic = Host_CreateSDLDialogProvider();
    // Covers both having no display and the SDL provider failing to be created.
    if (!g_automatic) {
      // Lives to the end of the process; headless runs answer every box by its default.
      static CScriptedDialogProvider headless(false);
      g_automatic = &headless;
    }
  }
  return g_automatic;
}

// Only the pointer is stored, so the caller keeps ownership and must clear the override before
// destroying the provider.
void Host_SetDialogProvider(IHostDialogProvider* provider) { g_override = provider; }

void HostDialog_NewRun() {
  // Only the automatic choice is forgotten; an override stays in force.
  g_chosen = false;
  g_automatic = nullptr;
  Zenity_ForgetSearch();
}
