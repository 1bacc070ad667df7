#include "Files/Debug/Debug_Overlay.h"

float DebugOverlay_FpsReal = 0.0f;
