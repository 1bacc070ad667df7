#include "Files/Function/Function_Motion.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planning.h"
#include "Files/Run/Run_Command.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

double R(const ScriptValue* a, int i) { return Argument_GetReal(a, i); }
float F(const ScriptValue* a, int i) { return float(Argument_GetReal(a, i)); }
int32_t Round(const ScriptValue* a, int i) {
  double r = std::nearbyint(Argument_GetReal(a, i));
  return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}
int32_t Trunc(const ScriptValue* a, int i) { return Value_TruncInt32(Argument_GetReal(a, i)); }
bool Flag(const ScriptValue* a, int i) { return Argument_GetReal(a, i) >= 0.5; }
void SetId(ScriptValue* result, CInstance* inst) { Value_SetReal(result, inst != nullptr ? inst->id : TARGET_NOONE); }

// -1 and -2 name self and other when that instance is given.
int32_t Selector(int32_t obj, CInstance* self, CInstance* other) {
  if (obj == -1 && self != nullptr) return self->id;
  if (obj == -2 && other != nullptr) return other->id;
  return obj;
}

bool HasShape(CInstance* inst) { return Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index); }

// --- Movement of self

BUILTIN(F_MoveRandom) {
  UNUSED_ARGS;
  if (self == nullptr || Run_CurrentRoom == nullptr) return;
  int32_t hsnap = Round(args, 0), vsnap = Round(args, 1);
  double xmin = 0, ymin = 0, xmax = Run_CurrentRoom->width, ymax = Run_CurrentRoom->height;
  if (HasShape(self)) {
    self->Compute_BoundingBox();
    xmin = std::nearbyint(self->x - self->bbox_left);
    xmax = std::nearbyint(double(Run_CurrentRoom->width) + self->x - self->bbox_right);
    ymin = std::nearbyint(self->y - self->bbox_top);
    ymax = std::nearbyint(double(Run_CurrentRoom->height) + self->y - self->bbox_bottom);
  }
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    float nx = float(xmin + Random_Int(Value_TruncInt32(xmax - xmin)));
    float ny = float(ymin + Random_Int(Value_TruncInt32(ymax - ymin)));
    if (hsnap > 0) nx = float(hsnap) * std::floor(float(nx / float(hsnap)));
    if (vsnap > 0) ny = float(vsnap) * std::floor(float(ny / float(vsnap)));
    if (Command_PlaceFree(self, nx, ny)) {
      self->SetPosition(nx, ny);
      return;
    }
  }
}

BUILTIN(F_MoveSnap) { UNUSED_ARGS; Command_MoveSnap(self, float(Round(args, 0)), float(Round(args, 1))); }
BUILTIN(F_MoveTowardsPoint) { UNUSED_ARGS; Command_MoveTowardsPoint(self, F(args, 0), F(args, 1), F(args, 2)); }

BUILTIN(F_MoveContact) {
  UNUSED_ARGS;
  if (self == nullptr) return;
  if (Command_PlaceFree(self, self->x, self->y))
    Command_MoveContact(self, F(args, 0), -1, false);
  else
    Command_MoveOutside(self, F(args, 0), -1, false);
}
BUILTIN(F_MoveContactSolid) { UNUSED_ARGS; Command_MoveContact(self, F(args, 0), F(args, 1), false); }
BUILTIN(F_MoveContactAll) { UNUSED_ARGS; Command_MoveContact(self, F(args, 0), F(args, 1), true); }
BUILTIN(F_MoveOutsideSolid) { UNUSED_ARGS; Command_MoveOutside(self, F(args, 0), F(args, 1), false); }
BUILTIN(F_MoveOutsideAll) { UNUSED_ARGS; Command_MoveOutside(self, F(args, 0), F(args, 1), true); }
BUILTIN(F_MoveBounceSolid) { UNUSED_ARGS; Command_MoveBounce(self, Flag(args, 0), false); }
BUILTIN(F_MoveBounceAll) { UNUSED_ARGS; Command_MoveBounce(self, Flag(args, 0), true); }

BUILTIN(F_MoveWrap) {
  UNUSED_ARGS;
  if (self == nullptr || Run_CurrentRoom == nullptr) return;
  bool hor = Flag(args, 0), vert = Flag(args, 1);
  float margin = F(args, 2);
  float nx = self->x, ny = self->y;
  float w = float(Run_CurrentRoom->width), h = float(Run_CurrentRoom->height);
  if (hor) {
    if (nx < -margin) nx = nx + w + 2 * margin;
    if (nx > w + margin) nx = nx - w - 2 * margin;
  }
  if (vert) {
    if (ny < -margin) ny = ny + h + 2 * margin;
    if (ny > h + margin) ny = ny - h - 2 * margin;
  }
  self->SetPosition(nx, ny);
}

