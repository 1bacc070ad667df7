/*
 * Holds giflib's function table and the one library object whose first open resolves each listed
 * function into it.
 */
#include "Host/Linux/Host_LibraryGIF.h"

SHostGIF Gif;

namespace {
#define GIF_ENTRY(name) HOST_LIBRARY_ENTRY(Gif, name)
const SHostLibraryFunction kFunctions[] = {HOST_GIF_FUNCTIONS(GIF_ENTRY)};
CHostLibrary g_library("libgif.so.7", "GIF images", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostGIF_Open() { return g_library.Open(); }
bool HostGIF_IsOpen() { return g_library.IsOpen(); }
