// mpg123's functions as the MP3 music player calls them, opened on first use
// (Host_LibraryCodecs.h); calls read `Mpg123.mpg123_close(...)`.
#pragma once
#include <mpg123.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

#define HOST_MPG123_FUNCTIONS(X) \
  X(mpg123_close) X(mpg123_delete) X(mpg123_format) X(mpg123_format_none) X(mpg123_getformat) X(mpg123_init) \
  X(mpg123_new) X(mpg123_open) X(mpg123_param) X(mpg123_plain_strerror) X(mpg123_read) X(mpg123_seek) \
  X(mpg123_strerror)

struct SHostMPG123 {
  HOST_MPG123_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostMPG123 Mpg123;
