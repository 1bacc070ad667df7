// Registration of the built-in variables, with the getters and setters of the
// ones that do not describe an instance.
#include <cstring>
#include <ctime>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltInInstance.h"
#include "Files/Variable/Variable_Main.h"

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
  if (index >= 0 && index < Script_ArgumentCount && index < SCRIPT_ARG_COUNT) {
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
  SetReal(out, Script_ArgumentCount);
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
    {"timeline_loop", U, US}, {"async_load", U, RO}, {"iap_data", U, RO}, {"phy_rotation", U, US},
    {"phy_position_x", U, US}, {"phy_position_y", U, US}, {"phy_angular_velocity", U, US},
    {"phy_linear_velocity_x", U, US}, {"phy_linear_velocity_y", U, US}, {"phy_speed_x", U, US},
    {"phy_speed_y", U, US}, {"phy_angular_damping", U, US}, {"phy_linear_damping", U, US},
    {"phy_bullet", U, US}, {"phy_fixed_rotation", U, US}, {"phy_active", U, US}, {"phy_mass", U, RO},
    {"phy_inertia", U, RO}, {"phy_com_x", U, RO}, {"phy_com_y", U, RO}, {"phy_speed", U, RO},
    {"phy_dynamic", U, RO}, {"phy_kinematic", U, RO}, {"phy_sleeping", U, RO},
    {"phy_position_xprevious", U, RO}, {"phy_position_yprevious", U, RO},
    {"phy_collision_points", U, RO}, {"phy_collision_x", U, RO}, {"phy_collision_y", U, RO},
    {"phy_col_normal_x", U, RO}, {"phy_col_normal_y", U, RO}, {"display_aa", U, RO},
    {"delta_time", U, RO}, {"webgl_enabled", GV_One, RO},
};

const SRegistration kGameVariables[] = {
    {"argument_relative", U, RO}, {"argument", GV_Argument, SV_Argument},
    {"argument0", GV_ArgumentN<0>, SV_ArgumentN<0>}, {"argument1", GV_ArgumentN<1>, SV_ArgumentN<1>},
    {"argument2", GV_ArgumentN<2>, SV_ArgumentN<2>}, {"argument3", GV_ArgumentN<3>, SV_ArgumentN<3>},
    {"argument4", GV_ArgumentN<4>, SV_ArgumentN<4>}, {"argument5", GV_ArgumentN<5>, SV_ArgumentN<5>},
    {"argument6", GV_ArgumentN<6>, SV_ArgumentN<6>}, {"argument7", GV_ArgumentN<7>, SV_ArgumentN<7>},
    {"argument8", GV_ArgumentN<8>, SV_ArgumentN<8>}, {"argument9", GV_ArgumentN<9>, SV_ArgumentN<9>},
    {"argument10", GV_ArgumentN<10>, SV_ArgumentN<10>}, {"argument11", GV_ArgumentN<11>, SV_ArgumentN<11>},
    {"argument12", GV_ArgumentN<12>, SV_ArgumentN<12>}, {"argument13", GV_ArgumentN<13>, SV_ArgumentN<13>},
    {"argument14", GV_ArgumentN<14>, SV_ArgumentN<14>}, {"argument15", GV_ArgumentN<15>, SV_ArgumentN<15>},
    {"argument_count", GV_ArgumentCount, RO}, {"debug_mode", U, RO},
    {"pointer_invalid", GV_PointerInvalid, RO}, {"pointer_null", GV_PointerNull, RO},
    {"undefined", GV_Undefined, RO}, {"room", U, US}, {"room_first", U, RO}, {"room_last", U, RO},
    {"transition_kind", U, US}, {"transition_steps", U, US}, {"score", U, US}, {"lives", U, US},
    {"health", U, US}, {"game_id", U, RO}, {"game_guid", GV_NullString, RO},
    {"game_display_name", U, RO}, {"game_project_name", U, RO}, {"game_save_id", U, RO},
    {"working_directory", U, RO}, {"temp_directory", U, RO}, {"program_directory", U, RO},
    {"instance_count", U, RO}, {"instance_id", U, RO}, {"room_width", U, RO}, {"room_height", U, RO},
    {"room_caption", U, US}, {"room_speed", U, US}, {"room_persistent", U, US},
    {"background_color", U, US}, {"background_showcolor", U, US}, {"background_colour", U, US},
    {"background_showcolour", U, US}, {"background_visible", U, US}, {"background_foreground", U, US},
    {"background_index", U, US}, {"background_x", U, US}, {"background_y", U, US},
    {"background_width", U, RO}, {"background_height", U, RO}, {"background_htiled", U, US},
    {"background_vtiled", U, US}, {"background_xscale", U, US}, {"background_yscale", U, US},
    {"background_hspeed", U, US}, {"background_vspeed", U, US}, {"background_blend", U, US},
    {"background_alpha", U, US}, {"view_enabled", U, US}, {"view_current", U, RO},
    {"view_visible", U, US}, {"view_xview", U, US}, {"view_yview", U, US}, {"view_wview", U, US},
    {"view_hview", U, US}, {"view_xport", U, US}, {"view_yport", U, US}, {"view_wport", U, US},
    {"view_hport", U, US}, {"view_angle", U, US}, {"view_hborder", U, US}, {"view_vborder", U, US},
    {"view_hspeed", U, US}, {"view_vspeed", U, US}, {"view_object", U, US},
    {"view_surface_id", U, US}, {"mouse_x", U, RO}, {"mouse_y", U, RO}, {"mouse_button", U, US},
    {"mouse_lastbutton", U, US}, {"keyboard_key", U, US}, {"keyboard_lastkey", U, US},
    {"keyboard_lastchar", U, US}, {"keyboard_string", U, US}, {"cursor_sprite", U, US},
    {"show_score", U, US}, {"show_lives", U, US}, {"show_health", U, US}, {"caption_score", U, US},
    {"caption_lives", U, US}, {"caption_health", U, US}, {"fps", U, RO}, {"fps_real", U, RO},
    {"current_time", U, RO}, {"current_year", GV_Date<0>, RO}, {"current_month", GV_Date<1>, RO},
    {"current_day", GV_Date<2>, RO}, {"current_weekday", GV_Date<3>, RO},
    {"current_hour", GV_Date<4>, RO}, {"current_minute", GV_Date<5>, RO},
    {"current_second", GV_Date<6>, RO}, {"event_type", U, RO}, {"event_number", U, RO},
    {"event_object", U, RO}, {"event_action", U, RO}, {"secure_mode", GV_Zero, RO},
    {"error_occurred", U, US}, {"error_last", U, US}, {"application_surface", U, RO},
};

// The instance module's routine for a name, else the registration's own.
SRegistration WithInstanceRoutines(const SRegistration& r) {
  int32_t count = 0;
  const SInstanceVariableRoutines* routines = Variable_InstanceRoutines(&count);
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
}  // namespace

void Variable_BuiltIn_Init() {
  Variable_BuiltIn_Free();
  RegisterAll(kInstanceVariables);
  RegisterAll(kGameVariables);
  InitZarnVariables();
}
