// The system half of the interaction built-ins: the keyboard through the
// system, mouse buttons, joysticks, the waits, file dialogs and the message box.
#include <time.h>

#include "Files/Code/Code_Builtin.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/IO_Main.h"
#include "Host/Host_Dialog.h"
#include "Host/Host_Input.h"

namespace {

// Exactly 2 is the second joystick; anything else the first.
int32_t JoystickIndex(const ScriptValue* args) { return Argument_GetNumber(args, 0) == 2.0 ? 1 : 0; }

// Maps a raw axis reading so that 0 gives -1, 32767 gives 0 and 65534 gives 1; a full 65535 lands
// a hair above 1, and nothing clamps it.
double AxisValue(uint32_t p) { return double(p) / 32767.0 - 1.0; }

void Sleep50() {
  timespec ts = {0, 50 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

// One buffer serves both file dialogs; the answer stays valid until the next one.
char g_fileName[4096];

// Runs the open or save dialog and returns g_fileName, or null when the dialog does not end in OK
// or the answer is an empty name.
const char* FileDialog(bool save, const char* filter, const char* name, const char* folder, const char* title) {
  // The suggested name is copied before g_fileName is cleared, because a caller may pass the
  // pointer an earlier dialog returned, which is that same buffer.
  char initial[sizeof g_fileName];
  HostDialog_CopyText(initial, sizeof initial, name);
  HostDialogRequest req = {save ? HOST_FORM_SAVE_FILE : HOST_FORM_OPEN_FILE, title, nullptr, initial, nullptr,
                           filter, folder};
  g_fileName[0] = '\0';
  HostDialogAnswer answer = {g_fileName, sizeof g_fileName, nullptr, 0};
  if (HostDialog_Run(Host_GetDialogProvider(), req, &answer) != HOST_DIALOG_OK || !g_fileName[0]) return nullptr;
  if (save) {
    // A name typed without an extension takes the filter's first one.
    char ext[256];
    // The pattern may list several extensions: "Text|*.txt;*.md" comes back as "txt;*.md", and the
    // cut at the semicolon leaves "txt".
    Dialog_DefaultExtension(filter, ext, sizeof ext);
    char* semi = std::strchr(ext, ';');
    if (semi) *semi = '\0';
    // Only the part after the last slash is searched for a dot, so "/home/a.b/save" still counts
    // as having no extension.
    const char* base = std::strrchr(g_fileName, '/');
    base = base ? base + 1 : g_fileName;
    size_t n = std::strlen(g_fileName);
    // A wildcard such as the "*" from "*.*" is not a usable extension and is not appended. The
    // length test leaves room for the dot and the closing zero: with a 3-letter extension the
    // longest name that still gets it has 4091 characters.
    if (ext[0] && !std::strchr(base, '.') && std::strpbrk(ext, "*?") == nullptr &&
        n + 1 + std::strlen(ext) < sizeof g_fileName) {
      g_fileName[n] = '.';
      std::strcpy(g_fileName + n + 1, ext);
    }
  }
  return g_fileName;
}

}  // namespace

void Platform_ShowMessage(const char* text) {
  Error_ApplyDisplayChanges();
  static const HostDialogButton ok[] = {{1, "OK", true}};
  HostMessageBox box = {Interaction_GetCaption(), text, HOST_DIALOG_INFO, ok, 1};
  Host_GetDialogProvider()->ShowMessageBox(box);
}

const char* Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title) {
  return FileDialog(false, filter, name, folder, title);
}
const char* Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title) {
  return FileDialog(true, filter, name, folder, title);
}

// Takes what follows the first dot in the filter's first pattern, the text between the first and
// second bar. Without a bar or a dot the output is the empty string, and a longer result is cut to
// fit the capacity.
void Dialog_DefaultExtension(const char* filter, char* out, size_t capacity) {
  if (capacity) out[0] = '\0';
  const char* bar = filter ? std::strchr(filter, '|') : nullptr;
  if (!bar) return;
  const char* end = std::strchr(bar + 1, '|');
  // A filter with a single pair has no second bar, so its pattern runs to the end of the string.
  if (!end) end = bar + 1 + std::strlen(bar + 1);
  // The search is bounded by the pattern's end; otherwise "All|*|Text|*.txt" would take its
  // extension from the second pair.
  const char* dot = static_cast<const char*>(std::memchr(bar + 1, '.', size_t(end - bar - 1)));
  if (!dot || !capacity) return;
  size_t n = size_t(end - dot - 1);
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, dot + 1, n);
  out[n] = '\0';
}

