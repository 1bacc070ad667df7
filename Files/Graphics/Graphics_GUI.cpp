/*
 * Holds the GUI layer's settings and works out its size from them, the letterbox or the back
 * buffer. Bounds updates go through an installed function pointer, and without one they do
 * nothing.
 */
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Window/Window_Main.h"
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

void GUI_GetSize(int32_t* width, int32_t* height) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  // Maximised, the layer is placed on the whole back buffer, not the picture.
  if (g_GUILayer.maximise) {
    // A size that was set still wins below, each side on its own: 640 by -1 gives 640 by
    // screenHeight.
    left = top = 0;
    right = g_Graphics.screenWidth;
    bottom = g_Graphics.screenHeight;
  }
  *width = g_GUILayer.width >= 0 ? g_GUILayer.width : right - left;
  *height = g_GUILayer.height >= 0 ? g_GUILayer.height : bottom - top;
}
