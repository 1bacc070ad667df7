// The rendering device over OpenGL (compatibility profile, fixed function).
// Every colour surface is a texture with a framebuffer object, its rows kept
// in the engine's order (row 0 at the top), so uploads need no flipping. The
// back buffer is the window's own framebuffer when the window can hold it
// (same size, no multisampling): frames are drawn straight into it, and only
// read-back turns its rows over. Otherwise it is a framebuffer object that
// Present resolves and turns over into the window.
#pragma once
#include "Host/Host_GLContext.h"
#include "Host/Host_RenderDevice.h"

// Null when the context cannot be made current or lacks framebuffer objects.
IHostRenderDevice* HostRender_CreateGLDevice(IHostGLContext* context, const char** error);
void HostRender_DestroyDevice(IHostRenderDevice* device);
// The renderer's name as the driver gives it (the adapter check reads it);
// "" without a current context.
const char* HostRender_GLAdapterName();
// Why the OpenGL library could not be opened (named, with the loader's
// reason); "" when it opened or was never needed.
const char* HostRender_GLLibraryError();
