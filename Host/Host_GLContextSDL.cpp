#include <SDL.h>

#include <cstdlib>
#include <new>

#include "Host/Host_GLContext.h"
#include "Platform/MemoryManager.h"

namespace {
class CSDLGLContext : public IHostGLContext {
 public:
  CSDLGLContext(SDL_Window* window, SDL_GLContext context, bool ownsWindow)
      : window_(window), context_(context), ownsWindow_(ownsWindow) {}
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
    int iw = 0, ih = 0;
    SDL_GL_GetDrawableSize(window_, &iw, &ih);
    if (w) *w = iw;
    if (h) *h = ih;
  }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  bool ownsWindow_;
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
