/*
 * Holds libjpeg's function table and opens the library into it; the unnamed namespace lets other
 * files reuse the names kFunctions and g_library.
 */
#include "Host/Linux/Host_LibraryJPEG.h"

SHostJPEG Jpeg;

namespace {
#define JPEG_ENTRY(name) HOST_LIBRARY_ENTRY(Jpeg, name)
const SHostLibraryFunction kFunctions[] = {HOST_JPEG_FUNCTIONS(JPEG_ENTRY)};
CHostLibrary g_library("libjpeg.so.62", "JPEG images", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostJPEG_Open() { return g_library.Open(); }
bool HostJPEG_IsOpen() { return g_library.IsOpen(); }
