// Game options read from the option chunk that other modules consult while running.
#pragma once
#include <cstdint>

// The option defaults, set before the option chunk is read; also clears the
// error report's abort-on-every-error option.
void Option_SetDefaults();

// The option chunk's settings (defaults set by Option_SetDefaults).
extern bool g_Option_FullScreen;
extern bool g_Option_NewAudio;
extern bool g_Option_ShowCursor;
extern uint32_t g_Option_WindowColour;  // 0x00BBGGRR
extern bool g_Option_SetResolution;
extern int32_t g_Option_ColourDepth, g_Option_Resolution, g_Option_Frequency;
extern bool g_Option_AltEnterFullScreen;
extern bool g_Option_FreezeWhenInactive;
extern int32_t g_Option_VersionMajor, g_Option_VersionMinor;

// Reads the OPTN chunk (fields at their places, texts by file offset through
// the reader). False for a newer-layout chunk whose version is not 2, or a
// chunk too short for its fields.
bool Option_LoadChunk(const uint8_t* payload, uint32_t length, uint8_t* base);
// Frees the constant texts kept for the constant table.
void Option_Free();
