/*
 * Holds libzip's function table and its opener; zip.h comes first to declare the functions the
 * table is typed after.
 */
#include <zip.h>

#include "Host/Linux/Host_LibraryZip.h"

SHostZip Zip;

namespace {
#define ZIP_ENTRY(name) HOST_LIBRARY_ENTRY(Zip, name)
const SHostLibraryFunction kZipFunctions[] = {HOST_ZIP_FUNCTIONS(ZIP_ENTRY)};
CHostLibrary g_zipLibrary(HOST_SONAME_ZIP, "zip archives", kZipFunctions, sizeof kZipFunctions / sizeof kZipFunctions[0]);
}  // namespace

bool HostZip_Open() { return g_zipLibrary.Open(); }
