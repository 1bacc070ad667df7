// giflib's functions as the GIF reader calls them, opened on first use (Host_LibraryCodecs.h);
// calls read `Gif.DGifCloseFile(...)`.
#pragma once
#include <gif_lib.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

#define HOST_GIF_FUNCTIONS(X) \
  X(DGifCloseFile) X(DGifGetExtension) X(DGifGetExtensionNext) X(DGifGetImageDesc) X(DGifGetLine) \
  X(DGifGetRecordType) X(DGifOpen)

struct SHostGIF {
  HOST_GIF_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostGIF Gif;
