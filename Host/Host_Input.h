// Joysticks, gamepads and the keyboard's lock state from the system (SDL
// joysticks and game controllers behind this interface). Virtual joysticks
// stand in for devices in tests.
#pragma once
#include <cstdint>

// Starts the joystick and game-controller subsystems once; false when SDL
// cannot start them (then no device is ever found).
bool Host_InputInit();
void Host_InputQuit();

// A joystick as the older joystick built-ins see it: axis positions 0..65535
// (small x left, small y up), buttons as bits, the first hat in hundredths of
// a degree clockwise from up, 65535 when centred.
struct HostJoystickState {
  uint32_t axis[6];
  uint32_t buttons;
  uint32_t pov;
};
struct HostJoystickCaps {
  char name[260];
  int32_t axes, buttons, hats;
};
// index 0 or 1 among every attached joystick; false when there is none.
bool Host_JoystickState(int32_t index, HostJoystickState* out);
bool Host_JoystickCaps(int32_t index, HostJoystickCaps* out);

// Gamepads in four slots, shaped like XInput's state: buttons as bits
// (0 up, 1 down, 2 left, 3 right, 4 start, 5 back, 6 left stick, 7 right
// stick, 8 left shoulder, 9 right shoulder, 12 A, 13 B, 14 X, 15 Y),
// triggers 0..255, sticks -32768..32767 with up positive.
constexpr int32_t HOST_GAMEPAD_SLOTS = 4;
struct HostGamepadState {
  uint16_t buttons;
  uint8_t leftTrigger, rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
// True once when the attached devices changed since the last call.
bool Host_GamepadDevicesChanged();
// Fills the state of the pad in that slot (assigning newly attached pads to
// free slots); false when the slot has none.
bool Host_GamepadState(int32_t slot, HostGamepadState* out);
// The pad's name, or null when the slot has none.
const char* Host_GamepadName(int32_t slot);
void Host_GamepadRumble(int32_t slot, uint16_t left, uint16_t right);

// Num Lock as the system keeps it.
bool Host_KeyboardNumLock();
void Host_KeyboardSetNumLock(bool on);

// Virtual devices for tests: a device index (as Host_JoystickState counts)
// or -1. A gamepad-shaped device has 6 axes (left x, left y, right x, right
// y, left trigger, right trigger) and 15 buttons in the game-controller order
// (A, B, X, Y, back, guide, start, left stick, right stick, left shoulder,
// right shoulder, up, down, left, right).
int32_t Host_VirtualJoystickAttach(bool gamepad, int32_t axes, int32_t buttons, int32_t hats);
void Host_VirtualJoystickDetach(int32_t device);
bool Host_VirtualJoystickSetAxis(int32_t device, int32_t axis, int16_t value);
bool Host_VirtualJoystickSetButton(int32_t device, int32_t button, bool down);
// Hat bits: 1 up, 2 right, 4 down, 8 left.
bool Host_VirtualJoystickSetHat(int32_t device, int32_t hat, uint8_t bits);
