// The debug overlay: timed sections of each frame drawn as coloured bars,
// the frame-rate line and the runner banner, in window pixels over the
// finished frame; and the frame-rate measurement behind fps_real.
#pragma once
#include <cstdint>

struct STexture;

// The frame rate from the last frame's duration, computed at each frame's end.
extern float DebugOverlay_FpsReal;

// Bit 0 banner shown, bit 1 timing bars and frame-rate line, bit 3 the
// frame-rate switch on the banner.
extern uint32_t DebugOverlay_Flags;
constexpr uint32_t DEBUG_OVERLAY_BANNER = 1;
constexpr uint32_t DEBUG_OVERLAY_BARS = 2;
constexpr uint32_t DEBUG_OVERLAY_FPS_SWITCH = 8;

// Frame-rate statistics, logged at shutdown.
extern int32_t DebugOverlay_FPSMin, DebugOverlay_FPSMax, DebugOverlay_FPSAverage;

constexpr int32_t DEBUG_OVERLAY_MAX_SECTIONS = 1024;
constexpr int32_t DEBUG_OVERLAY_MAX_OPEN = 20;

struct OVERLAY_SECTION {
  int64_t start, end;  // Timing_Time microseconds
  uint32_t colour;     // alpha on top, then blue, green, red
  const char* name;
};

// show_debug_overlay: bit 1 on for a flag above 0.5, off otherwise.
void DebugOverlay_Show(bool on);

// Graphics start-up: the frame state, and the font texture made once from
// built-in page 15 (the text layer's default font shares it).
void DebugOverlay_Init();
STexture* DebugOverlay_FontTexture();
// The text layer's teardown: the default font's slot took the texture with it.
void DebugOverlay_ForgetFontTexture();
// Device shutdown: frees the font texture unless a texture slot owns it.
void DebugOverlay_ReleaseFontTexture();

void DebugOverlay_BeginFrame();
void DebugOverlay_BeginSection(uint32_t colour, const char* name);
void DebugOverlay_EndSection();
void DebugOverlay_EndFrame();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_DrawBars();
void DebugOverlay_DrawBanner();
void DebugOverlay_PrintFPSStats();
// Once per frame from the frame's end: a release of the left button is a tap;
// taps reveal the banner and its FPS switch, and press CLOSE and the switch.
void DebugOverlay_HandleTouches();
// Advances the shared tap progress for a tap at (px, py); true when the
// sequence has just been completed.
bool DebugOverlay_MatchTapSequence(const uint32_t* sequence, int32_t length, float px, float py);

// Text in the overlay font; colours are device ARGB words. The result is the
// distance moved along x.
float DebugOverlay_DrawText(float x, float y, float xs, float ys, uint32_t colour, const char* text, int32_t maxChars);
float DebugOverlay_DrawTextF(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
float DebugOverlay_DrawTextOutlinedF(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
float DebugOverlay_DrawTextCentredF(float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Back to the start-of-run state: no sections, no frame-rate statistics.
void DebugOverlay_ResetState();
