/*
 * Splits the command line into words and turns the known ones into startup options.
 * Runner_NextArgument leaves each word in one shared buffer and adds it to the parameter list;
 * Runner_ParseCommandLine compares it with the option names and pulls further words for options
 * that take a value. Texts are copied into g_Startup, because the next word overwrites the buffer.
 * Once the whole line is read, the settings go to the code, error, DLL, console and input modules.
 */
#include "Files/Runner/Runner_CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Global.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Runner/Runner_Parameters.h"
#include "Platform/MemoryManager.h"

// The values are matched by position, so a field added to SStartupOptions needs its value at the
// same place here.
SStartupOptions g_Startup = {2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                             0, nullptr, -1, -1, -1, -1};

namespace {
// Shared by every word read: a pointer from Runner_Word shows the new text after the next call.
char g_word[RUNNER_WORD_BUFFER];


// The next word as an option argument (empty at the end of the line).
int32_t Argument(int32_t at, const char* text) { return Runner_NextArgument(at, text); }

// The next word, when there is one that is not another option.
bool NextIsValue(int32_t at, const char* text) {
  // Looks ahead without consuming, since the position is a local copy. Bytes are read as unsigned
  // so that those above 127 are not mistaken for blanks.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (s[at] && s[at] <= ' ') ++at;
  // An opening quote is stepped over, so a quoted option still counts as an option.
  if (s[at] == '"') ++at;
  // The terminating zero fails the first test, so the end of the line counts as no value.
  return s[at] > ' ' && s[at] != '-' && strncmp(text + at, "lcplayer:", 9) != 0;
}
}  // namespace

const char* Runner_Word() { return g_word; }

int32_t Runner_NextArgument(int32_t at, const char* text) {
  // Cleared first, so a caller asking for a missing argument finds an empty word rather than the
  // previous one.
  g_word[0] = 0;
  if (!text || !text[at]) return at;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (s[at] && s[at] <= ' ') ++at;
  // Only blanks were left: the position now rests on the terminator, which ends the parsing loop.
  if (!s[at]) return at;
  bool quoted = false;
  size_t n = 0;
  // Quotes may open and close inside a word, so a"b c"d gives ab cd. An unclosed quote takes in
  // the rest of the text.
  while (s[at] && (quoted || s[at] > ' ')) {
    if (s[at] == '"') {
      quoted = !quoted;
    } else if (n < sizeof(g_word) - 1) {
      // Bytes past the buffer are dropped, but scanning goes on to the end of the word, so its
      // tail is not read as another word.
      g_word[n++] = char(s[at]);
    }
    ++at;
  }
  g_word[n] = 0;
  // Past the limit a word is still returned and acted on; only the list stops growing.
  if (Parameters_Count() < RUNNER_MAX_ARGUMENTS) Parameters_Add(g_word);
  return at;
}

