// The debugger link's life cycle and the state the frame loop reads: start and
// shutdown, connection and pause, the frame tick, the pause loop, the instance
// pick, the thread that serves during modal dialogs and the output capture.
#include "Files/Debug/Debug_Link.h"

#include <cstring>

#include "Files/Base/Thread.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Step.h"
#include "Files/Window/Window_Main.h"
#include "Host/Host_Window.h"
#include "Platform/MemoryManager.h"

uint8_t Debug_Paused = 0;
uint8_t Debug_RoomSpeedSync = 1;
uint8_t Debug_WaitForDebugger = 0;
int64_t Debug_LastPumpTime = 0;

SDebugLink g_DebugLink;

namespace {

constexpr int32_t CAPTURE_SIZE = 32768;

// Worker threads (an audio group's loader, the music stream) write console
// lines too: the capture is appended to and read out under this lock.
CMutex& CaptureLock() {
  static CMutex lock("DebugCapture");
  return lock;
}

int32_t ThreadMain(CThread* thread) {
  for (;;) {
    g_DebugLink.onDebuggerThread = true;
    Debug_Poll();
    g_DebugLink.onDebuggerThread = false;
    thread->TermLock->Lock();
    bool stop = thread->StopRequest != 0;
    thread->TermLock->Unlock();
    if (stop) return 0;
    Thread_Sleep(16);
  }
}

}  // namespace

bool Debug_TakesErrors() { return g_DebugLink.server && g_DebugLink.connected; }

void Debug_PauseForError(const char* text) {
  MEM_FREE(g_DebugLink.pendingError);
  g_DebugLink.pendingError = text ? String_Dup(text) : nullptr;
  Debug_PauseLoop();
  MEM_FREE(g_DebugLink.pendingError);
  g_DebugLink.pendingError = nullptr;
}

// --- Life cycle

bool Debug_InitRemoteInterface(uint16_t port, const char* token) {
  if (g_DebugLink.server) return true;
  if (token && *token) {
    size_t n = std::strlen(token);
    if (n > DEBUG_TOKEN_MAX) n = DEBUG_TOKEN_MAX;
    std::memcpy(g_DebugLink.token, token, n);
    g_DebugLink.token[n] = 0;
  } else if (!Debug_NewToken(g_DebugLink.token, sizeof g_DebugLink.token)) {
    OutputConsole->Output("Debugger: no random source for a token; the link stays closed\n");
    return false;
  }
  g_DebugLink.server = new zrServer();
  // Room for connections that have not given the token yet besides the debugger.
  if (g_DebugLink.server->Start(0, port, 1 + DEBUG_MAX_PENDING, true) != 0) {
    delete g_DebugLink.server;
    g_DebugLink.server = nullptr;
    OutputConsole->Output("Debugger: cannot listen on 127.0.0.1:%d\n", int32_t(port));
    return false;
  }
  Debug_LinkOpen = true;
  NetworkDebuggerHooks hooks = {};
  hooks.processPacket = DebugLink_OnPacket;
  hooks.clientLeft = DebugLink_OnClientLeft;
  Network_SetDebuggerHooks(hooks);
  if (!token || !*token) OutputConsole->Output("Debugger token: %s\n", g_DebugLink.token);
  return true;
}

uint16_t Debug_GetPort() {
  zrServer* server = g_DebugLink.server;
  return server && server->listener ? uint16_t(server->listener->port) : 0;
}

STARTUP_CODE void Debug_Shutdown() {
  Debug_StopThread();
  if (g_DebugLink.server) {
    // Connected debuggers go first, through the same path as a peer that left.
    for (int32_t i = 0; g_DebugLink.server->clients && i < NETWORK_CLIENT_SET_SIZE; ++i) {
      zrSocket* c = g_DebugLink.server->clients->owners[i];
      if (c && c != g_DebugLink.server->listener) g_DebugLink.server->Disconnect(c);
    }
    delete g_DebugLink.server;
    g_DebugLink.server = nullptr;
  }
  Network_SetDebuggerHooks(NetworkDebuggerHooks{});
  DebuggerDestroyIPSocket();
  g_DebugLink.client = nullptr;
  g_DebugLink.debugger = nullptr;
  for (SDebugPendingClient& p : g_DebugLink.pending) p = SDebugPendingClient{nullptr, 0};
  std::memset(g_DebugLink.token, 0, sizeof g_DebugLink.token);
  g_DebugLink.connected = 0;
  g_DebugLink.pickedInstance = -1;
  g_DebugLink.lastLeftButton = 0;
  Debug_LinkOpen = false;
  Console_SetCapture(nullptr);
  CaptureLock().Lock();
  g_DebugLink.captureOn = 0;
  MEM_FREE(g_DebugLink.capture);
  g_DebugLink.capture = nullptr;
  g_DebugLink.captureLength = g_DebugLink.captureRoom = 0;
  CaptureLock().Unlock();
  MEM_FREE(g_DebugLink.pendingError);
  g_DebugLink.pendingError = nullptr;
  if (CInstance* scratch = g_DebugLink.watchInstance) {
    // Never joined to its object, whose table is gone by now: nothing to leave.
    scratch->object = nullptr;
    scratch->previousObject = nullptr;
    delete scratch;
  }
  g_DebugLink.watchInstance = nullptr;
  Debug_Paused = 0;
  Debug_StepMode = -1;
  Debug_WaitForDebugger = 0;
  Debug_RoomSpeedSync = 1;
  g_DebugLink.fpsSum = 0;
  g_DebugLink.fpsCount = 0;
}

