/*
 * Decodes the option chunk into global settings and a table of named constants. Option_SetDefaults
 * comes first; Option_LoadChunk then overwrites the settings, passes the colour, audio and error
 * choices to the modules that act on them, and registers the constants with the code module. The
 * constant array and its texts belong here, so FreeConstants both releases them and withdraws the
 * registered pointer. Startup switches for windowed mode and error display win over the chunk.
 */
#include "Files/Option/Option_Main.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Error.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

bool g_Option_FullScreen = false;
bool g_Option_NewAudio = false;
bool g_Option_ShowCursor = true;
uint32_t g_Option_WindowColour = 0xFFFFFF;
bool g_Option_SetResolution = false;
int32_t g_Option_ColourDepth = 0, g_Option_Resolution = 0, g_Option_Frequency = 0;
bool g_Option_AltEnterFullScreen = true;
bool g_Option_FreezeWhenInactive = false;
int32_t g_Option_VersionMajor = 0, g_Option_VersionMinor = 0;

namespace {
SUserConstant* g_constants = nullptr;
int32_t g_constantCount = 0;

// Builds the word from single bytes, lowest first, so neither the alignment of p nor the machine's
// byte order matters: 02 00 00 00 gives 2. No bounds check; the caller must know that word i lies
// inside the chunk.
uint32_t Word(const uint8_t* p, uint32_t i) {
  const uint8_t* q = p + 4 * i;
  return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
}

// The casts drop const because the texts are this module's own String_Dup copies. A repeated call
// finds a count of 0 and frees no text twice.
void FreeConstants() {
  for (int32_t i = 0; i < g_constantCount; ++i) {
    MEM_FREE(const_cast<char*>(g_constants[i].name));
    MEM_FREE(const_cast<char*>(g_constants[i].value));
  }
  MEM_FREE(g_constants);
  g_constants = nullptr;
  g_constantCount = 0;
  Code_Constant_SetUserConstants(nullptr, 0);
}
}  // namespace

STARTUP_CODE void Option_SetDefaults() {
  g_Option_FullScreen = false;
  g_Option_NewAudio = false;
  g_Option_ShowCursor = true;
  g_Option_WindowColour = 0xFFFFFF;
  g_Option_SetResolution = false;
  g_Option_ColourDepth = g_Option_Resolution = g_Option_Frequency = 0;
  g_Option_AltEnterFullScreen = true;
  g_Option_FreezeWhenInactive = false;
  // "-noerrors" keeps the error display off; a game cannot turn it back on.
  Error_SetDisplay(g_Startup.errorDisplay != 0);
  Error_SetAbortOnEveryError(false);
  Variable_SetUninitialisedError(false);
  FreeConstants();
}

// A game without an options chunk started next in this process (player_run)
// runs the older sound interface, not this game's choice.
STARTUP_CODE void Option_Free() {
  FreeConstants();
  g_Option_NewAudio = false;
}

bool Option_LoadChunk(const uint8_t* p, uint32_t length, uint8_t*) {
  if (!p || length < 4) return false;
  uint32_t words = length / 4;
  // The sign of the first word picks the layout. In the older one that word is the full-screen
  // flag, and the constant count sits at word 35 instead of 15.
  bool newer = int32_t(Word(p, 0)) < 0;
  uint32_t countWord = newer ? 15 : 35;
  // Covers the fixed fields of both branches, whose highest indices are 8 and 33. The shortest
  // chunk that passes has 16 words in the newer layout and 36 in the older.
  if (words <= countWord) return false;
  bool errorDisplay = true, abortAll = false, uninit = false;
  if (newer) {
    if (Word(p, 1) != 2) return false;
    uint32_t f = Word(p, 2);
    g_Option_FullScreen = f & 0x1;
    g_Option_NewAudio = f & 0x4;
    g_Option_ShowCursor = f & 0x10;
    g_Option_WindowColour = Word(p, 5);
    g_Option_SetResolution = f & 0x80;
    g_Option_ColourDepth = int32_t(Word(p, 6));
    g_Option_Resolution = int32_t(Word(p, 7));
    g_Option_Frequency = int32_t(Word(p, 8));
    g_Option_AltEnterFullScreen = f & 0x200;
    g_Option_FreezeWhenInactive = f & 0x8000;
    abortAll = f & 0x200000;
    uninit = f & 0x400000;
  } else {
    g_Option_FullScreen = Word(p, 0) != 0;
    g_Option_NewAudio = Word(p, 2) != 0;
    g_Option_ShowCursor = Word(p, 4) != 0;
    g_Option_WindowColour = Word(p, 8);
    g_Option_SetResolution = Word(p, 9) != 0;
    g_Option_ColourDepth = int32_t(Word(p, 10));
    g_Option_Resolution = int32_t(Word(p, 11));
    g_Option_Frequency = int32_t(Word(p, 12));
    g_Option_AltEnterFullScreen = Word(p, 15) != 0;
    g_Option_FreezeWhenInactive = Word(p, 22) != 0;
    abortAll = Word(p, 32) != 0;
    uninit = Word(p, 33) != 0;
  }
  // Must follow both branches, since either may have just set full screen from the chunk.
  if (g_Startup.inAWindow) g_Option_FullScreen = false;
  Form_SetAudioEngine(g_Option_NewAudio);
  Window_SetColour(g_Option_WindowColour);
  if (!g_Startup.errorDisplay) errorDisplay = false;
  Error_SetDisplay(errorDisplay);
  Error_SetAbortOnEveryError(abortAll);
  Variable_SetUninitialisedError(uninit);

  // The count is checked by division, so a huge n cannot overflow. A newer chunk of 20 words has
  // (20 - 15 - 1) / 2 = 2 pairs at most. Refusing here leaves the previous constant table in
  // place.
  uint32_t n = Word(p, countWord);
  // The pairs must fit in the chunk.
  if (n > (words - countWord - 1) / 2) return false;
  // The old table has to go before g_constants is overwritten, or its texts would leak. It also
  // leaves the pointer null when n is 0.
  FreeConstants();
  if (n) g_constants = static_cast<SUserConstant*>(MEM_ALLOC(sizeof(SUserConstant) * n));
  g_constantCount = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Pairs follow the count directly: in the newer layout pair 0 is words 16 and 17, pair 1 words
    // 18 and 19.
    const char* name = Form_String(Word(p, countWord + 1 + 2 * i));
    const char* value = Form_String(Word(p, countWord + 2 + 2 * i));
    g_constants[i].name = String_Dup(name);
    g_constants[i].value = String_Dup(value);
    if (name && value) {
      if (strcmp(name, "VersionMajor") == 0) g_Option_VersionMajor = atoi(value);
      if (strcmp(name, "VersionMinor") == 0) g_Option_VersionMinor = atoi(value);
    }
  }
  Code_Constant_SetUserConstants(g_constants, g_constantCount);
  return true;
}
