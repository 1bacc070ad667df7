// State of the frame-timing overlay.
#pragma once

// The frame rate from the last frame's duration, computed at each frame's end.
extern float DebugOverlay_FpsReal;