BUILTIN(F_MotionSet) {
  UNUSED_ARGS;
  if (self == nullptr) return;
  self->SetDirection(F(args, 0));
  self->SetSpeed(F(args, 1));
}
BUILTIN(F_MotionAdd) {
  UNUSED_ARGS;
  if (self != nullptr) self->AddMotion(F(args, 0), F(args, 1));
}

BUILTIN(F_PathStart) {
  UNUSED_ARGS;
  if (self == nullptr) return;
  int32_t path = Round(args, 0);
  float speed = F(args, 1);
  bool absolute = Flag(args, 3);
  if (absolute) {
    if (CPath* p = Path_Get(path)) {
      float t = speed < 0 ? 1.0f : 0.0f;
      self->SetPosition(p->GetX(t), p->GetY(t));
    }
  }
  self->StartPath(path, speed, 1, 0, !absolute, Round(args, 2));
}
BUILTIN(F_PathEnd) {
  UNUSED_ARGS;
  if (self != nullptr) self->StartPath(-1, 0, 1, 0, false, 0);
}

// --- Place and collision queries

BUILTIN(F_PlaceFree) { UNUSED_ARGS; Value_SetReal(result, self && Command_PlaceFree(self, F(args, 0), F(args, 1))); }
BUILTIN(F_PlaceEmpty) { UNUSED_ARGS; Value_SetReal(result, self && Command_PlaceEmpty(self, F(args, 0), F(args, 1))); }
BUILTIN(F_PlaceMeeting) {
  UNUSED_ARGS;
  int32_t obj = Selector(Round(args, 2), self, other);
  Value_SetReal(result, self && Command_PlaceMeeting(self, obj, F(args, 0), F(args, 1)));
}

bool OnGrid(float v, int32_t snap) {
  if (snap <= 0) return true;
  double k = std::nearbyint(double(v) / snap);
  return std::fabs(double(v) - k * snap) < 0.001;
}
BUILTIN(F_PlaceSnapped) {
  UNUSED_ARGS;
  if (self == nullptr) return;
  Value_SetReal(result, OnGrid(self->x, Round(args, 0)) && OnGrid(self->y, Round(args, 1)));
}

BUILTIN(F_PositionEmpty) {
  UNUSED_ARGS;
  Value_SetReal(result, !Command_PositionMeeting(F(args, 0), F(args, 1), TARGET_ALL));
}
BUILTIN(F_PositionMeeting) {
  UNUSED_ARGS;
  int32_t obj = Selector(Trunc(args, 2), self, other);
  Value_SetReal(result, Command_PositionMeeting(F(args, 0), F(args, 1), obj));
}

BUILTIN(F_CollisionPoint) {
  UNUSED_ARGS;
  SetId(result, Command_CollisionPoint(self, F(args, 0), F(args, 1), Selector(Round(args, 2), self, other),
                                       Flag(args, 3), Flag(args, 4)));
}
BUILTIN(F_CollisionRectangle) {
  UNUSED_ARGS;
  SetId(result, Command_CollisionRectangle(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                           Selector(Round(args, 4), self, other), Flag(args, 5), Flag(args, 6)));
}
BUILTIN(F_CollisionEllipse) {
  UNUSED_ARGS;
  SetId(result, Command_CollisionEllipse(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                         Selector(Round(args, 4), self, other), Flag(args, 5), Flag(args, 6)));
}
BUILTIN(F_CollisionCircle) {
  UNUSED_ARGS;
  float xc = F(args, 0), yc = F(args, 1), r = F(args, 2);
  SetId(result, Command_CollisionEllipse(self, xc - r, yc - r, xc + r, yc + r, Selector(Round(args, 3), self, other),
                                         Flag(args, 4), Flag(args, 5)));
}
BUILTIN(F_CollisionLine) {
  UNUSED_ARGS;
  SetId(result, Command_CollisionLine(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                      Selector(Round(args, 4), self, other), Flag(args, 5), Flag(args, 6)));
}

