/*
 * Queues the asynchronous dialogs and turns their answers into event maps. A request enters
 * through Queue, which opens its dialog at once only if no other is pending. The answer comes back
 * by id through InputQuery_SetResult or InputQuery_SetLoginResult, which store the text and mark
 * the request finished. Its result routine then builds the map and calls InputQuery_Finish, which
 * takes the request off the queue and opens the next dialog. Login texts are overwritten with
 * zeros before they are freed.
 */
#include "Files/Run/Run_InputQuery.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/DS_Map.h"
#include "Platform/MemoryManager.h"

namespace {

// New requests go in at the head, so the tail is the oldest one, whose dialog is on screen.
DIALOG_REQ_CONTEXT* g_pending = nullptr;

char* CopyText(const char* text) { return text ? String_Dup(text) : nullptr; }

// Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
// about to be freed. Only the bytes up to the first terminator are wiped.
void FreeSecret(char*& p) {
  if (!p) return;
  volatile char* b = p;
  for (size_t n = std::strlen(p); n--;) *b++ = 0;
  MEM_FREE(p);
  p = nullptr;
}

void ApplyDisplayChanges() {
  Error_ApplyDisplayChanges();
}

// With A pending, queuing B gives B -> A and opens nothing; B waits until InputQuery_Finish
// removes A.
int32_t Queue(DIALOG_REQ_CONTEXT* request) {
  request->nextPending = g_pending;
  g_pending = request;
  if (!request->nextPending) InputQuery_ShowNext();
  return request->id;
}

// Takes ownership of text. The wipe covers the whole capacity because a login answer has a
// terminator in its middle, so callers must set the new dataCapacity only after this call.
void SetData(HTTP_REQ_CONTEXT* r, char* text) {
  if (r->data) {
    std::memset(r->data, 0, size_t(r->dataCapacity > 0 ? r->dataCapacity : 0));
    MEM_FREE(r->data);
  }
  r->data = reinterpret_cast<uint8_t*>(text);
}

const char* Answer(const HTTP_REQ_CONTEXT* r) { return r->data ? reinterpret_cast<const char*>(r->data) : ""; }

// Gives the answer both as text and as a number: "12" yields result "12" and value 12, while "abc"
// yields value 0.
int32_t InputMap(HTTP_REQ_CONTEXT* request, int32_t* outMap) {
  const char* answer = Answer(request);
  int32_t map = DsMap_CreateFromArgs(4, "id", double(request->id), nullptr, "result", 0.0, answer, "value",
                                     InputQuery_TextToReal(answer), nullptr, "status", double(request->httpStatus),
                                     nullptr);
  if (outMap) *outMap = map;
  InputQuery_Finish(static_cast<DIALOG_REQ_CONTEXT*>(request));
  return DIALOG_EVENT_CODE;
}

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(HttpProcessFn processFn, DialogKind dialogKind, const char* first,
                                       const char* second, const char* third)
    : HTTP_REQ_CONTEXT(nullptr, 0, processFn, nullptr, nullptr),
      nextPending(nullptr),
      firstText(CopyText(first)),
      secondText(CopyText(second)),
      thirdText(CopyText(third)),
      kind(dialogKind),
      ticket(-1) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  // Unanswered at shutdown: nothing may point at it any more.
  if (ticket >= 0) Dialog_Close(this);
  // Unlinked here rather than through InputQuery_Finish, which would open the next dialog during a
  // shutdown.
  for (DIALOG_REQ_CONTEXT** link = &g_pending; *link; link = &(*link)->nextPending)
    if (*link == this) {
      *link = nextPending;
      break;
    }
  if (firstText) MEM_FREE(firstText);
  FreeSecret(secondText);  // a login's default password
  if (thirdText) MEM_FREE(thirdText);
  SetData(this, nullptr);
}

// --- request side

int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  ApplyDisplayChanges();
  return Queue(new DIALOG_REQ_CONTEXT(InputQuery_InputResult, eDialog_Input, caption, prompt, defaultText));
}

int32_t Dialog_ShowQuestionAsync(const char* caption, const char* question) {
  ApplyDisplayChanges();
  return Queue(new DIALOG_REQ_CONTEXT(InputQuery_QuestionResult, eDialog_Question, caption, question, nullptr));
}

int32_t Dialog_ShowMessageAsync(const char* caption, const char* message) {
  ApplyDisplayChanges();
  return Queue(new DIALOG_REQ_CONTEXT(InputQuery_MessageResult, eDialog_Message, caption, message, nullptr));
}

int32_t Dialog_GetLoginAsync(const char* user, const char* password) {
  ApplyDisplayChanges();
  return Queue(new DIALOG_REQ_CONTEXT(InputQuery_LoginResult, eDialog_Login, user, password, nullptr));
}

DIALOG_REQ_CONTEXT* InputQuery_Showing() {
  DIALOG_REQ_CONTEXT* r = g_pending;
  while (r && r->nextPending) r = r->nextPending;
  return r;
}

int32_t InputQuery_PendingCount() {
  int32_t n = 0;
  for (DIALOG_REQ_CONTEXT* r = g_pending; r; r = r->nextPending) ++n;
  return n;
}

void InputQuery_ShowNext() {
  DIALOG_REQ_CONTEXT* r = InputQuery_Showing();
  if (!r) return;
  switch (r->kind) {
    case eDialog_Input: Dialog_ShowInput(r); break;
    case eDialog_Question: Dialog_ShowQuestion(r); break;
    case eDialog_Message: Dialog_ShowMessage(r); break;
    case eDialog_Login: Dialog_ShowLogin(r); break;
  }
}

