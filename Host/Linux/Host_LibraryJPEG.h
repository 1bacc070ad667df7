// libjpeg's functions as the JPEG reader calls them, opened on first use (see Host_Library.h);
// calls read `Jpeg.jpeg_CreateDecompress(...)`.
#pragma once
#include <cstdio>
#include <jpeglib.h>

#include "Host/Linux/Host_Library.h"

#define HOST_JPEG_FUNCTIONS(X) \
  X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_finish_decompress) X(jpeg_read_header) \
  X(jpeg_read_scanlines) X(jpeg_resync_to_restart) X(jpeg_start_decompress) X(jpeg_std_error)

struct SHostJPEG {
  HOST_JPEG_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostJPEG Jpeg;

// Opens libjpeg.so.62 the first time (thread-safe); false, with the loader's
// message naming the library printed once, when it cannot be opened or
// lacks a function.
bool HostJPEG_Open();
// True once opened; never opens.
bool HostJPEG_IsOpen();