BUILTIN(F_DistanceToPoint) {
  UNUSED_ARGS;
  if (self == nullptr) return;
  self->Compute_BoundingBox();
  double px = R(args, 0), py = R(args, 1);
  double dx = px < self->bbox_left ? px - self->bbox_left : px > self->bbox_right ? px - self->bbox_right : 0;
  double dy = py < self->bbox_top ? py - self->bbox_top : py > self->bbox_bottom ? py - self->bbox_bottom : 0;
  Value_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

float BoxDistance(CInstance* a, CInstance* b) {
  if (a == nullptr || a == b || !Command_Usable(a)) return 1000000.0f;
  a->Compute_BoundingBox();
  b->Compute_BoundingBox();
  int64_t dx = a->bbox_right < b->bbox_left ? int64_t(a->bbox_right) - b->bbox_left
               : b->bbox_right < a->bbox_left ? int64_t(a->bbox_left) - b->bbox_right : 0;
  int64_t dy = a->bbox_bottom < b->bbox_top ? int64_t(a->bbox_bottom) - b->bbox_top
               : b->bbox_bottom < a->bbox_top ? int64_t(a->bbox_top) - b->bbox_bottom : 0;
  return float(std::sqrt(double(dx * dx + dy * dy)));
}

BUILTIN(F_DistanceToObject) {
  UNUSED_ARGS;
  Value_SetReal(result, 1000000.0);
  if (self == nullptr) return;
  int32_t obj = Trunc(args, 0);
  float best = 1000000.0f;
  if (obj == -2) {
    best = BoxDistance(other, self);
  } else if (obj != -1) {
    Command_FindCandidate(obj, [&](CInstance* inst) {
      float d = BoxDistance(inst, self);
      if (d < best) best = d;
      return false;
    });
  }
  Value_SetReal(result, best);
}

// --- Motion planning

bool PathChecked(const ScriptValue* args, CPath** path) {
  int32_t n = Round(args, 0);
  if (!Path_Exists(n)) {
    Error_Report("Trying to assign to a non-existing path.", false);
    return false;
  }
  *path = Path_Get(n);
  return true;
}

BUILTIN(F_MpLinearStep) {
  UNUSED_ARGS;
  Value_SetReal(result, Command_MpLinearStep(self, F(args, 0), F(args, 1), F(args, 2), TARGET_ALL, Flag(args, 3)));
}
BUILTIN(F_MpLinearStepObject) {
  UNUSED_ARGS;
  Value_SetReal(result, Command_MpLinearStep(self, F(args, 0), F(args, 1), F(args, 2), Round(args, 3), true));
}
BUILTIN(F_MpPotentialStep) {
  UNUSED_ARGS;
  Value_SetReal(result,
                Command_MpPotentialStep(self, F(args, 0), F(args, 1), F(args, 2), TARGET_ALL, Flag(args, 3)));
}
BUILTIN(F_MpPotentialStepObject) {
  UNUSED_ARGS;
  Value_SetReal(result, Command_MpPotentialStep(self, F(args, 0), F(args, 1), F(args, 2), Round(args, 3), true));
}
BUILTIN(F_MpPotentialSettings) {
  UNUSED_ARGS;
  Command_MpPotentialSettings(F(args, 0), F(args, 1), F(args, 2), Flag(args, 3));
}
BUILTIN(F_MpLinearPath) {
  UNUSED_ARGS;
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Value_SetReal(result,
                Command_MpLinearPath(self, p, F(args, 1), F(args, 2), F(args, 3), TARGET_ALL, Flag(args, 4)));
}
BUILTIN(F_MpLinearPathObject) {
  UNUSED_ARGS;
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Value_SetReal(result, Command_MpLinearPath(self, p, F(args, 1), F(args, 2), F(args, 3), Round(args, 4), true));
}
BUILTIN(F_MpPotentialPath) {
  UNUSED_ARGS;
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Value_SetReal(result, Command_MpPotentialPath(self, p, F(args, 1), F(args, 2), F(args, 3), F(args, 4), TARGET_ALL,
                                                Flag(args, 5)));
}
BUILTIN(F_MpPotentialPathObject) {
  UNUSED_ARGS;
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Value_SetReal(result, Command_MpPotentialPath(self, p, F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                Round(args, 5), true));
}

// --- Motion grids

BUILTIN(F_MpGridCreate) {
  UNUSED_ARGS;
  Value_SetReal(result, MpGrid_Create(Round(args, 0), Round(args, 1), Round(args, 2), Round(args, 3), Round(args, 4),
                                      Round(args, 5)));
}
BUILTIN(F_MpGridDestroy) { UNUSED_ARGS; MpGrid_Destroy(Round(args, 0)); }
BUILTIN(F_MpGridDraw) { UNUSED_ARGS; MpGrid_Draw(Round(args, 0)); }
BUILTIN(F_MpGridClearAll) { UNUSED_ARGS; MpGrid_ClearAll(Round(args, 0)); }
BUILTIN(F_MpGridClearCell) { UNUSED_ARGS; MpGrid_ClearCell(Round(args, 0), Round(args, 1), Round(args, 2)); }
BUILTIN(F_MpGridClearRectangle) {
  UNUSED_ARGS;
  MpGrid_ClearRectangle(Round(args, 0), Round(args, 1), Round(args, 2), Round(args, 3), Round(args, 4));
}
BUILTIN(F_MpGridAddCell) { UNUSED_ARGS; MpGrid_AddCell(Round(args, 0), Round(args, 1), Round(args, 2)); }
BUILTIN(F_MpGridGetCell) {
  UNUSED_ARGS;
  Value_SetReal(result, MpGrid_GetCell(Round(args, 0), Round(args, 1), Round(args, 2)));
}
BUILTIN(F_MpGridAddRectangle) {
  UNUSED_ARGS;
  MpGrid_AddRectangle(Round(args, 0), Round(args, 1), Round(args, 2), Round(args, 3), Round(args, 4));
}
BUILTIN(F_MpGridAddInstances) {
  UNUSED_ARGS;
  int32_t id = Round(args, 0), obj = Round(args, 1);
  bool prec = Flag(args, 2);
  if (obj == -1 || obj == -2) {
    MpGrid_AddInstance(id, obj == -1 ? self : other, prec);
    return;
  }
  Command_FindCandidate(obj, [&](CInstance* inst) {
    MpGrid_AddInstance(id, inst, prec);
    return false;
  });
}
BUILTIN(F_MpGridPath) {
  UNUSED_ARGS;
  int32_t n = Round(args, 1);
  if (!Path_Exists(n)) {
    Error_Report("Trying to assign to a non-existing path.", false);
    return;
  }
  Value_SetReal(result, MpGrid_Path(Round(args, 0), Path_Get(n), Round(args, 2), Round(args, 3), Round(args, 4),
                                    Round(args, 5), Flag(args, 6)));
}
BUILTIN(F_MpGridToDsGrid) { UNUSED_ARGS; MpGrid_ToDsGrid(Round(args, 0), Round(args, 1)); }

// --- Geometry (32-bit floats throughout)

bool InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, wx = px - x1, wy = py - y1;
  float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
  float wa = wx * ax + wy * ay, wb = wx * bx + wy * by;
  float inv = 1.0f / (aa * bb - ab * ab);
  float s = (aa * wb - wa * ab) * inv;
  float t = (bb * wa - wb * ab) * inv;
  return s >= 0 && t >= 0 && s + t < 1;
}
bool InRect(float px, float py, float x1, float y1, float x2, float y2) {
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}
int32_t CornerResult(int32_t bits) { return bits == 15 ? 1 : bits != 0 ? 2 : 0; }

