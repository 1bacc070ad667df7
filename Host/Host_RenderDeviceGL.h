// The rendering device over OpenGL (compatibility profile, fixed function).
// Every colour surface is a texture with a framebuffer object; the back
// buffer is one too and Present copies it into the window. Rows are kept in
// the engine's order (row 0 at the top), so read-back and uploads need no
// flipping; only Present turns the picture for the window.
#pragma once
#include "Host/Host_GLContext.h"
#include "Host/Host_RenderDevice.h"

// Null when the context cannot be made current or lacks framebuffer objects.
IHostRenderDevice* HostRender_CreateGLDevice(IHostGLContext* context, const char** error);
void HostRender_DestroyDevice(IHostRenderDevice* device);
