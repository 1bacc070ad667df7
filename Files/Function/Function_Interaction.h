// The interaction area's built-ins: messages, questions and input dialogs
// (modal and asynchronous), file-name dialogs, the highscore table, and the
// keyboard, mouse and joystick queries, registered in their fixed order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Builtin.h"

void InitInteractionFunctions();

// The routines the message, question and highscore actions run.
namespace InteractionBuiltin {
BUILTIN(F_ShowMessage);
BUILTIN(F_ShowQuestion);
BUILTIN(F_DrawHighscore);
}  // namespace InteractionBuiltin

// Every dialog and message box opened from here carries this caption; it is
// copied from the window caption when the area registers.
const char* Interaction_GetCaption();
void Interaction_SetCaption(const char* text);

// Keys 0 (no key down), 1 (any key down) and 2..255.
bool Keyboard_Check(int32_t key);

// Text drawing for draw_highscore; the graphics layer installs it. Without
// one nothing is drawn.
typedef void (*InteractionTextDraw)(float x, float y, const char* text);
typedef float (*InteractionTextWidth)(const char* text);
void Interaction_SetTextDrawer(InteractionTextDraw draw, InteractionTextWidth width);

// The platform half (keyboard through the system, mouse buttons, joysticks,
// waits, file dialogs and the message box).
void Platform_ShowMessage(const char* text);
// The chosen full path (valid until the next dialog), or null on Cancel.
const char* Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title);
const char* Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title);
// The save dialog's default extension: the text after the first dot that
// follows the first '|', to the end of that pattern; "" when there is none.
void Dialog_DefaultExtension(const char* filter, char* out, size_t capacity);
double IO_CheckMouseButton(int32_t button, int32_t device);
double IO_CheckMouseButtonPressed(int32_t button, int32_t device);
double IO_CheckMouseButtonReleased(int32_t button, int32_t device);
// 97..105 laid out like the numeric keypad; 101 when the joystick is not there.
int32_t Joystick_Direction(int32_t id);
// Pumps the window's messages while a wait or a dialog holds the step; the
// shell installs it. False once the game is closing: the waits give up.
typedef bool (*InteractionPump)();
void Interaction_SetMessagePump(InteractionPump pump);
// False without a pump (nothing could ever change the input the waits watch).
bool Interaction_PumpMessages();

#define INTERACTION_BUILTIN(name) \
  void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
INTERACTION_BUILTIN(F_KeyboardGetNumlock);
INTERACTION_BUILTIN(F_KeyboardSetNumlock);
INTERACTION_BUILTIN(F_KeyboardKeyPress);
INTERACTION_BUILTIN(F_KeyboardKeyRelease);
INTERACTION_BUILTIN(F_KeyboardCheckDirect);
INTERACTION_BUILTIN(F_KeyboardWait);
INTERACTION_BUILTIN(F_MouseCheckButton);
INTERACTION_BUILTIN(F_MouseCheckButtonPressed);
INTERACTION_BUILTIN(F_MouseCheckButtonReleased);
INTERACTION_BUILTIN(F_MouseWait);
INTERACTION_BUILTIN(F_JoystickExists);
INTERACTION_BUILTIN(F_JoystickDirection);
INTERACTION_BUILTIN(F_JoystickName);
INTERACTION_BUILTIN(F_JoystickAxes);
INTERACTION_BUILTIN(F_JoystickButtons);
INTERACTION_BUILTIN(F_JoystickHasPov);
INTERACTION_BUILTIN(F_JoystickCheckButton);
INTERACTION_BUILTIN(F_JoystickXpos);
INTERACTION_BUILTIN(F_JoystickYpos);
INTERACTION_BUILTIN(F_JoystickZpos);
INTERACTION_BUILTIN(F_JoystickRpos);
INTERACTION_BUILTIN(F_JoystickUpos);
INTERACTION_BUILTIN(F_JoystickVpos);
INTERACTION_BUILTIN(F_JoystickPov);
