// The dialog provider: message boxes, the clipboard, and the input, login,
// question, message and file dialogs. On a desktop an SDL message box or a
// zenity process asks the person at the screen; headless runs and tests use
// the scripted provider, which answers from a queue and never waits.
#pragma once
#include <cstddef>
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

enum HostDialogForm : int32_t {
  HOST_FORM_INPUT = 0,     // a prompt and one line of text
  HOST_FORM_QUESTION = 1,  // Yes (OK) or No (Cancel)
  HOST_FORM_MESSAGE = 2,   // one OK button
  HOST_FORM_LOGIN = 3,     // user name and password
  HOST_FORM_OPEN_FILE = 4,
  HOST_FORM_SAVE_FILE = 5,
};

// Texts are UTF-8 and may be null; a carriage return breaks a line.
struct HostDialogRequest {
  HostDialogForm form;
  const char* title;
  const char* text;             // prompt, question or message
  const char* defaultText;      // input default, login user name, file dialogs' initial name
  const char* defaultPassword;  // login only; never put on a command line
  const char* filter;           // file dialogs: "name|patterns|name|patterns", patterns split by ';'
  const char* folder;           // file dialogs: the initial folder
};

// Buffers of the caller; answers are cut to fit and always terminated.
struct HostDialogAnswer {
  char* text;  // the entered text, user name or chosen path
  size_t textCapacity;
  char* password;  // login only
  size_t passwordCapacity;
};

enum HostDialogPoll : int32_t { HOST_DIALOG_PENDING = 0, HOST_DIALOG_OK = 1, HOST_DIALOG_CANCEL = 2 };

class IHostDialogProvider {
 public:
  virtual ~IHostDialogProvider() {}
  // Blocks until a button is chosen: that button's id, or -1 when the box was
  // closed without one.
  virtual int32_t ShowMessageBox(const HostMessageBox& box) = 0;
  virtual void SetClipboardText(const char* text) = 0;
  // Opens a dialog without waiting for it: a ticket, or -1 when it cannot be
  // opened (read as Cancel).
  virtual int32_t OpenDialog(const HostDialogRequest& request) = 0;
  // PENDING while the dialog is open; once answered OK or CANCEL, with the
  // answer written on OK, and the ticket is spent.
  virtual int32_t PollDialog(int32_t ticket, HostDialogAnswer* answer) = 0;
  // Closes a dialog that will not be polled again.
  virtual void CloseDialog(int32_t ticket) = 0;
};

// Opens a dialog and waits for its answer: OK or CANCEL.
int32_t HostDialog_Run(IHostDialogProvider* provider, const HostDialogRequest& request, HostDialogAnswer* answer);
// Copies text into a buffer of that capacity, cut to fit; null gives "".
void HostDialog_CopyText(char* out, size_t capacity, const char* text);
// Overwrites a secret before its memory is given back.
void HostDialog_Wipe(void* p, size_t n);

// SDL boxes shown in a program started afresh: this executable run with
// HOST_BOX_ARGUMENT. SDL shows a box in a copy of the process it forks, and a
// copy of the game holds for good any lock its other threads held at the fork
// (the allocator's, Xlib's), so it could hang before the box shows.
// Executables that answer the argument (HostDialog_BoxMain) say so at start;
// otherwise SDL's own way is kept.
#define HOST_BOX_ARGUMENT "--tolva-message-box"
void HostDialog_BoxesInOwnProgram();
bool HostDialog_IsBoxCall(int argc, char** argv);
// Shows the box that argv describes; prints "<SDL's result> <chosen id>".
int HostDialog_BoxMain(int argc, char** argv);

// The game's own dialog windows (zenity's, SDL boxes), counted as they open
// and close: the game window's focus going to one of them is no switch to
// another application.
void HostDialog_WindowOpened();
void HostDialog_WindowClosed();
// True while one is open, or when one was open since the last call (a
// dialog that waited for its answer is gone before the window hears of it).
bool HostDialog_TakeWindowShown();

// True when DISPLAY or WAYLAND_DISPLAY names a display to show boxes on.
bool HostDialog_HasDisplay();

// The default answer of a box: its default button, else its first, else -1.
int32_t HostDialog_DefaultAnswer(const HostMessageBox& box);

// Message boxes: answers queued ids in order, then each box's default answer.
// Dialogs: answers queued dialog answers in order; with none queued it holds
// the dialog open when asked to, else answers as a person pressing Enter
// would (OK with the defaults; file dialogs Cancel). Keeps what it was shown
// so tests can check it; passwords are never kept.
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
  int32_t OpenDialog(const HostDialogRequest& request) override;
  int32_t PollDialog(int32_t ticket, HostDialogAnswer* answer) override;
  void CloseDialog(int32_t ticket) override;

  // False when the queue is full.
  bool QueueAnswer(int32_t id);
  // An answer for the next dialog polled: OK with the texts, or Cancel.
  bool QueueDialogAnswer(bool ok, const char* text = nullptr, const char* password = nullptr);
  void SetHoldDialogs(bool hold) { hold_ = hold; }
  int32_t DialogsOpened() const { return opened_; }
  int32_t OpenDialogCount() const;
  HostDialogForm LastForm() const { return lastForm_; }
  const char* LastDefault() const { return lastDefault_; }
  const char* LastFilter() const { return lastFilter_; }
  int32_t ShownCount() const { return shown_; }
  const char* LastTitle() const { return lastTitle_; }
  const char* LastText() const { return lastText_; }  // null when the box had no text
  int32_t LastButtonCount() const { return lastButtons_; }
  const char* Clipboard() const { return clipboard_; }
  void Reset();

 private:
  static constexpr int32_t MAX_OPEN = 16;
  struct DialogAnswer {
    bool ok;
    char* text;
    char* password;
  };
  struct OpenSlot {
    bool used;
    HostDialogForm form;
    char* defaultText;
    char* defaultPassword;
  };
  void FreeAnswer(DialogAnswer& a);
  void FreeSlot(OpenSlot& s);

  int32_t answers_[MAX_ANSWERS] = {};
  bool keepRecord_;
  int32_t head_ = 0, count_ = 0, shown_ = 0, lastButtons_ = 0;
  char* lastTitle_ = nullptr;
  char* lastText_ = nullptr;
  char* clipboard_ = nullptr;
  DialogAnswer dialogAnswers_[MAX_ANSWERS] = {};
  int32_t dialogHead_ = 0, dialogCount_ = 0;
  OpenSlot open_[MAX_OPEN] = {};
  bool hold_ = false;
  int32_t opened_ = 0;
  HostDialogForm lastForm_ = HOST_FORM_MESSAGE;
  char* lastDefault_ = nullptr;
  char* lastFilter_ = nullptr;
};

// The provider in use: the one set by Host_SetDialogProvider, else an SDL
// provider when a display is there and SDL video starts, else a process-wide
// scripted provider with nothing queued.
IHostDialogProvider* Host_GetDialogProvider();
// Null returns to the automatic choice.
void Host_SetDialogProvider(IHostDialogProvider* provider);
// A new run of a game in this process chooses afresh: the automatic provider
// from the display it has now, zenity from the PATH it has now.
void HostDialog_NewRun();

// The SDL provider, or null when no display can be used. Input, login and
// file dialogs (and the asynchronous message and question) go through zenity
// when it is installed; without it they are answered unattended.
IHostDialogProvider* Host_CreateSDLDialogProvider();