// The destructor moves g_pending on, which is what ends this loop.
void InputQuery_EndAll() {
  while (DIALOG_REQ_CONTEXT* r = g_pending) {
    Async_Unlink(r);
    delete r;  // closes its dialog and leaves the queue; opens no other
  }
}

// Does not delete the request. From C -> B -> A, finishing A leaves C -> B and opens B.
void InputQuery_Finish(DIALOG_REQ_CONTEXT* request) {
  for (DIALOG_REQ_CONTEXT** link = &g_pending; *link; link = &(*link)->nextPending) {
    if ((*link)->id == request->id) {
      *link = (*link)->nextPending;
      request->nextPending = nullptr;
      break;
    }
  }
  InputQuery_ShowNext();
}

// Leaves the pending queue alone: the next dialog waits until this request's result routine has
// run.
void InputQuery_SetResult(int32_t id, int32_t status, char* text) {
  HTTP_REQ_CONTEXT* r = Async_FindById(id);
  if (!r) {
    if (text) MEM_FREE(text);
    return;
  }
  int32_t length = text ? int32_t(std::strlen(text)) : 0;
  r->httpStatus = status;
  SetData(r, text);
  r->dataCapacity = length + 1;
  r->dataLength = length + 1;
  r->state = eHttpReq_Finished;
}

void InputQuery_SetLoginResult(int32_t id, int32_t n, char* text) {
  HTTP_REQ_CONTEXT* r = Async_FindById(id);
  int32_t length = text ? int32_t(std::strlen(text)) : 0;
  if (!r || !text || n < 0 || n > length) {
    // FreeSecret stops at the first terminator, here the one after the user name, so the password
    // behind it is wiped first.
    if (text && n == length && n > 0) std::memset(text + n + 1, 0, std::strlen(text + n + 1));
    FreeSecret(text);
    return;
  }
  // The byte after the user name ends it; the password follows that byte,
  // so the user name must arrive with its terminator or lose the password's
  // first byte.
  if (n != 0) {
    text[n] = '\0';
    // Counts both parts, so that a later wipe reaches the password: "bob", its terminator and "pw"
    // give 3 + 1 + 2 = 6 and a capacity of 7.
    length = n + 1 + int32_t(std::strlen(text + n + 1));
  }
  SetData(r, text);
  r->dataCapacity = length + 1;
  // Holds the length of the user name, not of the whole answer; InputQuery_LoginResult splits the
  // text there.
  r->dataLength = n;
  r->httpStatus = n != 0 ? n + 1 : 0;
  r->state = eHttpReq_Finished;
}

// --- result routines

int32_t InputQuery_InputResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) { return InputMap(request, outMap); }
int32_t InputQuery_QuestionResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  return InputMap(request, outMap);
}

// For "bob", a terminator and "pw", n is 3 and the capacity 7, so the password starts at offset 4.
// If nothing lies beyond the terminator, the password is empty.
int32_t InputQuery_LoginResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  const char* text = Answer(request);
  int32_t n = request->dataLength;
  char* user = String_DupRange(text, size_t(n));
  // With no user name the whole text is the password.
  const char* password = n <= 0 ? text : (n + 1 < request->dataCapacity ? text + n + 1 : "");
  int32_t map = DsMap_CreateFromArgs(4, "id", double(request->id), nullptr, "username", 0.0, user, "password", 0.0,
                                     password, "status", double(request->httpStatus), nullptr);
  MEM_FREE(user);
  if (outMap) *outMap = map;
  InputQuery_Finish(static_cast<DIALOG_REQ_CONTEXT*>(request));
  return DIALOG_EVENT_CODE;
}

// A message has no answer to pass on, so the map carries just the id and a fixed status of 1.
int32_t InputQuery_MessageResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  int32_t map = DsMap_CreateFromArgs(2, "id", double(request->id), nullptr, "status", 1.0, nullptr);
  if (outMap) *outMap = map;
  InputQuery_Finish(static_cast<DIALOG_REQ_CONTEXT*>(request));
  return DIALOG_EVENT_CODE;
}

// --- text

int32_t Text_HashToNewline(char* text) {
  if (!text) return 0;
  // Each step writes no more bytes than it reads, so out never overtakes in and the text can be
  // changed in place.
  char* out = text;
  int32_t count = 0;
  bool afterBackslash = false;
  for (const char* in = text; *in;) {
    unsigned char c = static_cast<unsigned char>(*in);
    if (c == '#') {
      // The backslash is already copied and counted, so the "#" overwrites it and the count stays:
      // "a\#b" becomes "a#b" and answers 3.
      if (afterBackslash) out[-1] = '#';
      else {
        *out++ = '\r';
        ++count;
      }
      // Cleared so that an escape covers one "#": "\##" becomes "#" and a carriage return.
      afterBackslash = false;
      ++in;
      continue;
    }
    // One character, copied whole.
    int32_t len = c < 0x80 ? 1 : (c >= 0xE0 ? 3 : (c >= 0xC0 ? 2 : 1));
    // The test of *in stops a character cut short by the end of the text from running past the
    // terminator.
    for (int32_t i = 0; i < len && *in; ++i) *out++ = *in++;
    ++count;
    afterBackslash = c == '\\';
  }
  *out = '\0';
  return count;
}

double InputQuery_TextToReal(const char* text) {
  if (!text) return 0;
  // Only plain decimal numbers: no hexadecimal, infinities or NaN from a
  // player's typing, nor an exponent past a double's range (1e999).
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  // A digit must follow the sign, directly or after a point: ".5" and "-.5" pass, "-" and "." give
  // 0.
  if (!((*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9'))) return 0;
  // Looks past the sign, so "-0x10" is refused too.
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0;
  // Converts from p, not q, so that the sign is kept.
  double d = String_ToReal(p);
  return std::isfinite(d) ? d : 0;
}
