// Holds OpenGL's function table and its opener. This define must precede glext.h, which otherwise
// leaves out the prototypes the table takes its member types from.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "Host/Linux/Host_LibraryGL.h"

SHostGL GL;

namespace {
#define GL_ENTRY(name) HOST_LIBRARY_ENTRY(GL, name)
const SHostLibraryFunction kGLFunctions[] = {HOST_GL_FUNCTIONS(GL_ENTRY)};
CHostLibrary g_glLibrary(HOST_SONAME_GL, "drawing", kGLFunctions, sizeof kGLFunctions / sizeof kGLFunctions[0]);
}  // namespace

bool HostGL_Open() { return g_glLibrary.Open(); }
bool HostGL_IsOpen() { return g_glLibrary.IsOpen(); }
const char* HostGL_Error() { return g_glLibrary.Error(); }
