/*
 * Keeps the graphics state in g_Graphics and drives a render device made elsewhere through
 * start-up, frames, resets and shutdown. A frame runs from Start_Frame to End_Frame, and
 * sceneDepth tells whether a scene is open. Anti-aliasing, vsync and size requests are only stored
 * at first; WindowedMode turns them into present parameters and resets the device. It is reached
 * from Start_Frame when a resize waits, from GR_D3D_ApplyDisplayChanges, or through GR_D3D_Reset,
 * which frees the surfaces beforehand.
 */
#include "Graphics_API/Graphics_Device.h"

#include "Files/Base/ProfileScope.h"
#include "Graphics/Graphics_Model3D.h"
#include "Graphics_API/Graphics_VertexBuffer.h"
#include "Graphics_API/Graphics_VertexFormat.h"
#include "Shader/Shader_Main.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "Files/Base/Console.h"
#include "Debug/Debug_Overlay.h"
#include "Host/Host_Window.h"
#include "Run/Run_Timing.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Graphics_RenderTarget.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Platform/StartupCode.h"

SGraphicsDeviceState g_Graphics;

namespace {
// Zeroes the whole record, then sets the fields whose resting value is not zero. For sizes and the
// white texture, -1 means none: later code tests them with < 0 or >= 0, so a plain zero would read
// as a real value.
void ResetState() {
  memset(&g_Graphics, 0, sizeof g_Graphics);
  g_Graphics.renderTargetCount = 1;
  g_Graphics.swapEffect = 3;
  g_Graphics.rememberedWidth = g_Graphics.rememberedHeight = -1;
  g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
  g_Graphics.interpolation = true;
  g_Graphics.whiteTexture = -1;
  g_Graphics.desktopWidth = 1920;
  g_Graphics.desktopHeight = 1080;
  g_Graphics.desktopBits = 32;
}
// Sets the defaults while static objects are constructed. GR_D3D_Init does not reset the record,
// so options stored before it survive.
struct SInit {
  SInit() { ResetState(); }
} g_init;
// The window made for this pass has not been shown yet (a relaunched game makes a new one).
bool g_windowShowPending = true;

// The real window takes the presentation before the back buffer is made at
// its size: fullscreen on the desktop, or a client area of the windowed size,
// its frame centred on the desktop unless the user or a rectangle request
// placed it.
void ApplyToWindow(int32_t width, int32_t height, bool centre) {
  if (!HostWindow_Exists()) return;
  // The mode changes before the size is read, so the comparison below sees the client area of the
  // window in its new mode.
  if (HostWindow_IsFullscreen() != g_Graphics.fullscreen) HostWindow_SetFullscreen(g_Graphics.fullscreen);
  if (g_Graphics.fullscreen) return;
  int32_t cw = 0, ch = 0;
  HostWindow_GetClientSize(&cw, &ch);
  if (cw != width || ch != height) HostWindow_SetClientSize(width, height);
  if (centre && !g_Graphics.centringSuppressed)
    HostWindow_CentreFrame(g_Graphics.desktopWidth, g_Graphics.desktopHeight, width, height);
}
}  // namespace

void GR_D3D_ResetModuleState() {
  // The desktop size and depth are carried over the reset. All else returns to its default, the
  // device pointer included, which is dropped here without releasing anything.
  int32_t w = g_Graphics.desktopWidth, h = g_Graphics.desktopHeight, b = g_Graphics.desktopBits;
  ResetState();
  g_Graphics.desktopWidth = w;
  g_Graphics.desktopHeight = h;
  g_Graphics.desktopBits = b;
}

void GR_ReadDesktop() {
  int32_t w = 0, h = 0, bits = 0, hz = 0;
  // With no window, a failed query or an empty size, the values already held stay; at first these
  // are 1920x1080 at 32 bits.
  if (!HostWindow_Exists() || !HostWindow_GetDisplayMode(&w, &h, &bits, &hz) || w <= 0 || h <= 0) return;
  // A driver that names no depth (the offscreen one) draws 32-bit all the same.
  GR_SetDesktopSize(w, h, bits == 16 ? 16 : 32);
}

