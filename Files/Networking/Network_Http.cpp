/*
 * Runs HTTP requests on worker threads, at most HTTP_THREAD_SLOTS at a time. The public calls
 * build a request and either give it a slot or leave it marked as waiting; the worker sends it and
 * gathers headers and body in the request's work fields. HttpPollThreads copies progress into the
 * public fields, joins ended workers, publishes their results and starts waiting requests, so it
 * has to be called regularly. The slot table has no lock: starting, polling and shutting down
 * belong on one thread.
 */
#include "Files/Networking/Network_Http.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Thread.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Support/Support_File.h"
#include "Host/Host_Http.h"
#include "Platform/MemoryManager.h"

namespace {
struct SHttpSlot {
  CThread* thread;
  HTTP_REQ_CONTEXT_WIN32* request;
};
// The first g_slotCount entries are the live ones. A slot owns its thread object, while a request
// that finishes normally outlives its slot.
SHttpSlot g_slots[HTTP_THREAD_SLOTS];
int32_t g_slotCount = 0;
bool g_opened = false;

constexpr int64_t kMaxResponse = HTTP_MAX_RESPONSE;
// The announced length sizes the block at once only up to this; a larger
// body grows it as its bytes arrive, so a lying header reserves nothing.
constexpr int64_t kMaxPresize = int64_t(16) << 20;

bool OpenInternet() {
  if (!g_opened) {
    g_opened = HostHttp_Init();
    if (!g_opened) DebugConsole->Output("InternetOpen: the HTTP library could not start\n");
  }
  return g_opened;
}

// A set errorText is what makes Finish mark the request as failed; a later message overwrites an
// earlier one in the same buffer.
void SetError(HTTP_REQ_CONTEXT_WIN32* r, const char* function, const char* message) {
  if (!r->errorText) r->errorText = static_cast<char*>(MEM_ALLOC(HTTP_ERROR_SIZE));
  if (r->errorText) std::snprintf(r->errorText, HTTP_ERROR_SIZE, "%s: %s\n", function, message);
}

// Called on the worker during HostHttp_Perform; another header block replaces the one before.
// workStatus and rawHeaders are plain fields, read by the polling thread after the join, while the
// state and counts are atomics it may read meanwhile.
void OnHeaders(void* context, const char* text, size_t length, int32_t status, int64_t contentLength) {
  HTTP_REQ_CONTEXT_WIN32* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(context);
  r->workStatus = status;
  if (r->rawHeaders) MEM_FREE(r->rawHeaders);
  r->rawHeaders = String_DupRange(text, length);
  r->workState.store(eHttpReq_Headers);
  // A body announced beyond the bound fails at its first bytes.
  if (contentLength > kMaxResponse) r->tooLarge = true;
  if (contentLength >= 0 && contentLength <= kMaxResponse) {
    r->workContentLength.store(int32_t(contentLength));
    // Growing early is only a saving: if it fails, the old block stays and OnBody grows it as
    // needed.
    if (r->dataCapacity < contentLength && contentLength <= kMaxPresize) {
      uint8_t* grown = static_cast<uint8_t*>(MEM_REALLOC(r->data, size_t(contentLength) + 1));
      if (grown) {
        r->data = grown;
        r->dataCapacity = int32_t(contentLength) + 1;
      }
    }
  }
}

bool OnBody(void* context, const uint8_t* bytes, size_t length) {
  HTTP_REQ_CONTEXT_WIN32* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(context);
  int32_t have = r->workReceived.load();
  if (r->tooLarge || int64_t(have) + int64_t(length) > kMaxResponse) {
    r->tooLarge = true;
    return false;
  }
  // Room for a closing zero too: the block becomes the result text as it is.
  int64_t capacity = r->dataCapacity;
  while (capacity - have < int64_t(length) + 1) capacity = capacity < 2 ? 2 : capacity * 3 / 2;
  // Capacity grows by half until the new bytes and one spare fit: with 100 held, 90 used and 100
  // arriving, 191 are needed, so 100 goes to 150 and then 225. Sizes below 2 go to 2, since 1 * 3
  // / 2 is 1 again and the loop would not end. The cut still leaves room, because the total was
  // checked above.
  if (capacity > kMaxResponse + 1) capacity = kMaxResponse + 1;
  if (capacity != r->dataCapacity) {
    uint8_t* grown = static_cast<uint8_t*>(MEM_REALLOC(r->data, size_t(capacity)));
    if (!grown) return false;
    r->data = grown;
    r->dataCapacity = int32_t(capacity);
  }
  std::memcpy(r->data + have, bytes, length);
  // Counted after the copy, so the length published never runs ahead of the bytes received.
  r->workReceived.store(have + int32_t(length));
  return true;
}

int32_t HttpThread(CThread* thread) {
  HTTP_REQ_CONTEXT_WIN32* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->Argument);
  char* url = Http_EscapeUrl(r->url);
  HostHttpRequest request{url, "GET", nullptr, nullptr, 0, &r->cancel};
  // The response reuses the data block: send the body from a copy of its own.
  uint8_t* body = nullptr;
  if (r->kind != eHttpKind_Get && r->bodyLength > 0 && r->data) {
    body = static_cast<uint8_t*>(MEM_ALLOC(size_t(r->bodyLength)));
    if (body) std::memcpy(body, r->data, size_t(r->bodyLength));
    request.body = body;
    request.bodyLength = body ? r->bodyLength : 0;
  }
  if (r->kind == eHttpKind_Post) {
    request.verb = "POST";
    request.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
    r->workState.store(eHttpReq_GetSent);
  } else if (r->kind == eHttpKind_Request) {
    // The HTTP_REQ_CONTEXT_FULL constructor sets this kind, and the cast relies on it.
    HTTP_REQ_CONTEXT_FULL* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(r);
    request.verb = full->verb ? full->verb : "GET";
    request.headers = full->headers;
    // The match is exact. Other verbs keep the running state until headers come, and
    // HttpPollThreads leaves the public state alone for that long.
    if (std::strcmp(request.verb, "POST") == 0) r->workState.store(eHttpReq_PostSent);
    else if (std::strcmp(request.verb, "GET") == 0) r->workState.store(eHttpReq_GetSent);
  } else {
    r->workState.store(eHttpReq_GetSent);
  }
  HostHttpSink sink{r, OnHeaders, OnBody};
  HostHttpResult result;
  bool ok = HostHttp_Perform(request, sink, &result);
  if (body) MEM_FREE(body);
  MEM_FREE(url);
  if (result.status != 0) r->workStatus = result.status;
  // Tested before ok: when OnBody refuses the bytes the transfer itself may fail too, and the size
  // is the reason worth reporting.
  if (r->tooLarge) {
    char why[64];
    std::snprintf(why, sizeof why, "the response is larger than %lld MB", static_cast<long long>(kMaxResponse >> 20));
    SetError(r, "InternetReadFile", why);
    return -1;
  }
  if (!ok) {
    const char* function = result.failedStage == eHttpStage_Connect ? "InternetConnect"
                           : result.failedStage == eHttpStage_Read  ? "InternetReadFile"
                                                                    : "HttpSendRequest";
    SetError(r, function, result.error);
    return -1;
  }
  // Written on the worker so that the disk does not hold up the polling thread. An empty body
  // writes no file, and the HTTP status is not looked at.
  if (r->filePath && r->data && r->workReceived.load() > 0) {
    File_CreateParentDirectories(r->filePath);
    r->fileWritten.store(File_WriteWhole(r->filePath, r->data, r->workReceived.load()));
  }
  return 0;
}

