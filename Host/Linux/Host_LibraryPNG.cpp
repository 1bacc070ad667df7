/*
 * Holds libpng's function table and the library object that fills it, sharing one function list
 * between members and entries.
 */
#include "Host/Linux/Host_LibraryPNG.h"

SHostPNG Png;

namespace {
#define PNG_ENTRY(name) HOST_LIBRARY_ENTRY(Png, name)
const SHostLibraryFunction kFunctions[] = {HOST_PNG_FUNCTIONS(PNG_ENTRY)};
CHostLibrary g_library("libpng16.so.16", "PNG images", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostPNG_Open() { return g_library.Open(); }
bool HostPNG_IsOpen() { return g_library.IsOpen(); }
