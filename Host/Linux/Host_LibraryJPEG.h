// libjpeg's functions as the JPEG reader calls them, opened on first use (Host_LibraryCodecs.h);
// calls read `Jpeg.jpeg_CreateDecompress(...)`.
#pragma once
#include <cstdio>
#include <jpeglib.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

#define HOST_JPEG_FUNCTIONS(X) \
  X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_finish_decompress) X(jpeg_read_header) \
  X(jpeg_read_scanlines) X(jpeg_resync_to_restart) X(jpeg_start_decompress) X(jpeg_std_error)

struct SHostJPEG {
  HOST_JPEG_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostJPEG Jpeg;
