// Registration of the built-in variables, with the getters and setters of the
// ones that do not describe an instance.
#include <cmath>
#include <cstring>
#include <ctime>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/Base/UTF8.h"
#include "Platform/MemoryManager.h"
#include "Files/Physics/Physics_Variables.h"
#include "Files/Variable/Variable_BuiltInInstance.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Window/Window_Main.h"

namespace {
// The out value may hold a string or an array from an earlier read.
void SetReal(ScriptValue* out, double d) {
  Value_Free(out);
  Value_SetReal(out, d);
}

constexpr BuiltinGetter U = Variable_UnavailableGetter;
constexpr BuiltinSetter US = Variable_UnavailableSetter;
constexpr BuiltinSetter RO = nullptr;

struct SRegistration {
  const char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;
};

// --- Script arguments

bool GV_Argument(CInstance*, int32_t index, ScriptValue* out) {
  if (index >= 0 && index < VM_ArgumentCount && index < SCRIPT_ARG_COUNT) {
    Value_Copy(out, &g_ScriptArguments[index]);
    return true;
  }
  Error_Report("illegal access of argument, argument is not provided to script", true);
  // Nothing outside the 16 argument values may be read.
  if (index >= 0 && index < SCRIPT_ARG_COUNT)
    Value_Copy(out, &g_ScriptArguments[index]);
  else
    Value_Copy(out, &g_ScriptArguments[0]);
  return true;
}

bool SV_Argument(CInstance*, int32_t index, const ScriptValue* value) {
  if (index < 0 || index >= SCRIPT_ARG_COUNT) index = 0;
  Value_SetElement(&g_ScriptArguments[index], const_cast<ScriptValue*>(value), ARRAY_NO_INDEX);
  return true;
}

template <int N>
bool GV_ArgumentN(CInstance*, int32_t index, ScriptValue* out) {
  return Value_ArrayGet(out, &g_ScriptArguments[N], index);
}

template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, const ScriptValue* value) {
  Value_SetElement(&g_ScriptArguments[N], const_cast<ScriptValue*>(value), index);
  return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, VM_ArgumentCount);
  return true;
}

// --- Constants presented as variables

bool GV_PointerInvalid(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  out->i64 = 0;
  out->ptr = reinterpret_cast<void*>(intptr_t(-1));
  out->kind = VALUE_PTR;
  return true;
}

bool GV_PointerNull(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  out->i64 = 0;
  out->kind = VALUE_PTR;
  return true;
}

bool GV_Undefined(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  Value_SetUndefined(out);
  return true;
}

bool GV_Zero(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, 0);
  return true;
}

bool GV_One(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, 1);
  return true;
}

bool GV_NullString(CInstance*, int32_t, ScriptValue* out) {
  Value_Free(out);
  out->i64 = 0;
  out->str = nullptr;
  out->kind = VALUE_STRING;
  return true;
}

// --- Clock and date, broken down as local time

template <int Field>
bool GV_Date(CInstance*, int32_t, ScriptValue* out) {
  time_t now = time(nullptr);
  struct tm parts = {};
  localtime_r(&now, &parts);
  int value = 0;
  switch (Field) {
    case 0: value = parts.tm_year + 1900; break;
    case 1: value = parts.tm_mon + 1; break;
    case 2: value = parts.tm_mday; break;
    case 3: value = parts.tm_wday; break;
    case 4: value = parts.tm_hour; break;
    case 5: value = parts.tm_min; break;
    default: value = parts.tm_sec; break;
  }
  SetReal(out, value);
  return true;
}

// --- Conversions shared by the global routines

// The payload as a number; text and other kinds are refused (the caller
// reports the failed assignment).
bool Number(const ScriptValue* v, double* d) {
  switch (v->Kind()) {
    case VALUE_REAL: *d = v->real; return true;
    case VALUE_INT32: *d = v->i32; return true;
    case VALUE_INT64: *d = double(v->i64); return true;
    default: return false;
  }
}

// Nearest integer, halves to even; values with no integer form give the lowest integer.
int32_t Round(double d) {
  double r = std::nearbyint(d);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return int32_t(r);
}

