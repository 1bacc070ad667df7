// zlib's functions as the stream reader calls them, opened on first use (see Host_Library.h); calls
// read `Zlib.inflate(...)`.
#pragma once
#include <zlib.h>

#include "Host/Linux/Host_Library.h"

#define HOST_ZLIB_FUNCTIONS(X) \
  X(inflate) X(inflateEnd) X(inflateInit_)

struct SHostZlib {
  HOST_ZLIB_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostZlib Zlib;

// Opens libz.so.1 the first time (thread-safe); false, with the loader's
// message naming the library printed once, when it cannot be opened or
// lacks a function.
bool HostZlib_Open();
// True once opened; never opens.
bool HostZlib_IsOpen();
