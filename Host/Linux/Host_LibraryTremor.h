// Tremor's functions as the Ogg Vorbis decoder calls them, opened on first use
// (Host_LibraryCodecs.h); calls read `Tremor.ov_clear(...)`.
#pragma once
#include <tremor/ivorbisfile.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

#define HOST_TREMOR_FUNCTIONS(X) \
  X(ov_clear) X(ov_info) X(ov_open) X(ov_open_callbacks) X(ov_pcm_total) X(ov_raw_seek) X(ov_read) \
  X(ov_time_seek)

struct SHostTremor {
  HOST_TREMOR_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostTremor Tremor;
