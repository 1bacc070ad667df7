#include "Files/Function/Function_Interaction.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Highscore.h"
#include "Files/Run/Run_InputQuery.h"
#include "Files/Runner/Runner_Form.h"
#include "Host/Host_Dialog.h"
#include "Platform/MemoryManager.h"

namespace InteractionBuiltin {

// The caption lives for the process: a fixed buffer, no allocation.
char g_caption[1024] = "";
// Null until Interaction_SetTextDrawer is called; draw_highscore does nothing without it.
InteractionTextDraw g_drawText = nullptr;
// Null is allowed even when a drawer is set: scores are then measured as 0 wide.
InteractionTextWidth g_textWidth = nullptr;

// Looks at the kind alone and not at argc. The text of a string value may still be null, so
// callers that need it test it themselves.
bool IsString(const ScriptValue* args, int i) { return args[i].Kind() == VALUE_STRING; }

// A converted copy of a text for a dialog; the caller frees it.
char* DialogText(const char* text) {
  // Copied because the conversion edits the text in place, and the script's own string must not
  // change.
  char* copy = String_Dup(text ? text : "");
  Text_HashToNewline(copy);
  return copy;
}

// Whole reals by the whole-number text, others as "%.2f".
char* NumberText(double d, bool twoPlaces) {
  char buf[400];
  // The flag bypasses the whole-number form: 5 gives "5.00" with it and "5" without it, while 2.5
  // gives "2.50" either way. The largest double needs 313 characters with its sign, within the
  // buffer.
  if (twoPlaces || !Value_WholeNumberText(d, buf, sizeof buf)) std::snprintf(buf, sizeof buf, "%.2f", d);
  return DialogText(buf);
}

// A message argument: the text, or the real as text; null for a string value without text.
char* MessageText(const ScriptValue* args, int i) {
  if (IsString(args, i)) return args[i].str ? DialogText(args[i].str) : nullptr;
  return NumberText(Argument_GetNumber(args, i), false);
}

// A default argument: null for a string value without text.
char* DefaultText(const ScriptValue* args, int i, bool twoPlaces) {
  if (IsString(args, i)) return args[i].str ? DialogText(args[i].str) : nullptr;
  // A numeric default of 5 is offered as "5.00" with two places. Without them it is rounded first,
  // so 4.6 is offered as "5".
  return twoPlaces ? NumberText(Argument_GetNumber(args, i), true)
                   : NumberText(std::nearbyint(Argument_GetNumber(args, i)), false);
}

// Accepts null, so callers can release the result of MessageText without testing it again.
void Free(char* p) {
  if (p) MEM_FREE(p);
}

// The text is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands.
void LogLine(const char* text) { OutputConsole->Output("%s", text); }

// A modal dialog blocks the main thread: a connected debugger is served by
// its own thread until the dialog closes.
class DebuggerServedDuringDialog {
 public:
  // The connection is sampled once and remembered, so the destructor stops the thread exactly when
  // the constructor started it, even if the debugger connects or leaves while the dialog is open.
  DebuggerServedDuringDialog() : on_(Debug_IsConnected()) {
    if (on_) Debug_StartThread();
  }
  ~DebuggerServedDuringDialog() {
    if (on_) Debug_StopThread();
  }
  // A copy would stop the same thread a second time.
  DebuggerServedDuringDialog(const DebuggerServedDuringDialog&) = delete;
  DebuggerServedDuringDialog& operator=(const DebuggerServedDuringDialog&) = delete;