// Button 0 asks whether none of the three buttons is down and -1 whether at least one is; 1 to 3
// ask for that button, and other numbers give 0.
double IO_CheckMouseButton(int32_t button, int32_t device) {
  if (button == 0) return !(IO_MouseDown(1, device) || IO_MouseDown(2, device) || IO_MouseDown(3, device));
  if (button == -1) return IO_MouseDown(1, device) || IO_MouseDown(2, device) || IO_MouseDown(3, device);
  return button >= 1 && button <= 3 && IO_MouseDown(button, device);
}
// Uses the same button codes as IO_CheckMouseButton, so 0 is true when none of the three counts as
// pressed.
double IO_CheckMouseButtonPressed(int32_t button, int32_t device) {
  if (button == 0) return !(IO_MousePressed(1, device) || IO_MousePressed(2, device) || IO_MousePressed(3, device));
  if (button == -1) return IO_MousePressed(1, device) || IO_MousePressed(2, device) || IO_MousePressed(3, device);
  return button >= 1 && button <= 3 && IO_MousePressed(button, device);
}
// Here 0 means that no button was released, which can be true while one is held down.
double IO_CheckMouseButtonReleased(int32_t button, int32_t device) {
  if (button == 0)
    return !(IO_MouseReleased(1, device) || IO_MouseReleased(2, device) || IO_MouseReleased(3, device));
  if (button == -1) return IO_MouseReleased(1, device) || IO_MouseReleased(2, device) || IO_MouseReleased(3, device);
  return button >= 1 && button <= 3 && IO_MouseReleased(button, device);
}

// Answers with 97 to 105, laid out like the digits 1 to 9 on a numeric keypad: the column comes
// from x, and a low y adds 6, a middle one 3. A centred stick at 32767, 32767 gives 98 + 3 = 101,
// and 0, 0 gives 97 + 6 = 103. A missing joystick also answers 101, so callers cannot tell it from
// a centred one.
int32_t Joystick_Direction(int32_t id) {
  HostJoystickState s;
  if (!Host_JoystickState(id, &s)) return 101;
  uint32_t x = s.axis[0], y = s.axis[1];
  int32_t row = y <= 19999 ? 6 : (y <= 44000 ? 3 : 0);
  int32_t col = x < 20000 ? 97 : (x <= 44000 ? 98 : 99);
  return col + row;
}

BUILTIN(F_KeyboardGetNumlock) { Result_SetReal(result, Host_KeyboardNumLock() ? 1 : 0); }
BUILTIN(F_KeyboardSetNumlock) {
  bool want = Argument_GetNumber(args, 0) >= 0.5;
  // The state is set only when it differs from the wanted one, so repeated calls with the same
  // value do nothing.
  if (Host_KeyboardNumLock() != want) Host_KeyboardSetNumLock(want);
}
// Injected keys reach the game as keys typed at its window would.
BUILTIN(F_KeyboardKeyPress) { IO_LiveKeyDown(Argument_GetNumberRound(args, 0)); }
BUILTIN(F_KeyboardKeyRelease) { IO_LiveKeyUp(Argument_GetNumberRound(args, 0)); }
BUILTIN(F_KeyboardCheckDirect) {
  int32_t key = Value_TruncInt32(Argument_GetNumber(args, 0));
  // The range test comes before the lookup, so a key outside 0 to 255 answers 0 without indexing
  // keyDown.
  Result_SetReal(result, key >= 0 && key < 256 && IO_Live()->keyDown[key] ? 1 : 0);
}
BUILTIN(F_KeyboardWait) {
  // Clearing the last key first keeps a key typed before the call from ending the wait at once.
  // The loop also ends when the message pump returns false.
  IO_SetLastKey(0);
  while (Interaction_PumpMessages() && IO_Live()->lastKey == 0) Sleep50();
}
BUILTIN(F_MouseCheckButton) { Result_SetReal(result, IO_CheckMouseButton(Argument_GetNumberRound(args, 0), 0)); }
BUILTIN(F_MouseCheckButtonPressed) {
  Result_SetReal(result, IO_CheckMouseButtonPressed(Argument_GetNumberRound(args, 0), 0));
}
BUILTIN(F_MouseCheckButtonReleased) {
  Result_SetReal(result, IO_CheckMouseButtonReleased(Argument_GetNumberRound(args, 0), 0));
}
BUILTIN(F_MouseWait) {
  // A click whose press and release both come within one pump leaves no
  // button down to see: the count of presses taken shows it.
  uint32_t before = IO_LiveMousePresses();
  while (Interaction_PumpMessages() && IO_Live()->mouseButton[0] == 0 && IO_LiveMousePresses() == before) Sleep50();
}

