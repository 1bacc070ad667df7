/*
 * Reads joysticks, gamepads and Num Lock by polling SDL. Two separate views share one lazy start
 * in Host_InputInit: the joystick calls go by device index through Joystick, which caches open
 * handles, while the gamepad calls go by slot in g_pads. Only Host_GamepadState fills and frees
 * those slots while running, so the name and rumble calls find a pad only after it has run. The
 * virtual devices use the same handle cache, so test input travels the same path as real input.
 */
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "Host/Host_Input.h"
#include "Host/Linux/Host_LibrarySDL.h"

namespace {

// A failed start is remembered and not tried again, while a start ended by Host_InputQuit can be
// repeated.
bool g_started = false, g_failed = false;
// Joysticks opened for the older built-ins and the virtual devices, by device index.
constexpr int32_t kOpen = 16;
SDL_Joystick* g_joysticks[kOpen] = {};
// A slot is free when pad is null; instance has no meaning then.
struct PadSlot {
  SDL_GameController* pad;
  SDL_JoystickID instance;
};
PadSlot g_pads[HOST_GAMEPAD_SLOTS] = {};
uint32_t g_deviceSignature = 0;

bool Ready() { return Host_InputInit(); }

// Returns the open handle for a device index, or null when the index is out of range or has no
// device. Indexes shift when a device leaves, so a cached handle is kept only while it is attached
// and its instance id matches the device now at that index; otherwise it is closed and the index
// opened afresh.
SDL_Joystick* Joystick(int32_t index) {
  if (index < 0 || index >= kOpen || !Ready()) return nullptr;
  Sdl.SDL_JoystickUpdate();
  if (index >= Sdl.SDL_NumJoysticks()) return nullptr;
  SDL_JoystickID want = Sdl.SDL_JoystickGetDeviceInstanceID(index);
  SDL_Joystick*& j = g_joysticks[index];
  if (j && (!Sdl.SDL_JoystickGetAttached(j) || Sdl.SDL_JoystickInstanceID(j) != want)) {
    Sdl.SDL_JoystickClose(j);
    j = nullptr;
  }
  if (!j) j = Sdl.SDL_JoystickOpen(index);
  return j;
}

// Hashes the instance ids in index order and mixes in the count. SDL gives a reattached device a
// new id, so unplugging and replugging the same pad between two calls still changes the result.
uint32_t Signature() {
  uint32_t h = 2166136261u;
  int n = Sdl.SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) h = (h ^ uint32_t(Sdl.SDL_JoystickGetDeviceInstanceID(i))) * 16777619u;
  return h ^ uint32_t(n);
}

void DropDetached() {
  for (PadSlot& s : g_pads)
    if (s.pad && !Sdl.SDL_GameControllerGetAttached(s.pad)) {
      Sdl.SDL_GameControllerClose(s.pad);
      s = PadSlot{};
    }
}

// Gives each controller without a slot the lowest free one. Pads already placed keep theirs, and
// with all four slots taken a further pad waits until one is freed.
void AssignNew() {
  int n = Sdl.SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (!Sdl.SDL_IsGameController(i)) continue;
    SDL_JoystickID id = Sdl.SDL_JoystickGetDeviceInstanceID(i);
    bool taken = false;
    // The pad test comes first because an empty slot holds instance 0, which SDL can also give to
    // a real device.
    for (const PadSlot& s : g_pads) taken |= s.pad && s.instance == id;
    if (taken) continue;
    for (PadSlot& s : g_pads) {
      if (s.pad) continue;
      s.pad = Sdl.SDL_GameControllerOpen(i);
      s.instance = id;
      // A pad that fails to open leaves the slot free, and is tried again at the next call.
      if (!s.pad) s = PadSlot{};
      break;
    }
  }
}

// SDL's stick y grows downwards, so it is negated. -32768 has no positive counterpart in 16 bits
// and becomes 32767.
int16_t Up(int16_t v) { return v == -32768 ? int16_t(32767) : int16_t(-v); }

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. The product is
// formed in 32 bits, as it would overflow 16.
uint8_t Trigger(int16_t v) { return v <= 0 ? 0 : uint8_t(int32_t(v) * 255 / 32767); }

}  // namespace

