#include "Files/Graphics/Graphics_AppSurface.h"

SAppSurfaceSettings g_AppSurface = {APPSURFACE_NOT_MADE, -1, -1, true, -1, -1, -1, false, false, true, -1, -1};

void AppSurface_ResetSettings() {
  g_AppSurface.surfaceId = APPSURFACE_NOT_MADE;
  g_AppSurface.width = -1;
  g_AppSurface.height = -1;
  g_AppSurface.drawEnabled = true;
  g_AppSurface.pendingWidth = -1;
  g_AppSurface.pendingHeight = -1;
  g_AppSurface.pendingResize = -1;
  g_AppSurface.resized = false;
  g_AppSurface.sizeLocked = false;
  g_AppSurface.enabled = true;
  g_AppSurface.rememberedWidth = -1;
  g_AppSurface.rememberedHeight = -1;
}
