#include "Host/Host_Http.h"

#include <curl/curl.h>

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Host/Linux/Host_LibraryCurl.h"

const char* const HOST_HTTP_USER_AGENT = "Loomcraft HTTP";

namespace {
std::once_flag g_initOnce;
bool g_initialised = false;

struct Transfer {
  CURL* curl;
  const HostHttpSink* sink;
  std::string headerText;
  bool headersSent;
  bool bodyStarted;
  bool refusedPlain;
};

void SendHeaders(Transfer* t) {
  if (t->headersSent) return;
  t->headersSent = true;
  long status = 0;
  Curl.curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  if (Curl.curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (t->sink->headers)
    t->sink->headers(t->sink->context, t->headerText.c_str(), t->headerText.size(), int32_t(status), int64_t(length));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Each response of a redirect chain starts with a status line: keep the last one's headers.
  if (n >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
    t->headerText.clear();
    t->headersSent = false;
  }
  t->headerText.append(data, n);
  if (n <= 2 && (data[0] == '\r' || data[0] == '\n')) {
    long status = 0;
    Curl.curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // Interim and redirect responses are not the answer.
    bool redirect = status >= 300 && status < 400 && t->headerText.find("\nLocation:") != std::string::npos;
    bool redirectLower = status >= 300 && status < 400 && t->headerText.find("\nlocation:") != std::string::npos;
    if (status >= 200 && !redirect && !redirectLower) SendHeaders(t);
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  SendHeaders(t);
  if (n == 0) return 0;
  if (t->sink->body && !t->sink->body(t->sink->context, reinterpret_cast<const uint8_t*>(data), n)) return 0;
  return n;
}

// A redirect to a url that must be secure but says http is refused before
// anything is sent on its connection.
int OnPrerequest(void* user, char*, char*, int, int) {
  Transfer* t = static_cast<Transfer*>(user);
  char* url = nullptr;
  char* scheme = nullptr;
  Curl.curl_easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &url);
  Curl.curl_easy_getinfo(t->curl, CURLINFO_SCHEME, &scheme);
  t->refusedPlain = url && HostHttp_UsesTls(url) && !(scheme && strcasecmp(scheme, "https") == 0);
  return t->refusedPlain ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const std::atomic<bool>* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

// Where the scheme's "://" ends, or 0 when the url has no scheme.
size_t SchemeEnd(const char* url) {
  size_t i = 0;
  while (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.') ++i;
  return i > 0 && std::strncmp(url + i, "://", 3) == 0 ? i + 3 : 0;
}

// The url fetched: one that must be secure but says http (or no scheme) is
// fetched as https, so the library makes the TLS handshake and its checks.
std::string FetchedUrl(const char* url) {
  if (!HostHttp_UsesTls(url) || strncasecmp(url, "https://", 8) == 0) return url;
  size_t end = SchemeEnd(url);
  if (end != 0 && !(end == 7 && strncasecmp(url, "http://", 7) == 0)) return url;  // not ours to change
  return std::string("https://") + (url + end);
}

int32_t StageOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return eHttpStage_None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: return eHttpStage_Connect;
    case CURLE_WRITE_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING: return eHttpStage_Read;
    default: return eHttpStage_Send;
  }
}
}  // namespace

bool HostHttp_UsesTls(const char* url) {
  if (!url) return false;
  if (strncasecmp(url, "https://", 8) == 0) return true;
  // The authority runs to the path, query or fragment; its port follows the
  // host (after the bracketed address of IPv6) and the user part before '@'.
  const char* start = url + SchemeEnd(url);
  const char* end = start + std::strcspn(start, "/?#");
  const char* host = start;
  for (const char* p = start; p < end; ++p)
    if (*p == '@') host = p + 1;
  const char* colon = nullptr;
  if (*host == '[') {
    const char* close = static_cast<const char*>(std::memchr(host, ']', size_t(end - host)));
    if (close && close + 1 < end && close[1] == ':') colon = close + 1;
  } else {
    colon = static_cast<const char*>(std::memchr(host, ':', size_t(end - host)));
  }
  if (!colon || colon + 1 == end) return false;
  long port = 0;
  for (const char* p = colon + 1; p < end; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    port = port * 10 + (*p - '0');
    if (port > 65535) return false;
  }
  return port == 443;
}

bool HostHttp_Init() {
  // Requests start on the main thread and run on workers: open and start the
  // library once, whichever comes first.
  std::call_once(g_initOnce, [] {
    g_initialised = HostCurl_Open() && Curl.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return g_initialised;
}

bool HostHttp_Perform(const HostHttpRequest& request, const HostHttpSink& sink, HostHttpResult* result) {
  result->status = 0;
  result->failedStage = eHttpStage_None;
  result->error[0] = '\0';
  if (!HostHttp_Init()) {
    result->failedStage = eHttpStage_Connect;
    const char* why = HostCurl_Error()[0] ? HostCurl_Error() : "the HTTP library could not start";
    std::snprintf(result->error, sizeof result->error, "%.*s", int(sizeof result->error - 1), why);
    return false;
  }
  CURL* curl = Curl.curl_easy_init();
  if (!curl) {
    result->failedStage = eHttpStage_Connect;
    std::snprintf(result->error, sizeof result->error, "the HTTP library could not start a transfer");
    return false;
  }
  Transfer t{curl, &sink, std::string(), false, false, false};
  char errorText[CURL_ERROR_SIZE] = "";
  const char* verb = request.verb ? request.verb : "GET";
  bool hasBody = request.body && request.bodyLength > 0;
  bool isGet = std::strcmp(verb, "GET") == 0, isPost = std::strcmp(verb, "POST") == 0;
  // A HEAD answer announces a body it never sends: the transfer ends with the headers.
  bool isHead = std::strcmp(verb, "HEAD") == 0;
  curl_slist* headers = nullptr;
  bool givenType = false, givenExpect = false;
  if (request.headers) {
    // One list entry per line; empty lines are skipped.
    const char* p = request.headers;
    while (*p) {
      const char* end = p;
      while (*end && *end != '\r' && *end != '\n') ++end;
      if (end > p) headers = Curl.curl_slist_append(headers, std::string(p, size_t(end - p)).c_str());
      givenType = givenType || (end - p >= 13 && strncasecmp(p, "Content-Type:", 13) == 0);
      givenExpect = givenExpect || (end - p >= 7 && strncasecmp(p, "Expect:", 7) == 0);
      while (*end == '\r' || *end == '\n') ++end;
      p = end;
    }
  }
  if (isPost || hasBody) {
    // A body goes with the caller's headers only: the library's own form type
    // and its wait for "100 Continue" are switched off.
    if (!givenType) headers = Curl.curl_slist_append(headers, "Content-Type:");
    if (!givenExpect) headers = Curl.curl_slist_append(headers, "Expect:");
  }
  std::string url = FetchedUrl(request.url ? request.url : "");
  Curl.curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  Curl.curl_easy_setopt(curl, CURLOPT_USERAGENT, HOST_HTTP_USER_AGENT);
  Curl.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  Curl.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A secure request stays secure through its redirects.
  bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
  Curl.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  Curl.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  Curl.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  Curl.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  Curl.curl_easy_setopt(curl, CURLOPT_TIMEOUT, HOST_HTTP_TOTAL_SECONDS);
  Curl.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl.curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, HOST_HTTP_LOW_SPEED_SECONDS);
  Curl.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  Curl.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  Curl.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
  Curl.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  Curl.curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnPrerequest);
  Curl.curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
  Curl.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  Curl.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  Curl.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  Curl.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  if (headers) Curl.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (isGet && !hasBody) {
    Curl.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (isPost) {
    Curl.curl_easy_setopt(curl, CURLOPT_POST, 1L);
    Curl.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hasBody ? request.bodyLength : 0));
    Curl.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hasBody ? reinterpret_cast<const char*>(request.body) : "");
  } else {
    // Every verb sends the body it is given, GET included.
    Curl.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb);
    if (hasBody) {
      Curl.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
      Curl.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body));
    }
  }
  // After the body options, which would switch it off again.
  if (isHead) Curl.curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  CURLcode code = Curl.curl_easy_perform(curl);
  if (code == CURLE_OK) SendHeaders(&t);
  long status = 0;
  Curl.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result->status = int32_t(status);
  if (code != CURLE_OK) {
    // Once the answer's headers are in, whatever fails fails while reading.
    result->failedStage = t.headersSent ? eHttpStage_Read : StageOf(code);
    if (t.refusedPlain)
      std::snprintf(result->error, sizeof result->error, "a redirect to port 443 over plain http was refused");
    else
      std::snprintf(result->error, sizeof result->error, "%s%s%s", Curl.curl_easy_strerror(code),
                    errorText[0] ? " - " : "", errorText);
  }
  Curl.curl_slist_free_all(headers);
  Curl.curl_easy_cleanup(curl);
  return code == CURLE_OK;
}
