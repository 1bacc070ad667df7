/*
 * Brings a game from its source to the point where it can start. RunnerLoadGame chooses between
 * the built-in image, the known path and a file dialog, applies the options.ini and debug file
 * found beside the game, and loads the image. PrepareGame comes later, once the rooms are loaded,
 * and runs the prepare steps in a fixed order. Both work on file-level state that other modules
 * fill through the setters, so the filler must be installed before loading and the steps before
 * preparing. Runner_FreeGameData releases the image, descriptor and debug data.
 */
#include "Files/Runner/Runner_Load.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Global.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Code/Code_Compiled.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_System.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_SecureSave.h"
#include "Host/Host_Dialog.h"
#include "Platform/MemoryManager.h"

// These values stand when no options.ini is read; a key missing from the file also gives true.
SOrientation g_Orientation = {true, true, true, true};

namespace {
DescriptorFiller g_filler = nullptr;
DisplayInit g_displayInit = nullptr;
GameDescriptor* g_descriptor = nullptr;
uint8_t* g_data = nullptr;
uint32_t g_length = 0;
uint8_t* g_debugData = nullptr;

// Indexed by EPrepareStep, so the initialisers must follow the order of the enum. Null entries are
// skipped until Runner_SetPrepareStep fills them.
PrepareFn g_prepare[ePrepare_Count] = {nullptr,        Code_Constant_Prepare, Script_Prepare,
                                       TimeLine_PrepareAll, Object_Prepare,   Room_Prepare,
                                       nullptr};

// "-noerrors" shows no box: the message is only logged.
void ShowMessage(const char* text) { Error_ShowMessage(text); }

// Runs one prepare step; a step without a module counts as done.
bool Step(EPrepareStep step, const char* log, const char* failure) {
  DebugConsole->Output("%s", log);
  if (!g_prepare[step] || g_prepare[step]()) return true;
  ShowMessage(failure);
  return false;
}
}  // namespace

// Returns a copy that the caller frees with MEM_FREE, or null when the dialog is cancelled, fails
// or gives an empty path.
char* Startup_AskGameFile() {
  char path[2048];
  HostDialogRequest request = {};
  request.form = HOST_FORM_OPEN_FILE;
  request.title = "Open a game";
  request.filter = "All Files (*.*)|*";
  HostDialogAnswer answer = {path, sizeof path, nullptr, 0};
  path[0] = 0;
  if (HostDialog_Run(Host_GetDialogProvider(), request, &answer) != HOST_DIALOG_OK || !path[0]) return nullptr;
  return String_Dup(path);
}

void Runner_SetDescriptorFiller(DescriptorFiller filler) { g_filler = filler; }
GameDescriptor* Runner_Descriptor() { return g_descriptor; }
uint8_t* Runner_GameData() { return g_data; }
uint32_t Runner_GameDataLength() { return g_length; }
STARTUP_CODE void Runner_SetDisplayInit(DisplayInit init) { g_displayInit = init; }
// A step outside the enum is ignored. Setting null switches a step off, since a null entry counts
// as done.
STARTUP_CODE void Runner_SetPrepareStep(EPrepareStep step, PrepareFn fn) {
  if (step >= 0 && step < ePrepare_Count) g_prepare[step] = fn;
}

