// State of the frame-timing overlay.
#pragma once
#include <cstdint>

// The frame rate from the last frame's duration, computed at each frame's end.
extern float DebugOverlay_FpsReal;

// Bit 0 banner shown, bit 1 timing bars and frame-rate line, bit 3 the
// frame-rate switch on the banner.
extern uint32_t DebugOverlay_Flags;
constexpr uint32_t DEBUG_OVERLAY_BANNER = 1;
constexpr uint32_t DEBUG_OVERLAY_BARS = 2;
constexpr uint32_t DEBUG_OVERLAY_FPS_SWITCH = 8;

// show_debug_overlay: bit 1 on for a flag above 0.5, off otherwise.
void DebugOverlay_Show(bool on);
