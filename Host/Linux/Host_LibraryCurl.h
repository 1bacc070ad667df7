// libcurl's functions as the HTTP client calls them, opened on the first
// request (see Host_Library.h). Include after <curl/curl.h>; calls read
// `Curl.curl_easy_init()`.
#pragma once
#include "Host/Linux/Host_Library.h"

#define HOST_CURL_FUNCTIONS(X)                                                                               \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)      \
  X(curl_easy_perform) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)
struct SHostCurl {
  HOST_CURL_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostCurl Curl;

// Opens libcurl the first time (thread-safe); false, with the message printed
// once, when it cannot be opened or lacks a function.
bool HostCurl_Open();
// Why the open failed, naming the library; "" when it did not fail.
const char* HostCurl_Error();
