// Getters and setters of the built-in variables that describe one instance
// (position, motion, alarms, flags, depth, sprite and image, mask, path and
// time line).
#include "Files/Instance/Instance_Variables.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "Files/Instance/Instance_Class.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_Routines.h"

namespace {

// Taken through a 32-bit float, then rounded to the nearest integer (halves to
// even); values with no integer form give the lowest integer.
int32_t RoundInt(const ScriptValue* v) {
  // The real passes through a 32-bit float first, so 16777217 becomes 16777216 before it is
  // rounded. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  float f = float(v->real);
  // Written as a negated range test so that NaN, which fails both comparisons, lands here too. The
  // upper bound is exclusive because 2147483647 has no float form and becomes 2147483648, which an
  // int32_t cannot hold; converting it would be undefined.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return int32_t(std::nearbyint(f));
}

// 0.5 rounds to 0 and clears, 0.6 sets, and so does -1. NaN and values out of range come back from
// RoundInt as INT32_MIN, which is not zero, so they set the flag.
bool RoundFlag(const ScriptValue* v) { return RoundInt(v) != 0; }

// A count taken as RoundInt does, held at the 32-bit limits past them (an
// alarm set far ahead stays far ahead instead of turning off); NaN is off.
int32_t RoundHeld(const ScriptValue* v) {
  float f = float(v->real);
  // Only the high side needs its own case: 3e9 gives INT32_MAX here, where RoundInt alone would
  // give INT32_MIN. Values too low and NaN fall through to RoundInt and come out as INT32_MIN.
  if (f >= 2147483648.0f) return INT32_MAX;
  return RoundInt(v);
}

// Rounded straight from the real: 0.5 rounds to 0 and clears, 1.5 to 2 and sets.
bool TimelineFlag(const ScriptValue* v) {
  double r = std::nearbyint(v->real);
  // Negative values clear the flag, unlike in RoundFlag, where -1 sets it. NaN fails the
  // comparison and clears it as well.
  return r >= 1.0;
}

// The expression is pasted in, so it may use `self` and `index`. Without an instance the getter
// answers false and leaves `out` as it was. The result goes out as a double, which holds every
// 32-bit integer exactly, image_blend included.
#define GETTER(name, expr)                                        \
  bool name(CInstance* self, int32_t index, ScriptValue* out) {    \
    (void)index;                                                  \
    if (self == nullptr) return false;                            \
    Result_SetReal(out, double(expr));                          \
    return true;                                                  \
  }
// The statement is pasted in and may use `self`, `index` and `value`. A comma in it must stand
// inside parentheses, or the preprocessor takes the rest for another argument.
#define SETTER(name, stmt)                                                 \
  bool name(CInstance* self, int32_t index, const ScriptValue* value) {   \
    (void)index;                                                           \
    if (self == nullptr) return false;                                     \
    stmt;                                                                  \
    return true;                                                           \
  }
// A setter of a real alone: the store, and the setter the table calls made of it.
#define REAL_SETTER(name, stmt)                                           \
  void name##_Real(CInstance* self, double real) { stmt; }                \
  SETTER(name, name##_Real(self, value->real))
// Makes three routines for a plain float member: GV_, SV_ and SV_..._Real. The _Real form has no
// null test of its own, since SETTER makes it before the call; whoever calls _Real directly must
// already have an instance.
#define FLOAT_FIELD(field) \
  GETTER(GV_##field, self->field) REAL_SETTER(SV_##field, self->field = float(real))

// Members whose store has no side effect. A name added here only gets its routines: it still needs
// a BIND to be reachable by scripts and a FIELD to be read in place, both in
// Instance_RegisterVariables.
FLOAT_FIELD(xprevious)
FLOAT_FIELD(yprevious)
FLOAT_FIELD(xstart)
FLOAT_FIELD(ystart)
FLOAT_FIELD(friction)
FLOAT_FIELD(gravity)
FLOAT_FIELD(gravity_direction)
FLOAT_FIELD(image_index)
FLOAT_FIELD(image_alpha)
FLOAT_FIELD(image_speed)
FLOAT_FIELD(path_scale)
FLOAT_FIELD(path_orientation)
FLOAT_FIELD(timeline_position)
FLOAT_FIELD(timeline_speed)

GETTER(GV_path_endaction, self->path_endaction)
SETTER(SV_path_endaction, self->path_endaction = RoundInt(value))
GETTER(GV_timeline_index, self->timeline_index)
SETTER(SV_timeline_index, self->timeline_index = RoundInt(value))
GETTER(GV_id, self->id)
GETTER(GV_object_index, self->objectIndex)
GETTER(GV_path_index, self->path_index)

GETTER(GV_x, self->x)
REAL_SETTER(SV_x, self->SetPosition(float(real), self->y))
GETTER(GV_y, self->y)
REAL_SETTER(SV_y, self->SetPosition(self->x, float(real)))
GETTER(GV_hspeed, self->hspeed)
REAL_SETTER(SV_hspeed, self->SetHSpeed(float(real)))
GETTER(GV_vspeed, self->vspeed)
REAL_SETTER(SV_vspeed, self->SetVSpeed(float(real)))
GETTER(GV_direction, self->direction)
REAL_SETTER(SV_direction, self->SetDirection(float(real)))
GETTER(GV_speed, self->speed)
REAL_SETTER(SV_speed, self->SetSpeed(float(real)))

int32_t AlarmIndex(int32_t index) { return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0; }
// An index outside 0..11 means alarm 0 for reading and writing alike, so alarm[12] and alarm[-1]
// both reach alarm[0].
GETTER(GV_alarm, self->GetAlarm(AlarmIndex(index)))
SETTER(SV_alarm, self->SetAlarm(AlarmIndex(index), RoundHeld(value)))

GETTER(GV_solid, self->solid ? 1 : 0)
SETTER(SV_solid, self->solid = RoundFlag(value))
GETTER(GV_visible, self->visible ? 1 : 0)
SETTER(SV_visible, self->visible = RoundFlag(value))
GETTER(GV_persistent, self->persistent ? 1 : 0)
SETTER(SV_persistent, self->persistent = RoundFlag(value))

GETTER(GV_depth, self->depth)
bool SV_depth(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  // Narrowed before the comparison because the member is a float: the double 0.1 never equals the
  // float 0.1, so comparing the real itself would queue the instance on every write of the same
  // depth.
  float d = float(value->real);
  // Writing the depth the instance already has queues nothing. After a real change the getter
  // gives the new depth at once, while the place in the room list follows later.
  if (d != self->depth) {
    self->depth = d;
    // The room list is re-sorted after the current stage.
    Run_DepthChangeQueue.AddUnique(self);
  }
  return true;
}

int32_t Box(CInstance* self, int side) {
  // A move, a new scale or another sprite leaves the stored box out of date, so it is brought up
  // to date on each read. Reading a bbox variable can therefore change the instance's box fields.
  self->UpdateBox();
  switch (side) {
    case 0: return self->bbox_left;
    case 1: return self->bbox_right;
    case 2: return self->bbox_top;
    default: return self->bbox_bottom;
  }
}
// The side numbers run left, right, top, bottom, which is not the order of the members in
// CInstance (left, top, right, bottom).
GETTER(GV_bbox_left, Box(self, 0))
GETTER(GV_bbox_right, Box(self, 1))
GETTER(GV_bbox_top, Box(self, 2))
GETTER(GV_bbox_bottom, Box(self, 3))

GETTER(GV_sprite_index, self->sprite_index)
SETTER(SV_sprite_index, self->SetSpriteIndex(RoundInt(value)))
GETTER(GV_image_single, self->image_speed == 0 ? double(self->image_index) : -1.0)
bool SV_image_single(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  // Mirrors the getter: writing 3 stops the animation on frame 3 and reads back as 3, while
  // writing -5 lets it run and reads back as -1. A negative value keeps the current image_index
  // and sets the speed to 1, whatever it was before.
  if (value->real < 0) {
    self->image_speed = 1;
  } else {
    self->image_index = float(value->real);
    self->image_speed = 0;
  }
  return true;
}
GETTER(GV_image_number, self->GetImageNumber())

double SpriteMeasure(CInstance* self, int which) {
  // Looked up by index on every read, so a change of sprite or scale shows at once. An index
  // without a sprite measures 0.
  CSprite* s = Sprite_Get(self->sprite_index);
  if (s == nullptr) return 0;
  // The sign of the scale is kept: a sprite 32 wide with image_xscale -2 measures -64. image_angle
  // plays no part in it.
  switch (which) {
    case 0: return double(s->width) * double(self->image_xscale);
    case 1: return double(s->height) * double(self->image_yscale);
    case 2: return double(s->xOrigin) * double(self->image_xscale);
    default: return double(s->yOrigin) * double(self->image_yscale);
  }
}
GETTER(GV_sprite_width, SpriteMeasure(self, 0))
GETTER(GV_sprite_height, SpriteMeasure(self, 1))
GETTER(GV_sprite_xoffset, SpriteMeasure(self, 2))
GETTER(GV_sprite_yoffset, SpriteMeasure(self, 3))

GETTER(GV_image_xscale, self->image_xscale)
SETTER(SV_image_xscale, self->SetImageXScale(float(value->real)))
GETTER(GV_image_yscale, self->image_yscale)
SETTER(SV_image_yscale, self->SetImageYScale(float(value->real)))
GETTER(GV_image_angle, self->image_angle)
SETTER(SV_image_angle, self->SetImageAngle(float(value->real)))
GETTER(GV_image_blend, self->image_blend)
// From the real: a 32-bit float cannot hold a colour with its top bits set.
SETTER(SV_image_blend, self->image_blend = Value_Colour(value->real))
GETTER(GV_mask_index, self->mask_index)
SETTER(SV_mask_index, self->SetMaskIndex(RoundInt(value)))

GETTER(GV_path_position, self->path_position)
SETTER(SV_path_position, self->SetPathPosition(float(value->real)))
GETTER(GV_path_positionprevious, self->path_positionprevious)
SETTER(SV_path_positionprevious, self->SetPathPositionPrevious(float(value->real)))
GETTER(GV_path_speed, self->path_speed)
SETTER(SV_path_speed, self->SetPathSpeed(float(value->real)))

GETTER(GV_timeline_running, self->timeline_running ? 1 : 0)
SETTER(SV_timeline_running, self->timeline_running = TimelineFlag(value))
GETTER(GV_timeline_loop, self->timeline_loop ? 1 : 0)
SETTER(SV_timeline_loop, self->timeline_loop = TimelineFlag(value))

}  // namespace

// Works in two passes: the first binds a getter and, where writing is allowed, a setter to each
// variable; the second marks the float members that can be read without calling the getter.
STARTUP_CODE void Instance_RegisterVariables() {
// The name is pasted onto BV_, GV_ and SV_, so a variable lacking any of the three fails to
// compile instead of being bound halfway.
#define BIND(n) Variable_BuiltIn_Bind(BV_##n, GV_##n, SV_##n);
// A null setter is what marks a variable as read only.
#define BIND_READ_ONLY(n) Variable_BuiltIn_Bind(BV_##n, GV_##n, nullptr);
  // Of these, only the ones whose setter came from REAL_SETTER can also stand in the FIELD list
  // below, since it needs their _Real store. depth and image_xscale are float members too, but
  // their setters have no such form.
  BIND(x) BIND(y) BIND(xprevious) BIND(yprevious) BIND(xstart) BIND(ystart) BIND(hspeed) BIND(vspeed)
  BIND(direction) BIND(speed) BIND(friction) BIND(gravity) BIND(gravity_direction)
  BIND_READ_ONLY(object_index) BIND_READ_ONLY(id) BIND(alarm) BIND(solid) BIND(visible) BIND(persistent)
  BIND(depth) BIND_READ_ONLY(bbox_left) BIND_READ_ONLY(bbox_right) BIND_READ_ONLY(bbox_top)
  BIND_READ_ONLY(bbox_bottom) BIND(sprite_index) BIND(image_index) BIND(image_single)
  BIND_READ_ONLY(image_number) BIND_READ_ONLY(sprite_width) BIND_READ_ONLY(sprite_height)
  BIND_READ_ONLY(sprite_xoffset) BIND_READ_ONLY(sprite_yoffset) BIND(image_xscale) BIND(image_yscale)
  BIND(image_angle) BIND(image_alpha) BIND(image_blend) BIND(image_speed) BIND(mask_index)
  BIND_READ_ONLY(path_index) BIND(path_position) BIND(path_positionprevious) BIND(path_speed)
  BIND(path_scale) BIND(path_orientation) BIND(path_endaction) BIND(timeline_index)
  BIND(timeline_position) BIND(timeline_speed) BIND(timeline_running) BIND(timeline_loop)
#undef BIND
#undef BIND_READ_ONLY
  // Their getters give the member as it stands: the machine reads it in
  // place, and stores a real through the setter's own store.
#define FIELD(n)                                                                            \
  static_assert(std::is_same<decltype(CInstance::n), float>::value, "read in place as a float"); \
  g_BuiltinVariables[BV_##n].floatField = int16_t(offsetof(CInstance, n));               \
  g_BuiltinVariables[BV_##n].setReal = SV_##n##_Real;
  FIELD(x) FIELD(y) FIELD(hspeed) FIELD(vspeed) FIELD(direction) FIELD(speed) FIELD(xprevious) FIELD(yprevious)
  FIELD(xstart) FIELD(ystart) FIELD(friction) FIELD(gravity) FIELD(gravity_direction) FIELD(image_index)
  FIELD(image_alpha) FIELD(image_speed) FIELD(path_scale) FIELD(path_orientation) FIELD(timeline_position)
  FIELD(timeline_speed)
#undef FIELD
}
