/*
 * Connects the host's gamepad input to the CGamepad records. Gamepad_Init only creates the
 * records; the first call that goes through Gamepad_Start loads the host and scans the slots.
 * After that Gamepad_Poll rescans when devices change, copies each connected pad's state into its
 * record and sends the vibration levels back. The mapping functions turn script constants into the
 * indices and flags that CGamepad expects.
 */
#include "Files/IO/IO_Gamepad.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Runner/Runner_Form.h"
#include "Host/Host_Input.h"
#include "Platform/StartupCode.h"

namespace {

bool g_loaded = false;
bool g_reported = false;
bool g_startPending = false;

// The header's feature bit that enables pads; before any header is read
// nothing is switched off.
bool Enabled() {
  const SFormState& form = Form_State();
  return g_loaded && (!form.header || (form.features & 0x4) != 0);
}

void ReadPad(int32_t slot, const HostGamepadState& s) {
  float buttons[GAMEPAD_BUTTONS], axes[GAMEPAD_AXES];
  for (int32_t i = 0; i < GAMEPAD_BUTTONS; ++i) buttons[i] = (s.buttons >> i) & 1 ? 1.0f : 0.0f;
  // Slots 10 and 11 hold the triggers instead of bits 10 and 11. The factor is 1/256, so a reading
  // of 128 gives 0.5, which just meets the default button threshold.
  buttons[10] = float(s.leftTrigger * 0.00390625);
  buttons[11] = float(s.rightTrigger * 0.00390625);
  // The factor is 1/32768, so -32768 gives exactly -1 and 32767 stays just below 1.
  axes[0] = float(s.thumbLX * 0.000030517578125);
  axes[1] = float(s.thumbLY * 0.000030517578125);
  axes[2] = float(s.thumbRX * 0.000030517578125);
  axes[3] = float(s.thumbRY * 0.000030517578125);
  CGamepad* pad = g_Gamepads[slot];
  pad->Update(buttons, axes);
  Host_GamepadRumble(slot, uint16_t(std::trunc(pad->leftMotor * 65535.0)),
                     uint16_t(std::trunc(pad->rightMotor * 65535.0)));
}

void Describe(int32_t slot) { g_Gamepads[slot]->SetDescription(Host_GamepadName(slot)); }

void Lose(CGamepad* pad) {
  if (pad->connected) pad->description[0] = '\0';
  pad->SetConnected(0);
}

}  // namespace

bool Gamepad_Load() {
  g_loaded = Host_InputInit();
  return g_loaded;
}

bool Gamepad_IsLoaded() {
  Gamepad_Start();
  return g_loaded;
}

void Gamepad_ReportMissing() {
  Gamepad_Start();
  if (g_loaded || g_reported) return;
  g_reported = true;
  OutputConsole->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled");
}

STARTUP_CODE void Gamepad_Init() {
  // Deletes the pads of an earlier call first, so initialising again does not leak them.
  Gamepad_Free();
  Gamepad_SetCount(GAMEPAD_SLOTS);
  for (int32_t i = 0; i < GAMEPAD_SLOTS; ++i) g_Gamepads[i] = new CGamepad(GAMEPAD_BUTTONS, GAMEPAD_AXES);
  g_startPending = true;
}

void Gamepad_Start() {
  if (!g_startPending) return;
  // Must be cleared before the scan, because Gamepad_ScanPads calls this function again and would
  // otherwise recurse without end.
  g_startPending = false;
  Gamepad_Load();
  Gamepad_ScanPads();
}

STARTUP_CODE void Gamepad_Free() {
  for (int32_t i = 0; i < g_GamepadCount; ++i) delete g_Gamepads[i];
  Gamepad_SetCount(0);
}

void Gamepad_ScanPads() {
  Gamepad_Start();
  if (!Enabled()) return;
  Host_GamepadDevicesChanged();  // this scan answers the change
  for (int32_t slot = 0; slot < GAMEPAD_SLOTS && slot < g_GamepadCount; ++slot) {
    CGamepad* pad = g_Gamepads[slot];
    HostGamepadState s;
    if (!Host_GamepadState(slot, &s)) {
      Lose(pad);
    } else if (!pad->connected) {
      pad->SetConnected(1);
      Describe(slot);
    }
  }
}

void Gamepad_Poll() {
  Gamepad_Start();
  if (!Enabled() || g_GamepadCount == 0) return;
  // Arrivals and removals stand in for the window's device-change message.
  if (Host_GamepadDevicesChanged()) Gamepad_ScanPads();
  for (int32_t slot = 0; slot < GAMEPAD_SLOTS && slot < g_GamepadCount; ++slot) {
    CGamepad* pad = g_Gamepads[slot];
    if (!pad->connected) continue;
    HostGamepadState s;
    // A failed read drops the pad at once, without waiting for a device change to be reported.
    if (!Host_GamepadState(slot, &s)) Lose(pad);
    else ReadPad(slot, s);
  }
}

// Values below 0x8000 are already indices and pass through. For example, 32775 gives i = 6 and so
// slot 10, where ReadPad puts the left trigger; constants outside the table give 0.
int32_t Gamepad_MapButton(int32_t button) {
  if (button < 0x8000) return button;
  static const int32_t kSlots[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  int32_t i = button - 32769;
  return i >= 0 && i < 16 ? kSlots[i] : 0;
}

int32_t Gamepad_MapAxis(int32_t axis) {
  if (axis < 0x8000) return axis;
  switch (axis) {
    case 32785: return 0;
    // The flag makes CGamepad::AxisValue flip the sign, so a stored 0.5 on axis 1 reads as -0.5
    // when there is no dead zone.
    case 32786: return 1 | GAMEPAD_NEGATE;
    case 32787: return 2;
    case 32788: return 3 | GAMEPAD_NEGATE;
    default: return 0;
  }
}

// Returns the lowest set bit, so 0x0C gives 2. A mask with none of the low 16 bits set gives 0,
// the same as bit 0.
int32_t Gamepad_BitIndex(uint32_t mask) {
  for (int32_t i = 0; i < 16; ++i)
    if (mask & (1u << i)) return i;
  return 0;
}
