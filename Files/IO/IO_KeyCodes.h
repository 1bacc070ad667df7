// The key codes scripts see: the original platform's virtual-key numbers,
// whatever the host's keyboard layer reports. One table of names serves the
// constant registration and options.ini.
#pragma once
#include <cstdint>

enum : int32_t {
  VK_NOKEY = 0, VK_ANYKEY = 1, VK_BACKSPACE = 8, VK_TAB = 9, VK_ENTER = 13, VK_SHIFT = 16,
  VK_CONTROL = 17, VK_ALT = 18, VK_PAUSE = 19, VK_ESCAPE = 27, VK_SPACE = 32, VK_PAGEUP = 33,
  VK_PAGEDOWN = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
  VK_DOWN = 40, VK_PRINTSCREEN = 44, VK_INSERT = 45, VK_DELETE = 46, VK_NUMPAD0 = 96,
  VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111,
  VK_F1 = 112, VK_F12 = 123, VK_LSHIFT = 160, VK_RSHIFT = 161, VK_LCONTROL = 162,
  VK_RCONTROL = 163, VK_LALT = 164, VK_RALT = 165
};

enum : int32_t { MB_ANY = -1, MB_NONE = 0, MB_LEFT = 1, MB_RIGHT = 2, MB_MIDDLE = 3 };

struct KeyCodeName {
  const char* name;  // script name, lower case ("vk_left", "mb_left")
  int32_t value;
};

// The named key and mouse-button codes; count through the out argument.
const KeyCodeName* KeyCode_Table(int32_t* count);
// Finds a name without regard to case; false when unknown.
bool KeyCode_FindNoCase(const char* name, int32_t* value);