BUILTIN(F_PointInRectangle) {
  UNUSED_ARGS;
  Value_SetReal(result, InRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}
BUILTIN(F_PointInTriangle) {
  UNUSED_ARGS;
  Value_SetReal(result, InTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                   F(args, 7)));
}
BUILTIN(F_PointInCircle) {
  UNUSED_ARGS;
  float dx = F(args, 0) - F(args, 2), dy = F(args, 1) - F(args, 3);
  float d = float(std::sqrt(double(float(dx * dx + dy * dy))));
  Value_SetReal(result, F(args, 4) >= d);
}
BUILTIN(F_RectangleInRectangle) {
  UNUSED_ARGS;
  float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
  float dx1 = F(args, 4), dy1 = F(args, 5), dx2 = F(args, 6), dy2 = F(args, 7);
  int32_t bits = (InRect(sx1, sy1, dx1, dy1, dx2, dy2) ? 1 : 0) | (InRect(sx2, sy1, dx1, dy1, dx2, dy2) ? 2 : 0) |
                 (InRect(sx2, sy2, dx1, dy1, dx2, dy2) ? 4 : 0) | (InRect(sx1, sy2, dx1, dy1, dx2, dy2) ? 8 : 0);
  Value_SetReal(result, CornerResult(bits));
}
BUILTIN(F_RectangleInTriangle) {
  UNUSED_ARGS;
  float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
  float t[6] = {F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9)};
  auto in = [&](float x, float y) { return InTriangle(x, y, t[0], t[1], t[2], t[3], t[4], t[5]); };
  int32_t bits = (in(sx1, sy1) ? 1 : 0) | (in(sx2, sy1) ? 2 : 0) | (in(sx2, sy2) ? 4 : 0) | (in(sx1, sy2) ? 8 : 0);
  Value_SetReal(result, CornerResult(bits));
}
BUILTIN(F_RectangleInCircle) {
  UNUSED_ARGS;
  float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
  float cx = F(args, 4), cy = F(args, 5), r = F(args, 6);
  float nx = std::min(std::max(sx1, cx), sx2), ny = std::min(std::max(sy1, cy), sy2);
  float r2 = r * r;
  auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  if (d2(nx, ny) > r2) return;
  bool all = d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2;
  Value_SetReal(result, all ? 1 : 2);
}

