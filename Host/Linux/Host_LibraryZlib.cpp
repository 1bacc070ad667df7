/*
 * Loads zlib's functions into one table at run time; call through Zlib only after HostZlib_Open
 * succeeds.
 */
#include "Host/Linux/Host_LibraryZlib.h"

SHostZlib Zlib;

namespace {
// Supplies the table, since HOST_ZLIB_FUNCTIONS hands its X only a name.
#define ZLIB_ENTRY(name) HOST_LIBRARY_ENTRY(Zlib, name)
const SHostLibraryFunction kFunctions[] = {HOST_ZLIB_FUNCTIONS(ZLIB_ENTRY)};
CHostLibrary g_library("libz.so.1", "compressed data", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostZlib_Open() { return g_library.Open(); }
bool HostZlib_IsOpen() { return g_library.IsOpen(); }