BUILTIN(F_JoystickExists) {
  HostJoystickState s;
  Result_SetReal(result, Host_JoystickState(JoystickIndex(args), &s) ? 1 : 0);
}
BUILTIN(F_JoystickDirection) { Result_SetReal(result, Joystick_Direction(JoystickIndex(args))); }
BUILTIN(F_JoystickName) {
  HostJoystickCaps c;
  Result_SetString(result, Host_JoystickCaps(JoystickIndex(args), &c) ? c.name : "");
}
// Without a joystick the result is left as the caller handed it over; the button count, the hat
// test and the axis positions do the same.
BUILTIN(F_JoystickAxes) {
  HostJoystickCaps c;
  if (Host_JoystickCaps(JoystickIndex(args), &c)) Result_SetReal(result, c.axes);
}
BUILTIN(F_JoystickButtons) {
  HostJoystickCaps c;
  if (Host_JoystickCaps(JoystickIndex(args), &c)) Result_SetReal(result, c.buttons);
}
BUILTIN(F_JoystickHasPov) {
  HostJoystickCaps c;
  // Any capability at all: a third axis or more, or a hat.
  if (Host_JoystickCaps(JoystickIndex(args), &c)) Result_SetReal(result, c.axes > 2 || c.hats > 0 ? 1 : 0);
}
BUILTIN(F_JoystickCheckButton) {
  HostJoystickState s;
  int32_t b = Argument_GetNumberRound(args, 1);
  // Buttons count from 1, so button 1 reads bit 0 and button 32 reads bit 31; the range test keeps
  // the shift inside the 32-bit word.
  if (b >= 1 && b <= 32 && Host_JoystickState(JoystickIndex(args), &s))
    Result_SetReal(result, (s.buttons >> (b - 1)) & 1u);
}
void Axis(ScriptValue* result, const ScriptValue* args, int axis) {
  HostJoystickState s;
  if (Host_JoystickState(JoystickIndex(args), &s)) Result_SetReal(result, AxisValue(s.axis[axis]));
}
BUILTIN(F_JoystickXpos) { Axis(result, args, 0); }
BUILTIN(F_JoystickYpos) { Axis(result, args, 1); }
BUILTIN(F_JoystickZpos) { Axis(result, args, 2); }
BUILTIN(F_JoystickRpos) { Axis(result, args, 3); }
BUILTIN(F_JoystickUpos) { Axis(result, args, 4); }
BUILTIN(F_JoystickVpos) { Axis(result, args, 5); }
BUILTIN(F_JoystickPov) {
  // Set first, so that a missing joystick reports -1, the same answer as a hat with no direction.
  Result_SetReal(result, -1);
  HostJoystickState s;
  if (!Host_JoystickState(JoystickIndex(args), &s)) return;
  // 9000 becomes 90, while 65535 becomes 655, which is over 360 and so turns into -1.
  double deg = s.pov / 100;  // whole hundredths, as the system reports them
  Result_SetReal(result, deg > 360 ? -1 : deg);
}