bool Host_InputInit() {
  if (g_started) return true;
  if (g_failed) return false;
  if (!HostSDL_Open()) {
    g_failed = true;
    return false;
  }
  // Devices are read whether or not the game's window has the focus, as the
  // joystick built-ins always could.
  Sdl.SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (Sdl.SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    g_failed = true;
    return false;
  }
  // States are polled; only arrivals and removals go through the window's
  // events, where they become the device-change message.
  Sdl.SDL_JoystickEventState(SDL_IGNORE);
  Sdl.SDL_GameControllerEventState(SDL_IGNORE);
  Sdl.SDL_EventState(SDL_JOYDEVICEADDED, SDL_ENABLE);
  Sdl.SDL_EventState(SDL_JOYDEVICEREMOVED, SDL_ENABLE);
  g_started = true;
  // Devices present at the start are the baseline, so they are not reported as a change.
  g_deviceSignature = Signature();
  return true;
}

// Handles are closed before the subsystems that own them shut down.
void Host_InputQuit() {
  if (!g_started) return;
  for (PadSlot& s : g_pads) {
    if (s.pad) Sdl.SDL_GameControllerClose(s.pad);
    s = PadSlot{};
  }
  for (SDL_Joystick*& j : g_joysticks) {
    if (j) Sdl.SDL_JoystickClose(j);
    j = nullptr;
  }
  Sdl.SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  g_started = false;
}

bool Host_JoystickState(int32_t index, HostJoystickState* out) {
  SDL_Joystick* j = Joystick(index);
  if (!j) return false;
  std::memset(out, 0, sizeof *out);
  int axes = Sdl.SDL_JoystickNumAxes(j);
  // Shifts the signed range up, so -32768 becomes 0 and 32767 becomes 65535. An axis the device
  // lacks reads 32767, about the middle, rather than hard left or up.
  for (int a = 0; a < 6; ++a)
    out->axis[a] = a < axes ? uint32_t(int32_t(Sdl.SDL_JoystickGetAxis(j, a)) + 32768) : 32767;
  int buttons = Sdl.SDL_JoystickNumButtons(j);
  for (int b = 0; b < buttons && b < 32; ++b)
    if (Sdl.SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
  out->pov = 65535;
  if (Sdl.SDL_JoystickNumHats(j) > 0) {
    // Indexed by the hat bits: 3 (up and right) gives 4500, 12 (down and left) gives 22500.
    // Opposite directions together count as centred.
    static const uint32_t kDegrees[16] = {65535, 0,     9000,  4500,  18000, 65535, 13500, 65535,
                                          27000, 31500, 65535, 65535, 22500, 65535, 65535, 65535};
    out->pov = kDegrees[Sdl.SDL_JoystickGetHat(j, 0) & 15];
  }
  return true;
}

bool Host_JoystickCaps(int32_t index, HostJoystickCaps* out) {
  SDL_Joystick* j = Joystick(index);
  if (!j) return false;
  const char* name = Sdl.SDL_JoystickName(j);
  // A long name is cut to fit and stays terminated; a missing one becomes empty.
  std::snprintf(out->name, sizeof out->name, "%s", name ? name : "");
  out->axes = Sdl.SDL_JoystickNumAxes(j);
  out->buttons = Sdl.SDL_JoystickNumButtons(j);
  out->hats = Sdl.SDL_JoystickNumHats(j);
  return true;
}

bool Host_GamepadDevicesChanged() {
  if (!Ready()) return false;
  Sdl.SDL_JoystickUpdate();
  uint32_t now = Signature();
  if (now == g_deviceSignature) return false;
  g_deviceSignature = now;
  return true;
}

bool Host_GamepadState(int32_t slot, HostGamepadState* out) {
  if (slot < 0 || slot >= HOST_GAMEPAD_SLOTS || !Ready()) return false;
  Sdl.SDL_GameControllerUpdate();
  // Detached pads go first, so a newly attached one can take the freed slot in this same call.
  DropDetached();
  AssignNew();
  SDL_GameController* p = g_pads[slot].pad;
  if (!p) return false;
  // The position in the table is the bit number in the result: A at 12 sets 0x1000. Bits 10 and 11
  // have no button and stay clear.
  static const SDL_GameControllerButton kBits[16] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,       SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,    SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,       SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y};
  out->buttons = 0;
  for (int b = 0; b < 16; ++b)
    if (kBits[b] != SDL_CONTROLLER_BUTTON_INVALID && Sdl.SDL_GameControllerGetButton(p, kBits[b]))
      out->buttons |= uint16_t(1u << b);
  out->leftTrigger = Trigger(Sdl.SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  out->rightTrigger = Trigger(Sdl.SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  out->thumbLX = Sdl.SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX);
  out->thumbLY = Up(Sdl.SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY));
  out->thumbRX = Sdl.SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTX);
  out->thumbRY = Up(Sdl.SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTY));
  return true;
}

