// An OpenGL context the GL rendering device draws with. The game window is
// made by the window code; this only wraps a context on it, or on a hidden
// window of its own for headless runs and tests.
#pragma once
#include <cstdint>

class IHostGLContext {
 public:
  virtual ~IHostGLContext() {}
  virtual bool MakeCurrent() = 0;
  virtual void SwapBuffers() = 0;
  // The size of the window's own framebuffer as it really is: a surface the
  // driver cannot resize (SDL's offscreen driver) keeps its first size.
  virtual void GetDrawableSize(int32_t* width, int32_t* height) = 0;
  // Swap interval: 0 immediate, 1 wait for the vertical blank. False when the
  // driver refuses it.
  virtual bool SetSwapInterval(int32_t interval) = 0;
  virtual int32_t GetSwapInterval() = 0;
};

// Asks for the window framebuffer the GL device draws into directly (depth
// and stencil with the colour); before the window is made.
void HostGL_PrepareWindowAttributes();

// A context on a window made elsewhere (an SDL_Window). Null with the reason
// in *error when no context can be made.
IHostGLContext* HostGL_CreateForWindow(void* sdlWindow, const char** error);
// A context on a hidden window of its own. Without a display it asks for
// SDL's offscreen driver (EGL); null with the reason when that fails too.
IHostGLContext* HostGL_CreateOffscreen(int32_t width, int32_t height, const char** error);
void HostGL_Destroy(IHostGLContext* context);
