/*
 * Holds Tremor's function table and opens the library into it on the first HostTremor_Open(),
 * whose result later calls repeat.
 */
#include "Host/Linux/Host_LibraryTremor.h"

SHostTremor Tremor;

namespace {
#define TREMOR_ENTRY(name) HOST_LIBRARY_ENTRY(Tremor, name)
const SHostLibraryFunction kFunctions[] = {HOST_TREMOR_FUNCTIONS(TREMOR_ENTRY)};
CHostLibrary g_library("libvorbisidec.so.1", "Ogg Vorbis sound", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostTremor_Open() { return g_library.Open(); }
bool HostTremor_IsOpen() { return g_library.IsOpen(); }
