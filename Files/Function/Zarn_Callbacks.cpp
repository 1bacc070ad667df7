/*
 * Runs script calls that were queued for later and does the platform's work for each frame.
 * ScriptCallback_ProcessQueue takes a script index off the ds_queue named by g_queue, then RunOne
 * takes the count and arguments behind it and runs the script. The achievement queue is reached
 * only through two function pointers, which may be null and are tested before use. The pause event
 * is a pair of flags that OS_PauseTick moves on by one step per call.
 */
#include "Files/Function/Zarn_Callbacks.h"

#include "Files/Base/Thread.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/DS_Queue.h"

namespace {

int32_t g_queue = -1;
bool g_pending = false;
bool g_paused = false;
void (*g_achievementTick)() = nullptr;
void (*g_achievementSave)() = nullptr;

CMutex& CallbackLock() {
  static CMutex lock("comslclcallbacks");
  return lock;
}

// The integer part of a real by the shared rule; values outside 32 bits give
// the lowest integer, which is no script and no count.
int32_t IntegerPart(double d) { return Value_TruncInt32(d); }

// The script index must already be off the queue, so the next value is the count. Queued values 3,
// 2, 10, 20 run script 3 with the arguments 10 and 20.
void RunOne(int32_t script) {
  ScriptValue count;
  Value_SetReal(&count, 0.0);
  DsQueue_Dequeue(g_queue, &count);
  int32_t n = count.Kind() == VALUE_REAL ? IntegerPart(count.real) : 0;
  Value_Free(&count);
  // No more arguments than are queued; the script reads at most 16.
  int32_t available = DsQueue_Size(g_queue);
  // A count of 5 with 2 values left takes 2, and a negative count takes none.
  if (n < 0) n = 0;
  if (n > available) n = available;
  ScriptValue args[SCRIPT_ARG_COUNT];
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    ScriptValue v;
    Value_SetReal(&v, 0.0);
    DsQueue_Dequeue(g_queue, &v);
    // Surplus values still have to leave the queue, or the next one would be read as a script
    // index.
    if (kept < SCRIPT_ARG_COUNT) {
      // From here args holds the value, which is freed after the script has run.
      args[kept++] = v;
    } else {
      Value_Free(&v);
    }
  }
  ScriptValue result;
  Value_SetReal(&result, 0.0);
  // Cleared first, so that an error left by earlier code is not reported as this script's.
  g_ErrorPending = false;
  bool ok = Script_Execute(script, nullptr, nullptr, kept, &result, args);
  if (!ok || g_ErrorPending) {
    const char* text = Error_GetText();
    Error_Report(text != nullptr ? text : "", false);
    g_ErrorPending = false;
  }
  Value_Free(&result);
  for (int32_t i = 0; i < kept; ++i) Value_Free(&args[i]);
}

}  // namespace

STARTUP_CODE void ScriptCallback_Init() {
  CallbackLock();
  g_queue = -1;
}

void ScriptCallback_SetQueue(int32_t queueIndex) { g_queue = queueIndex; }
int32_t ScriptCallback_GetQueue() { return g_queue; }

void ScriptCallback_ProcessQueue() {
  CMutex& lock = CallbackLock();
  lock.Lock();
  // Queue and size are read afresh on each pass, which is how calls queued by a running callback
  // get their turn.
  while (g_queue >= 0 && DsQueue_Size(g_queue) > 0) {
    ScriptValue head;
    Value_SetReal(&head, 0.0);
    DsQueue_Dequeue(g_queue, &head);
    // Anything but a script index is dropped; the next value starts a new call.
    bool isIndex = head.Kind() == VALUE_REAL && head.real >= 0;
    int32_t script = isIndex ? IntegerPart(head.real) : -1;
    Value_Free(&head);
    if (script < 0) continue;
    RunOne(script);
  }
  lock.Unlock();
}

void PlatformServices_Tick() {
  if (g_achievementTick) g_achievementTick();
  OS_PauseTick();
}

STARTUP_CODE void PlatformServices_Shutdown() {
  if (g_achievementSave) g_achievementSave();
}

STARTUP_CODE void PlatformServices_SetAchievementHooks(void (*tick)(), void (*save)()) {
  g_achievementTick = tick;
  g_achievementSave = save;
}

void OS_SetPauseEvent() { g_pending = true; }

void OS_PauseTick() {
  // An event set before tick 1 makes the game paused from tick 1 until tick 2, unless another
  // event arrives between them.
  if (g_pending) {
    DebugConsole->Output("Pause event has been registered for this frame\n");
    g_paused = true;
    g_pending = false;
  } else if (g_paused) {
    DebugConsole->Output("Pause event has been unregistered\n");
    g_paused = false;
  }
}

bool OS_IsPaused() { return g_paused; }

void OS_ResetPause() { g_pending = g_paused = false; }

void F_OsIsPaused(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  Result_SetReal(result, 0.0);
  if (argc != 0) {
    Error_Report("Illegal argument count", false);
    return;
  }
  Result_SetReal(result, g_paused ? 1.0 : 0.0);
}

void F_WindowHasFocus(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Result_SetReal(result, 1.0);
}
