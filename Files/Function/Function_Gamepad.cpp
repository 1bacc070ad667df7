/*
 * Lets scripts query game pads and set their thresholds, dead zones, vibration and colour. Apart
 * from the description and the two queries that name no pad, the routines go through Pad, which
 * checks the argument count, rounds the first argument to a pad index and gives the pad object or
 * null; on null a routine returns without writing a result. Button and axis numbers from the
 * script are translated by the mapping calls before the pad object sees them. Settings are written
 * straight into the pad object that the later queries read.
 */
#include "Files/Function/Function_Gamepad.h"

#include <cmath>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Gamepad.h"
#include "Platform/StartupCode.h"

namespace {

// The count check every pad built-in makes; reports without aborting.
bool Enough(int32_t argc, int32_t want) {
  if (argc >= want) return true;
  Error_Show("Wrong number of arguments to function or script.", false);
  return false;
}

// Null covers both too few arguments and an index for which Gamepad_Get gives no pad, so callers
// need a single test. With missing set, Gamepad_ReportMissing is called before the lookup, whether
// or not the pad turns out to exist; routines that read buttons or axes or drive the pad set it,
// those for settings, counts and the connection do not.
CGamepad* Pad(int32_t argc, const ScriptValue* args, int32_t want, bool missing) {
  if (!Enough(argc, want)) return nullptr;
  if (missing) Gamepad_ReportMissing();
  return Gamepad_Get(Argument_GetNumberRound(args, 0));
}

BUILTIN(F_GamepadIsSupported) { Result_SetReal(result, Gamepad_IsLoaded() ? 1 : 0); }
BUILTIN(F_GamepadGetDeviceCount) { Result_SetReal(result, g_GamepadCount); }
BUILTIN(F_GamepadIsConnected) {
  if (CGamepad* p = Pad(argc, args, 1, false)) Result_SetReal(result, p->connected ? 1 : 0);
}
// This one does not use Pad, because an index without a pad has to answer with an empty string
// here instead of leaving the result unwritten.
BUILTIN(F_GamepadGetDescription) {
  if (!Enough(argc, 1)) return;
  CGamepad* p = Gamepad_Get(Argument_GetNumberRound(args, 0));
  Result_SetString(result, p ? p->description : "");
}
BUILTIN(F_GamepadGetButtonThreshold) {
  if (CGamepad* p = Pad(argc, args, 1, false)) Result_SetReal(result, p->buttonThreshold);
}
// The pad's setting from 0 to 1; outside that range the message is shown and nothing changes.
void SetUnitSetting(int32_t argc, const ScriptValue* args, float CGamepad::*setting, const char* outOfRange) {
  CGamepad* p = Pad(argc, args, 2, false);
  if (!p) return;
  double v = Argument_GetNumber(args, 1);
  // The range test is written as a negation so that NaN, which fails both comparisons, is refused
  // as well. The ends count as inside: 0 and 1 are stored, 1.01 is not.
  if (!(v >= 0 && v <= 1)) {
    Error_Show(outOfRange, false);
    return;
  }
  p->*setting = float(v);
}
BUILTIN(F_GamepadSetButtonThreshold) {
  SetUnitSetting(argc, args, &CGamepad::buttonThreshold, "Button threshold is outside the accepted range");
}
BUILTIN(F_GamepadGetAxisDeadzone) {
  if (CGamepad* p = Pad(argc, args, 1, false)) Result_SetReal(result, p->axisDeadZone);
}
BUILTIN(F_GamepadSetAxisDeadzone) {
  SetUnitSetting(argc, args, &CGamepad::axisDeadZone, "Axis dead zone is outside the accepted range");
}
BUILTIN(F_GamepadButtonCount) {
  if (CGamepad* p = Pad(argc, args, 1, false)) Result_SetReal(result, p->ButtonCount());
}
BUILTIN(F_GamepadButtonCheck) {
  if (CGamepad* p = Pad(argc, args, 2, true))
    Result_SetReal(result, p->ButtonCheck(Gamepad_MapButton(Argument_GetNumberRound(args, 1))));
}
BUILTIN(F_GamepadButtonCheckPressed) {
  if (CGamepad* p = Pad(argc, args, 2, true))
    Result_SetReal(result, p->ButtonPressed(Gamepad_MapButton(Argument_GetNumberRound(args, 1))));
}
BUILTIN(F_GamepadButtonCheckReleased) {
  if (CGamepad* p = Pad(argc, args, 2, true))
    Result_SetReal(result, p->ButtonReleased(Gamepad_MapButton(Argument_GetNumberRound(args, 1))));
}
BUILTIN(F_GamepadButtonValue) {
  if (CGamepad* p = Pad(argc, args, 2, true))
    Result_SetReal(result, p->ButtonValue(Gamepad_MapButton(Argument_GetNumberRound(args, 1))));
}
BUILTIN(F_GamepadAxisCount) {
  if (CGamepad* p = Pad(argc, args, 1, false)) Result_SetReal(result, p->AxisCount());
}
BUILTIN(F_GamepadAxisValue) {
  if (CGamepad* p = Pad(argc, args, 2, true))
    Result_SetReal(result, p->AxisValue(Gamepad_MapAxis(Argument_GetNumberRound(args, 1))));
}
BUILTIN(F_GamepadSetVibration) {
  if (CGamepad* p = Pad(argc, args, 3, true))
    p->SetVibration(float(Argument_GetNumber(args, 1)), float(Argument_GetNumber(args, 2)));
}
BUILTIN(F_GamepadSetColour) {
  int32_t pad = Argument_GetNumberRound(args, 0);
  CGamepad* p = Pad(argc, args, 2, true);
  if (!p) return;
  uint32_t c = Argument_GetNumberColour(args, 1);
  // The script's colour has red in its lowest byte; this swaps red and blue for the log text
  // alone, and the pad gets c as it came. Adding 0x1000000 keeps the leading zeros in the print:
  // red, 0x0000FF, becomes 0xFF0000 and shows as 0x1ff0000.
  uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  DebugConsole->Output("setting pad color to 0x%x\n", rgb + 0x1000000);
  p->SetColour(pad, int32_t(c));
}

// Registration order fixes the ids.
const SBuiltinEntry kGamepadFunctions[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};

}  // namespace

STARTUP_CODE void InitGamepadFunctions() {
  Builtin_AddAll(kGamepadFunctions);
  Gamepad_Init();
}