void GR_SetDesktopSize(int32_t w, int32_t h, int32_t bits) {
  g_Graphics.desktopWidth = w;
  g_Graphics.desktopHeight = h;
  g_Graphics.desktopBits = bits;
}
int32_t GR_GetScreenWidth() { return g_Graphics.desktopWidth; }
int32_t GR_GetScreenHeight() { return g_Graphics.desktopHeight; }

STARTUP_CODE void GR_SetDeviceOptions(bool manualClears, bool skipDetection, bool softwareVertexProcessing) {
  // This can only switch the two flags on; passing false leaves them as they were.
  if (manualClears) g_Graphics.manualClears = g_Graphics.smallBuffers = true;
  g_Graphics.skipDetection = skipDetection;
  g_Graphics.softwareVertexProcessing = softwareVertexProcessing;
}

STARTUP_CODE void GR_DetectManualClears(const char* description) {
  if (g_Graphics.skipDetection || !description) return;
  char lower[512];
  size_t n = 0;
  // The name is lowered so that the search ignores case, and cut at 511 characters to leave room
  // for the closing zero.
  for (; description[n] && n < sizeof lower - 1; ++n) lower[n] = char(tolower(uint8_t(description[n])));
  lower[n] = 0;
  if (strstr(lower, "intel")) {
    g_Graphics.manualClears = g_Graphics.smallBuffers = true;
    DebugConsole->Output("Switching to manual clears\n");
  }
  // Counted in vertices, not bytes: the least capacity of a new batch buffer. The early return
  // above skips this line, but GR_D3D_Init sets the same value again.
  g_Batch.minimumSize = g_Graphics.smallBuffers ? 4096 : 16384;
}

