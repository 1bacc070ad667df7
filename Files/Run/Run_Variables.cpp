/*
 * Supplies the routines through which a running game reads and changes built-in variables, and
 * binds them in one table. The getters draw on engine globals, the form state, or helpers for
 * folders, rooms and the clock. The setters written out in full convert the script value first;
 * when that fails they return false and leave the state untouched. Lives and health also compare
 * the old value with the new one and may raise an event. The routines sit in an unnamed namespace,
 * so Run_RegisterVariables is what makes them reachable.
 */
#include "Files/Run/Run_Variables.h"

#include <cstring>

#include "Files/Debug/Debug_Overlay.h"
#include "Files/Function/Function_Action.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"
#include "Files/Variable/Variable_Routines.h"

namespace {
// --- Engine handles and the build

VARIABLE_GETTER(GV_ArgumentRelative, Action_RelativeFlag ? 1 : 0)
bool IsDebugBuild() {
  // With no header loaded the answer is false. Otherwise bit 0 of the flags must be clear: flags
  // of 2 give true, flags of 1 or 3 give false.
  const SFormState& form = Form_State();
  return form.header != nullptr && (form.headerFlags & 1) == 0;
}
VARIABLE_GETTER(GV_DebugMode, IsDebugBuild() ? 1 : 0)
VARIABLE_GETTER(GV_AsyncLoad, g_AsyncLoad)

// --- Game identity, folders and clock

VARIABLE_GETTER(GV_GameId, Run_GameId)
const char* DisplayName() {
  // Only a null name takes the fallback. An empty name is returned as it is.
  const char* name = Form_State().displayName;
  return name != nullptr ? name : "Created with the Tolva engine";
}
VARIABLE_TEXT_GETTER(GV_GameDisplayName, DisplayName())
VARIABLE_TEXT_GETTER(GV_GameProjectName, Form_State().gameName)
VARIABLE_TEXT_GETTER(GV_GameSaveId, Platform_GetSaveFolder())
VARIABLE_TEXT_GETTER(GV_WorkingDirectory, WorkingDirectory_Get())

bool GV_TempDirectory(CInstance*, int32_t, ScriptValue* out) {
  // The folder text belongs to this getter, so it is released once the result has been set, not
  // before.
  char* folder = File_GetTempDirectory();
  Variable_SetText(out, folder);
  MEM_FREE(folder);
  return true;
}

// The folder is cut from the path of the executable and handed back without its closing separator,
// so a game joins file names to it with a separator of its own.
bool GV_ProgramDirectory(CInstance*, int32_t, ScriptValue* out) {
  char* folder = File_GetDirectoryName(Platform_GetExePath());
  // strlen needs a real string, so a null folder skips the trimming.
  if (folder != nullptr) {
    size_t n = strlen(folder);
    // Either kind of slash is accepted, and one at most is removed: "/opt/game/" becomes
    // "/opt/game", while a bare "/" becomes the empty text. The length test keeps the index from
    // going below zero on an empty folder.
    if (n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) folder[n - 1] = 0;
  }
  Variable_SetText(out, folder);
  MEM_FREE(folder);
  return true;
}

// Whole milliseconds, cut rather than rounded: 1,999 microseconds read as 1.
VARIABLE_GETTER(GV_CurrentTime, Timing_Time() / 1000)
VARIABLE_GETTER(GV_Fps, Run_Fps)
VARIABLE_GETTER(GV_FpsReal, DebugOverlay_FpsReal)
VARIABLE_GETTER(GV_DeltaTime, Run_StepDelta)

// --- Room order, view and event being run

VARIABLE_GETTER(GV_Room, Run_CurrentRoomIndex)
VARIABLE_INT_SETTER(SV_Room, Command_RoomGoto(n))
VARIABLE_GETTER(GV_RoomFirst, Room_First())
VARIABLE_GETTER(GV_RoomLast, Room_Last())
VARIABLE_GETTER(GV_ViewCurrent, Run_ViewCurrent)
VARIABLE_GETTER(GV_EventType, Run_EventType)
VARIABLE_GETTER(GV_EventNumber, Run_EventNumber)
VARIABLE_GETTER(GV_EventObject, Run_EventObject)
VARIABLE_GETTER(GV_EventAction, Run_EventAction)

// --- Score, lives and health

VARIABLE_GETTER(GV_Score, Run_Score)
// Past 32 bits the score and lives stay at the limit: a score grown past it
// would otherwise read -2147483648, and lives fire No More Lives.
bool SV_Score(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  // A value that gives no number leaves the score as it was.
  if (!Variable_Number(value, &d)) return false;
  Run_Score = Value_RoundClampInt32(d);
  return true;
}
// Falling from above 0 to 0 or below fires No More Lives (other 6) or No More Health (other 9) once.
constexpr int32_t kOtherNoMoreLives = 6, kOtherNoMoreHealth = 9;
void PerformOtherOnAll(int32_t subtype) {
  // Event type 7 is the "other" group. The hook may be unset, and then the change of value goes
  // through without an event.
  if (Run_Services().PerformEventAll) Run_Services().PerformEventAll(7, subtype);
}
VARIABLE_GETTER(GV_Lives, Run_Lives)
bool SV_Lives(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Variable_Number(value, &d)) return false;
  // The old count has to be taken before the store, or the fall through zero could not be seen.
  int32_t old = Run_Lives;
  // Stored before the event is raised, so code run by the event reads the new count and may assign
  // lives again.
  Run_Lives = Value_RoundClampInt32(d);
  // The stored integer is tested, not the number passed in. Going from 3 to 0 fires; going from 0
  // to -1 does not, because the old value was no longer above 0. Raising lives above 0 arms the
  // event again.
  if (old > 0 && Run_Lives <= 0) PerformOtherOnAll(kOtherNoMoreLives);
  return true;
}
VARIABLE_GETTER(GV_Health, Run_Health)
bool SV_Health(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Variable_Number(value, &d)) return false;
  double old = Run_Health;
  // Health keeps its fraction, unlike score and lives, so 0.5 still counts as alive and a change
  // from 0.5 to 0 fires.
  Run_Health = d;
  if (old > 0 && d <= 0) PerformOtherOnAll(kOtherNoMoreHealth);
  return true;
}
VARIABLE_GETTER(GV_ShowScore, Run_ShowScore ? 1 : 0)
bool SV_ShowScore(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Variable_Number(value, &d)) return false;
  Run_ShowScore = Variable_Flag(d);
  // Any accepted assignment sets this mark, even one that turns the score off or repeats the value
  // it had. The lives and health flags have no such mark.
  Run_ScoreShownSet = true;
  return true;
}
VARIABLE_GETTER(GV_ShowLives, Run_ShowLives ? 1 : 0)
VARIABLE_FLAG_SETTER(SV_ShowLives, Run_ShowLives)
VARIABLE_GETTER(GV_ShowHealth, Run_ShowHealth ? 1 : 0)
VARIABLE_FLAG_SETTER(SV_ShowHealth, Run_ShowHealth)

