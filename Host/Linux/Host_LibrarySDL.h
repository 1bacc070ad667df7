// SDL2's functions as the host layer calls them, opened on first use (see
// Host_Library.h). Include after <SDL.h>; calls read `Sdl.SDL_CreateWindow(...)`.
#pragma once
#include "Host/Linux/Host_Library.h"

// SDL_syswm.h brings the X11 headers: only the file that reads the window's X
// id includes it; the others see its function by this declaration.
struct SDL_SysWMinfo;
extern "C" SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

#define HOST_SDL_FUNCTIONS(X) \
  X(SDL_CreateSystemCursor) X(SDL_CreateThread) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_EventState) X(SDL_FreeCursor) \
  X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext) X(SDL_GL_GetDrawableSize) X(SDL_GL_GetSwapInterval) \
  X(SDL_GL_MakeCurrent) X(SDL_GL_SetAttribute) X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow) \
  X(SDL_GameControllerClose) X(SDL_GameControllerEventState) X(SDL_GameControllerGetAttached) \
  X(SDL_GameControllerGetAxis) X(SDL_GameControllerGetButton) X(SDL_GameControllerName) \
  X(SDL_GameControllerOpen) X(SDL_GameControllerRumble) X(SDL_GameControllerUpdate) X(SDL_GetClipboardText) \
  X(SDL_GetCurrentVideoDriver) X(SDL_GetDesktopDisplayMode) X(SDL_GetError) X(SDL_GetGlobalMouseState) \
  X(SDL_GetModState) X(SDL_GetWindowBordersSize) X(SDL_GetWindowFlags) X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) X(SDL_GetWindowWMInfo) X(SDL_HasClipboardText) X(SDL_HideWindow) X(SDL_InitSubSystem) X(SDL_IsGameController) \
  X(SDL_JoystickAttachVirtual) X(SDL_JoystickClose) X(SDL_JoystickDetachVirtual) X(SDL_JoystickEventState) \
  X(SDL_JoystickGetAttached) X(SDL_JoystickGetAxis) X(SDL_JoystickGetButton) X(SDL_JoystickGetDeviceInstanceID) \
  X(SDL_JoystickGetHat) X(SDL_JoystickInstanceID) X(SDL_JoystickName) X(SDL_JoystickNumAxes) \
  X(SDL_JoystickNumButtons) X(SDL_JoystickNumHats) X(SDL_JoystickOpen) X(SDL_JoystickSetVirtualAxis) \
  X(SDL_JoystickSetVirtualButton) X(SDL_JoystickSetVirtualHat) X(SDL_JoystickUpdate) X(SDL_NumJoysticks) \
  X(SDL_PollEvent) X(SDL_QuitSubSystem) X(SDL_RaiseWindow) X(SDL_SetClipboardText) X(SDL_SetCursor) \
  X(SDL_SetHint) X(SDL_SetModState) X(SDL_SetWindowFullscreen) X(SDL_SetWindowPosition) X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) X(SDL_ShowCursor) X(SDL_ShowMessageBox) X(SDL_ShowWindow) X(SDL_StartTextInput) \
  X(SDL_WaitThread) X(SDL_WarpMouseGlobal) X(SDL_WarpMouseInWindow) X(SDL_WasInit) X(SDL_free)

struct SHostSDL {
  HOST_SDL_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostSDL Sdl;

// Opens SDL2 the first time (thread-safe); false, with the message printed
// once, when it cannot be opened or lacks a function.
bool HostSDL_Open();
// True once opened; never opens.
bool HostSDL_IsOpen();
// Why the open failed, naming the library; "" when it did not fail.
const char* HostSDL_Error();
