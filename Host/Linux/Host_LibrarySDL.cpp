/*
 * Holds SDL2's function table, its opener and its failure message. SDL.h must come before the
 * table's header, which uses SDL_bool and SDL_Window without including it.
 */
#include <SDL.h>

#include "Host/Linux/Host_LibrarySDL.h"
#include "Platform/StartupCode.h"

SHostSDL Sdl;

namespace {
#define SDL_ENTRY(name) HOST_LIBRARY_ENTRY(Sdl, name)
const SHostLibraryFunction kSDLFunctions[] = {HOST_SDL_FUNCTIONS(SDL_ENTRY)};
CHostLibrary g_sdlLibrary(HOST_SONAME_SDL, "the window, input and dialogs", kSDLFunctions,
                          sizeof kSDLFunctions / sizeof kSDLFunctions[0]);
}  // namespace

STARTUP_CODE bool HostSDL_Open() { return g_sdlLibrary.Open(); }
bool HostSDL_IsOpen() { return g_sdlLibrary.IsOpen(); }
const char* HostSDL_Error() { return g_sdlLibrary.Error(); }
