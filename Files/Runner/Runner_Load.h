// Finding and reading the game before the chunks are walked (the asset file,
// options.ini and the debug-information file beside it), the display start,
// the prepare steps after the chunks are loaded, and the release at exit.
#pragma once
#include <cstdint>

struct GameDescriptor;
class IniFile;

// Filled by the compiled game linked into the executable; without one the
// descriptor stays empty (no embedded game, no native code).
typedef void (*DescriptorFiller)(GameDescriptor* descriptor);
void Runner_SetDescriptorFiller(DescriptorFiller filler);
GameDescriptor* Runner_Descriptor();

// The loaded asset file (writable image) and its length; null before loading.
uint8_t* Runner_GameData();
uint32_t Runner_GameDataLength();

// Orientation flags read from options.ini (all allowed by default).
struct SOrientation {
  bool landscape, landscapeFlipped, portrait, portraitFlipped;
};
extern SOrientation g_Orientation;

// False when there is no game: nothing embedded, no game file, or a file
// that cannot be read (that one is shown as "Unable to find game!!: <path>").
// The caller ends the process with exit code 1.
bool RunnerLoadGame();
// The open-file dialog that asks for a game when none is known: the chosen
// path (tracked, caller frees), or null when cancelled or nothing can ask.
char* Startup_AskGameFile();
void Options_ReadIni(const IniFile* ini);

// Starts the display; false without a graphics device. The graphics layer
// installs what it does; without one there is nothing to start and the
// game runs undrawn.
// The option chunk's set-resolution codes as the display mode of the start-up
// options (g_Startup.display*): depth 1 -> 16, 2 -> 32; sizes 1..6 from
// 320 x 240 to 1600 x 1200; rates 1..5 -> 60, 70, 85, 100, 120; -1 otherwise.
void Display_ModeFromOptions(bool setResolution, int32_t depthCode, int32_t resolutionCode, int32_t frequencyCode);
typedef bool (*DisplayInit)();
void Runner_SetDisplayInit(DisplayInit init);
bool Display_InitGraphics();

// One prepare step of PrepareGame; the modules that are not part of the
// build leave theirs empty and the step counts as done.
enum EPrepareStep {
  ePrepare_Extension,
  ePrepare_Constants,
  ePrepare_Scripts,
  ePrepare_TimeLines,
  ePrepare_Objects,
  ePrepare_Rooms,
  ePrepare_Sounds,  // the older sound interface's sounds
  ePrepare_Count
};
typedef bool (*PrepareFn)();
void Runner_SetPrepareStep(EPrepareStep step, PrepareFn fn);
bool PrepareGame();

void Runner_FreeGameData();

// In-place passes over width x height 32-bit pixels; both return the address after the last pixel.
uint32_t* Image_SetOpaque(uint32_t* pixels, int32_t width, int32_t height);
uint32_t* Image_SwapRedBlue(uint32_t* pixels, int32_t width, int32_t height);
