// The command line: options that shape a run, and the words the game can
// read back. Parsed at the start of every pass of the process loop.
#pragma once
#include <cstdint>

// "-trace" (and options.ini's Trace key) set the virtual machine's call trace, VM_TraceCalls.
struct SStartupOptions {
  uint32_t debugFlags;  // 2: debug overlay; 0x10: audio debugging
  uint8_t externalCallsOff;
  uint8_t errorDisplay;
  uint8_t useVM;
  uint8_t noAudio, inAWindow, record, playback;
  uint8_t steam, networkDebug, softwareVertexProcessing, manualClear, manualClearSurfaces, vanillaGraphics;
  uint8_t output, debugOutput;
  // Owned copies (tracked), or null.
  char* gameFile;
  char* exitGame;
  char* folder;
  char* recordFile;
  char* outputFile;
  char* debugOutputFile;
  char* profileDumpFile;
  char* launchUrl;
  int32_t profileDumpFrames;
  uint8_t debugLink;  // "-debug": the debugger link listens
  char* debugToken;   // the token that follows "-debug", or null (one is made)
  // The display mode the game's options ask for at start-up (Display_InitGraphics
  // fills it from the option chunk; the display applies it); -1 leaves a value as it is.
  int32_t displayWidth, displayHeight, displayFrequency, displayDepth;
};
extern SStartupOptions g_Startup;

constexpr int32_t RUNNER_MAX_ARGUMENTS = 100;
constexpr int32_t RUNNER_WORD_BUFFER = 4096;

// Takes the word that starts at or after `position`; returns the index after
// it. The word (without its quotes, at most 4095 bytes) is left in
// Runner_Word() and appended to the argument list. A null text, or the end
// of the text, leaves the position unchanged and appends nothing.
int32_t Runner_NextArgument(int32_t position, const char* text);
const char* Runner_Word();

// Resets the per-run flags; a non-null text is then parsed.
void Runner_ParseCommandLine(const char* text);
// Releases the option texts (process end, and tests).
void Runner_FreeOptions();
