#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Host/Host_GLContext.h"
#include "Platform/MemoryManager.h"

namespace {
class CSDLGLContext : public IHostGLContext {
 public:
  CSDLGLContext(SDL_Window* window, SDL_GLContext context, bool ownsWindow)
      : window_(window), context_(context), ownsWindow_(ownsWindow) {
    const char* driver = SDL_GetCurrentVideoDriver();
    // The offscreen driver's surface is made once at the window's first size.
    fixedSize_ = driver && strcmp(driver, "offscreen") == 0;
    SDL_GL_GetDrawableSize(window_, &fixedW_, &fixedH_);
  }
  ~CSDLGLContext() override {
    SDL_GL_DeleteContext(context_);
    if (ownsWindow_) {
      SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  void SwapBuffers() override { SDL_GL_SwapWindow(window_); }
  void GetDrawableSize(int32_t* w, int32_t* h) override {
    int iw = fixedW_, ih = fixedH_;
    if (!fixedSize_) SDL_GL_GetDrawableSize(window_, &iw, &ih);
    if (w) *w = iw;
    if (h) *h = ih;
  }
  bool SetSwapInterval(int32_t interval) override {
    return MakeCurrent() && SDL_GL_SetSwapInterval(interval) == 0;
  }
  int32_t GetSwapInterval() override { return MakeCurrent() ? SDL_GL_GetSwapInterval() : 0; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  bool ownsWindow_;
  bool fixedSize_ = false;
  int fixedW_ = 0, fixedH_ = 0;
};

IHostGLContext* Wrap(SDL_Window* window, bool owns, const char** error) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    if (error) *error = SDL_GetError();
    if (owns) {
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return nullptr;
  }
  void* at = MEM_ALLOC(sizeof(CSDLGLContext));
  return new (at) CSDLGLContext(window, context, owns);
}
}  // namespace

void HostGL_PrepareWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

IHostGLContext* HostGL_CreateForWindow(void* sdlWindow, const char** error) {
  if (!sdlWindow) {
    if (error) *error = "no window";
    return nullptr;
  }
  return Wrap(static_cast<SDL_Window*>(sdlWindow), false, error);
}

IHostGLContext* HostGL_CreateOffscreen(int32_t width, int32_t height, const char** error) {
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  HostGL_PrepareWindowAttributes();
  SDL_Window* window = SDL_CreateWindow("offscreen", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return Wrap(window, true, error);
}

void HostGL_Destroy(IHostGLContext* context) {
  if (!context) return;
  context->~IHostGLContext();
  MEM_FREE(context);
}