// False means just that no slot is free, and the request is untouched. True also covers a thread
// that would not start, and then the request has already been deleted, so callers must not use it
// after true.
bool HttpStartThread(HTTP_REQ_CONTEXT_WIN32* request) {
  if (g_slotCount >= HTTP_THREAD_SLOTS) return false;
  CThread* thread = new CThread();
  if (!thread->Start(HttpThread, request, 0)) {
    DebugConsole->Output("Create Http Thread: error %u\n", unsigned(thread->LastError));
    delete thread;
    Http_DeleteRequest(request);
    return true;
  }
  g_slots[g_slotCount++] = SHttpSlot{thread, request};
  return true;
}

void Start(HTTP_REQ_CONTEXT_WIN32* request, int32_t waitState) {
  if (!HttpStartThread(request)) request->state = waitState;
}

// Moves what the ended worker found into the public fields.
void Finish(HTTP_REQ_CONTEXT_WIN32* r) {
  // Plain fields can be read here because the worker has been joined. The headers are parsed now
  // rather than on the worker, so the parsed result changes on the polling thread.
  r->httpStatus = r->workStatus;
  r->dataLength = r->workReceived.load();
  r->contentLength = r->workContentLength.load();
  if (r->rawHeaders) {
    r->ParseResponseHeaders(r->rawHeaders);
    MEM_FREE(r->rawHeaders);
    r->rawHeaders = nullptr;
  }
  r->failed = r->errorText != nullptr;
  if (r->errorText) DebugConsole->Output("HttpError:%s\n", r->errorText);
  r->state = eHttpReq_Finished;
}

