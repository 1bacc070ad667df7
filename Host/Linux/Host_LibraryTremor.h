// Tremor's functions as the Ogg Vorbis decoder calls them, opened on first use (see
// Host_Library.h); calls read `Tremor.ov_clear(...)`.
#pragma once
#include <tremor/ivorbisfile.h>

#include "Host/Linux/Host_Library.h"

#define HOST_TREMOR_FUNCTIONS(X) \
  X(ov_clear) X(ov_info) X(ov_open) X(ov_open_callbacks) X(ov_pcm_total) X(ov_raw_seek) X(ov_read) \
  X(ov_time_seek)

struct SHostTremor {
  HOST_TREMOR_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostTremor Tremor;

// Opens libvorbisidec.so.1 the first time (thread-safe); false, with the loader's
// message naming the library printed once, when it cannot be opened or
// lacks a function.
bool HostTremor_Open();
// True once opened; never opens.
bool HostTremor_IsOpen();
