/*
 * Holds libcurl's function table and opens the library into it on request. curl.h comes first
 * because the table's member types are taken from its declarations.
 */
#include <curl/curl.h>

#include "Host/Linux/Host_LibraryCurl.h"

SHostCurl Curl;

namespace {
#define CURL_ENTRY(name) HOST_LIBRARY_ENTRY(Curl, name)
const SHostLibraryFunction kCurlFunctions[] = {HOST_CURL_FUNCTIONS(CURL_ENTRY)};
CHostLibrary g_curlLibrary(HOST_SONAME_CURL, "HTTP requests", kCurlFunctions,
                           sizeof kCurlFunctions / sizeof kCurlFunctions[0]);
}  // namespace

bool HostCurl_Open() { return g_curlLibrary.Open(); }
const char* HostCurl_Error() { return g_curlLibrary.Error(); }