bool Debug_ServerExists() { return g_DebugLink.server != nullptr; }
bool Debug_IsConnected() { return g_DebugLink.connected != 0; }

void Debug_SetConnected(bool flag) {
  g_DebugLink.connected = flag ? 1 : 0;
  OutputConsole->Output(flag ? "Debugger connected\n" : "Debugger disconnected\n");
  // The console's lines reach the connected debugger with its status replies.
  Debug_SetCapture(flag);
  if (!flag) {
    Debug_RoomSpeedSync = 1;
    g_Profiler.SetEnabled(false);
  }
}

void Debug_SetPaused(bool flag) {
  g_Profiler.SetSuspended(flag);
  Debug_Paused = flag ? 1 : 0;
  g_DebugLink.stepSource = nullptr;
  g_DebugLink.stepLine = -1;
  // The thread serving during a modal dialog leaves SDL to the main thread,
  // which pumps the window's events meanwhile.
  if (!flag && !g_DebugLink.onDebuggerThread) HostWindow_Raise();
}

// --- Frame tick, pause and pick

void Debug_Tick() {
  if (!g_DebugLink.server || g_DebugLink.polling) return;
  Debug_LastPumpTime = DebugLink_Now();
  VM_DisarmBreakpoints();
  Debug_Poll();
  VM_ArmBreakpoints();
  if (Debug_WaitForDebugger && !Debug_Paused) {
    Debug_WaitForDebugger = 0;
    Run_StartRoom(Room_First(), true);
    Debug_Paused = 0;
  }
  if (g_DebugLink.pingActive) PingIP();
  if (Debug_Paused) {
    Debug_PickInstance();
    if (Debug_Paused) return;
  }
  g_DebugLink.fpsSum += DebugOverlay_FpsReal;
  g_DebugLink.fpsCount += 1;
}

int32_t Debug_PauseLoop() {
  g_DebugLink.stepReached = 0;
  Debug_Paused = 1;
  do {
    Debug_PickInstance();
    Debug_LastPumpTime = DebugLink_Now();
    ProcessMessages();
    Debug_Poll();
    if (Debug_StepMode >= 0) return 1;
    // A closed window ends the game even while it is held.
    if (Run_Running != 1) break;
    if (Debug_Paused) Thread_Sleep(1);
  } while (Debug_Paused && g_DebugLink.server);
  return 0;
}

void Debug_PickInstance() {
  uint8_t down = IO_Live()->mouseDown[0];  // left button of the mouse
  if (down == g_DebugLink.lastLeftButton) return;
  g_DebugLink.lastLeftButton = down;
  if (!down) return;
  g_DebugLink.pickedInstance = -1;
  int32_t x = 0, y = 0;
  Window_WindowToRoom(IO_Live()->mouseX, IO_Live()->mouseY, &x, &y);
  if (!Run_CurrentRoom) return;
  for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next) {
    if (inst->deleted || inst->deactivated) continue;
    if (inst->CollisionPoint(float(x), float(y), true)) {
      g_DebugLink.pickedInstance = inst->id;
      return;
    }
  }
}

int32_t Debug_PickedInstance() { return g_DebugLink.pickedInstance; }

// --- The thread that serves during modal dialogs

void Debug_StartThread() {
  g_Profiler.SetSuspended(true);
  if (g_DebugLink.thread) return;
  g_DebugLink.stepReached = 0;
  g_DebugLink.thread = new CThread();
  if (!g_DebugLink.thread->Start(ThreadMain, nullptr, 0)) {
    delete g_DebugLink.thread;
    g_DebugLink.thread = nullptr;
  }
}

void Debug_StopThread() {
  // The profiler resumes only once the thread is gone: until then a pause
  // packet it serves may be setting the same flag.
  if (g_DebugLink.thread) {
    g_DebugLink.thread->TermLock->Lock();
    g_DebugLink.thread->StopRequest = 1;
    g_DebugLink.thread->TermLock->Unlock();
    g_DebugLink.thread->WaitForExit();
    delete g_DebugLink.thread;
    g_DebugLink.thread = nullptr;
  }
  g_Profiler.SetSuspended(false);
}

// --- Output capture

void Debug_SetCapture(bool on) {
  CaptureLock().Lock();
  g_DebugLink.captureOn = on ? 1 : 0;
  CaptureLock().Unlock();
  Console_SetCapture(on ? Debug_CaptureOutput : nullptr);
}

void Debug_CaptureOutput(const char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  CaptureLock().Lock();
  // A worker that took the hook just before the capture was turned off
  // leaves no block behind.
  if (!g_DebugLink.captureOn) {
    CaptureLock().Unlock();
    return;
  }
  if (!g_DebugLink.capture) {
    g_DebugLink.capture = static_cast<char*>(MEM_ALLOC(CAPTURE_SIZE));
    g_DebugLink.captureRoom = CAPTURE_SIZE;
    g_DebugLink.captureLength = 0;
  }
  if (int64_t(g_DebugLink.captureLength) + int64_t(n) <= CAPTURE_SIZE - 2) {
    std::memcpy(g_DebugLink.capture + g_DebugLink.captureLength, text, n + 1);
    g_DebugLink.captureLength += int32_t(n);
  }
  CaptureLock().Unlock();
}

void Debug_TakeCapture(void (*take)(const char* text, int32_t length, void* context), void* context) {
  CaptureLock().Lock();
  if (g_DebugLink.capture) {
    take(g_DebugLink.capture, g_DebugLink.captureLength, context);
    g_DebugLink.captureLength = 0;
    g_DebugLink.capture[0] = 0;
  } else {
    take("", 0, context);
  }
  CaptureLock().Unlock();
}
