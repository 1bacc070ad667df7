// The dialog provider: modal message boxes and the clipboard. On a desktop an
// SDL message box asks the person at the screen; headless runs and tests use
// the scripted provider, which answers from a queue and never waits.
#pragma once
#include <cstdint>

enum HostDialogKind : int32_t { HOST_DIALOG_INFO = 0, HOST_DIALOG_WARNING = 1, HOST_DIALOG_ERROR = 2 };

struct HostDialogButton {
  int32_t id;        // what ShowMessageBox answers when this button is chosen
  const char* text;  // UTF-8
  bool isDefault;    // chosen by Enter, and by the scripted provider when it has no answer queued
};

struct HostMessageBox {
  const char* title;  // UTF-8
  const char* text;   // UTF-8; null shows an empty box
  HostDialogKind kind;
  const HostDialogButton* buttons;
  int32_t buttonCount;
};

class IHostDialogProvider {
 public:
  virtual ~IHostDialogProvider() {}
  // Blocks until a button is chosen: that button's id, or -1 when the box was
  // closed without one.
  virtual int32_t ShowMessageBox(const HostMessageBox& box) = 0;
  virtual void SetClipboardText(const char* text) = 0;
};

// The default answer of a box: its default button, else its first, else -1.
int32_t HostDialog_DefaultAnswer(const HostMessageBox& box);

// Answers queued ids in order, then each box's default answer. Keeps what it
// was shown so tests can check it.
class CScriptedDialogProvider : public IHostDialogProvider {
 public:
  static constexpr int32_t MAX_ANSWERS = 64;
  // Without a record it keeps nothing of what it shows (the headless provider).
  explicit CScriptedDialogProvider(bool keepRecord = true) : keepRecord_(keepRecord) {}
  ~CScriptedDialogProvider() override;
  CScriptedDialogProvider(const CScriptedDialogProvider&) = delete;
  CScriptedDialogProvider& operator=(const CScriptedDialogProvider&) = delete;

  int32_t ShowMessageBox(const HostMessageBox& box) override;
  void SetClipboardText(const char* text) override;

  // False when the queue is full.
  bool QueueAnswer(int32_t id);
  int32_t ShownCount() const { return shown_; }
  const char* LastTitle() const { return lastTitle_; }
  const char* LastText() const { return lastText_; }  // null when the box had no text
  int32_t LastButtonCount() const { return lastButtons_; }
  const char* Clipboard() const { return clipboard_; }
  void Reset();

 private:
  int32_t answers_[MAX_ANSWERS] = {};
  bool keepRecord_;
  int32_t head_ = 0, count_ = 0, shown_ = 0, lastButtons_ = 0;
  char* lastTitle_ = nullptr;
  char* lastText_ = nullptr;
  char* clipboard_ = nullptr;
};

// The provider in use: the one set by Host_SetDialogProvider, else an SDL
// provider when a display is there and SDL video starts, else a process-wide
// scripted provider with nothing queued.
IHostDialogProvider* Host_GetDialogProvider();
// Null returns to the automatic choice.
void Host_SetDialogProvider(IHostDialogProvider* provider);

// The SDL provider, or null when no display can be used.
IHostDialogProvider* Host_CreateSDLDialogProvider();