// A text setter's text; false for a value that is not a string. A null
// string gives null.
bool Text(const ScriptValue* v, const char** text) {
  if (v->Kind() != VALUE_STRING) return false;
  *text = v->str;
  return true;
}

void SetText(ScriptValue* out, const char* text) {
  Value_Free(out);
  if (text == nullptr) {
    out->i64 = 0;
    out->str = nullptr;
    out->kind = VALUE_STRING;
    out->flags = 0;
    return;
  }
  Value_SetString(out, text);
}

#define GLOBAL_GETTER(name, expr)                   \
  bool name(CInstance*, int32_t, ScriptValue* out) { \
    SetReal(out, double(expr));                     \
    return true;                                    \
  }
#define TEXT_GETTER(name, expr)                     \
  bool name(CInstance*, int32_t, ScriptValue* out) { \
    SetText(out, expr);                             \
    return true;                                    \
  }
// A setter over the rounded value n.
#define INT_SETTER(name, stmt)                                 \
  bool name(CInstance*, int32_t, const ScriptValue* value) {   \
    double d;                                                  \
    if (!Number(value, &d)) return false;                      \
    int32_t n = Round(d);                                      \
    stmt;                                                      \
    return true;                                               \
  }
// Flags are set when the rounded value is at least 1.
#define FLAG_SETTER(name, target) INT_SETTER(name, target = n >= 1)

// --- Constants and engine handles

GLOBAL_GETTER(GV_ArgumentRelative, Action_RelativeFlag ? 1 : 0)
bool IsDebugBuild() {
  const SFormState& form = Form_State();
  return form.header != nullptr && (form.headerFlags & 1) == 0;
}
GLOBAL_GETTER(GV_DebugMode, IsDebugBuild() ? 1 : 0)
GLOBAL_GETTER(GV_AsyncLoad, g_AsyncLoad)
GLOBAL_GETTER(GV_IapData, Zarn_IapDataMap)
GLOBAL_GETTER(GV_ApplicationSurface, g_AppSurface.surfaceId)
GLOBAL_GETTER(GV_DisplayAA, GR_AntiAliasCaps)

// --- Game identity, folders and clock

GLOBAL_GETTER(GV_GameId, Run_GameId)
const char* DisplayName() {
  const char* name = Form_State().displayName;
  return name != nullptr ? name : "Created with the Tolva engine";
}
TEXT_GETTER(GV_GameDisplayName, DisplayName())
TEXT_GETTER(GV_GameProjectName, Form_State().gameName)
TEXT_GETTER(GV_GameSaveId, Platform_GetSaveFolder())
TEXT_GETTER(GV_WorkingDirectory, WorkingDirectory_Get())

bool GV_TempDirectory(CInstance*, int32_t, ScriptValue* out) {
  char* folder = File_GetTempDirectory();
  SetText(out, folder);
  MEM_FREE(folder);
  return true;
}

bool GV_ProgramDirectory(CInstance*, int32_t, ScriptValue* out) {
  char* folder = File_GetDirectoryName(Platform_GetExePath());
  if (folder != nullptr) {
    size_t n = strlen(folder);
    if (n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) folder[n - 1] = 0;
  }
  SetText(out, folder);
  MEM_FREE(folder);
  return true;
}

GLOBAL_GETTER(GV_CurrentTime, Timing_Time() / 1000)
GLOBAL_GETTER(GV_Fps, Run_Fps)
GLOBAL_GETTER(GV_FpsReal, DebugOverlay_FpsReal)
GLOBAL_GETTER(GV_DeltaTime, Run_StepDelta)

// --- Room, instances and transitions

GLOBAL_GETTER(GV_Room, Run_CurrentRoomIndex)
INT_SETTER(SV_Room, Command_RoomGoto(n))
GLOBAL_GETTER(GV_RoomFirst, Room_First())
GLOBAL_GETTER(GV_RoomLast, Room_Last())

