// Display capabilities and the desktop display mode as scripts see them.
#pragma once
#include <cstdint>

// The anti-aliasing capability value; 0 until the graphics device is made.
extern int32_t GR_AntiAliasCaps;

// Starts the graphics device on the game window: an OpenGL context and device
// through the host layer, then the device state and the textures of the
// loaded pages. Without a context (no display, no driver) the game runs
// undrawn and this still answers true; false only when a device was made but
// could not start.
// Flags are the header's (GR_INIT_*).
bool GR_Display_Init(int32_t width, int32_t height, uint32_t flags);
void GR_Display_Shutdown();
// The swap interval the window's context really has (0 without one).
int32_t GR_Display_SwapInterval();

// Bits per pixel and refresh rate of the desktop mode, -1 when unknown.
int32_t GR_GetDisplayColourDepth();
int32_t GR_GetDisplayFrequency();
// Mode changes: values of 0 or less keep the current one. The desktop mode
// is the desktop's own on this platform, so only the mode already in use
// succeeds; every change still resets the device.
bool GR_ChangeDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool GR_TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
int32_t GR_GetDisplayMouseX();
int32_t GR_GetDisplayMouseY();
// Only while the game window has the focus.
void GR_SetDisplayMouse(int32_t x, int32_t y);

// Vector-sprite anti-aliasing switch and level (0 to 1).
extern bool g_SwfAntiAlias;
extern float g_SwfAntiAliasLevel;