// Takes a device that stays the caller's to destroy. On false g_Graphics.device is null, either
// because it was not set yet or because it was taken back.
STARTUP_CODE bool GR_D3D_Init(IHostRenderDevice* device, int32_t width, int32_t height, uint32_t flags) {
  GR_ReadDesktop();
  if (width > GR_GetScreenWidth()) width = GR_GetScreenWidth();
  if (height > GR_GetScreenHeight()) height = GR_GetScreenHeight();
  if (g_Graphics.desktopBits != 16 && g_Graphics.desktopBits != 32) {
    DebugConsole->Output(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.\n");
    return false;
  }
  if (!device) {
    DebugConsole->Output("Failed to create Direct3D 9 device\n");
    return false;
  }
  g_windowShowPending = true;
  g_Graphics.vsync = (flags & GR_INIT_VSYNC) != 0;
  g_Graphics.interpolation = (flags & GR_INIT_INTERPOLATE) != 0;
  for (auto& b : g_DrawSettings.textureInterpolation) b = g_Graphics.interpolation;
  g_Graphics.keepAspect = (flags & GR_INIT_KEEP_ASPECT) != 0;
  g_Graphics.fullscreen = (flags & GR_INIT_FULLSCREEN) != 0;
  // Started fullscreen, the game still has its windowed size for later.
  int32_t windowedWidth = width, windowedHeight = height;
  // A 640x480 game started full screen on a 1920x1080 desktop gets a 1920x1080 back buffer, while
  // 640x480 is kept as its windowed size.
  if (g_Graphics.fullscreen) {
    width = g_Graphics.desktopWidth;
    height = g_Graphics.desktopHeight;
  }
  // The frame is drawn over the whole back buffer, full screen too.
  g_View.drawWidth = width;
  g_View.drawHeight = height;
  ApplyToWindow(width, height, false);
  DebugConsole->Output("Selected Resolution: %dx%d\n", width, height);
  HostPresentParams& p = g_Graphics.params;
  p = HostPresentParams{width, height, 0, 3, !g_Graphics.fullscreen, g_Graphics.vsync, HFMT_D24S8};
  g_Graphics.antiAliasLevel = 0;
  g_Graphics.swapEffect = 3;
  DebugConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                       (flags & GR_INIT_SOFTWARE_VP) || g_Graphics.softwareVertexProcessing
                           ? "Software vertex processing"
                           : "Hardware vertex processing");
  g_Graphics.device = device;
  // The first try asks for a 24-bit depth buffer with stencil. If that is refused, a 16-bit one
  // with the discard swap effect is tried before giving up.
  if (!device->Reset(p)) {
    p.depthStencilFormat = HFMT_D16;
    p.swapEffect = 1;
    DebugConsole->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    if (!device->Reset(p)) {
      g_Graphics.device = nullptr;
      DebugConsole->Output(
          "Failed to create Direct3D Screen requirements and that your drivers are up-to-date. If your graphics card "
          "has little memory, try switching your computer to a lower resolution.\n");
      return false;
    }
  }
  g_Graphics.screenWidth = width;
  g_Graphics.screenHeight = height;
  g_Graphics.windowedWidth = g_Graphics.fullscreen ? windowedWidth : width;
  g_Graphics.windowedHeight = g_Graphics.fullscreen ? windowedHeight : height;
  g_Graphics.clientWidth = width;
  g_Graphics.clientHeight = height;
  device->GetCaps(&g_Graphics.caps);
  g_Graphics.multiSampleMask = 0;
  // The levels are powers of two, so each is its own bit in the mask: a device that supports 2 and
  // 4 gives 6.
  for (int32_t s : {2, 4, 8, 16})
    if (device->CheckMultiSample(s)) g_Graphics.multiSampleMask |= s;
  int32_t rts = g_Graphics.caps.numSimultaneousRTs;
  // Held between 1 and 4, whatever the device reports.
  g_Graphics.renderTargetCount = rts < 1 ? 1 : rts > 4 ? 4 : rts;
  g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
  g_Batch.minimumSize = g_Graphics.smallBuffers ? 4096 : 16384;
  DebugConsole->Output("Graphics initialisation end...\n");

  SMatrix identity;
  Matrix_Identity(&identity);
  GR_D3D_SetMatrix(MATRIX_WORLD, &identity.m[0][0]);
  GR_Texture_EmptyTable();
  GR_D3D_ApplyDrawState();
  GR_D3D_Clear(0, 1.0f, 0, 7);
  GR_SetViewport(0, 0, g_Graphics.screenWidth, g_Graphics.screenHeight);
  GR_SetView(0, 0, float(g_Graphics.screenWidth), float(g_Graphics.screenHeight), 0);
  GR_D3D_InitTiming();
  // One opaque white pixel. All four bytes are equal, so byte order does not matter.
  if (g_Graphics.whiteTexture < 0) {
    uint32_t white = 0xFFFFFFFFu;
    g_Graphics.whiteTexture = GR_Texture_CreateFromData(1, 1, reinterpret_cast<uint8_t*>(&white), 4);
  }
  return true;
}

// The drawing size is the back buffer's, also past the desktop's size: the
// pointer is mapped through the whole window, so the picture covers it too.
void GR_D3D_SetScreenSize(int32_t w, int32_t h) {
  if (w == g_View.drawWidth && h == g_View.drawHeight) return;
  g_View.drawWidth = w;
  g_View.drawHeight = h;
  // Vertices already queued belong to the old view, so they are drawn before the viewport and view
  // change.
  GraphicsFlush();
  GR_SetViewport(0, 0, w, h);
  GR_SetView(0, 0, float(w), float(h), 0);
}