// The room routines need a current room; without one the read or write fails.
#define ROOM_GETTER(name, expr)                     \
  bool name(CInstance*, int32_t, ScriptValue* out) { \
    CRoom* room = Run_CurrentRoom;                  \
    if (room == nullptr) return false;              \
    SetReal(out, double(expr));                     \
    return true;                                    \
  }
#define ROOM_INT_SETTER(name, stmt)                          \
  bool name(CInstance*, int32_t, const ScriptValue* value) { \
    CRoom* room = Run_CurrentRoom;                           \
    double d;                                                \
    if (room == nullptr || !Number(value, &d)) return false; \
    int32_t n = Round(d);                                    \
    (void)n;                                                 \
    stmt;                                                    \
    return true;                                             \
  }

ROOM_GETTER(GV_RoomWidth, room->width)
ROOM_GETTER(GV_RoomHeight, room->height)

bool GV_RoomCaption(CInstance*, int32_t, ScriptValue* out) {
  if (Run_CurrentRoom == nullptr) return false;
  SetText(out, Run_CurrentRoom->caption);
  return true;
}

bool SV_RoomCaption(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (Run_CurrentRoom == nullptr || !Text(value, &text)) return false;
  Run_CurrentRoom->SetCaption(text);
  return true;
}

ROOM_GETTER(GV_RoomSpeed, room->speed)
bool SV_RoomSpeed(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (Run_CurrentRoom == nullptr || !Number(value, &d)) return false;
  int32_t n = Round(d);
  if (n < 1) {
    Error_Report("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  Run_CurrentRoom->speed = n;
  return true;
}
ROOM_GETTER(GV_RoomPersistent, room->persistent ? 1 : 0)
ROOM_INT_SETTER(SV_RoomPersistent, room->persistent = n >= 1)

GLOBAL_GETTER(GV_TransitionKind, Run_TransitionKind)
bool SV_TransitionKind(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Number(value, &d)) return false;
  Run_TransitionKind = 0;
  OutputConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  return true;
}
GLOBAL_GETTER(GV_TransitionSteps, Transition_GetSteps())
INT_SETTER(SV_TransitionSteps, Transition_SetSteps(n))

ROOM_GETTER(GV_InstanceCount, room->active.count)
bool GV_InstanceId(CInstance*, int32_t index, ScriptValue* out) {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return false;
  int32_t id = -4;  // noone
  if (index >= 0 && index < room->active.count) {
    CInstance* inst = room->active.first;
    for (int32_t i = 0; i < index && inst != nullptr; ++i) inst = inst->next;
    if (inst != nullptr) id = inst->id;
  }
  SetReal(out, id);
  return true;
}

GLOBAL_GETTER(GV_ViewCurrent, Run_ViewCurrent)
GLOBAL_GETTER(GV_EventType, Run_EventType)
GLOBAL_GETTER(GV_EventNumber, Run_EventNumber)
GLOBAL_GETTER(GV_EventObject, Run_EventObject)
GLOBAL_GETTER(GV_EventAction, Run_EventAction)

// --- Room colour, backgrounds and views: an index outside 0..7, a missing
// index included, selects element 0.

int32_t Element(int32_t index) { return index >= 0 && index < ROOM_BACKGROUND_COUNT ? index : 0; }

ROOM_GETTER(GV_BackgroundColour, room->colour)
ROOM_INT_SETTER(SV_BackgroundColour, room->colour = uint32_t(n))
ROOM_GETTER(GV_BackgroundShowColour, room->showColour ? 1 : 0)
ROOM_INT_SETTER(SV_BackgroundShowColour, room->showColour = n >= 1)
ROOM_GETTER(GV_ViewEnabled, room->viewsEnabled ? 1 : 0)
ROOM_INT_SETTER(SV_ViewEnabled, room->viewsEnabled = n >= 1)

#define ELEMENT_GETTER(name, expr)                          \
  bool name(CInstance*, int32_t index, ScriptValue* out) { \
    CRoom* room = Run_CurrentRoom;                         \
    if (room == nullptr) return false;                     \
    int32_t i = Element(index);                            \
    SetReal(out, double(expr));                            \
    return true;                                           \
  }
#define ELEMENT_SETTER(name, stmt)                                \
  bool name(CInstance*, int32_t index, const ScriptValue* value) { \
    CRoom* room = Run_CurrentRoom;                                \
    double d;                                                     \
    if (room == nullptr || !Number(value, &d)) return false;      \
    int32_t i = Element(index);                                   \
    int32_t n = Round(d);                                         \
    (void)n;                                                      \
    stmt;                                                         \
    return true;                                                  \
  }
#define BG_FLAG(name, field)                                             \
  ELEMENT_GETTER(GV_##name, room->backgrounds[i].field ? 1 : 0)          \
  ELEMENT_SETTER(SV_##name, room->backgrounds[i].field = n >= 1)
#define BG_FLOAT(name, field)                                            \
  ELEMENT_GETTER(GV_##name, room->backgrounds[i].field)                  \
  ELEMENT_SETTER(SV_##name, room->backgrounds[i].field = float(d))
#define BG_INT(name, field)                                              \
  ELEMENT_GETTER(GV_##name, room->backgrounds[i].field)                  \
  ELEMENT_SETTER(SV_##name, room->backgrounds[i].field = n)
#define VIEW_FLAG(name, field)                                           \
  ELEMENT_GETTER(GV_##name, room->views[i].field ? 1 : 0)                \
  ELEMENT_SETTER(SV_##name, room->views[i].field = n >= 1)
#define VIEW_FLOAT(name, field)                                          \
  ELEMENT_GETTER(GV_##name, room->views[i].field)                        \
  ELEMENT_SETTER(SV_##name, room->views[i].field = float(d))
#define VIEW_INT(name, field)                                            \
  ELEMENT_GETTER(GV_##name, room->views[i].field)                        \
  ELEMENT_SETTER(SV_##name, room->views[i].field = n)

BG_FLAG(background_visible, visible)
BG_FLAG(background_foreground, foreground)
BG_FLAG(background_htiled, htiled)
BG_FLAG(background_vtiled, vtiled)
BG_INT(background_index, index)
// The size of the background resource the element shows; 0 when there is none.
ELEMENT_GETTER(GV_background_width, Background_Get(room->backgrounds[i].index) ? Background_Get(room->backgrounds[i].index)->GetWidth() : 0)
ELEMENT_GETTER(GV_background_height, Background_Get(room->backgrounds[i].index) ? Background_Get(room->backgrounds[i].index)->GetHeight() : 0)
BG_FLOAT(background_x, x)
BG_FLOAT(background_y, y)
BG_FLOAT(background_hspeed, hspeed)
BG_FLOAT(background_vspeed, vspeed)
BG_FLOAT(background_xscale, xscale)
BG_FLOAT(background_yscale, yscale)
BG_FLOAT(background_alpha, alpha)
BG_INT(background_blend, blend)

VIEW_FLAG(view_visible, visible)
VIEW_FLOAT(view_xview, xview)
VIEW_FLOAT(view_yview, yview)
VIEW_FLOAT(view_wview, wview)
VIEW_FLOAT(view_hview, hview)
VIEW_FLOAT(view_angle, angle)
VIEW_INT(view_xport, xport)
VIEW_INT(view_yport, yport)
VIEW_INT(view_wport, wport)
VIEW_INT(view_hport, hport)
VIEW_INT(view_hborder, hborder)
VIEW_INT(view_vborder, vborder)
VIEW_INT(view_hspeed, hspeed)
VIEW_INT(view_vspeed, vspeed)
VIEW_INT(view_object, object)
VIEW_INT(view_surface_id, surfaceId)

// --- Score, lives and health

GLOBAL_GETTER(GV_Score, Run_Score)
INT_SETTER(SV_Score, Run_Score = n)
// Falling from above 0 to 0 or below fires No More Lives (other 6) or No More Health (other 9) once.
constexpr int32_t kOtherNoMoreLives = 6, kOtherNoMoreHealth = 9;
void PerformOtherOnAll(int32_t subtype) {
  if (Run_Services().PerformEventAll) Run_Services().PerformEventAll(7, subtype);
}
GLOBAL_GETTER(GV_Lives, Run_Lives)
bool SV_Lives(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Number(value, &d)) return false;
  int32_t old = Run_Lives;
  Run_Lives = Round(d);
  if (old > 0 && Run_Lives <= 0) PerformOtherOnAll(kOtherNoMoreLives);
  return true;
}
GLOBAL_GETTER(GV_Health, Run_Health)
bool SV_Health(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Number(value, &d)) return false;
  double old = Run_Health;
  Run_Health = d;
  if (old > 0 && d <= 0) PerformOtherOnAll(kOtherNoMoreHealth);
  return true;
}
GLOBAL_GETTER(GV_ShowScore, Run_ShowScore ? 1 : 0)
INT_SETTER(SV_ShowScore, Run_ShowScore = n >= 1; Run_ScoreShownSet = true)
GLOBAL_GETTER(GV_ShowLives, Run_ShowLives ? 1 : 0)
FLAG_SETTER(SV_ShowLives, Run_ShowLives)
GLOBAL_GETTER(GV_ShowHealth, Run_ShowHealth ? 1 : 0)
FLAG_SETTER(SV_ShowHealth, Run_ShowHealth)

// Captions with no text read as the empty text.
#define CAPTION(name, slot)                                         \
  TEXT_GETTER(GV_##name, slot != nullptr ? slot : "")               \
  bool SV_##name(CInstance*, int32_t, const ScriptValue* value) {   \
    const char* text;                                               \
    if (!Text(value, &text)) return false;                          \
    Run_SetText(&slot, text);                                       \
    return true;                                                    \
  }
CAPTION(CaptionScore, Run_CaptionScore)
CAPTION(CaptionLives, Run_CaptionLives)
CAPTION(CaptionHealth, Run_CaptionHealth)

// --- Input: pointer device 0 and the keyboard

GLOBAL_GETTER(GV_MouseX, Window_GetRoomMouseX(0))
GLOBAL_GETTER(GV_MouseY, Window_GetRoomMouseY(0))
GLOBAL_GETTER(GV_MouseButton, IO_GetMouseButton(0))
INT_SETTER(SV_MouseButton, if (n >= 1 && n <= 3) IO_SetMouseButton(n, 0))
GLOBAL_GETTER(GV_MouseLastButton, IO_GetMouseLastButton(0))
INT_SETTER(SV_MouseLastButton, if (n >= 1 && n <= 3) IO_SetMouseLastButton(n, 0))
GLOBAL_GETTER(GV_KeyboardKey, IO_GetKey())
INT_SETTER(SV_KeyboardKey, IO_SetKey(n))
GLOBAL_GETTER(GV_KeyboardLastKey, IO_GetLastKey())
INT_SETTER(SV_KeyboardLastKey, IO_SetLastKey(n))

bool GV_KeyboardLastChar(CInstance*, int32_t, ScriptValue* out) {
  char text[4] = {};
  char* cursor = text;
  UTF8_Encode(&cursor, uint32_t(IO_GetLastChar()));
  SetText(out, text);
  return true;
}

bool SV_KeyboardLastChar(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (!Text(value, &text)) return false;
  if (text != nullptr) IO_SetLastChar(uint8_t(text[0]));
  return true;
}

TEXT_GETTER(GV_KeyboardString, IO_GetKeyboardString())
bool SV_KeyboardString(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (!Text(value, &text)) return false;
  IO_SetKeyboardString(text);
  return true;
}

GLOBAL_GETTER(GV_CursorSprite, Run_CursorSprite)
INT_SETTER(SV_CursorSprite, Run_CursorSprite = n)

// --- Errors kept by the error display

GLOBAL_GETTER(GV_ErrorOccurred, Error_GetOccurred() ? 1 : 0)
bool SV_ErrorOccurred(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Number(value, &d)) return false;
  Error_SetOccurred(d >= 0.5);
  return true;
}
TEXT_GETTER(GV_ErrorLast, Error_GetLastMessage())
bool SV_ErrorLast(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (!Text(value, &text)) return false;
  Error_SetLastMessage(text);
  return true;
}

// The order fixes every id: compiled code, bytecode and syntax trees keep them.
const SRegistration kInstanceVariables[] = {
    {"x", U, US}, {"y", U, US}, {"xprevious", U, US}, {"yprevious", U, US}, {"xstart", U, US},
    {"ystart", U, US}, {"hspeed", U, US}, {"vspeed", U, US}, {"direction", U, US}, {"speed", U, US},
    {"friction", U, US}, {"gravity", U, US}, {"gravity_direction", U, US}, {"object_index", U, RO},
    {"id", U, RO}, {"alarm", U, US}, {"solid", U, US}, {"visible", U, US}, {"persistent", U, US},
    {"depth", U, US}, {"bbox_left", U, RO}, {"bbox_right", U, RO}, {"bbox_top", U, RO},
    {"bbox_bottom", U, RO}, {"sprite_index", U, US}, {"image_index", U, US}, {"image_single", U, US},
    {"image_number", U, RO}, {"sprite_width", U, RO}, {"sprite_height", U, RO},
    {"sprite_xoffset", U, RO}, {"sprite_yoffset", U, RO}, {"image_xscale", U, US},
    {"image_yscale", U, US}, {"image_angle", U, US}, {"image_alpha", U, US}, {"image_blend", U, US},
    {"image_speed", U, US}, {"mask_index", U, US}, {"path_index", U, RO}, {"path_position", U, US},
    {"path_positionprevious", U, US}, {"path_speed", U, US}, {"path_scale", U, US},
    {"path_orientation", U, US}, {"path_endaction", U, US}, {"timeline_index", U, US},
    {"timeline_position", U, US}, {"timeline_speed", U, US}, {"timeline_running", U, US},
    {"timeline_loop", U, US}, {"async_load", GV_AsyncLoad, RO}, {"iap_data", GV_IapData, RO}, {"phy_rotation", U, US},
    {"phy_position_x", U, US}, {"phy_position_y", U, US}, {"phy_angular_velocity", U, US},
    {"phy_linear_velocity_x", U, US}, {"phy_linear_velocity_y", U, US}, {"phy_speed_x", U, US},
    {"phy_speed_y", U, US}, {"phy_angular_damping", U, US}, {"phy_linear_damping", U, US},
    {"phy_bullet", U, US}, {"phy_fixed_rotation", U, US}, {"phy_active", U, US}, {"phy_mass", U, RO},
    {"phy_inertia", U, RO}, {"phy_com_x", U, RO}, {"phy_com_y", U, RO}, {"phy_speed", U, RO},
    {"phy_dynamic", U, RO}, {"phy_kinematic", U, RO}, {"phy_sleeping", U, RO},
    {"phy_position_xprevious", U, RO}, {"phy_position_yprevious", U, RO},
    {"phy_collision_points", U, RO}, {"phy_collision_x", U, RO}, {"phy_collision_y", U, RO},
    {"phy_col_normal_x", U, RO}, {"phy_col_normal_y", U, RO}, {"display_aa", GV_DisplayAA, RO},
    {"delta_time", GV_DeltaTime, RO}, {"webgl_enabled", GV_One, RO},
};

const SRegistration kGameVariables[] = {
    {"argument_relative", GV_ArgumentRelative, RO}, {"argument", GV_Argument, SV_Argument},
    {"argument0", GV_ArgumentN<0>, SV_ArgumentN<0>}, {"argument1", GV_ArgumentN<1>, SV_ArgumentN<1>},
    {"argument2", GV_ArgumentN<2>, SV_ArgumentN<2>}, {"argument3", GV_ArgumentN<3>, SV_ArgumentN<3>},
    {"argument4", GV_ArgumentN<4>, SV_ArgumentN<4>}, {"argument5", GV_ArgumentN<5>, SV_ArgumentN<5>},
    {"argument6", GV_ArgumentN<6>, SV_ArgumentN<6>}, {"argument7", GV_ArgumentN<7>, SV_ArgumentN<7>},
    {"argument8", GV_ArgumentN<8>, SV_ArgumentN<8>}, {"argument9", GV_ArgumentN<9>, SV_ArgumentN<9>},
    {"argument10", GV_ArgumentN<10>, SV_ArgumentN<10>}, {"argument11", GV_ArgumentN<11>, SV_ArgumentN<11>},
    {"argument12", GV_ArgumentN<12>, SV_ArgumentN<12>}, {"argument13", GV_ArgumentN<13>, SV_ArgumentN<13>},
    {"argument14", GV_ArgumentN<14>, SV_ArgumentN<14>}, {"argument15", GV_ArgumentN<15>, SV_ArgumentN<15>},
    {"argument_count", GV_ArgumentCount, RO}, {"debug_mode", GV_DebugMode, RO},
    {"pointer_invalid", GV_PointerInvalid, RO}, {"pointer_null", GV_PointerNull, RO},
    {"undefined", GV_Undefined, RO}, {"room", GV_Room, SV_Room}, {"room_first", GV_RoomFirst, RO}, {"room_last", GV_RoomLast, RO},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind}, {"transition_steps", GV_TransitionSteps, SV_TransitionSteps}, {"score", GV_Score, SV_Score}, {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health}, {"game_id", GV_GameId, RO}, {"game_guid", GV_NullString, RO},
    {"game_display_name", GV_GameDisplayName, RO}, {"game_project_name", GV_GameProjectName, RO}, {"game_save_id", GV_GameSaveId, RO},
    {"working_directory", GV_WorkingDirectory, RO}, {"temp_directory", GV_TempDirectory, RO}, {"program_directory", GV_ProgramDirectory, RO},
    {"instance_count", GV_InstanceCount, RO}, {"instance_id", GV_InstanceId, RO}, {"room_width", GV_RoomWidth, RO}, {"room_height", GV_RoomHeight, RO},
    {"room_caption", GV_RoomCaption, SV_RoomCaption}, {"room_speed", GV_RoomSpeed, SV_RoomSpeed}, {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"background_color", GV_BackgroundColour, SV_BackgroundColour}, {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour}, {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour}, {"background_visible", GV_background_visible, SV_background_visible}, {"background_foreground", GV_background_foreground, SV_background_foreground},
    {"background_index", GV_background_index, SV_background_index}, {"background_x", GV_background_x, SV_background_x}, {"background_y", GV_background_y, SV_background_y},
    {"background_width", GV_background_width, RO}, {"background_height", GV_background_height, RO}, {"background_htiled", GV_background_htiled, SV_background_htiled},
    {"background_vtiled", GV_background_vtiled, SV_background_vtiled}, {"background_xscale", GV_background_xscale, SV_background_xscale}, {"background_yscale", GV_background_yscale, SV_background_yscale},
    {"background_hspeed", GV_background_hspeed, SV_background_hspeed}, {"background_vspeed", GV_background_vspeed, SV_background_vspeed}, {"background_blend", GV_background_blend, SV_background_blend},
    {"background_alpha", GV_background_alpha, SV_background_alpha}, {"view_enabled", GV_ViewEnabled, SV_ViewEnabled}, {"view_current", GV_ViewCurrent, RO},
    {"view_visible", GV_view_visible, SV_view_visible}, {"view_xview", GV_view_xview, SV_view_xview}, {"view_yview", GV_view_yview, SV_view_yview}, {"view_wview", GV_view_wview, SV_view_wview},
    {"view_hview", GV_view_hview, SV_view_hview}, {"view_xport", GV_view_xport, SV_view_xport}, {"view_yport", GV_view_yport, SV_view_yport}, {"view_wport", GV_view_wport, SV_view_wport},
    {"view_hport", GV_view_hport, SV_view_hport}, {"view_angle", GV_view_angle, SV_view_angle}, {"view_hborder", GV_view_hborder, SV_view_hborder}, {"view_vborder", GV_view_vborder, SV_view_vborder},
    {"view_hspeed", GV_view_hspeed, SV_view_hspeed}, {"view_vspeed", GV_view_vspeed, SV_view_vspeed}, {"view_object", GV_view_object, SV_view_object},
    {"view_surface_id", GV_view_surface_id, SV_view_surface_id}, {"mouse_x", GV_MouseX, RO}, {"mouse_y", GV_MouseY, RO}, {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton}, {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey}, {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar}, {"keyboard_string", GV_KeyboardString, SV_KeyboardString}, {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GV_ShowScore, SV_ShowScore}, {"show_lives", GV_ShowLives, SV_ShowLives}, {"show_health", GV_ShowHealth, SV_ShowHealth}, {"caption_score", GV_CaptionScore, SV_CaptionScore},
    {"caption_lives", GV_CaptionLives, SV_CaptionLives}, {"caption_health", GV_CaptionHealth, SV_CaptionHealth}, {"fps", GV_Fps, RO}, {"fps_real", GV_FpsReal, RO},
    {"current_time", GV_CurrentTime, RO}, {"current_year", GV_Date<0>, RO}, {"current_month", GV_Date<1>, RO},
    {"current_day", GV_Date<2>, RO}, {"current_weekday", GV_Date<3>, RO},
    {"current_hour", GV_Date<4>, RO}, {"current_minute", GV_Date<5>, RO},
    {"current_second", GV_Date<6>, RO}, {"event_type", GV_EventType, RO}, {"event_number", GV_EventNumber, RO},
    {"event_object", GV_EventObject, RO}, {"event_action", GV_EventAction, RO}, {"secure_mode", GV_Zero, RO},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred}, {"error_last", GV_ErrorLast, SV_ErrorLast}, {"application_surface", GV_ApplicationSurface, RO},
};

// The instance module's routine for a name, else the registration's own.
SRegistration WithInstanceRoutines(const SRegistration& r) {
  int32_t count = 0;
  const SInstanceVariableRoutines* routines = Variable_InstanceRoutines(&count);
  for (int32_t i = 0; i < count; ++i)
    if (strcmp(routines[i].name, r.name) == 0) return {r.name, routines[i].getter, routines[i].setter};
  routines = Variable_PhysicsRoutines(&count);
  for (int32_t i = 0; i < count; ++i)
    if (strcmp(routines[i].name, r.name) == 0) return {r.name, routines[i].getter, routines[i].setter};
  return r;
}

template <size_t N>
void RegisterAll(const SRegistration (&list)[N]) {
  for (const SRegistration& r : list) {
    SRegistration use = WithInstanceRoutines(r);
    Variable_BuiltIn_Add(use.name, use.getter, use.setter);
  }
}
// The fixed argument getters, by slot.
constexpr BuiltinGetter kArgumentGetters[SCRIPT_ARG_COUNT] = {
    GV_ArgumentN<0>,  GV_ArgumentN<1>,  GV_ArgumentN<2>,  GV_ArgumentN<3>, GV_ArgumentN<4>,  GV_ArgumentN<5>,
    GV_ArgumentN<6>,  GV_ArgumentN<7>,  GV_ArgumentN<8>,  GV_ArgumentN<9>, GV_ArgumentN<10>, GV_ArgumentN<11>,
    GV_ArgumentN<12>, GV_ArgumentN<13>, GV_ArgumentN<14>, GV_ArgumentN<15>};

void MarkArgumentSlots() {
  for (int32_t id = 0; id < g_BuiltinVariableCount; ++id) {
    SBuiltinVariable& e = g_BuiltinVariables[id];
    if (e.getter == GV_ArgumentCount) e.argumentSlot = VARIABLE_ARGUMENT_COUNT_SLOT;
    for (int8_t k = 0; k < SCRIPT_ARG_COUNT; ++k)
      if (e.getter == kArgumentGetters[k]) e.argumentSlot = k;
  }
}

}  // namespace

void Variable_BuiltIn_Init() {
  Variable_BuiltIn_Free();
  RegisterAll(kInstanceVariables);
  RegisterAll(kGameVariables);
  InitZarnVariables();
  MarkArgumentSlots();
}