// The options not reset here, such as the game file and the error display, carry over from an
// earlier pass.
STARTUP_CODE void Runner_ParseCommandLine(const char* text) {
  SStartupOptions& o = g_Startup;
  o.externalCallsOff = 0;
  o.record = o.playback = 0;
  o.useVM = 1;
  o.noAudio = o.inAWindow = 0;
  o.debugFlags = 0;
  o.debugLink = 0;
  Run_SetText(&o.debugToken, nullptr);
  // A null text stops here, so the parameter list stays and no module is handed new settings.
  if (!text) return;
  Parameters_Clear();
  int32_t at = 0;
  while (text[at]) {
    at = Runner_NextArgument(at, text);
    // This points into the shared buffer, so it names the option only until a branch reads an
    // argument.
    const char* w = g_word;
    if (strcmp(w, "-debug") == 0) {
      // The overlay depends on no game file being known at this point, so "-game" placed before
      // "-debug" keeps it off.
      if (!o.gameFile && !Platform_GetGameFilePath()) o.debugFlags = 2;
      // Only this option opens the debugger link, with its token when one follows.
      o.debugLink = 1;
      if (NextIsValue(at, text)) {
        at = Argument(at, text);
        Run_SetText(&o.debugToken, g_word);
      }
    } else if (strcmp(w, "-trace") == 0) {
      VM_TraceCalls = true;
    } else if (strcmp(w, "-ext") == 0) {
      o.externalCallsOff = 1;
    } else if (strcmp(w, "-noerrors") == 0) {
      o.errorDisplay = 0;
    } else if (strcmp(w, "-oldexec") == 0) {
      o.useVM = 0;
    } else if (strcmp(w, "-noaudio") == 0) {
      o.noAudio = 1;
    } else if (strcmp(w, "-inawindow") == 0) {
      o.inAWindow = 1;
    } else if (strcmp(w, "-game") == 0) {
      at = Argument(at, text);
      Run_SetText(&o.gameFile, g_word);
    } else if (strcmp(w, "-exit") == 0) {
      at = Argument(at, text);
      Run_SetText(&o.exitGame, g_word);
    } else if (strcmp(w, "-dir") == 0) {
      at = Argument(at, text);
      Run_SetText(&o.folder, g_word);
    } else if (strcmp(w, "-record") == 0) {
      at = Argument(at, text);
      o.record = 1;
      Run_SetText(&o.recordFile, g_word);
    } else if (strcmp(w, "-steam") == 0) {
      o.steam = 1;
    } else if (strcmp(w, "-software") == 0) {
      o.softwareVertexProcessing = 1;
    } else if (strcmp(w, "-intel") == 0) {
      o.manualClear = o.manualClearSurfaces = 1;
    } else if (strcmp(w, "-audiodebug") == 0) {
      o.debugFlags |= 0x10;
    } else if (strcmp(w, "-networkdebug") == 0) {
      o.networkDebug = 1;
    } else if (strcmp(w, "-vanillaGFX") == 0) {
      o.vanillaGraphics = 1;
    } else if (strcmp(w, "-playback") == 0) {
      at = Argument(at, text);
      o.playback = 1;
      Run_SetText(&o.recordFile, g_word);
    } else if (strcmp(w, "-output") == 0) {
      at = Argument(at, text);
      o.output = 1;
      Run_SetText(&o.outputFile, g_word);
    } else if (strcmp(w, "-debugoutput") == 0) {
      at = Argument(at, text);
      o.debugOutput = 1;
      Run_SetText(&o.debugOutputFile, g_word);
    } else if (strcmp(w, "-profiledump") == 0) {
      at = Argument(at, text);
      // The file name must be copied before the frame count is read into the same buffer.
      Run_SetText(&o.profileDumpFile, g_word);
      at = Argument(at, text);
      // A word that does not start with a number gives 0.
      o.profileDumpFrames = int32_t(strtol(g_word, nullptr, 10));
    } else if (strncmp(w, "lcplayer:", 9) == 0) {
      size_t skip = strncmp(w, "lcplayer://", 11) == 0 ? 11 : 9;
      size_t n = strlen(w);
      if (n > 0 && w[n - 1] == '/') g_word[--n] = 0;
      Run_SetText(&o.launchUrl, n >= skip ? w + skip : "");
    }
  }
  // Hand the options to the modules that act on them.
  g_Code_UseVM = o.useVM != 0;
  Error_SetDisplay(o.errorDisplay != 0);
  // The game header's platform-service flag may turn the external built-ins off as well (InitLCLFunctions).
  Run_ExternalCallsDisabled = o.steam;
  DLL_SetCallsDisabled(o.externalCallsOff != 0);
  if (o.output) Console_SetOutputFile(o.outputFile);
  if (o.debugOutput) Console_SetDebugOutputFile(o.debugOutputFile);
  // Recording and playback share one file name, so the last one given wins; playback takes
  // precedence when both are set.
  IO_SetRecordFile(o.record || o.playback ? o.recordFile : nullptr, o.playback != 0);
}

STARTUP_CODE void Runner_FreeOptions() {
  SStartupOptions& o = g_Startup;
  // Lists every owned text of the options; a new one must be added here or it is never released.
  for (char** t : {&o.gameFile, &o.exitGame, &o.folder, &o.recordFile, &o.outputFile, &o.debugOutputFile,
                   &o.profileDumpFile, &o.launchUrl, &o.debugToken})
    Run_SetText(t, nullptr);
}
