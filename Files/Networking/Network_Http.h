// HTTP and HTTPS requests on worker threads, at most 8 at a time; requests
// that find every slot busy wait and start, oldest first, as slots free. A
// worker writes only its own request record; the main thread's per-frame poll
// moves what the worker found into the request's public fields and builds the
// header map, so no worker touches the engine's tables.
#pragma once
#include <atomic>
#include <cstdint>

#include "Files/Support/Support_Async.h"

class CThread;

constexpr int32_t HTTP_THREAD_SLOTS = 8;
constexpr int32_t HTTP_DATA_SIZE = 131072;
constexpr int32_t HTTP_ERROR_SIZE = 512;
// The most one response may hold: a longer body (or a longer announced one)
// fails the request, so a server that never ends its body cannot exhaust memory.
constexpr int64_t HTTP_MAX_RESPONSE = int64_t(128) << 20;

enum HttpKind : int32_t { eHttpKind_Get = 0, eHttpKind_Post = 1, eHttpKind_Request = 2 };

struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
  HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t dataSize, HttpProcessFn process, HttpCleanupFn cleanup,
                         void* userData, const char* body);
  ~HTTP_REQ_CONTEXT_WIN32() override;

  int32_t kind;
  int32_t bodyLength;
  char* errorText;  // HTTP_ERROR_SIZE bytes from the first error; null when none

  // Written by the worker while it runs; the poll copies them out.
  std::atomic<int32_t> workState;
  std::atomic<int32_t> workReceived;
  std::atomic<int32_t> workContentLength;
  int32_t workStatus;
  char* rawHeaders;  // the response's header block, for the main thread to parse
  std::atomic<bool> cancel;  // set by the main thread to end the transfer
  bool tooLarge;  // the worker's: the body passed HTTP_MAX_RESPONSE
  // A download to a file: the worker writes the whole body to this path (its
  // folders made first), so no frame waits on the disk; null otherwise.
  char* filePath;
  std::atomic<bool> fileWritten;
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
  HTTP_REQ_CONTEXT_FULL(const char* url, const char* verb, const char* headers, int32_t dataSize,
                        HttpProcessFn process, HttpCleanupFn cleanup, void* userData, const char* body);
  ~HTTP_REQ_CONTEXT_FULL() override;

  char* verb;
  char* headers;
};

// The url as requested: bytes the URL syntax does not allow (controls, space,
// non-ASCII and "<>`{}) percent-escaped, as browsers send them; escapes already
// there are kept. New text (tracked).
char* Http_EscapeUrl(const char* url);

// True when a thread was started (or its start failed), false when it waits.
bool HttpGet(const char* url, HttpProcessFn process, HttpCleanupFn cleanup, void* userData);
// As HttpGet, the body written to path (already mapped to the save area) by the worker.
bool HttpGetFile(const char* url, const char* path, HttpProcessFn process, HttpCleanupFn cleanup, void* userData);
bool HttpPost(const char* url, const char* body, HttpProcessFn process, HttpCleanupFn cleanup, void* userData);
void HttpRequest(const char* url, const char* verb, const char* headers, const char* body, HttpProcessFn process,
                 HttpCleanupFn cleanup, void* userData);
// The per-frame poll, before the asynchronous stage walks the request list.
void HttpPollThreads();
// Unlinks, runs the clean-up and deletes a request the pump never finished.
void Http_DeleteRequest(HTTP_REQ_CONTEXT* request);
// Threads now running.
int32_t Http_RunningCount();
// Cancels every running transfer, waits for its worker (a cancelled transfer
// ends within about a second) and deletes its request (end of the game, tests).
void Http_Shutdown();
