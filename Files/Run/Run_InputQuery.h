// The engine's own dialogs: input, question, login and message, each modal
// (answering at once) or asynchronous (answered later through an
// asynchronous Dialog event, code 63, with a map in async_load).
// Asynchronous dialogs are requests on the asynchronous request list, shown
// one at a time, oldest first.
#pragma once
#include <cstdint>

#include "Files/Support/Support_Async.h"

struct ScriptValue;

enum DialogKind : uint32_t { eDialog_Input = 0, eDialog_Question = 1, eDialog_Message = 2, eDialog_Login = 3 };

constexpr int32_t DIALOG_EVENT_CODE = 63;
// Default texts are cut to this many bytes (with the terminator).
constexpr int32_t DIALOG_DEFAULT_BYTES = 8194;
// An edit field gives at most this many characters.
constexpr int32_t DIALOG_ANSWER_CHARS = 4096;

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  // Copies the texts; joins the request list in state 1 with the next id.
  DIALOG_REQ_CONTEXT(HttpProcessFn process, DialogKind kind, const char* first, const char* second,
                     const char* third);
  // Frees the texts and the answer; what may hold a password is wiped first.
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* nextPending;  // pending-dialog queue, newest first
  char* firstText;                  // caption; login: the default user name
  char* secondText;                 // prompt, question or message; login: the default password
  char* thirdText;                  // input: the default answer
  uint32_t kind;
  int32_t ticket;  // the dialog provider's ticket while on screen, else -1
};

// Request side: each answers the new request's id.
int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* question);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* message);
int32_t Dialog_GetLoginAsync(const char* user, const char* password);

void InputQuery_ShowNext();
void InputQuery_Finish(DIALOG_REQ_CONTEXT* request);
// Stores an answer on the request with that id (owning text) and finishes it;
// an id no longer on the list drops the answer.
void InputQuery_SetResult(int32_t id, int32_t status, char* text);
// text holds the user name (n bytes) and its terminator, then the password;
// with n = 0 it is the password alone.
void InputQuery_SetLoginResult(int32_t id, int32_t n, char* text);

int32_t InputQuery_InputResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);
int32_t InputQuery_QuestionResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);
int32_t InputQuery_LoginResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);
int32_t InputQuery_MessageResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);

// At the game's end: every dialog still up is taken off the screen (its
// process ends) and every pending request is deleted.
void InputQuery_EndAll();

// The oldest pending request (the one on screen), or null.
DIALOG_REQ_CONTEXT* InputQuery_Showing();
int32_t InputQuery_PendingCount();

// Dialog side (platform half): open the asynchronous dialog of a request.
void Dialog_ShowInput(DIALOG_REQ_CONTEXT* request);
void Dialog_ShowQuestion(DIALOG_REQ_CONTEXT* request);
void Dialog_ShowMessage(DIALOG_REQ_CONTEXT* request);
void Dialog_ShowLogin(DIALOG_REQ_CONTEXT* request);
// Takes a request's dialog off the screen without an answer.
void Dialog_Close(DIALOG_REQ_CONTEXT* request);
// Modal forms: true when OK (Yes) was chosen; the answer goes into the value.
bool Dialog_GetStringModal(const char* caption, const char* prompt, const char* defaultText, ScriptValue* out);
bool Dialog_QuestionModal(const char* caption, const char* question);

// "#" becomes a carriage return, "\#" a "#"; in place. Answers the count of
// characters written; a null text answers 0.
int32_t Text_HashToNewline(char* text);
// The standard text-to-number conversion of answers: the leading decimal
// number, 0 when the text does not start with one or it is not finite.
double InputQuery_TextToReal(const char* text);
