/*
 * Holds mpg123's function table and its opener; a failed first open is remembered, so later calls
 * answer false without trying again.
 */
#include "Host/Linux/Host_LibraryMPG123.h"

SHostMPG123 Mpg123;

namespace {
#define MPG123_ENTRY(name) HOST_LIBRARY_ENTRY(Mpg123, name)
const SHostLibraryFunction kFunctions[] = {HOST_MPG123_FUNCTIONS(MPG123_ENTRY)};
CHostLibrary g_library("libmpg123.so.0", "MP3 music", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostMPG123_Open() { return g_library.Open(); }
bool HostMPG123_IsOpen() { return g_library.IsOpen(); }
