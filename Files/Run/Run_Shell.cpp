#include "Files/Run/Run_Shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Attention.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Step.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Connect.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Runner/Runner_Parameters.h"
#include "Files/Support/Support_File.h"
#include "Files/Window/Window_Main.h"
#include "Host/Host_Dialog.h"
#include "Host/Host_Signal.h"
#include "Platform/MemoryManager.h"

namespace {
bool g_firstRun = true;
bool g_moveAtFiles = false;  // the first pass of a Shell_Main
// A close, a signal or a bounded run's end: code holding the step gives up.
bool g_quitPending = false;
// The quit an aborting error posts: the rest of the event still runs, so only
// a wait ends at once and a loop goes on for kPassesAfterError more passes,
// or kMicrosecondsAfterError for loops whose passes are slow (and searches
// of the motion planners, which count none).
bool g_errorEnd = false;
uint32_t g_errorEndPasses = 0;  // the pass count when the pump took it
uint64_t g_errorEndTime = 0;    // and the clock
constexpr uint32_t kPassesAfterError = 1u << 20;
constexpr uint64_t kMicrosecondsAfterError = 5000000;
constexpr uint64_t kQuitAfterError = 1;  // the WM_QUIT's wParam
ShellFrameObserver g_frameObserver = nullptr;

// The game.dat beside the executable, when it opens.
void ProbeGameDat() {
  const char* exe = Platform_GetExePath();
  const char* slash = strrchr(exe, '/');
  size_t folder = slash ? size_t(slash - exe) + 1 : 0;
  char* path = static_cast<char*>(MEM_ALLOC_RAW(folder + sizeof("game.dat")));
  memcpy(path, exe, folder);
  memcpy(path + folder, "game.dat", sizeof("game.dat"));
  if (FILE* f = fopen(path, "rb")) {
    fclose(f);
    Platform_SetGameFilePath(path);
  }
  MEM_FREE(path);
}

// argv as one command line; words that hold blanks (or are empty) are quoted.
void JoinArguments(int argc, char** argv) {
  char* buf = Runner_CommandLineBuffer();
  size_t n = 0, cap = RUNNER_COMMAND_LINE_SIZE - 1;
  auto put = [&](char c) {
    if (n < cap) buf[n++] = c;
  };
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i] ? argv[i] : "";
    bool quote = !a[0];
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(a); *p; ++p)
      if (*p <= ' ') quote = true;
    if (i) put(' ');
    if (quote) put('"');
    for (const char* p = a; *p; ++p)
      if (*p != '"') put(*p);
    if (quote) put('"');
  }
  buf[n] = 0;
}

int32_t MaxFramesFromEnvironment() {
  const char* v = getenv("TOLVA_MAX_FRAMES");
  return v ? int32_t(atoi(v)) : 0;
}
}  // namespace

void ProcessMessages() {
  Attention_Clear();
  SWindowMessage m;
  while (Window_NextMessage(&m)) {
    if (m.message == WM_QUIT) {
      Run_Running = 0;
      // The error's own quit took effect when it was posted (see Shell_PostQuitAfterError).
      if (m.wParam != kQuitAfterError) {
        // Heard while an ending's Room End and Game End run, it is the second quit: they are given up.
        if (!Run_SetEnding(HostSignal_Received() ? RUN_ENDING_SIGTERM : RUN_ENDING_CLOSE))
          Run_SetEnding(RUN_ENDING_SECOND_QUIT);
        g_quitPending = true;
      }
      return;
    }
    Window_Proc(m.message, m.wParam, m.lParam);
  }
}

bool Shell_PumpWhileHeld() {
  ProcessMessages();
  if (g_quitPending || (g_errorEnd && (VM_BranchCount() - g_errorEndPasses >= kPassesAfterError ||
                                       Timing_Time() - g_errorEndTime >= kMicrosecondsAfterError))) {
    // Every caller of the holder goes with it, not just the holder.
    VM_GiveUpRunningCode();
    return false;
  }
  return true;
}

bool Shell_PumpWhileWaiting() {
  ProcessMessages();
  if (g_quitPending) {
    VM_GiveUpRunningCode();
    return false;
  }
  // After an aborting error (or game_end) the wait returns to the rest of its
  // event; the Room End and Game End events of an ending may wait.
  return !g_errorEnd && (Run_EndEventsRunning() || !Run_IsEnding());
}

void Platform_PostQuit() { Window_PostMessage(WM_QUIT, 0, 0); }
void Shell_PostQuitAfterError() {
  // Counted from the error, not from the pump that happens to take the message:
  // the pump may first fall in another instance's Room End, which must not be cut.
  if (!g_errorEnd) {
    g_errorEnd = true;
    g_errorEndPasses = VM_BranchCount();
    g_errorEndTime = Timing_Time();
  }
  Window_PostMessage(WM_QUIT, kQuitAfterError, 0);
}

