/*
 * Connects script access to the mouse and keyboard variables with the input state.
 * IO_RegisterVariables binds a table of getters and setters; after that, a script's read or write
 * of one of these variables runs the routine bound here. Mouse positions come from the window code
 * in room coordinates, the rest from the IO accessors.
 */
#include "Files/IO/IO_Variables.h"

#include "Files/Base/UTF8.h"
#include "Files/IO/IO_Main.h"
#include "Files/Variable/Variable_Routines.h"
#include "Files/Window/Window_Main.h"
#include "Platform/StartupCode.h"

namespace {
// The two button setters below ignore numbers outside 1 to 3, so writing 0 or 4 keeps the old
// value.
VARIABLE_GETTER(GV_MouseX, Window_GetRoomMouseX(0))
VARIABLE_GETTER(GV_MouseY, Window_GetRoomMouseY(0))
VARIABLE_GETTER(GV_MouseButton, IO_GetMouseButton(0))
VARIABLE_INT_SETTER(SV_MouseButton, if (n >= 1 && n <= 3) IO_SetMouseButton(n, 0))
VARIABLE_GETTER(GV_MouseLastButton, IO_GetMouseLastButton(0))
VARIABLE_INT_SETTER(SV_MouseLastButton, if (n >= 1 && n <= 3) IO_SetMouseLastButton(n, 0))
VARIABLE_GETTER(GV_KeyboardKey, IO_GetKey())
VARIABLE_INT_SETTER(SV_KeyboardKey, IO_SetKey(n))
VARIABLE_GETTER(GV_KeyboardLastKey, IO_GetLastKey())
VARIABLE_INT_SETTER(SV_KeyboardLastKey, IO_SetLastKey(n))

bool GV_KeyboardLastChar(CInstance*, int32_t, ScriptValue* out) {
  // The input state holds the character in 16 bits, which needs at most three UTF-8 bytes: U+20AC
  // fills three, and the fourth zero ends the text.
  char text[4] = {};
  char* cursor = text;
  UTF8_Encode(&cursor, uint32_t(IO_GetLastChar()));
  Variable_SetText(out, text);
  return true;
}

bool SV_KeyboardLastChar(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  // Failed conversion stores nothing and answers false; null text also stores nothing but
  // succeeds, while empty text stores 0.
  if (!Variable_Text(value, &text)) return false;
  // The first character, not its first byte: "é" stays "é".
  if (text != nullptr) IO_SetLastChar(text[0] != 0 ? UTF8_Decode(&text) : 0);
  return true;
}

VARIABLE_TEXT_GETTER(GV_KeyboardString, IO_GetKeyboardString())
bool SV_KeyboardString(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (!Variable_Text(value, &text)) return false;
  IO_SetKeyboardString(text);
  return true;
}
}  // namespace

STARTUP_CODE void IO_RegisterVariables() {
  // The position rows carry a null setter because no routine here moves the mouse.
  static const SVariableBinding kVariables[] = {
      {BV_mouse_x, GV_MouseX, nullptr},
      {BV_mouse_y, GV_MouseY, nullptr},
      {BV_mouse_button, GV_MouseButton, SV_MouseButton},
      {BV_mouse_lastbutton, GV_MouseLastButton, SV_MouseLastButton},
      {BV_keyboard_key, GV_KeyboardKey, SV_KeyboardKey},
      {BV_keyboard_lastkey, GV_KeyboardLastKey, SV_KeyboardLastKey},
      {BV_keyboard_lastchar, GV_KeyboardLastChar, SV_KeyboardLastChar},
      {BV_keyboard_string, GV_KeyboardString, SV_KeyboardString},
  };
  Variable_BuiltIn_BindAll(kVariables);
}
