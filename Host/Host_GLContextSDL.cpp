/*
 * Wraps an SDL window and an OpenGL 2.1 compatibility context as one object, either on a window
 * handed in or on a hidden one made here. Both ways of creating meet in Wrap, which makes the
 * context and builds the object in memory from MEM_ALLOC; HostGL_Destroy undoes that. An ownership
 * flag decides whether the window and the video subsystem go with the object. Framebuffer
 * attributes have to be set before the window exists, context attributes before the context does.
 */
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Host/Host_GLContext.h"
#include "Host/Host_Window.h"
#include "Host/Linux/Host_LibrarySDL.h"
#include "Platform/MemoryManager.h"

namespace {
class CSDLGLContext : public IHostGLContext {
 public:
  CSDLGLContext(SDL_Window* window, SDL_GLContext context, bool ownsWindow)
      : window_(window), context_(context), ownsWindow_(ownsWindow) {
    const char* driver = Sdl.SDL_GetCurrentVideoDriver();
    // The offscreen driver's surface is made once at the window's first size.
    fixedSize_ = driver && strcmp(driver, "offscreen") == 0;
    // Also the answer GetDrawableSize falls back on once the game window is gone.
    Sdl.SDL_GL_GetDrawableSize(window_, &fixedW_, &fixedH_);
  }
  ~CSDLGLContext() override {
    // The context goes before its window; quitting the subsystem balances the init in
    // HostGL_CreateOffscreen.
    Sdl.SDL_GL_DeleteContext(context_);
    if (ownsWindow_) {
      Sdl.SDL_DestroyWindow(window_);
      Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  // Nothing is drawn into the game window once another client destroyed it.
  bool MakeCurrent() override { return !Gone() && Sdl.SDL_GL_MakeCurrent(window_, context_) == 0; }
  void SwapBuffers() override {
    if (!Gone()) Sdl.SDL_GL_SwapWindow(window_);
  }
  void GetDrawableSize(int32_t* w, int32_t* h) override {
    int iw = fixedW_, ih = fixedH_;
    if (!fixedSize_ && !Gone()) Sdl.SDL_GL_GetDrawableSize(window_, &iw, &ih);
    if (w) *w = iw;
    if (h) *h = ih;
  }
  bool SetSwapInterval(int32_t interval) override {
    // SDL applies the interval to the current context, so this one is made current first and stays
    // so afterwards.
    return MakeCurrent() && Sdl.SDL_GL_SetSwapInterval(interval) == 0;
  }
  // 0 also stands for a context that could not be made current.
  int32_t GetSwapInterval() override { return MakeCurrent() ? Sdl.SDL_GL_GetSwapInterval() : 0; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  bool ownsWindow_;
  bool fixedSize_ = false;
  // Only a window made elsewhere can be gone; the hidden one lives until the destructor.
  bool Gone() const { return !ownsWindow_ && HostWindow_Gone(); }
  int fixedW_ = 0, fixedH_ = 0;
};

// Takes over an owned window even on failure: it is destroyed here, so the caller has nothing to
// clean up.
IHostGLContext* Wrap(SDL_Window* window, bool owns, const char** error) {
  Sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  Sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  Sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GLContext context = Sdl.SDL_GL_CreateContext(window);
  if (!context) {
    if (error) *error = Sdl.SDL_GetError();
    if (owns) {
      Sdl.SDL_DestroyWindow(window);
      Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return nullptr;
  }
  void* at = MEM_ALLOC(sizeof(CSDLGLContext));
  return new (at) CSDLGLContext(window, context, owns);
}
}  // namespace

STARTUP_CODE void HostGL_PrepareWindowAttributes() {
  if (!HostSDL_IsOpen()) return;
  Sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Sdl.SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  Sdl.SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  Sdl.SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Sdl.SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Sdl.SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

STARTUP_CODE IHostGLContext* HostGL_CreateForWindow(void* sdlWindow, const char** error) {
  if (!sdlWindow) {
    if (error) *error = "no window";
    return nullptr;
  }
  return Wrap(static_cast<SDL_Window*>(sdlWindow), false, error);
}

IHostGLContext* HostGL_CreateOffscreen(int32_t width, int32_t height, const char** error) {
  if (!HostSDL_Open()) {
    if (error) *error = HostSDL_Error();
    return nullptr;
  }
  // The hint must come before the video init, which picks the driver; any one of these variables
  // leaves the choice to SDL.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER"))
    Sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = Sdl.SDL_GetError();
    return nullptr;
  }
  HostGL_PrepareWindowAttributes();
  SDL_Window* window = Sdl.SDL_CreateWindow("offscreen", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    if (error) *error = Sdl.SDL_GetError();
    Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return Wrap(window, true, error);
}

STARTUP_CODE void HostGL_Destroy(IHostGLContext* context) {
  if (!context) return;
  // Placement new in Wrap calls for an explicit destructor call before the memory is freed.
  context->~IHostGLContext();
  MEM_FREE(context);
}
