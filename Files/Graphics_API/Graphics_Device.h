// The rendering device for the whole process: creation on a host device,
// the presentation settings, resets, and the frame brackets (begin scene,
// end scene, present). Every drawing entry point does nothing while no
// device exists.
#pragma once
#include <cstdint>

#include "Host/Host_RenderDevice.h"

// Start-up flags of GR_D3D_Init.
enum : uint32_t {
  GR_INIT_FULLSCREEN = 1, GR_INIT_VSYNC = 2, GR_INIT_SOFTWARE_VP = 4, GR_INIT_INTERPOLATE = 8, GR_INIT_KEEP_ASPECT = 16
};

struct SGraphicsDeviceState {
  IHostRenderDevice* device;  // null before creation and after release
  HostPresentParams params;
  HostCaps caps;
  int32_t sceneDepth;
  int32_t renderTargetCount;  // min(simultaneous targets, 4)
  int32_t multiSampleMask;
  int32_t antiAliasLevel;
  int32_t swapEffect;   // 3 copy, 1 discard
  bool vsync;
  // The one record of the window's size and presentation: the window code
  // writes requests here, WindowedMode applies them to the real window.
  bool fullscreen;
  int32_t screenWidth, screenHeight;        // back buffer
  int32_t windowedWidth, windowedHeight;
  int32_t rememberedWidth, rememberedHeight;  // -1: none
  int32_t pendingWidth, pendingHeight;        // -1: none
  int32_t clientWidth, clientHeight;
  bool centringSuppressed;  // the next windowed reset keeps the window where it is
  bool resizePending;  // the next frame gives the window the pending size without a reset
  bool manualClears, smallBuffers, skipDetection, softwareVertexProcessing;
  bool interpolation;
  bool keepAspect;
  int32_t whiteTexture;  // texture slot, -1 when none
  int64_t presentMicros;  // the last present, for the debug overlay
  int32_t desktopWidth, desktopHeight, desktopBits;
};
extern SGraphicsDeviceState g_Graphics;

// The device, or null.
inline IHostRenderDevice* GR_D3D_Device() { return g_Graphics.device; }

// Start-up: takes the device for the rest of the run (the caller keeps
// ownership and deletes it after GR_D3D_Shutdown). False when it is null.
bool GR_D3D_Init(IHostRenderDevice* device, int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_Reset();
// Applies the presentation and the pending size to the window and back buffer;
// surfaces are kept (only GR_D3D_Reset frees them).
bool WindowedMode();
// Before a modal dialog: a fullscreen game goes windowed (the window itself is the shell's).
bool GR_D3D_ApplyDisplayChanges();
bool Start_Frame();
bool End_Frame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_Present();
void GR_D3D_Shutdown();
void GR_D3D_ReleaseDevice();
// The drawing size (the back buffer's); the viewport and 2D view cover it.
void GR_D3D_SetScreenSize(int32_t width, int32_t height);
bool GR_D3D_ShadersSupported();
void GR_SetAntiAliasing(int32_t level);
void GR_SetVSync(bool on);
// The desktop: read from the host's display at start-up and at each reset
// while a window exists; GR_GetScreenWidth/Height answer it. Setting it is a
// seam for runs without a window.
void GR_SetDesktopSize(int32_t width, int32_t height, int32_t bitsPerPixel);
void GR_ReadDesktop();
int32_t GR_GetScreenWidth();
int32_t GR_GetScreenHeight();
// Options that reach the device ("-intel", "-vanillaGFX", "-software"), before GR_D3D_Init.
void GR_SetDeviceOptions(bool manualClears, bool skipDetection, bool softwareVertexProcessing);
// The adapter check: an adapter description containing "intel" switches to manual clears.
void GR_DetectManualClears(const char* adapterDescription);
// Back to the state before start-up (tests, and a restarted game).
void GR_D3D_ResetModuleState();
