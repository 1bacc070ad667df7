/*
 * Brings the display up on an OpenGL context made for the host window, and takes it down again.
 * Start-up builds in layers: context, then render device, then GR_D3D_Init with that device, then
 * the sprite and background textures. A true result does not promise a device: when only the
 * context or device is missing, both pointers end up null and the game runs undrawn. Shutdown
 * takes the layers down in reverse and copes with a start-up that stopped halfway.
 */
#include "Files/Graphics/Graphics_Display.h"

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Host_GLContext.h"
#include "Host/Host_RenderDeviceGL.h"
#include "Host/Host_Window.h"
#include "Platform/StartupCode.h"

namespace {
IHostGLContext* g_context = nullptr;
IHostRenderDevice* g_device = nullptr;
}  // namespace

STARTUP_CODE bool GR_Display_Init(int32_t width, int32_t height, uint32_t flags) {
  const char* error = nullptr;
  void* window = HostWindow_Native();
  g_context = window ? HostGL_CreateForWindow(window, &error) : nullptr;
  // A missing window or drawing library ends start-up, as it did when the
  // loader refused to start the program; a display without OpenGL does not.
  if (!g_context && HostWindow_LibraryError()[0]) {
    OutputConsole->Output("Init Graphics: %s\n", HostWindow_LibraryError());
    return false;
  }
  if (!g_context) {
    DebugConsole->Output("Init Graphics: no OpenGL context (%s); the game runs undrawn\n",
                         error ? error : "no window");
    return true;
  }
  g_device = HostRender_CreateGLDevice(g_context, &error);
  if (!g_device && HostRender_GLLibraryError()[0]) {
    OutputConsole->Output("Init Graphics: %s\n", HostRender_GLLibraryError());
    HostGL_Destroy(g_context);
    g_context = nullptr;
    return false;
  }
  if (!g_device) {
    DebugConsole->Output("Init Graphics: no OpenGL device (%s); the game runs undrawn\n", error ? error : "");
    HostGL_Destroy(g_context);
    g_context = nullptr;
    return true;
  }
  GR_DetectManualClears(HostRender_GLAdapterName());
  if (!GR_D3D_Init(g_device, width, height, flags)) {
    // Both pointers are set by now, so the shutdown destroys the device and the context that
    // GR_D3D_Init could not use.
    GR_Display_Shutdown();
    return false;
  }
  Sprite_InitTextures();
  Background_InitTextures();
  return true;
}

STARTUP_CODE void GR_Display_Shutdown() {
  if (GR_D3D_Device()) DebugOverlay_PrintFPSStats();
  // An undrawn run still loaded its texture pages into the slot table.
  if (GR_D3D_Device())
    GR_D3D_Shutdown();
  else
    GR_Texture_FreeAll();
  // The device was made on the context, so it goes first.
  if (g_device) HostRender_DestroyDevice(g_device);
  g_device = nullptr;
  if (g_context) HostGL_Destroy(g_context);
  g_context = nullptr;
}

int32_t GR_Display_SwapInterval() { return g_context ? g_context->GetSwapInterval() : 0; }
