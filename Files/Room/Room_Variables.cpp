/*
 * Connects the script variables for the room, its backgrounds and its views to the fields of the
 * current room. Macros generate most of the read and write routines, and Room_RegisterVariables
 * binds them to their variable numbers in one table. Each routine takes Run_CurrentRoom afresh, so
 * a room change needs no new binding. A routine returns false when there is no current room, and a
 * setter also when the value does not convert; nothing is stored in either case.
 */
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
// The statement is pasted into a scope that holds room, d and n, so those three names are part of
// the macro's contract. Statements that pass the unrounded d to Variable_Flag or Value_Colour
// leave n unused, which the cast to void allows for. The room test comes first, so without a room
// the value is not converted at all.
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

// Width and height get no setter here, and the table below binds them with a null write routine.
ROOM_GETTER(GV_RoomWidth, room->width)
ROOM_GETTER(GV_RoomHeight, room->height)

bool GV_RoomCaption(CInstance*, int32_t, ScriptValue* out) {
  if (Run_CurrentRoom == nullptr) return false;
  Variable_SetText(out, Run_CurrentRoom->caption);
  return true;
}

bool SV_RoomCaption(CInstance*, int32_t, const ScriptValue* value) {
  const char* text;
  // The text is fetched only once a room is known to exist, and a value that gives no text leaves
  // the old caption in place.
  if (Run_CurrentRoom == nullptr || !Variable_Text(value, &text)) return false;
  Run_CurrentRoom->SetCaption(text);
  return true;
}