// True means that the image is in memory; its chunks have not been checked or read yet. After a
// failure the descriptor stays allocated until the next Runner_FreeGameData.
STARTUP_CODE bool RunnerLoadGame() {
  const char* path = Platform_GetGameFilePath();
  DebugConsole->Output("RunnerLoadGame: %s\n", path ? path : "(null)");
  // Must run before g_descriptor is assigned again, or the descriptor and image of an earlier load
  // would be lost without being freed.
  Runner_FreeGameData();
  g_descriptor = static_cast<GameDescriptor*>(MEM_ALLOC(sizeof(GameDescriptor)));
  // Without a filler the descriptor stays all zero, which reads as no built-in game.
  memset(g_descriptor, 0, sizeof(GameDescriptor));
  if (g_filler) g_filler(g_descriptor);
  bool embedded = g_descriptor->assetImage && g_descriptor->assetSize > 0;

  char* asked = nullptr;
  if (embedded) {
    if (g_Startup.gameFile && g_Startup.gameFile[0])
      OutputConsole->Output("This executable runs its built-in game; -game %s is not used (runner -game <file> runs it).\n",
              g_Startup.gameFile);
    // From here on the executable stands for the game file, so options.ini and the debug file are
    // looked for beside it and under its name.
    Platform_SetGameFilePath(Platform_GetExePath());
  } else if (path && path[0]) {
    WorkingDirectory_Init(path);
    DebugConsole->Output("RunnerLoadGame() - %s\n", path);
  } else if ((asked = Startup_AskGameFile()) != nullptr) {
    Platform_SetGameFilePath(asked);
    MEM_FREE(asked);
    DebugConsole->Output("RunnerLoadGame() - %s\n", Platform_GetGameFilePath());
  } else {
    // No game was built in, none lies beside the executable, none was named and none was picked.
    OutputConsole->Output(
            "No game to run: put game.dat beside the executable or name a game file with -game <file>.\n");
    return false;
  }
  char* name = String_Dup(Platform_GetGameFilePath());
  Run_SetText(&Run_GameFilePath, name);
  WorkingDirectory_Init(name);

  // Has to come before options.ini is read: Options_ReadIni may install the game's own key, and a
  // later call would replace it.
  SecureSave_SetKey(nullptr);
  // options.ini: always joined with '/'.
  const char* slash = strrchr(name, '/');
  // A path without a slash has no folder part to build on, so options.ini is not looked for.
  if (slash) {
    size_t folder = size_t(slash - name);
    // The sizeof counts the closing NUL: for /games/a/game.dat the folder part is 8 characters,
    // and with 13 more the block is 21 bytes.
    char* ini = static_cast<char*>(MEM_ALLOC_RAW(folder + sizeof("/options.ini")));
    memcpy(ini, name, folder);
    memcpy(ini + folder, "/options.ini", sizeof("/options.ini"));
    DebugConsole->Output("Checking if INIFile %s Exists\n", ini);
    int32_t size = 0;
    uint8_t* text = File_Exists(ini) ? LoadSave_ReadWholeFile(ini, &size) : nullptr;
    if (text) {
      IniFile doc(nullptr, true);
      // The file's bytes carry no closing NUL and the parser is given a plain string, hence the
      // copy with one byte more.
      char* z = static_cast<char*>(MEM_ALLOC_RAW(size_t(size) + 1));
      memcpy(z, text, size_t(size));
      z[size] = 0;
      doc.OpenFromString(z);
      doc.Parse();
      IO_ReadVirtualButtons(&doc);
      Options_ReadIni(&doc);
      MEM_FREE(z);
      MEM_FREE(text);
    } else {
      DebugConsole->Output("!!!!No INI File %s\n", ini);
    }
    MEM_FREE(ini);
  }

  // The debug-information file: the game file's name with ".zrdebug".
  const char* dot = strrchr(name, '.');
  // A dot counts only after the last slash. For /my.games/play the dot belongs to the folder, and
  // cutting there would look for /my.zrdebug. For /games/a/game.dat the result is
  // /games/a/game.zrdebug.
  if (dot && (!slash || dot > slash)) {
    size_t stem = size_t(dot - name);
    char* dbg = static_cast<char*>(MEM_ALLOC_RAW(stem + sizeof(".zrdebug")));
    memcpy(dbg, name, stem);
    memcpy(dbg + stem, ".zrdebug", sizeof(".zrdebug"));
    int32_t size = 0;
    if (File_Exists(dbg)) g_debugData = LoadSave_ReadWholeFile(dbg, &size);
    // The debug file is optional, and the result is not tested: the game loads without it. The
    // block is kept in g_debugData until Runner_FreeGameData instead of being freed here.
    if (g_debugData && size > 0) DebugInfo_Load(g_debugData, uint32_t(size));
    MEM_FREE(dbg);
  }

  DebugConsole->Output("Reading File %s\n", name);
  if (embedded) {
    g_data = Form_ImageFromMemory(g_descriptor->assetImage, g_descriptor->assetSize, &g_length);
  } else {
    g_data = Form_ImageFromFile(name, &g_length);
    if (g_data)
      DebugConsole->Output("Loaded File %s(%d)\n", name, int(g_length));
    else
      DebugConsole->Output("FAILED to load File %s\n", name);
  }
  if (!g_data) {
    char message[1024];
    // A file that is there but cannot be read says why (too large, a folder, no permission).
    if (!embedded && (File_Exists(name) || Directory_Exists(name)))
      snprintf(message, sizeof message, "Unable to find game!!: %s\n%s", name, Form_LastError());
    else
      snprintf(message, sizeof message, "Unable to find game!!: %s", name);
    ShowMessage(message);
    MEM_FREE(name);
    return false;
  }
  // This only adds a log line. A file with another start is not refused here; that is left to the
  // check of the container.
  if (g_length >= 4 && (memcmp(g_data, "FORM", 4) == 0 || memcmp(g_data, "MROF", 4) == 0))
    DebugConsole->Output("IFF wad found\n");
  // Set only once, so loading another game later keeps the path of the first.
  if (!Run_FirstGamePath) Run_SetText(&Run_FirstGamePath, name);
  MEM_FREE(name);
  return true;
}