const char* Host_GamepadName(int32_t slot) {
  // No devices are refreshed here; the slot is taken as the last Host_GamepadState left it.
  if (slot < 0 || slot >= HOST_GAMEPAD_SLOTS || !g_pads[slot].pad) return nullptr;
  const char* name = Sdl.SDL_GameControllerName(g_pads[slot].pad);
  return name ? name : "";
}

void Host_GamepadRumble(int32_t slot, uint16_t left, uint16_t right) {
  if (slot < 0 || slot >= HOST_GAMEPAD_SLOTS || !g_pads[slot].pad) return;
  // Renewed at every poll, so a short duration keeps it going without outliving the game.
  Sdl.SDL_GameControllerRumble(g_pads[slot].pad, left, right, 100);
}

bool Host_KeyboardNumLock() { return HostSDL_IsOpen() && (Sdl.SDL_GetModState() & KMOD_NUM) != 0; }

void Host_KeyboardSetNumLock(bool on) {
  if (!HostSDL_IsOpen()) return;
  SDL_Keymod m = Sdl.SDL_GetModState();
  // The other modifier bits are carried over, since the call replaces the whole set.
  Sdl.SDL_SetModState(on ? SDL_Keymod(m | KMOD_NUM) : SDL_Keymod(m & ~KMOD_NUM));
}

int32_t Host_VirtualJoystickAttach(bool gamepad, int32_t axes, int32_t buttons, int32_t hats) {
  if (!Ready()) return -1;
  int device = Sdl.SDL_JoystickAttachVirtual(gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN,
                                         axes, buttons, hats);
  if (device < 0 || device >= kOpen) return -1;
  // The device is reported as attached only once its handle opens.
  if (!Joystick(device)) return -1;
  return device;
}

void Host_VirtualJoystickDetach(int32_t device) {
  if (device < 0 || device >= kOpen || !g_started) return;
  if (g_joysticks[device]) {
    // The handle is closed while the device still exists, before it is detached.
    Sdl.SDL_JoystickClose(g_joysticks[device]);
    g_joysticks[device] = nullptr;
  }
  Sdl.SDL_JoystickDetachVirtual(device);
  // Later devices moved down one index; their handles are found again on use.
  for (int32_t i = device; i < kOpen; ++i)
    if (g_joysticks[i]) {
      Sdl.SDL_JoystickClose(g_joysticks[i]);
      g_joysticks[i] = nullptr;
    }
  Sdl.SDL_JoystickUpdate();
}

// SDL applies a virtual value at its next joystick update, which Host_JoystickState and
// Host_GamepadState each run before reading.
bool Host_VirtualJoystickSetAxis(int32_t device, int32_t axis, int16_t value) {
  SDL_Joystick* j = Joystick(device);
  return j && Sdl.SDL_JoystickSetVirtualAxis(j, axis, value) == 0;
}

bool Host_VirtualJoystickSetButton(int32_t device, int32_t button, bool down) {
  SDL_Joystick* j = Joystick(device);
  return j && Sdl.SDL_JoystickSetVirtualButton(j, button, down ? 1 : 0) == 0;
}

bool Host_VirtualJoystickSetHat(int32_t device, int32_t hat, uint8_t bits) {
  SDL_Joystick* j = Joystick(device);
  return j && Sdl.SDL_JoystickSetVirtualHat(j, hat, bits) == 0;
}
