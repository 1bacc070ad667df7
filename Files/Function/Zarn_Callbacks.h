// What the platform layer hands to the game at fixed points of the frame: the
// deferred script-callback queue (drained in the asynchronous stage), the
// per-frame platform tick (input stage) and the pause event, which makes the
// loss of the window's activation visible to scripts for exactly one frame.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

// The ds_queue of queued calls, -1 while there is none. One call is the
// script's index, the argument count n, then n argument values.
// Registration: makes the lock "comslclcallbacks"; there is no queue yet.
void ScriptCallback_Init();
void ScriptCallback_SetQueue(int32_t queueIndex);
int32_t ScriptCallback_GetQueue();
// Runs every queued call, also those queued by a running callback; under the
// lock "comslclcallbacks" for its whole run.
void ScriptCallback_ProcessQueue();

// The input stage's tick: the device hook (none here), the achievement
// queue's tick, then OS_PauseTick.
void PlatformServices_Tick();
// Teardown: the platform's shutdown hook (none here).
void PlatformServices_Shutdown();
// Hooks of the achievement queue, which installs them when it starts.
void PlatformServices_SetAchievementHooks(void (*tick)(), void (*save)());

// The window lost its activation to another application.
void OS_SetPauseEvent();
void OS_PauseTick();
bool OS_IsPaused();
void OS_ResetPause();  // start-of-process state (tests)

// os_is_paused / Zarn_OSPauseEvent and window_has_focus.
void F_OsIsPaused(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_WindowHasFocus(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
