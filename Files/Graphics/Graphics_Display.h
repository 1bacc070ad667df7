// Display capabilities kept by the display code.
#pragma once
#include <cstdint>

// The anti-aliasing capability value; 0 until the graphics device is made.
extern int32_t GR_AntiAliasCaps;

// Starts the graphics device on the game window: an OpenGL context and device
// through the host layer, then the device state and the textures of the
// loaded pages. Without a context (no display, no driver) the game runs
// undrawn and this still answers true; false only when a device was made but
// could not start.
bool GR_Display_Init(int32_t width, int32_t height);
void GR_Display_Shutdown();
