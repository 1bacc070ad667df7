// mpg123's functions as the MP3 music player calls them, opened on first use (see Host_Library.h);
// calls read `Mpg123.mpg123_close(...)`.
#pragma once
#include <mpg123.h>

#include "Host/Linux/Host_Library.h"

#define HOST_MPG123_FUNCTIONS(X) \
  X(mpg123_close) X(mpg123_delete) X(mpg123_format) X(mpg123_format_none) X(mpg123_getformat) X(mpg123_init) \
  X(mpg123_new) X(mpg123_open) X(mpg123_param) X(mpg123_plain_strerror) X(mpg123_read) X(mpg123_seek) \
  X(mpg123_strerror)

struct SHostMPG123 {
  HOST_MPG123_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostMPG123 Mpg123;

// Opens libmpg123.so.0 the first time (thread-safe); false, with the loader's
// message naming the library printed once, when it cannot be opened or
// lacks a function.
bool HostMPG123_Open();
// True once opened; never opens.
bool HostMPG123_IsOpen();
