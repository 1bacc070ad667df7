// Display capabilities kept by the display code.
#pragma once
#include <cstdint>

// The anti-aliasing capability value; 0 until the graphics device is made.
extern int32_t GR_AntiAliasCaps;
