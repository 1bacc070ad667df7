#include "Files/Debug/Debug_Overlay.h"

float DebugOverlay_FpsReal = 0.0f;
uint32_t DebugOverlay_Flags = 0;

void DebugOverlay_Show(bool on) {
  if (on)
    DebugOverlay_Flags |= DEBUG_OVERLAY_BARS;
  else
    DebugOverlay_Flags &= ~DEBUG_OVERLAY_BARS;
}
