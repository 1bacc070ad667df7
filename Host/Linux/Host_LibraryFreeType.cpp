/*
 * Holds FreeType's function table, filled by the first HostFreeType_Open(); until that answers
 * true, no call may go through the table.
 */
#include "Host/Linux/Host_LibraryFreeType.h"

SHostFreeType FreeType;

namespace {
#define FREETYPE_ENTRY(name) HOST_LIBRARY_ENTRY(FreeType, name)
const SHostLibraryFunction kFunctions[] = {HOST_FREETYPE_FUNCTIONS(FREETYPE_ENTRY)};
CHostLibrary g_library("libfreetype.so.6", "font files", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostFreeType_Open() { return g_library.Open(); }
bool HostFreeType_IsOpen() { return g_library.IsOpen(); }
