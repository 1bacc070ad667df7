// The stages of the game step that raise events from the per-event object
// lists: steps, alarms, keys, joysticks, mouse, boundaries, asynchronous
// events, collisions and time lines. Each pass reads and advances the stage
// counter; instances made during a pass are not visited by it.
#pragma once
#include <cstdint>

void HandleStep(int32_t kind);
void HandleAlarm();
void Run_HandleKeyboard();
void Run_HandleJoystick();
void HandleMouse();
void HandleOther();
void HandleCollision();
void Run_HandleTimelines();
// One pass of Other events of an asynchronous subtype (no pending-room guard);
// the asynchronous stage (Run_HandleAsync) calls it through Run_PerformOtherAll.
void Run_PerformOtherEvents(int32_t subtype);
// A networking event (Other 68), at once, on every instance of the objects
// that handle it, whatever its flags: a connection or disconnection waits out
// a pending room change (nothing runs), data runs even then.
void Run_PerformNetworkEvent(bool dataEvent);

// What the stages read of the window and the joysticks, installed by those
// modules when they start; while a service is missing its stage raises nothing.
struct SStepServices {
  bool (*windowVisible)();
  void (*roomMouse)(int32_t* x, int32_t* y);
  // Joystick j (0 or 1): present, and its axes and button mask.
  bool (*joystickPresent)(int32_t j);
  bool (*joystickRead)(int32_t j, uint32_t* x, uint32_t* y, uint32_t* buttons);
};
void Run_SetStepServices(const SStepServices& services);

// bit 0 joystick 1, bit 1 joystick 2, bit 16 probe pending.
extern uint32_t Run_JoystickStatus;
void Joystick_Probe();
