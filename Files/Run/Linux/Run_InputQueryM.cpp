// The dialogs themselves, through the host dialog provider. An asynchronous
// dialog is polled once a frame by its request's tick until it is answered.
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Run/Run_InputQuery.h"
#include "Host/Host_Dialog.h"
#include "Platform/MemoryManager.h"

namespace {

// Room for DIALOG_ANSWER_CHARS characters of up to three bytes each.
constexpr size_t kAnswerBytes = DIALOG_ANSWER_CHARS * 3 + 2;

// One dialog is on screen at a time, so one set of buffers serves them all.
char g_answer[kAnswerBytes];
char g_password[kAnswerBytes];

void WipePassword() {
  volatile char* p = g_password;
  for (size_t i = 0; i < sizeof g_password; ++i) p[i] = 0;
}

// An edit field holds at most DIALOG_ANSWER_CHARS characters.
void CutToEditLimit(char* text) {
  int32_t chars = 0;
  for (char* p = text; *p; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) continue;
    if (chars++ == DIALOG_ANSWER_CHARS) {
      *p = '\0';
      return;
    }
  }
}

HostDialogAnswer AnswerBuffers() {
  g_answer[0] = '\0';
  g_password[0] = '\0';
  return HostDialogAnswer{g_answer, sizeof g_answer, g_password, sizeof g_password};
}

// The default answer as the edit field would hold it: cut to the default's limit.
void DefaultInto(char* out, const char* text) {
  HostDialog_CopyText(out, size_t(DIALOG_DEFAULT_BYTES) < kAnswerBytes ? DIALOG_DEFAULT_BYTES : kAnswerBytes, text);
}

// What the dialog's procedure does with an answer.
void Deliver(DIALOG_REQ_CONTEXT* r, int32_t outcome) {
  bool ok = outcome == HOST_DIALOG_OK;
  switch (r->kind) {
    case eDialog_Input:
      if (ok) {
        CutToEditLimit(g_answer);
        InputQuery_SetResult(r->id, 1, String_Dup(g_answer));
      } else {
        InputQuery_SetResult(r->id, 0, String_Dup(""));
      }
      break;
    case eDialog_Question:
      DebugConsole->Output(ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      InputQuery_SetResult(r->id, ok ? 1 : 0, String_Dup(ok ? "1" : ""));
      break;
    case eDialog_Message:
      // A message closed by its window frame counts as OK: it has no other
      // answer, and left open forever it would hold every later dialog back.
      InputQuery_SetResult(r->id, 1, String_Dup("OK"));
      break;
    case eDialog_Login: {
      if (!ok) {
        InputQuery_SetLoginResult(r->id, 0, String_Dup(""));
        break;
      }
      CutToEditLimit(g_answer);
      CutToEditLimit(g_password);
      // The user name with its terminator, then the password; without a
      // user name the text is the password alone.
      size_t nu = std::strlen(g_answer), np = std::strlen(g_password);
      size_t gap = nu > 0 ? 1 : 0;
      char* text = static_cast<char*>(MEM_ALLOC_RAW(nu + gap + np + 1));
      std::memcpy(text, g_answer, nu);
      if (gap) text[nu] = '\0';
      std::memcpy(text + nu + gap, g_password, np + 1);
      InputQuery_SetLoginResult(r->id, int32_t(nu), text);
      break;
    }
  }
  WipePassword();
}

void Tick(HTTP_REQ_CONTEXT* request) {
  DIALOG_REQ_CONTEXT* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
  if (r->ticket < 0 || r->state == eHttpReq_Finished) return;
  HostDialogAnswer answer = AnswerBuffers();
  int32_t outcome = Host_GetDialogProvider()->PollDialog(r->ticket, &answer);
  if (outcome == HOST_DIALOG_PENDING) return;
  r->ticket = -1;
  Deliver(r, outcome);
}

void Open(DIALOG_REQ_CONTEXT* r, const HostDialogRequest& request) {
  r->tick = Tick;
  r->ticket = Host_GetDialogProvider()->OpenDialog(request);
  if (r->ticket < 0) {
    AnswerBuffers();
    Deliver(r, HOST_DIALOG_CANCEL);
  }
}

}  // namespace

void Dialog_ShowInput(DIALOG_REQ_CONTEXT* r) {
  DefaultInto(g_answer, r->thirdText);
  HostDialogRequest req = {HOST_FORM_INPUT, r->firstText, r->secondText, g_answer, nullptr, nullptr, nullptr};
  Open(r, req);
}

void Dialog_ShowQuestion(DIALOG_REQ_CONTEXT* r) {
  HostDialogRequest req = {HOST_FORM_QUESTION, r->firstText, r->secondText, nullptr, nullptr, nullptr, nullptr};
  Open(r, req);
}

void Dialog_ShowMessage(DIALOG_REQ_CONTEXT* r) {
  HostDialogRequest req = {HOST_FORM_MESSAGE, r->firstText, r->secondText, nullptr, nullptr, nullptr, nullptr};
  Open(r, req);
}

void Dialog_ShowLogin(DIALOG_REQ_CONTEXT* r) {
  DefaultInto(g_answer, r->firstText);
  DefaultInto(g_password, r->secondText);
  HostDialogRequest req = {HOST_FORM_LOGIN, "Login", nullptr, g_answer, g_password, nullptr, nullptr};
  Open(r, req);
  WipePassword();
}

void Dialog_Close(DIALOG_REQ_CONTEXT* r) {
  if (r->ticket >= 0) Host_GetDialogProvider()->CloseDialog(r->ticket);
  r->ticket = -1;
}

bool Dialog_GetStringModal(const char* caption, const char* prompt, const char* defaultText, ScriptValue* out) {
  char fallback[DIALOG_DEFAULT_BYTES];
  DefaultInto(fallback, defaultText);
  HostDialogRequest req = {HOST_FORM_INPUT, caption, prompt, fallback, nullptr, nullptr, nullptr};
  HostDialogAnswer answer = AnswerBuffers();
  if (HostDialog_Run(Host_GetDialogProvider(), req, &answer) != HOST_DIALOG_OK) return false;
  CutToEditLimit(g_answer);
  if (out) {
    Value_Free(out);
    Value_SetString(out, g_answer);
  }
  return true;
}

bool Dialog_QuestionModal(const char* caption, const char* question) {
  static const HostDialogButton buttons[] = {{1, "Yes", true}, {0, "No", false}};
  HostMessageBox box = {caption, question, HOST_DIALOG_INFO, buttons, 2};
  return Host_GetDialogProvider()->ShowMessageBox(box) == 1;
}