// Resets the device for full screen as well as for a window, following g_Graphics.fullscreen. A
// pending size wins over the stored one, and is cleared once the reset succeeds. Returns false
// without a device or when the last reset tried fails.
bool WindowedMode() {
  DebugConsole->Output("--Reset Begin\n");
  GR_ReadDesktop();
  // Back in a window, the remembered size becomes the pending one unless a newer request is
  // waiting. It is cleared either way, so it serves once.
  if (!g_Graphics.fullscreen && g_Graphics.rememberedWidth >= 0) {
    if (g_Graphics.pendingWidth < 0) {
      g_Graphics.pendingWidth = g_Graphics.rememberedWidth;
      g_Graphics.pendingHeight = g_Graphics.rememberedHeight;
    }
    g_Graphics.rememberedWidth = g_Graphics.rememberedHeight = -1;
  }
  DebugConsole->Output("Restore Target\n");
  GR_D3D_PopAllRenderTargets();
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return false;
  DebugConsole->Output("Check Display Mode\n");
  // A level the device does not support falls back to no anti-aliasing, with the swap effect that
  // goes with it.
  if (!d->CheckMultiSample(g_Graphics.antiAliasLevel)) {
    g_Graphics.antiAliasLevel = 0;
    g_Graphics.swapEffect = 3;
  }
  HostPresentParams& p = g_Graphics.params;
  p.vsync = g_Graphics.vsync;
  bool pending = g_Graphics.pendingWidth >= 0;
  int32_t w = pending ? g_Graphics.pendingWidth : g_Graphics.screenWidth;
  int32_t h = pending ? g_Graphics.pendingHeight : g_Graphics.screenHeight;
  DebugConsole->Output("Toggle Fullscreen/windowed mode settings\n");
  if (!g_Graphics.fullscreen) {
    p.windowed = true;
    // The windowed size is used here because screenWidth and screenHeight may still hold the
    // desktop's size from full screen.
    if (!pending) {
      w = g_Graphics.windowedWidth;
      h = g_Graphics.windowedHeight;
      g_Graphics.clientWidth = w;
      g_Graphics.clientHeight = h;
    }
  } else {
    p.windowed = false;
    // Full screen overrides a pending size for the back buffer. With 800x600 pending on a
    // 1920x1080 desktop, the buffer is 1920x1080 and 800x600 is stored further down as the
    // windowed size.
    w = g_Graphics.screenWidth = g_Graphics.desktopWidth;
    h = g_Graphics.screenHeight = g_Graphics.desktopHeight;
  }
  p.multiSampleType = g_Graphics.antiAliasLevel;
  p.swapEffect = g_Graphics.swapEffect;
  p.backBufferWidth = w;
  p.backBufferHeight = h;
  ApplyToWindow(w, h, true);
  DebugConsole->Output("Execute Reset()\n");
  if (!d->Reset(p)) {
    DebugConsole->Output("Reset() Failed: %X\n", 0x88760868u);
    // The second try gives up anti-aliasing but keeps the size. The size is given up only in a
    // third try, and only for a window with a pending request.
    g_Graphics.antiAliasLevel = 0;
    g_Graphics.swapEffect = 1;
    p.multiSampleType = 0;
    p.swapEffect = 1;
    DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
    if (!d->Reset(p)) {
      if (!pending || g_Graphics.fullscreen) return false;
      // A window size past what the driver gives: the game keeps its size
      // and its device rather than run on without a back buffer.
      DebugConsole->Output("Reset() Failed at %dx%d, keeping %dx%d\n", w, h, g_Graphics.windowedWidth,
                           g_Graphics.windowedHeight);
      // Dropping the request here also makes the code below keep the old windowed size instead of
      // storing the refused one.
      pending = false;
      g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
      w = g_Graphics.clientWidth = g_Graphics.windowedWidth;
      h = g_Graphics.clientHeight = g_Graphics.windowedHeight;
      p.backBufferWidth = w;
      p.backBufferHeight = h;
      ApplyToWindow(w, h, true);
      if (!d->Reset(p)) return false;
    }
  }
  if (pending) {
    if (!g_Graphics.fullscreen) {
      g_Graphics.screenWidth = g_Graphics.pendingWidth;
      g_Graphics.screenHeight = g_Graphics.pendingHeight;
    }
    GR_D3D_SetScreenSize(g_Graphics.screenWidth, g_Graphics.screenHeight);
  }
  if (!g_Graphics.fullscreen) {
    DebugConsole->Output("WindowedMode: Setup window prefs\n");
    if (pending) {
      g_Graphics.windowedWidth = g_Graphics.pendingWidth;
      g_Graphics.windowedHeight = g_Graphics.pendingHeight;
    }
    // In a window the client, screen and windowed sizes are one and the same after a reset.
    g_Graphics.clientWidth = g_Graphics.screenWidth = g_Graphics.windowedWidth;
    g_Graphics.clientHeight = g_Graphics.screenHeight = g_Graphics.windowedHeight;
    GR_D3D_SetScreenSize(g_Graphics.windowedWidth, g_Graphics.windowedHeight);
  } else {
    if (pending) {
      g_Graphics.windowedWidth = g_Graphics.pendingWidth;
      g_Graphics.windowedHeight = g_Graphics.pendingHeight;
    }
    // Full screen, the frame covers the desktop-sized back buffer, not the windowed size.
    GR_D3D_SetScreenSize(g_Graphics.screenWidth, g_Graphics.screenHeight);
  }
  // Holds for one reset only; the next one centres the window again unless asked not to.
  g_Graphics.centringSuppressed = false;
  GR_D3D_Clear(0, 1.0f, 0, 7);
  g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
  g_Graphics.resizePending = false;
  GR_D3D_ApplyDrawState();
  DebugConsole->Output("--Reset End\n");
  return true;
}

