#include "Files/Graphics/Graphics_GUI.h"
#include "Platform/StartupCode.h"

GUILayerSettings g_GUILayer = {-1, -1, -1.0f, -1.0f, 1.0f, 1.0f, false};
bool g_GUIDrawing = false;

namespace {
void (*g_updateBounds)() = nullptr;
}

void GUI_ResetSettings() {
  g_GUILayer = GUILayerSettings{-1, -1, -1.0f, -1.0f, 1.0f, 1.0f, false};
  g_GUIDrawing = false;
}

STARTUP_CODE void GUI_SetBoundsUpdater(void (*update)()) { g_updateBounds = update; }

void GUI_UpdateBounds() {
  if (g_updateBounds) g_updateBounds();
}