void Options_ReadIni(const IniFile* ini) {
  if (!ini) return;
  // A missing key counts as true, so an orientation is switched off only by an entry that reads as
  // 0.
  auto flag = [&](const char* key) {
    return !ini->ReadString("DEFAULT", key, nullptr) || ini->ReadInt("DEFAULT", key, 0) != 0;
  };
  g_Orientation.landscape = flag("OrientLandscape");
  g_Orientation.landscapeFlipped = flag("OrientLandscapeFlipped");
  g_Orientation.portrait = flag("OrientPortrait");
  g_Orientation.portraitFlipped = flag("OrientPortraitFlipped");
  // This can only switch debugging on: with Debug=0 or no key, flags set earlier stay as they are.
  if (ini->ReadInt("DEFAULT", "Debug", 0) != 0) g_Startup.debugFlags = 2;
  // The key of machine-bound map files: the default unless the game sets its own.
  if (const char* key = ini->ReadString("DEFAULT", "SecureSaveKey", nullptr)) SecureSave_SetKey(key);
  // Unlike Debug, a Trace entry works both ways; only a missing key leaves the switch alone.
  if (ini->ReadString("DEFAULT", "Trace", nullptr)) VM_TraceCalls = ini->ReadInt("DEFAULT", "Trace", 0) != 0;
}

// Turns the option codes into numbers, with -1 for "not asked for". Codes 2, 4 and 3 for depth,
// resolution and frequency give 32 bits, 1024 by 768 and 85. A code outside its table leaves -1,
// and each value is decided on its own.
void Display_ModeFromOptions(bool setResolution, int32_t depthCode, int32_t resolutionCode, int32_t frequencyCode) {
  SStartupOptions& o = g_Startup;
  // The reset comes before the early return, so a game that sets no resolution does not inherit
  // the mode of an earlier one.
  o.displayWidth = o.displayHeight = o.displayFrequency = o.displayDepth = -1;
  if (!setResolution) return;
  static const int32_t kSizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  static const int32_t kRates[] = {60, 70, 85, 100, 120};
  o.displayDepth = depthCode == 1 ? 16 : depthCode == 2 ? 32 : -1;
  if (resolutionCode >= 1 && resolutionCode <= 6) {
    o.displayWidth = kSizes[resolutionCode - 1][0];
    o.displayHeight = kSizes[resolutionCode - 1][1];
  }
  if (frequencyCode >= 1 && frequencyCode <= 5) o.displayFrequency = kRates[frequencyCode - 1];
}

STARTUP_CODE bool Display_InitGraphics() {
  Display_ModeFromOptions(g_Option_SetResolution, g_Option_ColourDepth, g_Option_Resolution, g_Option_Frequency);
  if (!g_displayInit) {
    DebugConsole->Output("Display_InitGraphics: no graphics layer in this build\n");
    return true;
  }
  // Runs after the mode has been written to g_Startup, so the graphics layer can read it there.
  return g_displayInit();
}