// Starts the requests that have waited longest while slots are free.
void RestartWaiting() {
  while (g_slotCount < HTTP_THREAD_SLOTS) {
    HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r && !oldest; r = r->next)
      if (r->active && (r->state == eHttpReq_WaitPost || r->state == eHttpReq_WaitGet))
        oldest = static_cast<HTTP_REQ_CONTEXT_WIN32*>(r);
    if (!oldest) return;
    // Set before the start, which may delete the request, and so that the next scan does not
    // choose it again. A failed start takes no slot, and the loop goes on.
    oldest->state = eHttpReq_Running;
    HttpStartThread(oldest);
  }
}
}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* requestUrl, int32_t dataSize, HttpProcessFn processFn,
                                               HttpCleanupFn cleanupFn, void* user, const char* body)
    : HTTP_REQ_CONTEXT(requestUrl, dataSize, processFn, cleanupFn, user),
      kind(eHttpKind_Get),
      bodyLength(0),
      errorText(nullptr),
      workState(eHttpReq_Running),
      workReceived(0),
      workContentLength(-1),
      workStatus(0),  // no response yet: a transfer that fails before one reports 0
      rawHeaders(nullptr),
      cancel(false),
      tooLarge(false),
      filePath(nullptr),
      fileWritten(false) {
  // The body travels in the same block that later takes the response, cut to its capacity;
  // bodyLength leaves out the closing zero.
  if (body && data) {
    size_t n = std::strlen(body);
    bodyLength = int32_t(n < size_t(dataCapacity) ? n : size_t(dataCapacity));
    std::memcpy(data, body, size_t(bodyLength));
  }
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  if (filePath) MEM_FREE(filePath);
  if (errorText) MEM_FREE(errorText);
  if (rawHeaders) MEM_FREE(rawHeaders);
}

// Verb and headers are copied because the worker may read them after the caller has returned.
HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* requestUrl, const char* requestVerb,
                                             const char* requestHeaders, int32_t dataSize, HttpProcessFn processFn,
                                             HttpCleanupFn cleanupFn, void* user, const char* body)
    : HTTP_REQ_CONTEXT_WIN32(requestUrl, dataSize, processFn, cleanupFn, user, body),
      verb(requestVerb ? String_Dup(requestVerb) : nullptr),
      headers(requestHeaders ? String_Dup(requestHeaders) : nullptr) {
  kind = eHttpKind_Request;
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
  if (verb) MEM_FREE(verb);
  if (headers) MEM_FREE(headers);
}