// The heavier reset: surfaces are freed first and stay freed even if the reset fails. Start_Frame
// calls WindowedMode directly when their pixels must be kept.
bool GR_D3D_Reset() {
  DebugConsole->Output("Free all surfaces\n");
  GR_Surface_FreeAll();
  DebugConsole->Output("Graphics::Reset()\n");
  if (!WindowedMode()) return false;
  DebugConsole->Output("Graphics::Clear()\n");
  GR_D3D_Clear(0, 1.0f, 0, 7);
  DebugConsole->Output("D3D Settings Init\n");
  GR_D3D_ApplyDrawState();
  return true;
}

void GR_D3D_BeginScene() {
  IHostRenderDevice* d = GR_D3D_Device();
  // A second call within an open scene does nothing.
  if (!d || g_Graphics.sceneDepth != 0) return;
  int32_t level = d->TestCooperativeLevel();
  // A lost device must be reset before a scene can begin on it.
  if (level == HOST_DEVICE_NOTRESET || level == HOST_DEVICE_LOST) GR_D3D_Reset();
  d->BeginScene();
  GR_D3D_PopAllRenderTargets();
  // Read afresh at every scene start, as the window may have changed size since the last.
  if (HostWindow_Exists()) HostWindow_GetClientSize(&g_Graphics.clientWidth, &g_Graphics.clientHeight);
  g_Graphics.sceneDepth = 1;
  DebugOverlay_BeginFrame();
}

bool Start_Frame() {
  ProfilerScope scope(PROF_Start_Frame);
  if (!GR_D3D_Device()) return false;
  // A window size asked without a reset (a room's): the back buffer follows
  // and every surface, the application surface too, keeps its pixels.
  if (g_Graphics.resizePending) {
    WindowedMode();
    // WindowedMode clears this only on success. Clearing it here as well keeps a failed resize
    // from being tried again every frame.
    g_Graphics.resizePending = false;
  }
  GR_D3D_BeginScene();
  return true;
}

// Closes the scene in a fixed order: the game's vertices, the overlay on top of them, the render
// targets, then the batch buffers.
void GR_D3D_EndScene() {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || g_Graphics.sceneDepth != 1) return;
  GraphicsFlush();
  DebugOverlay_EndFrame();
  g_Graphics.sceneDepth = 0;
  // Sends whatever the overlay queued while the current target is still set.
  GraphicsFlush();
  // Surface targets the frame left set end with it, the script's frames too:
  // the next frame draws to the screen, however many were left.
  GR_Surface_EndFrame();
  GR_D3D_PopAllRenderTargets();
  GraphicsFlush();
  // Comes after the last flush: it drops the open batch and rewinds the buffers, so vertices still
  // queued would be lost.
  GR_D3D_EndFrameBuffers();
  d->EndScene();
  GR_D3D_PopAllRenderTargets();
}

