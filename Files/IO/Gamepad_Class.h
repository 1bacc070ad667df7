// Gamepads: one record per slot with the button and axis values of the last
// two polls, its threshold, dead zone and vibration, answering every query
// of the gamepad built-ins. The back end (IO_Gamepad) fills the records.
#pragma once
#include <cstddef>
#include <cstdint>

// Flag bits of button and axis indices.
constexpr int32_t GAMEPAD_AXIS_AS_BUTTON = 0x1000;  // on a button: read an axis; on an axis: read a button
constexpr int32_t GAMEPAD_NEGATIVE_HALF = 0x2000;   // with the above on a button: the axis's negative half
constexpr int32_t GAMEPAD_IGNORED_BIT = 0x4000;
constexpr int32_t GAMEPAD_NEGATE = 0x8000;  // on an axis: negated
constexpr int32_t GAMEPAD_DESCRIPTION_SIZE = 512;
constexpr int32_t GAMEPAD_EVENT_CODE = 75;  // the System Event

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);
  ~CGamepad();
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void Free();
  void Clear();
  // A change posts "gamepad discovered" or "gamepad lost" for the pad's slot.
  void SetConnected(uint8_t flag);
  void SetDescription(const char* text);
  int32_t ButtonCount() const { return connected ? buttonCount : 0; }
  int32_t AxisCount() const { return connected ? axisCount : 0; }
  float ReadButton(int32_t index, const float* values) const;
  bool ButtonCheck(int32_t index) const;
  bool ButtonPressed(int32_t index) const;
  bool ButtonReleased(int32_t index) const;
  float ButtonValue(int32_t index) const;
  float AxisValue(int32_t index) const;
  void Update(const float* buttons, const float* axes);
  void SetVibration(float left, float right);
  void SetColour(int32_t pad, int32_t colour);

  uint8_t connected = 0;
  int32_t buttonCount, axisCount;
  float* previousButtons;
  float* currentButtons;
  float* currentAxes;
  float* previousAxes;
  float buttonThreshold = 0.5f;
  float axisDeadZone = 0.0f;
  float leftMotor = 0.0f, rightMotor = 0.0f;
  char description[GAMEPAD_DESCRIPTION_SIZE];

 private:
  bool Down(int32_t index, const float* buttons, const float* axes) const;
};

extern int32_t g_GamepadCount;
extern CGamepad** g_Gamepads;
void Gamepad_SetCount(int32_t n);
// The pad in that slot, or null.
CGamepad* Gamepad_Get(int32_t slot);