char* Http_EscapeUrl(const char* url) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!url) url = "";
  size_t n = std::strlen(url);
  // The caller frees this block with MEM_FREE. In the worst case each byte becomes three, plus the
  // closing zero.
  char* out = static_cast<char*>(MEM_ALLOC(n * 3 + 1));
  char* o = out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p) {
    unsigned char c = *p;
    // Works on bytes, so a two-byte UTF-8 character becomes two escapes: C3 A9 turns into %C3%A9,
    // and a space into %20. The percent sign passes as it is, which keeps escapes already in the
    // URL from being escaped twice.
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>`{}", c) != nullptr) {
      *o++ = '%';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 15];
    } else {
      *o++ = char(c);
    }
  }
  *o = 0;
  return out;
}

namespace {
// The data block holds the body whole, however long it is.
int32_t DataSizeFor(const char* body) {
  size_t n = body ? std::strlen(body) : 0;
  return n > size_t(HTTP_DATA_SIZE) && n < size_t(kMaxResponse) ? int32_t(n) : HTTP_DATA_SIZE;
}
}  // namespace

bool HttpGet(const char* url, HttpProcessFn process, HttpCleanupFn cleanup, void* userData) {
  if (!OpenInternet()) return false;
  HTTP_REQ_CONTEXT_WIN32* r = new HTTP_REQ_CONTEXT_WIN32(url, HTTP_DATA_SIZE, process, cleanup, userData, nullptr);
  bool started = HttpStartThread(r);
  // The request is kept: false here means that it waits, and RestartWaiting starts it once a slot
  // is free.
  if (!started) r->state = eHttpReq_WaitGet;
  return started;
}

bool HttpGetFile(const char* url, const char* path, HttpProcessFn process, HttpCleanupFn cleanup, void* userData) {
  if (!OpenInternet()) return false;
  HTTP_REQ_CONTEXT_WIN32* r = new HTTP_REQ_CONTEXT_WIN32(url, HTTP_DATA_SIZE, process, cleanup, userData, nullptr);
  // Set before the thread starts, because the worker reads it; the kind in HttpPost follows the
  // same rule.
  r->filePath = String_Dup(path ? path : "");
  bool started = HttpStartThread(r);
  if (!started) r->state = eHttpReq_WaitGet;
  return started;
}

bool HttpPost(const char* url, const char* body, HttpProcessFn process, HttpCleanupFn cleanup, void* userData) {
  if (!OpenInternet()) return false;
  HTTP_REQ_CONTEXT_WIN32* r = new HTTP_REQ_CONTEXT_WIN32(url, DataSizeFor(body), process, cleanup, userData, body);
  r->kind = eHttpKind_Post;
  bool started = HttpStartThread(r);
  if (!started) r->state = eHttpReq_WaitPost;
  return started;
}

void HttpRequest(const char* url, const char* verb, const char* headers, const char* body, HttpProcessFn process,
                 HttpCleanupFn cleanup, void* userData) {
  if (!OpenInternet()) return;
  HTTP_REQ_CONTEXT_FULL* r =
      new HTTP_REQ_CONTEXT_FULL(url, verb, headers, DataSizeFor(body), process, cleanup, userData, body);
  Start(r, eHttpReq_WaitGet);
}

void HttpPollThreads() {
  for (int32_t i = 0; i < g_slotCount; ++i) {
    HTTP_REQ_CONTEXT_WIN32* r = g_slots[i].request;
    if (g_slots[i].thread->Running.load() != 0) {
      // Still running: progress for the pump's events.
      int32_t s = r->workState.load();
      if (s != eHttpReq_Running) r->state = s;
      r->dataLength = r->workReceived.load();
      r->contentLength = r->workContentLength.load();
      continue;
    }
    // The join comes first: the plain result fields may be read and the thread object deleted only
    // after it.
    g_slots[i].thread->WaitForExit();
    delete g_slots[i].thread;
    Finish(r);
    // The last slot fills the gap. With A, B and C in the table and A ended, C moves to index 0,
    // the count drops to 2 and index 0 is looked at again.
    g_slots[i] = g_slots[--g_slotCount];
    g_slots[g_slotCount] = SHttpSlot{nullptr, nullptr};
    --i;  // the moved slot is looked at now
  }
  RestartWaiting();
}

void Http_DeleteRequest(HTTP_REQ_CONTEXT* request) {
  Async_Unlink(request);
  // The request never reached the pump, so its user data is still held.
  if (request->cleanup) request->cleanup(request);
  delete request;
}

int32_t Http_RunningCount() { return g_slotCount; }

STARTUP_CODE void Http_Shutdown() {
  // All are cancelled before the first wait, so the workers wind down side by side and not one
  // after another.
  for (int32_t i = 0; i < g_slotCount; ++i) g_slots[i].request->cancel.store(true);
  while (g_slotCount > 0) {
    SHttpSlot slot = g_slots[--g_slotCount];
    slot.thread->WaitForExit();
    delete slot.thread;
    // Finish is not called: the results are dropped, and of the request's callbacks just the
    // cleanup function runs.
    Http_DeleteRequest(slot.request);
  }
  // Requests still waiting for a slot would otherwise start in the next game.
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r;) {
    HTTP_REQ_CONTEXT* next = r->next;
    if (r->state == eHttpReq_WaitPost || r->state == eHttpReq_WaitGet) Http_DeleteRequest(r);
    r = next;
  }
}