// Captions with no text read as the empty text.
#define CAPTION(name, slot)                                         \
  VARIABLE_TEXT_GETTER(GV_##name, slot != nullptr ? slot : "")      \
  bool SV_##name(CInstance*, int32_t, const ScriptValue* value) {   \
    const char* text;                                               \
    if (!Variable_Text(value, &text)) return false;                 \
    Run_SetText(&slot, text);                                       \
    return true;                                                    \
  }
CAPTION(CaptionScore, Run_CaptionScore)
CAPTION(CaptionLives, Run_CaptionLives)
CAPTION(CaptionHealth, Run_CaptionHealth)

VARIABLE_GETTER(GV_CursorSprite, Run_CursorSprite)
VARIABLE_INT_SETTER(SV_CursorSprite, Run_CursorSprite = n)
}  // namespace

// Each row pairs a variable with its getter and its setter; a null in the last place means that no
// assignment routine is given. A new built-in needs a row here as well as its routines.
STARTUP_CODE void Run_RegisterVariables() {
  static const SVariableBinding kVariables[] = {
      {BV_async_load, GV_AsyncLoad, nullptr},
      {BV_delta_time, GV_DeltaTime, nullptr},
      {BV_argument_relative, GV_ArgumentRelative, nullptr},
      {BV_debug_mode, GV_DebugMode, nullptr},
      {BV_room, GV_Room, SV_Room},
      {BV_room_first, GV_RoomFirst, nullptr},
      {BV_room_last, GV_RoomLast, nullptr},
      {BV_score, GV_Score, SV_Score},
      {BV_lives, GV_Lives, SV_Lives},
      {BV_health, GV_Health, SV_Health},
      {BV_game_id, GV_GameId, nullptr},
      {BV_game_display_name, GV_GameDisplayName, nullptr},
      {BV_game_project_name, GV_GameProjectName, nullptr},
      {BV_game_save_id, GV_GameSaveId, nullptr},
      {BV_working_directory, GV_WorkingDirectory, nullptr},
      {BV_temp_directory, GV_TempDirectory, nullptr},
      {BV_program_directory, GV_ProgramDirectory, nullptr},
      {BV_view_current, GV_ViewCurrent, nullptr},
      {BV_cursor_sprite, GV_CursorSprite, SV_CursorSprite},
      {BV_show_score, GV_ShowScore, SV_ShowScore},
      {BV_show_lives, GV_ShowLives, SV_ShowLives},
      {BV_show_health, GV_ShowHealth, SV_ShowHealth},
      {BV_caption_score, GV_CaptionScore, SV_CaptionScore},
      {BV_caption_lives, GV_CaptionLives, SV_CaptionLives},
      {BV_caption_health, GV_CaptionHealth, SV_CaptionHealth},
      {BV_fps, GV_Fps, nullptr},
      {BV_fps_real, GV_FpsReal, nullptr},
      {BV_current_time, GV_CurrentTime, nullptr},
      {BV_event_type, GV_EventType, nullptr},
      {BV_event_number, GV_EventNumber, nullptr},
      {BV_event_object, GV_EventObject, nullptr},
      {BV_event_action, GV_EventAction, nullptr},
  };
  Variable_BuiltIn_BindAll(kVariables);
}
