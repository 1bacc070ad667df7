/*
 * Fills the single table AL from two libraries, each with its own function list and library
 * object.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include "Host/Linux/Host_LibraryOpenAL.h"

SHostOpenAL AL;

namespace {
#define AL_ENTRY(name) HOST_LIBRARY_ENTRY(AL, name)
const SHostLibraryFunction kOpenALFunctions[] = {HOST_OPENAL_FUNCTIONS(AL_ENTRY)};
const SHostLibraryFunction kAlutFunctions[] = {HOST_ALUT_FUNCTIONS(AL_ENTRY)};
CHostLibrary g_openALLibrary(HOST_SONAME_OPENAL, "sound", kOpenALFunctions,
                             sizeof kOpenALFunctions / sizeof kOpenALFunctions[0]);
CHostLibrary g_alutLibrary(HOST_SONAME_ALUT, "sound", kAlutFunctions, sizeof kAlutFunctions / sizeof kAlutFunctions[0]);
}  // namespace

// freealut is tried only once OpenAL is open, so at most one of the two fails and prints a
// message.
bool HostOpenAL_Open() { return g_openALLibrary.Open() && g_alutLibrary.Open(); }
const char* HostOpenAL_Error() {
  // An empty first message means OpenAL did not fail, so freealut's is the one to report.
  return g_openALLibrary.Error()[0] ? g_openALLibrary.Error() : g_alutLibrary.Error();
}