namespace {
// A game starts in the first room of its order: without one there is nothing
// to run, and the file is refused as any damaged one is.
bool HasRoomToStartIn() {
  int32_t first = Room_First();
  // The id must also belong to an existing room, because the order can list a room that was not
  // loaded. The two cases get separate reasons.
  if (first >= 0 && Room_Exists(first)) return true;
  char reason[128];
  if (first < 0)
    std::snprintf(reason, sizeof reason, "its room order names no room to start in");
  else
    std::snprintf(reason, sizeof reason, "the first room of its room order (%d) is not in the game", first);
  Form_Refuse(reason);
  return false;
}
}  // namespace

// Stops at the first step that fails, and what earlier steps did is not undone. The room test
// comes first, so a game with nowhere to start is refused before any module does work; it records
// its reason through Form_Refuse and shows no box itself.
STARTUP_CODE bool PrepareGame() {
  if (!HasRoomToStartIn()) return false;
  if (!Step(ePrepare_Extension, "Extension_Prepare() \n", "Failed to prepare extension packages.")) return false;
  if (!Step(ePrepare_Constants, "Code_Constant_Prepare() \n", "Failed to define the constants.")) return false;
  if (!Step(ePrepare_Scripts, "Script_Prepare() \n", "Failed to compile the scripts.")) return false;
  if (!Step(ePrepare_TimeLines, "TimeLine_Prepare() \n", "Failed to compile the actions in the time lines."))
    return false;
  if (!Step(ePrepare_Objects, "Object_Prepare() \n", "Failed to compile the actions in the objects.")) return false;
  if (!Step(ePrepare_Rooms, "Room_Prepare() \n", "Failed to compile the actions in the objects.")) return false;
  DebugConsole->Output("Sound_Prepare() \n");
  // The sound system is started before the installed sounds step runs, which is why that step is
  // written out here instead of going through Step.
  SoundSystem_Init();
  if (g_prepare[ePrepare_Sounds] && !g_prepare[ePrepare_Sounds]()) {
    ShowMessage("Failed to prepare the sounds.");
    return false;
  }
  Audio_Prepare();
  DebugConsole->Output("InitGraphics() \n");
  DebugConsole->Output("Finished PrepareGame() \n");
  return true;
}

// May be called at any time, also with nothing loaded, because the pointers are cleared after each
// release.
STARTUP_CODE void Runner_FreeGameData() {
  if (g_data) {
    // The reader's state points into the image, for instance at the file name, so it must be
    // dropped before the image is freed.
    Form_Free();
    Form_FreeImage(g_data);
  }
  g_data = nullptr;
  g_length = 0;
  // The reader must not keep the descriptor that goes now.
  if (Form_Services().descriptor == g_descriptor) Form_Services().descriptor = nullptr;
  MEM_FREE(g_descriptor);
  g_descriptor = nullptr;
  MEM_FREE(g_debugData);
  g_debugData = nullptr;
}

// Sets the top byte of each pixel, so 0x00123456 becomes 0xFF123456, and returns the position
// after the last pixel. The count is 64-bit because a product such as 50000 by 50000 does not fit
// in 32 signed bits. If it is zero or negative nothing is written and p comes back.
uint32_t* Image_SetOpaque(uint32_t* p, int32_t w, int32_t h) {
  int64_t n = int64_t(w) * h;
  for (int64_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
  return p + (n > 0 ? n : 0);
}

// Exchanges bits 0 to 7 with bits 16 to 23 and keeps the other two bytes: 0x11223344 becomes
// 0x11443322. A second call restores the pixels. The count and the returned position work as in
// Image_SetOpaque.
uint32_t* Image_SwapRedBlue(uint32_t* p, int32_t w, int32_t h) {
  int64_t n = int64_t(w) * h;
  for (int64_t i = 0; i < n; ++i) p[i] = (p[i] & 0xFF00FF00u) | (p[i] & 0xFF) << 16 | (p[i] >> 16 & 0xFF);
  return p + (n > 0 ? n : 0);
}
