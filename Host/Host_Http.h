// The host's HTTP client: one blocking request on the calling thread (an HTTP
// worker), with TLS verification on and the engine's user agent. Only this
// module sees the HTTP library.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct HostHttpRequest {
  const char* url;
  const char* verb;          // "GET", "POST" or any other method
  const char* headers;       // lines of "name: value\r\n", or null: with a body,
                             // no Content-Type but the one given here is sent
  const uint8_t* body;       // null or bodyLength bytes
  int32_t bodyLength;
  // Set by the owner to end the transfer early (game end, restart); null: none.
  const std::atomic<bool>* cancel;
};

// A transfer ends when it takes longer than this in all, or moves less than
// one byte a second for the low-speed time: a stalled server cannot hold a
// worker for ever.
constexpr long HOST_HTTP_TOTAL_SECONDS = 600;
constexpr long HOST_HTTP_LOW_SPEED_SECONDS = 60;

// Called on the requesting thread. headers receives the raw header block of
// the final response (status line included, CR LF lines) once it is complete,
// with the status and the announced length (-1 when none). body receives the
// response in pieces; answering false stops the transfer.
struct HostHttpSink {
  void* context;
  void (*headers)(void* context, const char* text, size_t length, int32_t status, int64_t contentLength);
  bool (*body)(void* context, const uint8_t* bytes, size_t length);
};

enum HostHttpStage : int32_t { eHttpStage_None = 0, eHttpStage_Connect = 1, eHttpStage_Send = 2, eHttpStage_Read = 3 };

struct HostHttpResult {
  int32_t status;     // 0 when no response arrived
  int32_t failedStage;  // eHttpStage_None on success
  char error[256];    // the library's text of the failure
};

// Opens the HTTP library and starts it, once per process from any thread;
// false (with the library's message printed) when it cannot be opened.
// HostHttp_Perform calls it too.
bool HostHttp_Init();
// The user agent every request sends.
extern const char* const HOST_HTTP_USER_AGENT;
// True when the url is fetched over TLS, with the certificate checks of
// https: its scheme is https, or it names port 443 whatever its scheme.
bool HostHttp_UsesTls(const char* url);
// True when the transfer ran to its end. A secure request never follows a
// redirect to plain http, and no redirect sends plain http to port 443.
bool HostHttp_Perform(const HostHttpRequest& request, const HostHttpSink& sink, HostHttpResult* result);