// With present false the scene is closed without showing it, as GR_D3D_ApplyDisplayChanges needs
// in the middle of a frame.
bool End_Frame(bool present) {
  ProfilerScope scope(PROF_End_Frame);
  if (!GR_D3D_Device()) return false;
  GR_D3D_EndScene();
  // Timed from after the scene has ended, so the figure covers presenting alone and not the final
  // flushes.
  uint64_t before = Timing_Time();
  if (present) GR_D3D_Present();
  g_Graphics.presentMicros = int64_t(Timing_Time() - before);
  return true;
}

bool GR_D3D_Present() {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d || !d->Present()) return false;
  // Each pass's window stays hidden until it has a first picture to show.
  if (g_windowShowPending && HostWindow_Exists()) {
    HostWindow_Show();
    g_windowShowPending = false;
  }
  return true;
}

bool GR_D3D_ShadersSupported() {
  // The low 16 bits hold the version, major number in the upper byte. A vertex shader value of
  // 0xFFFE0300 masks to 0x300, version 3.0, and passes the test for 2.0.
  return (g_Graphics.caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (g_Graphics.caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

// Only stores the choice; the next WindowedMode applies it, or drops it if the device does not
// support the level. Multisampling goes with swap effect 1, discard, and no multisampling with 3,
// copy. Other levels, such as 3, turn it off.
void GR_SetAntiAliasing(int32_t level) {
  if (level == 2 || level == 4 || level == 8 || level == 16) {
    g_Graphics.antiAliasLevel = level;
    g_Graphics.swapEffect = 1;
  } else {
    g_Graphics.antiAliasLevel = 0;
    g_Graphics.swapEffect = 3;
  }
}

// Reaches the device with the next WindowedMode, which copies it into the present parameters.
void GR_SetVSync(bool on) { g_Graphics.vsync = on; }

// Forgets the device but does not destroy it; GR_Display_Shutdown does that afterwards. The
// targets are popped while the pointer is still set.
void GR_D3D_ReleaseDevice() {
  GR_D3D_PopAllRenderTargets();
  g_Graphics.device = nullptr;
  g_Graphics.rememberedWidth = g_Graphics.rememberedHeight = -1;
}

// The one change made here is leaving full screen; in a window it returns true at once. An open
// scene is closed unpresented around the reset and then opened again, so the caller can go on
// drawing.
bool GR_D3D_ApplyDisplayChanges() {
  if (!g_Graphics.fullscreen) return true;
  g_Graphics.fullscreen = false;
  bool inScene = g_Graphics.sceneDepth != 0;
  if (inScene) End_Frame(false);
  bool ok = WindowedMode();
  if (inScene) Start_Frame();
  return ok;
}

// Frees what lives on the device before letting go of it. The order matters:
// GR_D3D_FreeBatchBuffers releases its vertex buffers through GR_D3D_Device(), and with that
// already null it would free its records and leave the device's buffers unreleased.
STARTUP_CODE void GR_D3D_Shutdown() {
  DebugOverlay_ReleaseFontTexture();
  GR_Texture_Free(g_Graphics.whiteTexture);
  g_Graphics.whiteTexture = -1;
  GR_Surface_FreeAll();
  GR_Texture_FreeAll();
  VertexBuffer_ReleaseStatic();
  Model3D_ReleaseAllBuffers();
  VertexFormat_ReleaseDeclarations();
  Shader_ReleaseNative();
  GR_D3D_FreeBatchBuffers();
  GR_D3D_ReleaseDevice();
  GR_D3D_ResetTextureState();
}