struct Entry {
  const char* name;
  BuiltinRoutine routine;
};
const Entry kRoutines[] = {
    {"move_random", F_MoveRandom}, {"place_free", F_PlaceFree}, {"place_empty", F_PlaceEmpty},
    {"place_meeting", F_PlaceMeeting}, {"place_snapped", F_PlaceSnapped}, {"move_snap", F_MoveSnap},
    {"move_towards_point", F_MoveTowardsPoint}, {"move_contact", F_MoveContact},
    {"move_contact_solid", F_MoveContactSolid}, {"move_contact_all", F_MoveContactAll},
    {"move_outside_solid", F_MoveOutsideSolid}, {"move_outside_all", F_MoveOutsideAll},
    {"move_bounce", F_MoveBounceSolid}, {"move_bounce_solid", F_MoveBounceSolid},
    {"move_bounce_all", F_MoveBounceAll}, {"move_wrap", F_MoveWrap}, {"motion_set", F_MotionSet},
    {"motion_add", F_MotionAdd}, {"distance_to_point", F_DistanceToPoint},
    {"distance_to_object", F_DistanceToObject}, {"path_start", F_PathStart}, {"path_end", F_PathEnd},
    {"mp_linear_step", F_MpLinearStep}, {"mp_linear_path", F_MpLinearPath},
    {"mp_linear_step_object", F_MpLinearStepObject}, {"mp_linear_path_object", F_MpLinearPathObject},
    {"mp_potential_settings", F_MpPotentialSettings}, {"mp_potential_step", F_MpPotentialStep},
    {"mp_potential_path", F_MpPotentialPath}, {"mp_potential_step_object", F_MpPotentialStepObject},
    {"mp_potential_path_object", F_MpPotentialPathObject}, {"mp_grid_create", F_MpGridCreate},
    {"mp_grid_destroy", F_MpGridDestroy}, {"mp_grid_clear_all", F_MpGridClearAll},
    {"mp_grid_clear_cell", F_MpGridClearCell}, {"mp_grid_clear_rectangle", F_MpGridClearRectangle},
    {"mp_grid_add_cell", F_MpGridAddCell}, {"mp_grid_get_cell", F_MpGridGetCell},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle}, {"mp_grid_add_instances", F_MpGridAddInstances},
    {"mp_grid_path", F_MpGridPath}, {"mp_grid_draw", F_MpGridDraw}, {"mp_grid_to_ds_grid", F_MpGridToDsGrid},
    {"collision_point", F_CollisionPoint}, {"collision_rectangle", F_CollisionRectangle},
    {"collision_circle", F_CollisionCircle}, {"collision_ellipse", F_CollisionEllipse},
    {"collision_line", F_CollisionLine}, {"position_empty", F_PositionEmpty},
    {"position_meeting", F_PositionMeeting}, {"point_in_rectangle", F_PointInRectangle},
    {"point_in_triangle", F_PointInTriangle}, {"point_in_circle", F_PointInCircle},
    {"rectangle_in_rectangle", F_RectangleInRectangle}, {"rectangle_in_triangle", F_RectangleInTriangle},
    {"rectangle_in_circle", F_RectangleInCircle},
};

}  // namespace

BuiltinRoutine Function_MotionRoutine(const char* name) {
  for (const Entry& e : kRoutines)
    if (strcmp(e.name, name) == 0) return e.routine;
  return nullptr;
}
