// giflib's functions as the GIF reader calls them, opened on first use (see Host_Library.h); calls
// read `Gif.DGifCloseFile(...)`.
#pragma once
#include <gif_lib.h>

#include "Host/Linux/Host_Library.h"

#define HOST_GIF_FUNCTIONS(X) \
  X(DGifCloseFile) X(DGifGetExtension) X(DGifGetExtensionNext) X(DGifGetImageDesc) X(DGifGetLine) \
  X(DGifGetRecordType) X(DGifOpen)

struct SHostGIF {
  HOST_GIF_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostGIF Gif;

// Opens libgif.so.7 the first time (thread-safe); false, with the loader's
// message naming the library printed once, when it cannot be opened or
// lacks a function.
bool HostGIF_Open();
// True once opened; never opens.
bool HostGIF_IsOpen();
