// Settings of the application surface that the run reset and release restore.
#pragma once
#include <cstdint>

constexpr int32_t APPSURFACE_NOT_MADE = static_cast<int32_t>(0xFEEEDEADu);

struct SAppSurfaceSettings {
  int32_t surfaceId;      // APPSURFACE_NOT_MADE until the surface is made
  int32_t width, height;  // -1 until known
  bool drawEnabled;       // draw the application surface to the screen
  int32_t pendingWidth, pendingHeight, pendingResize;  // -1: nothing pending
  bool resized;           // two flags of the drawing code cleared by the reset
  bool sizeLocked;
  bool enabled;  // drawing goes through the application surface
  int32_t rememberedWidth, rememberedHeight;  // its size when it was last disabled
};

extern SAppSurfaceSettings g_AppSurface;

void AppSurface_ResetSettings();
