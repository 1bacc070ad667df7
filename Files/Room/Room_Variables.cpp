#include "Files/Room/Room_Variables.h"

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Variable/Variable_Routines.h"

namespace {
// The room routines need a current room; without one the read or write fails.
#define ROOM_GETTER(name, expr)                      \
  bool name(CInstance*, int32_t, ScriptValue* out) { \
    CRoom* room = Run_CurrentRoom;                   \
    if (room == nullptr) return false;               \
    Result_SetReal(out, double(expr));             \
    return true;                                     \
  }
#define ROOM_INT_SETTER(name, stmt)                                   \
  bool name(CInstance*, int32_t, const ScriptValue* value) {          \
    CRoom* room = Run_CurrentRoom;                                    \
    double d;                                                         \
    if (room == nullptr || !Variable_Number(value, &d)) return false; \
    int32_t n = Value_RoundInt32(d);                                    \
    (void)n;                                                          \
    stmt;                                                             \
    return true;                                                      \
  }

ROOM_GETTER(GV_RoomWidth, room->width)
ROOM_GETTER(GV_RoomHeight, room->height)

bool GV_RoomCaption(CInstance*, int32_t, ScriptValue* out) {
  if (Run_CurrentRoom == nullptr) return false;
  Variable_SetText(out, Run_CurrentRoom->caption);
  return true;
}

bool SV_RoomCaption(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  if (Run_CurrentRoom == nullptr || !Variable_Text(value, &text)) return false;
  Run_CurrentRoom->SetCaption(text);
  return true;
}

ROOM_GETTER(GV_RoomSpeed, room->speed)
bool SV_RoomSpeed(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (Run_CurrentRoom == nullptr || !Variable_Number(value, &d)) return false;
  int32_t n = Value_RoundInt32(d);
  if (n < 1) {
    Error_Report("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  Run_CurrentRoom->speed = n;
  return true;
}
ROOM_GETTER(GV_RoomPersistent, room->persistent ? 1 : 0)
ROOM_INT_SETTER(SV_RoomPersistent, room->persistent = n >= 1)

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
  Result_SetReal(out, id);
  return true;
}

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
    Result_SetReal(out, double(expr));                   \
    return true;                                           \
  }
#define ELEMENT_SETTER(name, stmt)                                    \
  bool name(CInstance*, int32_t index, const ScriptValue* value) {     \
    CRoom* room = Run_CurrentRoom;                                    \
    double d;                                                         \
    if (room == nullptr || !Variable_Number(value, &d)) return false; \
    int32_t i = Element(index);                                       \
    int32_t n = Value_RoundInt32(d);                                    \
    (void)n;                                                          \
    stmt;                                                             \
    return true;                                                      \
  }
#define BG_FLAG(name, field)                                    \
  ELEMENT_GETTER(GV_##name, room->backgrounds[i].field ? 1 : 0) \
  ELEMENT_SETTER(SV_##name, room->backgrounds[i].field = n >= 1)
#define BG_FLOAT(name, field)                          \
  ELEMENT_GETTER(GV_##name, room->backgrounds[i].field) \
  ELEMENT_SETTER(SV_##name, room->backgrounds[i].field = float(d))
#define BG_INT(name, field)                            \
  ELEMENT_GETTER(GV_##name, room->backgrounds[i].field) \
  ELEMENT_SETTER(SV_##name, room->backgrounds[i].field = n)
#define VIEW_FLAG(name, field)                            \
  ELEMENT_GETTER(GV_##name, room->views[i].field ? 1 : 0) \
  ELEMENT_SETTER(SV_##name, room->views[i].field = n >= 1)
#define VIEW_FLOAT(name, field)                  \
  ELEMENT_GETTER(GV_##name, room->views[i].field) \
  ELEMENT_SETTER(SV_##name, room->views[i].field = float(d))
#define VIEW_INT(name, field)                    \
  ELEMENT_GETTER(GV_##name, room->views[i].field) \
  ELEMENT_SETTER(SV_##name, room->views[i].field = n)

BG_FLAG(background_visible, visible)
BG_FLAG(background_foreground, foreground)
BG_FLAG(background_htiled, htiled)
BG_FLAG(background_vtiled, vtiled)
BG_INT(background_index, index)
// The size of the background resource the element shows; 0 when there is none.
double BackgroundSize(const CRoom* room, int32_t i, bool width) {
  CBackground* b = Background_Get(room->backgrounds[i].index);
  if (b == nullptr) return 0;
  return width ? b->GetWidth() : b->GetHeight();
}
ELEMENT_GETTER(GV_background_width, BackgroundSize(room, i, true))
ELEMENT_GETTER(GV_background_height, BackgroundSize(room, i, false))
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
}  // namespace

void Room_RegisterVariables() {
  Variable_BuiltIn_Bind(BV_instance_count, GV_InstanceCount, nullptr);
  Variable_BuiltIn_Bind(BV_instance_id, GV_InstanceId, nullptr);
  Variable_BuiltIn_Bind(BV_room_width, GV_RoomWidth, nullptr);
  Variable_BuiltIn_Bind(BV_room_height, GV_RoomHeight, nullptr);
  Variable_BuiltIn_Bind(BV_room_caption, GV_RoomCaption, SV_RoomCaption);
  Variable_BuiltIn_Bind(BV_room_speed, GV_RoomSpeed, SV_RoomSpeed);
  Variable_BuiltIn_Bind(BV_room_persistent, GV_RoomPersistent, SV_RoomPersistent);
  // The two spellings share their routines.
  Variable_BuiltIn_Bind(BV_background_color, GV_BackgroundColour, SV_BackgroundColour);
  Variable_BuiltIn_Bind(BV_background_showcolor, GV_BackgroundShowColour, SV_BackgroundShowColour);
  Variable_BuiltIn_Bind(BV_background_colour, GV_BackgroundColour, SV_BackgroundColour);
  Variable_BuiltIn_Bind(BV_background_showcolour, GV_BackgroundShowColour, SV_BackgroundShowColour);
  Variable_BuiltIn_Bind(BV_view_enabled, GV_ViewEnabled, SV_ViewEnabled);
#define BIND(n) Variable_BuiltIn_Bind(BV_##n, GV_##n, SV_##n);
  BIND(background_visible) BIND(background_foreground) BIND(background_index) BIND(background_x)
  BIND(background_y) BIND(background_htiled) BIND(background_vtiled) BIND(background_xscale)
  BIND(background_yscale) BIND(background_hspeed) BIND(background_vspeed) BIND(background_blend)
  BIND(background_alpha) BIND(view_visible) BIND(view_xview) BIND(view_yview) BIND(view_wview)
  BIND(view_hview) BIND(view_xport) BIND(view_yport) BIND(view_wport) BIND(view_hport) BIND(view_angle)
  BIND(view_hborder) BIND(view_vborder) BIND(view_hspeed) BIND(view_vspeed) BIND(view_object)
  BIND(view_surface_id)
#undef BIND
  Variable_BuiltIn_Bind(BV_background_width, GV_background_width, nullptr);
  Variable_BuiltIn_Bind(BV_background_height, GV_background_height, nullptr);
}
