/*
 * Holds json-c's function table, which must be opened here before any call or
 * json_object_object_foreach loop goes through it.
 */
#include "Host/Linux/Host_LibraryJson.h"

SHostJson JsonC;

namespace {
#define JSON_ENTRY(name) HOST_LIBRARY_ENTRY(JsonC, name)
const SHostLibraryFunction kFunctions[] = {HOST_JSON_FUNCTIONS(JSON_ENTRY)};
CHostLibrary g_library("libjson-c.so.5", "JSON", kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}  // namespace

bool HostJson_Open() { return g_library.Open(); }
bool HostJson_IsOpen() { return g_library.IsOpen(); }
