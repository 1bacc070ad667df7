// zlib's functions as the stream reader calls them, opened on first use (Host_LibraryCodecs.h);
// calls read `Zlib.inflate(...)`.
#pragma once
#include <zlib.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

#define HOST_ZLIB_FUNCTIONS(X) \
  X(inflate) X(inflateEnd) X(inflateInit_)

struct SHostZlib {
  HOST_ZLIB_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostZlib Zlib;