void Shell_SpendQuit() {
  const bool quit = g_quitPending;
  g_quitPending = g_errorEnd = false;
  if (!quit) return;
  // The window's close repeats as SDL's quit: what is queued of it behind the
  // quit taken is that quit, and would give up the event that starts now.
  constexpr int kKept = 64;
  SWindowMessage kept[kKept];
  int n = 0;
  SWindowMessage m;
  while (n < kKept && Window_NextMessage(&m)) {
    const bool repeat = (m.message == WM_QUIT && m.wParam != kQuitAfterError) || m.message == WM_CLOSE ||
                        m.message == WM_DESTROY;
    if (!repeat) kept[n++] = m;
  }
  for (int i = 0; i < n; ++i) Window_PostMessage(kept[i].message, kept[i].wParam, kept[i].lParam);
}
STARTUP_CODE void Platform_Init() { memset(IO_LivePointers(), 0, sizeof(SPointerRecord) * kIOPointers); }
STARTUP_CODE void Platform_Shutdown() {}
bool Platform_FirstRun() { return g_firstRun; }
void Run_MainLoopHook() {}
void Run_CountFrame() {}

void Shell_SetFrameObserver(ShellFrameObserver observer) { g_frameObserver = observer; }

int32_t Shell_FrameLoop(int32_t maxFrames) {
  int32_t frames = 0;
  // A quit taken while the game started (a wait in a Create event, say)
  // ends it before its first frame.
  if (g_quitPending || g_errorEnd || Run_IsEnding()) Run_Running = 0;
  while (Run_Running == 1) {
    if (g_frameObserver) {
      g_frameObserver(frames);
      if (Run_Running != 1) break;
    }
    IO_CopyLivePointers();
    Run_FrameTick();
    ProcessMessages();
    if (maxFrames > 0 && ++frames >= maxFrames) {
      // A bounded run ends as if the window had been closed.
      Window_PostMessage(WM_QUIT, 0, 0);
      ProcessMessages();
    }
  }
  g_quitPending = g_errorEnd = false;
  return frames;
}

bool Shell_StartPass(bool* noGame) {
  Runner_ClearRestartFlag();
  // Each pass is a new run of a game: an error that ended the last one (a game
  // started by player_run handing back) neither silences this one's reports
  // nor becomes its exit code.
  Error_ResetState();
  // A signal or tick heard before this pass (a test process's earlier work) is not this game's.
  Attention_Clear();
  g_quitPending = g_errorEnd = false;
  Run_ClearEnding(true);
  Platform_SetGameFilePath(nullptr);
  ProbeGameDat();
  Runner_ParseCommandLine(Runner_CommandLineBuffer());
  if (g_Startup.gameFile) Platform_SetGameFilePath(g_Startup.gameFile);
  // Only the game's own folder is rearranged, never the folder the user started from.
  if (g_moveAtFiles) Platform_MoveAtFiles(Platform_GetGameFolder());
  g_moveAtFiles = false;
  *noGame = false;
  if (!Runner_InitSubsystems()) return false;
  return Runner_Init(noGame);
}

void Shell_EndPass(bool noGame) {
  const bool ended = Run_TakeEndedInRestart();
  if (Run_Running == 0 && !noGame && !ended) Run_EndGame();
  // No game asked for by player_run starts once the game is ending (the
  // hand-back to a game that started this one still happens).
  if (Run_IsEnding()) Runner_DropRelaunch();
  Runner_EndHook();
  Window_PostMessage(WM_QUIT, 0, 0);
  Runner_Shutdown();
  Runner_Relaunch();
  Run_Global_Free();
  Platform_FreeFolders();
  g_firstRun = false;
  g_quitPending = g_errorEnd = false;
  Run_ClearEnding(false);
}

int Shell_ProgramMain(int argc, char** argv) {
  if (HostDialog_IsBoxCall(argc, argv)) return HostDialog_BoxMain(argc, argv);
  HostDialog_BoxesInOwnProgram();
  return Shell_Main(argc, argv);
}

int Shell_Main(int argc, char** argv) {
  HostSignal_Install();
  Attention_StartTicker();
  HostSignal_SetEndHook(File_RemoveTempDirectoryNow);
  // What an earlier run in this process chose (its display, its PATH) is not this run's.
  HostDialog_NewRun();
  JoinArguments(argc, argv);
  g_moveAtFiles = true;
  // Only a pass started by player_run within this run reads as restarted.
  g_firstRun = true;
  Runner_ConnectModules();
  int code = 0;
  int32_t maxFrames = MaxFramesFromEnvironment();
  do {
    bool noGame = false;
    // A game that cannot start (no game, a damaged file, a failed preparation) ends with 1,
    // and one that a fatal error stopped with 255 once its game-end event has run; unless
    // it was started by another game, which then runs again and whose own end gives the code.
    bool started = Shell_StartPass(&noGame);
    Shell_FrameLoop(maxFrames);
    Shell_EndPass(noGame);
    code = !started ? 1 : Error_EndedFatally() ? 255 : 0;
    // SIGTERM or SIGINT ends the process, not only the pass it ended.
    if (HostSignal_Received()) Runner_ClearRestartFlag();
  } while (Runner_RestartFlag());
  Runner_FreeOptions();
  Platform_SetSaveFolderOverride(nullptr);
  Parameters_Clear();
  Attention_StopTicker();
  HostSignal_Uninstall();
  return code;
}
