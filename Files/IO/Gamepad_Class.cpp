/*
 * Holds the table of gamepad records and answers button and axis queries from the values of the
 * last two polls. Update moves the current values to the previous ones and copies in new readings;
 * pressed and released compare the two sets. Flag bits in an index let a button query read an axis
 * and an axis query read a button. Threshold and dead zone are applied when a value is read, so
 * changing them affects values already stored.
 */
#include "Files/IO/Gamepad_Class.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"
#include "Platform/MemoryManager.h"

int32_t g_GamepadCount = 0;
CGamepad** g_Gamepads = nullptr;

namespace {
float* Values(int32_t n) {
  return static_cast<float*>(
      MemoryManager::Alloc(uint32_t(sizeof(float) * size_t(n > 0 ? n : 1)), "Gamepad_Class.cpp", __LINE__, true));
}
}  // namespace

STARTUP_CODE void* CGamepad::operator new(size_t size) { return MEM_ALLOC(size); }
STARTUP_CODE void CGamepad::operator delete(void* p) { MEM_FREE(p); }

// Negative counts become 0. The arrays are sized from buttonCount and axisCount, which works
// because the class declares both counts before the pointers, and members are initialised in that
// order.
STARTUP_CODE CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : buttonCount(buttons < 0 ? 0 : buttons),
      axisCount(axes < 0 ? 0 : axes),
      previousButtons(Values(buttonCount)),
      currentButtons(Values(buttonCount)),
      currentAxes(Values(axisCount)),
      previousAxes(Values(axisCount)) {
  DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axisCount,
                       unsigned(reinterpret_cast<uintptr_t>(previousAxes)));
  Clear();
  description[0] = '\0';
}

STARTUP_CODE CGamepad::~CGamepad() { Free(); }

STARTUP_CODE void CGamepad::Free() {
  for (float** p : {&previousButtons, &currentButtons, &currentAxes, &previousAxes}) {
    if (*p) MEM_FREE(*p);
    *p = nullptr;
  }
}

STARTUP_CODE void CGamepad::Clear() {
  if (previousButtons) std::memset(previousButtons, 0, sizeof(float) * size_t(buttonCount));
  if (currentButtons) std::memset(currentButtons, 0, sizeof(float) * size_t(buttonCount));
  if (currentAxes) std::memset(currentAxes, 0, sizeof(float) * size_t(axisCount));
  if (previousAxes) std::memset(previousAxes, 0, sizeof(float) * size_t(axisCount));
}

void CGamepad::SetConnected(uint8_t flag) {
  uint8_t old = connected;
  connected = flag;
  if (old != flag) {
    int32_t slot = -1;
    // The slot is found by searching the table, so a pad that is not in it reports pad_index -1.
    for (int32_t i = 0; i < g_GamepadCount; ++i)
      if (g_Gamepads[i] == this) slot = i;
    int32_t map = DsMap_CreateFromArgs(2, "event_type", 0.0, flag ? "gamepad discovered" : "gamepad lost",
                                       "pad_index", double(slot), nullptr);
    Async_PostEvent(map, GAMEPAD_EVENT_CODE);
  }
  // Zeroing both polls means a lost pad shows neither held buttons nor a release.
  if (!connected) Clear();
}

void CGamepad::SetDescription(const char* text) {
  if (!text || std::strncmp(description, text, GAMEPAD_DESCRIPTION_SIZE) == 0) return;
  // Always terminated, unlike a bare strncpy of a long text.
  std::strncpy(description, text, GAMEPAD_DESCRIPTION_SIZE - 1);
  description[GAMEPAD_DESCRIPTION_SIZE - 1] = '\0';
}

// Reads half an axis as a button and returns its size without rescaling. Index 0x3001 selects the
// negative half of axis 1: with a dead zone of 0.2, a value of -0.75 gives 0.75, while 0.75 gives
// 0.
float CGamepad::ReadButton(int32_t index, const float* values) const {
  index &= ~(GAMEPAD_AXIS_AS_BUTTON | GAMEPAD_IGNORED_BIT);
  bool negative = (index & GAMEPAD_NEGATIVE_HALF) != 0;
  index &= ~GAMEPAD_NEGATIVE_HALF;
  if (index < 0 || index >= axisCount) return 0;  // an axis the pad does not have
  float v = values[index];
  if (negative) return v < -axisDeadZone ? std::fabs(v) : 0.0f;
  return v > axisDeadZone ? v : 0.0f;
}

