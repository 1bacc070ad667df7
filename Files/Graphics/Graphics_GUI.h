// The GUI layer's size and scale settings, read by the GUI transform when the
// layer is drawn.
#pragma once
#include <cstdint>

// An offset of this value means none was given: the transform centres.
constexpr float GUI_NO_OFFSET = 2147483648.0f;

struct GUILayerSettings {
  int32_t width, height;  // -1: the back-buffer size
  float xOffset, yOffset;
  float xScale, yScale;
  bool maximise;
};
extern GUILayerSettings g_GUILayer;
// Set while the GUI layer is being drawn.
extern bool g_GUIDrawing;

// Start-of-run settings: size -1 x -1, offsets -1, scales 1, not maximised.
void GUI_ResetSettings();
// Recomputes the GUI layer's visible rectangle from the GUI transform; the
// room drawing installs what does it (null: nothing to recompute).
void GUI_SetBoundsUpdater(void (*update)());
void GUI_UpdateBounds();
// The GUI layer's size: the size set, or without one the game image's area in
// the window (inside any keep-aspect bars; the back buffer when maximised),
// one GUI unit to a window pixel.
void GUI_GetSize(int32_t* width, int32_t* height);