ROOM_GETTER(GV_RoomSpeed, room->speed)
bool SV_RoomSpeed(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (Run_CurrentRoom == nullptr || !Variable_Number(value, &d)) return false;
  // A speed past 32 bits runs flat out; it does not wrap to a negative one.
  int32_t n = Value_RoundClampInt32(d);
  // The test follows the rounding, so it judges the number that would be stored: 0 and -5 are
  // refused, 1 is the lowest speed accepted. A refused value is reported and the room keeps its
  // former speed.
  if (n < 1) {
    Error_Report("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  Run_CurrentRoom->speed = n;
  return true;
}
// Flags are stored as booleans and read back as exactly 1 or 0, whatever number the script wrote.
ROOM_GETTER(GV_RoomPersistent, room->persistent ? 1 : 0)
ROOM_INT_SETTER(SV_RoomPersistent, room->persistent = Variable_Flag(d))

ROOM_GETTER(GV_InstanceCount, room->active.count)
bool GV_InstanceId(CInstance*, int32_t index, ScriptValue* out) {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return false;
  // An index outside the active list still counts as a successful read: the script gets -4 and the
  // routine returns true. With three active instances, indices 0 to 2 give ids, while 3 and -1
  // give -4.
  int32_t id = -4;  // noone
  if (index >= 0 && index < room->active.count) {
    // The active instances form a linked list, so index 2 follows two next links from the first.
    // The cost grows with the index, and an index names a place in the list's present order, not a
    // fixed instance.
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

// These belong to the room as a whole and ignore the index. The element routines further down pass
// theirs through Element, which bounds views by ROOM_BACKGROUND_COUNT too, so the views list must
// hold at least that many elements.
ROOM_GETTER(GV_BackgroundColour, room->colour)
ROOM_INT_SETTER(SV_BackgroundColour, room->colour = Value_Colour(d))
ROOM_GETTER(GV_BackgroundShowColour, room->showColour ? 1 : 0)
ROOM_INT_SETTER(SV_BackgroundShowColour, room->showColour = Variable_Flag(d))
ROOM_GETTER(GV_ViewEnabled, room->viewsEnabled ? 1 : 0)
ROOM_INT_SETTER(SV_ViewEnabled, room->viewsEnabled = Variable_Flag(d))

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
// A field of a background (list `backgrounds`) or view (list `views`) element.
#define ELEMENT_FLAG(list, name, field)                \
  ELEMENT_GETTER(GV_##name, room->list[i].field ? 1 : 0) \
  ELEMENT_SETTER(SV_##name, room->list[i].field = Variable_Flag(d))
#define ELEMENT_FLOAT(list, name, field)        \
  ELEMENT_GETTER(GV_##name, room->list[i].field) \
  ELEMENT_SETTER(SV_##name, room->list[i].field = float(d))
#define ELEMENT_INT(list, name, field)          \
  ELEMENT_GETTER(GV_##name, room->list[i].field) \
  ELEMENT_SETTER(SV_##name, room->list[i].field = n)

ELEMENT_FLAG(backgrounds, background_visible, visible)
ELEMENT_FLAG(backgrounds, background_foreground, foreground)
ELEMENT_FLAG(backgrounds, background_htiled, htiled)
ELEMENT_FLAG(backgrounds, background_vtiled, vtiled)
ELEMENT_INT(backgrounds, background_index, index)
// The size of the background resource the element shows; 0 when there is none.
double BackgroundSize(const CRoom* room, int32_t i, bool width) {
  // The resource is looked up on every read, so a new background_index shows in the size at once.
  // The size is the resource's own; the element's xscale and yscale play no part in it.
  CBackground* b = Background_Get(room->backgrounds[i].index);
  if (b == nullptr) return 0;
  return width ? b->GetWidth() : b->GetHeight();
}
// The expression relies on the macro's local names room and i, with i already brought into range:
// index 9 reads the size of element 0. Of the fields that follow, the ELEMENT_FLOAT ones are
// narrowed to float when written, so 0.1 reads back as about 0.1000000015, and the ELEMENT_INT
// ones store the rounded n.
ELEMENT_GETTER(GV_background_width, BackgroundSize(room, i, true))
ELEMENT_GETTER(GV_background_height, BackgroundSize(room, i, false))
ELEMENT_FLOAT(backgrounds, background_x, x)
ELEMENT_FLOAT(backgrounds, background_y, y)
ELEMENT_FLOAT(backgrounds, background_hspeed, hspeed)
ELEMENT_FLOAT(backgrounds, background_vspeed, vspeed)
ELEMENT_FLOAT(backgrounds, background_xscale, xscale)
ELEMENT_FLOAT(backgrounds, background_yscale, yscale)
ELEMENT_FLOAT(backgrounds, background_alpha, alpha)
ELEMENT_GETTER(GV_background_blend, room->backgrounds[i].blend)  // a signed 32-bit colour
ELEMENT_SETTER(SV_background_blend, room->backgrounds[i].blend = int32_t(Value_Colour(d)))

ELEMENT_FLAG(views, view_visible, visible)
ELEMENT_FLOAT(views, view_xview, xview)
ELEMENT_FLOAT(views, view_yview, yview)
ELEMENT_FLOAT(views, view_wview, wview)
ELEMENT_FLOAT(views, view_hview, hview)
ELEMENT_FLOAT(views, view_angle, angle)
ELEMENT_INT(views, view_xport, xport)
ELEMENT_INT(views, view_yport, yport)
ELEMENT_INT(views, view_wport, wport)
ELEMENT_INT(views, view_hport, hport)
ELEMENT_INT(views, view_hborder, hborder)
ELEMENT_INT(views, view_vborder, vborder)
ELEMENT_INT(views, view_hspeed, hspeed)
ELEMENT_INT(views, view_vspeed, vspeed)
ELEMENT_INT(views, view_object, object)
ELEMENT_INT(views, view_surface_id, surfaceId)
}  // namespace

STARTUP_CODE void Room_RegisterVariables() {
  // ELEMENT pastes one name into three, so background_x becomes BV_background_x, GV_background_x
  // and SV_background_x. The names given to the ELEMENT_ macros above must therefore match the
  // variable numbers letter for letter. Variables with a null write routine are spelled out in
  // full, since they have no SV_ routine to paste.
  static const SVariableBinding kVariables[] = {
      {BV_instance_count, GV_InstanceCount, nullptr},
      {BV_instance_id, GV_InstanceId, nullptr},
      {BV_room_width, GV_RoomWidth, nullptr},
      {BV_room_height, GV_RoomHeight, nullptr},
      {BV_room_caption, GV_RoomCaption, SV_RoomCaption},
      {BV_room_speed, GV_RoomSpeed, SV_RoomSpeed},
      {BV_room_persistent, GV_RoomPersistent, SV_RoomPersistent},
      // The two spellings share their routines.
      {BV_background_color, GV_BackgroundColour, SV_BackgroundColour},
      {BV_background_showcolor, GV_BackgroundShowColour, SV_BackgroundShowColour},
      {BV_background_colour, GV_BackgroundColour, SV_BackgroundColour},
      {BV_background_showcolour, GV_BackgroundShowColour, SV_BackgroundShowColour},
      {BV_view_enabled, GV_ViewEnabled, SV_ViewEnabled},
      // The background and view elements.
#define ELEMENT(n) {BV_##n, GV_##n, SV_##n}
      ELEMENT(background_visible), ELEMENT(background_foreground), ELEMENT(background_index),
      ELEMENT(background_x), ELEMENT(background_y), ELEMENT(background_htiled), ELEMENT(background_vtiled),
      ELEMENT(background_xscale), ELEMENT(background_yscale), ELEMENT(background_hspeed),
      ELEMENT(background_vspeed), ELEMENT(background_blend), ELEMENT(background_alpha), ELEMENT(view_visible),
      ELEMENT(view_xview), ELEMENT(view_yview), ELEMENT(view_wview), ELEMENT(view_hview), ELEMENT(view_xport),
      ELEMENT(view_yport), ELEMENT(view_wport), ELEMENT(view_hport), ELEMENT(view_angle), ELEMENT(view_hborder),
      ELEMENT(view_vborder), ELEMENT(view_hspeed), ELEMENT(view_vspeed), ELEMENT(view_object),
      ELEMENT(view_surface_id),
#undef ELEMENT
      {BV_background_width, GV_background_width, nullptr},
      {BV_background_height, GV_background_height, nullptr},
  };
  Variable_BuiltIn_BindAll(kVariables);
}