// Takes the arrays as arguments so that pressed and released apply the same test to the current
// and the previous poll.
bool CGamepad::Down(int32_t index, const float* buttons, const float* axes) const {
  if (index < 0) return false;
  if (index & GAMEPAD_AXIS_AS_BUTTON) return ReadButton(index, axes) >= buttonThreshold;
  return index < buttonCount && buttons[index] >= buttonThreshold;
}

bool CGamepad::ButtonCheck(int32_t index) const { return Down(index, currentButtons, currentAxes); }
bool CGamepad::ButtonPressed(int32_t index) const {
  return Down(index, currentButtons, currentAxes) && !Down(index, previousButtons, previousAxes);
}
bool CGamepad::ButtonReleased(int32_t index) const {
  return index >= 0 && !Down(index, currentButtons, currentAxes) && Down(index, previousButtons, previousAxes);
}

float CGamepad::ButtonValue(int32_t index) const {
  if (index < 0) return 0;
  if (index & GAMEPAD_AXIS_AS_BUTTON) return ReadButton(index, currentAxes);
  return index < buttonCount ? currentButtons[index] : 0.0f;
}

float CGamepad::AxisValue(int32_t index) const {
  if (index < 0) return 0;
  if (index & GAMEPAD_AXIS_AS_BUTTON) {
    // The button's value is returned as stored; dead zone and negation do not apply on this path.
    int32_t b = index & ~GAMEPAD_AXIS_AS_BUTTON;
    return b < buttonCount ? currentButtons[b] : 0.0f;  // an index the pad does not have reads 0
  }
  float sign = 1;
  if (index & GAMEPAD_NEGATE) {
    sign = -1;
    index &= ~GAMEPAD_NEGATE;
  }
  if (index >= axisCount) return 0;
  float v = currentAxes[index];
  float dz = axisDeadZone;
  if (dz > 0) {
    // A dead zone of 1 leaves no travel to rescale (0 / 0 would read nan).
    if (dz > std::fabs(v) || dz >= 1) return 0.0f * sign;
    // Rescales the travel outside the dead zone to start at 0: with a dead zone of 0.2, a value of
    // -0.6 gives 0.4 / 0.8 = 0.5 and so -0.5, or 0.5 when negated.
    float m = (std::fabs(v) - dz) / (1 - dz);
    v = v >= 0 ? m : -m;
  }
  return v * sign;
}

void CGamepad::Update(const float* buttons, const float* axes) {
  // The old values must be saved before the new ones overwrite them, or presses and releases would
  // never show. Callers must supply at least buttonCount and axisCount floats.
  std::memcpy(previousButtons, currentButtons, sizeof(float) * size_t(buttonCount));
  if (axisCount > 0) std::memcpy(previousAxes, currentAxes, sizeof(float) * size_t(axisCount));
  std::memcpy(currentButtons, buttons, sizeof(float) * size_t(buttonCount));
  std::memcpy(currentAxes, axes, sizeof(float) * size_t(axisCount));
}

void CGamepad::SetVibration(float left, float right) {
  // The limit to 0..1 matters because ReadPad multiplies by 65535 and stores the result in 16
  // bits.
  leftMotor = left < 0 ? 0 : (left > 1 ? 1 : left);
  rightMotor = right < 0 ? 0 : (right > 1 ? 1 : right);
}

void CGamepad::SetColour(int32_t, int32_t) {}

STARTUP_CODE void Gamepad_SetCount(int32_t n) {
  if (n < 0) n = 0;
  if (n == 0) {
    if (g_Gamepads) MEM_FREE(g_Gamepads);
    g_Gamepads = nullptr;
  } else {
    g_Gamepads = static_cast<CGamepad**>(MEM_REALLOC(g_Gamepads, sizeof(CGamepad*) * size_t(n)));
    // New slots start as null. When the count shrinks, the dropped pads are not deleted, so the
    // caller must do that first, as Gamepad_Free does.
    for (int32_t i = g_GamepadCount; i < n; ++i) g_Gamepads[i] = nullptr;
  }
  g_GamepadCount = n;
}

CGamepad* Gamepad_Get(int32_t slot) {
  // The first lookup may load the input host and scan for pads, because Gamepad_Init only marks
  // that work as pending.
  Gamepad_Start();
  return slot >= 0 && slot < g_GamepadCount ? g_Gamepads[slot] : nullptr;
}
