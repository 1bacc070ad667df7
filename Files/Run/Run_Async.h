// The game step's asynchronous stage: finished requests on the asynchronous
// request list become Other events, with their result map bound to async_load.
#pragma once
#include <cstdint>

// The map bound during the asynchronous event stage; -1 outside it.
extern int32_t g_AsyncLoad;

// Performs the Other event of that subtype on every instance that handles it.
// Only 60 to 64, 67 and 69 to 75 are performed; other codes do nothing.
void Run_PerformOtherAll(int32_t eventCode);
// The instance side of Run_PerformOtherAll: the event dispatcher's pass over
// the per-event object lists; tests may put their own in its place (null puts
// the dispatcher back).
typedef void (*OtherEventPerformer)(int32_t eventCode);
void Run_SetOtherEventPerformer(OtherEventPerformer performer);
bool Run_IsAsyncEventPerformed(int32_t eventCode);
// The in-app purchase event (Other 66): fired only by the purchase layer, never from the request list.
void Run_PerformIapEvent();

// One pass over the request list: ticks, HTTP progress events, finished requests.
void Run_HandleAsync();