 private:
  bool on_;
};

// --- messages and questions

BUILTIN(F_ShowMessage) {
  Result_SetReal(result, 1);
  char* text = MessageText(args, 0);
  // A string value without text shows no dialog; the answer is still 1 and the input state is left
  // alone.
  if (!text) return;
  {
    // The inner block ends the debugger's thread as soon as the dialog closes, before the clean-up
    // below.
    DebuggerServedDuringDialog served;
    Platform_ShowMessage(text);
  }
  Free(text);
  IO_Clear();
}

BUILTIN(F_ShowMessageAsync) {
  Result_SetReal(result, 1);
  char* text = MessageText(args, 0);
  if (!text) return;
  // Replaces the 1 set above with the value the dialog call returns. The text is freed straight
  // afterwards, so the dialog must not hold on to this pointer.
  Result_SetReal(result, Dialog_ShowMessageAsync(g_caption, text));
  Free(text);
  IO_Clear();
}

BUILTIN(F_ShowQuestion) {
  char* text = MessageText(args, 0);
  {
    DebuggerServedDuringDialog served;
    // Unlike show_message, a missing text does not skip the dialog: the question is asked with an
    // empty text and its answer is returned as 1 or 0.
    Result_SetReal(result, Dialog_QuestionModal(g_caption, text ? text : "") ? 1 : 0);
  }
  Free(text);
  IO_Clear();
}

BUILTIN(F_ShowQuestionAsync) {
  char* text = MessageText(args, 0);
  Result_SetReal(result, Dialog_ShowQuestionAsync(g_caption, text ? text : ""));
  Free(text);
  IO_Clear();
}

BUILTIN(F_ShowError) {
  // A number is not turned into text here; anything but a string with text is reported as an empty
  // message.
  const char* text = IsString(args, 0) && args[0].str ? args[0].str : "";
  // The second argument is read as a truth value: 0.5 and above count as true.
  Error_Report(text, Argument_GetNumber(args, 1) >= 0.5);
}

BUILTIN(F_GetString) {
  Result_SetString(result, "");
  char* def = DefaultText(args, 1, true);
  // Without a usable default there is no dialog, and the script gets the empty string set above.
  if (!def) return;
  char* prompt = MessageText(args, 0);
  {
    DebuggerServedDuringDialog served;
    // The dialog writes the answer directly into the script's result.
    Dialog_GetStringModal(g_caption, prompt ? prompt : "", def, result);
  }
  Free(prompt);
  Free(def);
  IO_Clear();
}

BUILTIN(F_GetInteger) {
  // A text default starts the answer at 0.
  Result_SetReal(result, IsString(args, 1) ? 0.0 : std::nearbyint(Argument_GetNumber(args, 1)));
  char* def = DefaultText(args, 1, false);
  if (!def) return;
  char* prompt = MessageText(args, 0);
  // Starts zeroed so that the check and Value_Free below have a defined value to work on even if
  // the dialog leaves it untouched.
  ScriptValue answer = {};
  bool answered;
  {
    DebuggerServedDuringDialog served;
    answered = Dialog_GetStringModal(g_caption, prompt ? prompt : "", def, &answer);
  }
  // Without an answer the result keeps the starting value: the rounded numeric default, such as 5
  // for 4.6, or 0 for a text default.
  if (answered)
    Result_SetReal(result, InputQuery_TextToReal(answer.Kind() == VALUE_STRING ? answer.str : nullptr));
  // The answer belongs to this routine, so it is released once its number has been read.
  Value_Free(&answer);
  Free(prompt);
  Free(def);
  IO_Clear();
}

// Registered for both get_string_async and get_integer_async, so a numeric default is offered
// rounded to a whole number in either case.
BUILTIN(F_GetStringAsync) {
  char* def = DefaultText(args, 1, false);
  if (!def) return;
  char* prompt = MessageText(args, 0);
  Result_SetReal(result, Dialog_GetStringAsync(g_caption, prompt ? prompt : "", def));
  Free(prompt);
  Free(def);
}

BUILTIN(F_GetLoginAsync) {
  // Both texts must be strings and go to the dialog as they stand, without the newline conversion
  // other dialogs apply.
  if (argc != 2 || !IsString(args, 0) || !IsString(args, 1)) return;
  Result_SetReal(result, Dialog_GetLoginAsync(args[0].str, args[1].str));
}

// --- file-name dialogs

void FileDialog(ScriptValue* result, int32_t argc, ScriptValue* args, int32_t want, bool save) {
  Result_SetString(result, "");
  if (argc != want) return;
  for (int32_t i = 0; i < want; ++i)
    if (!IsString(args, i)) return;
  const char* folder = want == 4 ? args[2].str : nullptr;
  const char* title = want == 4 ? args[3].str : nullptr;
  const char* path = save ? Dialog_GetSaveFileName(args[0].str, args[1].str, folder, title)
                          : Dialog_GetOpenFileName(args[0].str, args[1].str, folder, title);
  // Null means no file was chosen: the result stays empty and no whitelist changes. A chosen path
  // is entered in the whitelist for the dialog's kind, save or open.
  if (path) {
    Result_SetString(result, path);
    if (save) LoadSave_AddSaveWhitelist(path, false);
    else LoadSave_AddOpenWhitelist(path);
  }
  IO_Clear();
}

BUILTIN(F_GetOpenFilename) { FileDialog(result, argc, args, 2, false); }
BUILTIN(F_GetSaveFilename) { FileDialog(result, argc, args, 2, true); }
BUILTIN(F_GetOpenFilenameExt) { FileDialog(result, argc, args, 4, false); }
BUILTIN(F_GetSaveFilenameExt) { FileDialog(result, argc, args, 4, true); }

// --- highscores

BUILTIN(F_HighscoreClear) { Score_Clear(); }
BUILTIN(F_HighscoreAdd) {
  // The table keeps 32-bit scores: larger ones are kept at the limit instead
  // of turning into -2147483648, which would never enter the table.
  Score_Add(IsString(args, 0) ? args[0].str : nullptr, Value_RoundClampInt32(Argument_GetNumber(args, 1)));
}
BUILTIN(F_HighscoreAddCurrent) {
  // The running score is entered under a fixed name, without asking the player for one.
  Score_Add("DEFAULT", Run_Score);
  IO_Clear();
}
BUILTIN(F_HighscoreValue) { Result_SetReal(result, Score_GetValue(Argument_GetNumberRound(args, 0))); }
BUILTIN(F_HighscoreName) {
  const char* name = Score_GetName(Argument_GetNumberRound(args, 0));
  Result_SetString(result, name ? name : "");
}
BUILTIN(F_HighscoreSetStrings) {
  // Only the nobody text is ever shown; the caption and the closing hint have no display here.
  Score_SetNobody(IsString(args, 1) ? args[1].str : nullptr);
}
BUILTIN(F_DrawHighscore) {
  // The drawer is set from outside; until then there is no way to put text on screen.
  if (!g_drawText) return;
  double x1 = Argument_GetNumber(args, 0), y1 = Argument_GetNumber(args, 1), x2 = Argument_GetNumber(args, 2),
         y2 = Argument_GetNumber(args, 3);
  float x = float(std::nearbyint(x1)), w = float(std::nearbyint(x2 - x1));
  // A row is a tenth of the height, rounded: y1 = 10 and y2 = 214 give 20.4, so rows are 20 apart
  // and start at 10, 30, 50 and so on.
  float h = float(std::nearbyint((y2 - y1) / 10)), y = float(std::nearbyint(y1));
  for (int32_t place = 1; place <= SCORE_PLACES; ++place, y += h) {
    const char* name = Score_GetName(place);
    g_drawText(x, y, name ? name : "");
    char score[16];
    // Sixteen bytes hold the longest 32-bit number, which takes 11 characters and the terminator.
    std::snprintf(score, sizeof score, "%d", Score_GetValue(place));
    float width = g_textWidth ? g_textWidth(score) : 0;
    // Scores end at the right edge: with x = 100, w = 200 and a score 30 wide, drawing starts at
    // 270.
    g_drawText(x + w - width, y, score);
  }
}
BUILTIN(F_HighscoreShow) { Score_Show(Argument_GetNumberRound(args, 0)); IO_Clear(); }
BUILTIN(F_HighscoreShowExt) { IO_Clear(); }
// Shared by the table rows whose calls are accepted without effect. It sets no result.
BUILTIN(F_Nothing) {}
BUILTIN(F_HighscoreSetFont) { LogLine("Function F_HighscoreSetFont has no implementation.\n\n"); }

// --- keyboard, mouse and input state

BUILTIN(F_KeyboardCheck) { Result_SetReal(result, Keyboard_Check(Argument_GetNumberRound(args, 0)) ? 1 : 0); }

// Key 0 asks whether no key passes the test and key 1 whether at least one does; other keys are
// tested by themselves. Pressed and released share this by passing their own test.
double OneStep(int32_t key, bool (*test)(int32_t)) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < 256 && !any; ++k) any = test(k);
    // If some key passes, 1 answers 1 and 0 answers 0; if none does, the answers swap.
    return (key == 1) == any ? 1 : 0;
  }
  // The range check keeps codes outside the 256 keys from reaching the test.
  return key >= 2 && key <= 255 && test(key) ? 1 : 0;
}
BUILTIN(F_KeyboardCheckPressed) { Result_SetReal(result, OneStep(Argument_GetNumberRound(args, 0), IO_KeyPressed)); }
BUILTIN(F_KeyboardCheckReleased) { Result_SetReal(result, OneStep(Argument_GetNumberRound(args, 0), IO_KeyReleased)); }
BUILTIN(F_KeyboardSetMap) { IO_SetKeyMap(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1)); }
BUILTIN(F_KeyboardGetMap) { Result_SetReal(result, IO_MapKey(Argument_GetNumberRound(args, 0))); }
BUILTIN(F_KeyboardUnsetMap) {
  // Mapping each key to itself undoes earlier mappings.
  for (int32_t k = 0; k < 256; ++k) IO_SetKeyMap(k, k);
}
BUILTIN(F_KeyboardClear) {
  // Waiting messages are taken in first, so that input already queued is cleared too instead of
  // turning up after the call. F_MouseClear and F_IoClear keep the same order.
  Interaction_PumpMessages();
  IO_ClearKey(Argument_GetNumberRound(args, 0));
}
BUILTIN(F_MouseClear) {
  Interaction_PumpMessages();
  // -1 stands for the three buttons together; other values clear one button.
  if (Value_TruncInt32(Argument_GetNumber(args, 0)) == -1) {
    for (int32_t b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(Argument_GetNumberRound(args, 0), 0);
  }
}
BUILTIN(F_IoClear) {
  Interaction_PumpMessages();
  IO_Clear();
}
BUILTIN(F_IoHandle) { Interaction_PumpMessages(); }
BUILTIN(F_MouseWheelUp) { Result_SetReal(result, IO_WheelUp(0) ? 1 : 0); }
BUILTIN(F_MouseWheelDown) { Result_SetReal(result, IO_WheelDown(0) ? 1 : 0); }

// --- what this platform does not show

BUILTIN(F_ClearOnly) { IO_Clear(); }
BUILTIN(F_ShowInfo) { LogLine("show_info(str) not supported\n"); IO_Clear(); }
BUILTIN(F_LoadInfo) { LogLine("load_info(str) not supported\n"); }
BUILTIN(F_ShowMessageExt) {
  LogLine("show_message_ext(str,but1,but2,but3) not impleneted\n");
  // The same answer show_message gives, so a script waiting for a button number gets a number.
  Result_SetReal(result, 1);
  IO_Clear();
}
// Defines a routine that logs its text and leaves the result alone. LOG_CLEAR further down also
// clears input and, when its last argument is true, answers with an empty string.
#define LOG_ONLY(fn, text) \
  BUILTIN(fn) {            \
    LogLine(text);         \
  }
LOG_ONLY(F_MessageBackground, "message_background(back) not impleneted\n")
LOG_ONLY(F_MessageButton, "message_button(spr) not impleneted\n")
LOG_ONLY(F_MessageTextFont, "message_text_font(name,size,color,style) not impleneted\n")
LOG_ONLY(F_MessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n")
LOG_ONLY(F_MessageInputFont, "message_input_font(name,size,color,style) not impleneted\n")
LOG_ONLY(F_MessageAlpha, "message_alpha(alpha) not impleneted\n")
LOG_ONLY(F_MessageMouseColor, "message_mouse_color(col) not impleneted\n")
LOG_ONLY(F_MessageInputColor, "message_input_color(col) not impleneted\n")
LOG_ONLY(F_MessagePosition, "message_position(x,y) not impleneted\n")
LOG_ONLY(F_MessageSize, "message_size(w,h)not impleneted\n")
LOG_ONLY(F_MessageCaption, "message_caption(show,str) not impleneted\n")
#define LOG_CLEAR(fn, text, empty) \
  BUILTIN(fn) {                    \
    LogLine(text);                 \
    if (empty) Result_SetString(result, ""); \
    IO_Clear();                    \
  }
LOG_CLEAR(F_ShowMenu, "show_menu(str,default) not implemented.\n", false)
LOG_CLEAR(F_ShowMenuPos, "show_menu_pos(X,Y,str,default) not implemented.\n", false)
LOG_CLEAR(F_GetColor, "get_color(def) is not implemented\n", false)
LOG_CLEAR(F_GetDirectory, "get_directory(dname) not implemented.\n", true)
LOG_CLEAR(F_GetDirectoryAlt, "get_directory_alt(capt,root) not implemented.\n", true)

// Registration order fixes the ids.
const SBuiltinEntry kInteractionFunctions[] = {
    {"splash_set_caption", F_Nothing, 1}, {"splash_set_fullscreen", F_Nothing, 1},
    {"splash_set_border", F_Nothing, 1}, {"splash_set_size", F_Nothing, 2}, {"splash_set_adapt", F_Nothing, 1},
    {"splash_set_top", F_Nothing, 1}, {"splash_set_color", F_Nothing, 1}, {"splash_set_main", F_Nothing, 1},
    {"splash_set_scale", F_Nothing, 1}, {"splash_set_cursor", F_Nothing, 1},
    {"splash_set_interrupt", F_Nothing, 1}, {"splash_set_stop_key", F_Nothing, 1},
    {"splash_set_stop_mouse", F_Nothing, 1}, {"splash_show_video", F_ClearOnly, 2},
    {"splash_show_image", F_ClearOnly, 2}, {"splash_show_text", F_ClearOnly, 2}, {"show_image", F_ClearOnly, 3},
    {"show_video", F_ClearOnly, 3}, {"show_text", F_ClearOnly, 4}, {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1}, {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1}, {"show_error", F_ShowError, 2}, {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1}, {"highscore_show", F_HighscoreShow, 1},
    {"highscore_set_background", F_Nothing, 1}, {"highscore_set_border", F_Nothing, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3}, {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_Nothing, 3}, {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_clear", F_HighscoreClear, 0}, {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0}, {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1}, {"draw_highscore", F_DrawHighscore, 4},
    {"show_message_ext", F_ShowMessageExt, 4}, {"message_background", F_MessageBackground, 1},
    {"message_button", F_MessageButton, 1}, {"message_alpha", F_MessageAlpha, 1},
    {"message_text_font", F_MessageTextFont, 4}, {"message_button_font", F_MessageButtonFont, 4},
    {"message_input_font", F_MessageInputFont, 4}, {"message_mouse_color", F_MessageMouseColor, 1},
    {"message_input_color", F_MessageInputColor, 1}, {"message_position", F_MessagePosition, 2},
    {"message_size", F_MessageSize, 2}, {"message_caption", F_MessageCaption, 2}, {"show_menu", F_ShowMenu, 2},
    {"show_menu_pos", F_ShowMenuPos, 4}, {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2}, {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2}, {"get_login_async", F_GetLoginAsync, 2},
    {"get_color", F_GetColor, 1}, {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2}, {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4}, {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2}, {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1}, {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1}, {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1}, {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1}, {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1}, {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1}, {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1}, {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0}, {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1}, {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1}, {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1}, {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickXpos, 1}, {"joystick_ypos", F_JoystickYpos, 1}, {"joystick_zpos", F_JoystickZpos, 1},
    {"joystick_rpos", F_JoystickRpos, 1}, {"joystick_upos", F_JoystickUpos, 1}, {"joystick_vpos", F_JoystickVpos, 1},
    {"joystick_pov", F_JoystickPov, 1}, {"keyboard_clear", F_KeyboardClear, 1}, {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0}, {"io_handle", F_IoHandle, 0}, {"device_mouse_dbclick_enable", F_Nothing, 0},
    {"keyboard_wait", F_KeyboardWait, 0}, {"mouse_wait", F_MouseWait, 0},
};
// Ids follow the position in the table, so a lost or added row would shift those after it. This
// catches a changed count but not two rows that trade places.
static_assert(sizeof(kInteractionFunctions) / sizeof(kInteractionFunctions[0]) == 102, "the area has 102 built-ins");

// Null until Interaction_SetMessagePump is called.
InteractionPump g_pump = nullptr;

}  // namespace InteractionBuiltin

using namespace InteractionBuiltin;

// Points at the live buffer: a later Interaction_SetCaption changes the text seen through it, and
// the caller must not free it.
const char* Interaction_GetCaption() { return g_caption; }
void Interaction_SetCaption(const char* text) { HostDialog_CopyText(g_caption, sizeof g_caption, text); }

STARTUP_CODE void Interaction_SetTextDrawer(InteractionTextDraw draw, InteractionTextWidth width) {
  g_drawText = draw;
  g_textWidth = width;
}

STARTUP_CODE void Interaction_SetMessagePump(InteractionPump pump) { g_pump = pump; }
// Answers false when no pump has been set, and otherwise whatever the pump answers.
bool Interaction_PumpMessages() { return g_pump && g_pump(); }

// Follows the key rules of OneStep, but for keys held down now: 0 is true when none is held, 1
// when at least one is, and codes outside 0 to 255 are false.
bool Keyboard_Check(int32_t key) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < 256 && !any; ++k) any = IO_KeyDown(k);
    return (key == 1) == any;
  }
  return key >= 2 && key <= 255 && IO_KeyDown(key);
}

STARTUP_CODE void InitInteractionFunctions() {
  const SFormState& form = Form_State();
  // The game name is used when the display name is null; an empty display name is taken as it is.
  Interaction_SetCaption(form.displayName ? form.displayName : form.gameName);
  Builtin_AddAll(kInteractionFunctions);
}
