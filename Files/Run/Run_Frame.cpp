#include "Files/Run/Run_Frame.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Step.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Sound/Sound_System.h"

int32_t Run_Fps = 0;
int64_t Run_StepTime = 0;
int64_t Run_StepDelta = 0;
bool Run_DeviceResetPending = false;

namespace {
SFrameTiming g_t = {0, 0, 0, 0, 0, 0};
bool g_endedInRestart = false;

int32_t RoomSpeed() {
  CRoom* room = Run_CurrentRoom;
  if (!room) return 60;
  // The speed divides the second: repair it in the room itself.
  if (room->speed <= 0) room->speed = 1;
  return room->speed;
}
}  // namespace

const SFrameTiming& Run_FrameTiming() { return g_t; }

bool Run_TakeEndedInRestart() {
  bool ended = g_endedInRestart;
  g_endedInRestart = false;
  return ended;
}

int64_t Run_FrameBudget(int32_t speed, int64_t elapsed) {
  if (speed < 1) speed = 1;
  double budget = 1000000.0 / double(speed) - double(elapsed);
  if (budget < 0) budget = 0;
  int64_t wait = int64_t(budget);
  float f = float(wait);
  return f < 1000000.0f ? int64_t(f) : 1000000;
}

void Run_Sleep(int64_t microseconds) { Timing_Sleep(microseconds); }

STARTUP_CODE void Run_EnterMainLoop() {
  int64_t now = int64_t(Timing_Time());
  g_t.lastFrameTime = now;
  g_t.secondStart = now;
  g_t.frameCounter = 0;
  Run_Fps = 0;
  ProcessMessages();
  DebugConsole->Output("**********************************.\n");
  DebugConsole->Output("Entering main loop.\n");
  DebugConsole->Output("**********************************.\n");
  Run_MainLoopHook();
  Run_StepTime = int64_t(Timing_Time());
}

int32_t Run_FrameTick() {
  SRunServices& s = Run_Services();
  g_Profiler.BeginFrame();
  Run_CountFrame();
  g_t.frameStartTime = int64_t(Timing_Time());
  if (g_t.frameStartTime < g_t.lastFrameTime) g_t.lastFrameTime = g_t.frameStartTime;
  int32_t speed = RoomSpeed();
  g_t.elapsed = g_t.frameStartTime - g_t.lastFrameTime;
  if (Profiler_Active) g_t.elapsed -= Profiler_LastFrameOverhead;
  g_t.wait = Run_FrameBudget(speed, g_t.elapsed);
  // A held game keeps the pace too, so that pausing does not spin the CPU.
  if (Debug_RoomSpeedSync || Debug_Paused) {
    ProfilerScope scope(PROF_RoomSpeedSync);
    Run_Sleep(g_t.wait);
  }
  if (Run_Running != 1 || Run_IsEnding()) {  // a quit arrived during the wait, or the game is ending
    Run_Running = 0;
    g_Profiler.EndFrame();
    return 60;
  }

  g_t.lastFrameTime = g_t.frameStartTime + g_t.wait;
  if (g_t.secondStart > g_t.lastFrameTime) g_t.secondStart = g_t.lastFrameTime;
  if (g_t.lastFrameTime / 1000000 > g_t.secondStart / 1000000) {
    Run_Fps = g_t.frameCounter;
    g_t.frameCounter = 0;
    g_t.secondStart = g_t.lastFrameTime;
  }
  ++g_t.frameCounter;

  SoundSystem_Tick();
  if (!Debug_Paused) {
    if (Run_DeviceResetPending) {
      if (s.DeviceReset) s.DeviceReset();
      Run_DeviceResetPending = false;
    }
    if (s.StartFrame) s.StartFrame();
    if (Profiler_Active) g_Profiler.BeginStep();
    Run_GameStep();
    if (Profiler_Active) g_Profiler.EndStep();
    if (s.DrawVirtualButtons) s.DrawVirtualButtons();
    // A frame whose step stopped for a move to another room is not shown.
    if (s.EndFrame) s.EndFrame(Run_PendingRoomCode < 0 && Run_DrawEventEnabled);
    if (Runner_RelaunchRequested()) Run_PendingRoomCode = -400;
    int32_t code = Run_PendingRoomCode;
    // An ending (whatever the code says: a later command never overrides it)
    // builds no room and restarts nothing.
    if (Run_IsEnding() || code == -100 || code == -400) {
      Run_Running = 0;
      return 60;
    }
    if (code == -200) {
      Run_EndGame();
      // An ending heard in the Game End events keeps the game from starting
      // again; the game has ended, and the shell ends it no second time.
      if (Run_IsEnding()) {
        g_endedInRestart = true;
        Run_Running = 0;
        return 60;
      }
      // The new game counts its loop passes from 0, as a new process does.
      VM_Init();
      StartGame();
    } else if (code != -1) {
      Run_GotoRoom(code);
      if (Run_IsEnding()) {
        Run_Running = 0;
        return 60;
      }
    }
  }
  g_Profiler.EndFrame();
  Debug_Tick();
  return RoomSpeed();
}
