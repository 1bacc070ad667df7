/*
 * Carries script calls for movement, collision queries, motion planning, motion grids and simple
 * geometry over to the engine. The built-ins read their arguments by position, convert them with
 * the Argument_ helpers, and mostly hand the work to a Command_, MpGrid_ or CInstance routine,
 * writing any answer through result. Small helpers ahead of their users settle object selectors,
 * path numbers, box distances and corner counts. Positions depend on self and on Run_CurrentRoom,
 * and several built-ins return early, leaving result untouched, when one of these is missing.
 */
#include "Files/Function/Function_Motion.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planning.h"
#include "Files/Run/Run_Command.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Sprite/Sprite_Main.h"

namespace MotionBuiltin {

// Queries answer with an instance pointer, but scripts work with ids, so a null pointer becomes
// TARGET_NOONE rather than being followed.
void SetId(ScriptValue* result, CInstance* inst) { Result_SetReal(result, inst != nullptr ? inst->id : TARGET_NOONE); }

// -1 and -2 name self and other when that instance is given.
int32_t Selector(int32_t obj, CInstance* self, CInstance* other) {
  // If self has id 100005, -1 becomes 100005 and the query is limited to that one instance.
  // Without self, -1 goes on unchanged, as does every other object or instance number.
  if (obj == -1 && self != nullptr) return self->id;
  if (obj == -2 && other != nullptr) return other->id;
  return obj;
}

// Either a sprite or a mask is enough, since one of them gives the instance a box to keep inside
// the room.
bool HasShape(CInstance* inst) { return Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index); }

// --- Movement of self

BUILTIN(F_MoveRandom) {
  // Both the instance and a room are needed: the room size bounds the random position even when
  // the instance has no shape.
  if (self == nullptr || Run_CurrentRoom == nullptr) return;
  int32_t hsnap = Argument_GetRound(args, 0), vsnap = Argument_GetRound(args, 1);
  // Without a shape the origin itself may land anywhere in the room; the block below narrows this
  // range when there is a box to fit.
  double xmin = 0, ymin = 0, xmax = Run_CurrentRoom->width, ymax = Run_CurrentRoom->height;
  if (HasShape(self)) {
    // The box must match the current position before its edges are read, because the offsets below
    // are taken relative to x and y.
    self->Compute_BoundingBox();
    // The limits apply to the origin, yet keep the whole box inside. With x 100, a box from 90 to
    // 110 and a room 640 wide, xmin is 10 and xmax is 640 + 100 - 110 = 630.
    xmin = std::nearbyint(self->x - self->bbox_left);
    xmax = std::nearbyint(double(Run_CurrentRoom->width) + self->x - self->bbox_right);
    ymin = std::nearbyint(self->y - self->bbox_top);
    ymax = std::nearbyint(double(Run_CurrentRoom->height) + self->y - self->bbox_bottom);
  }
  // The tries are bounded so that a crowded room cannot hang the game. If all 100 positions are
  // taken, the instance stays where it was.
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    float nx = float(xmin + Random_Int(Value_TruncInt32(xmax - xmin)));
    float ny = float(ymin + Random_Int(Value_TruncInt32(ymax - ymin)));
    // Rounds down to a multiple of the snap, so 37 with a snap of 16 becomes 32. A snap of zero or
    // less leaves the axis unsnapped and also keeps the division away from zero. The free test
    // must come after this, since it has to judge the final position.
    if (hsnap > 0) nx = float(hsnap) * std::floor(float(nx / float(hsnap)));
    if (vsnap > 0) ny = float(vsnap) * std::floor(float(ny / float(vsnap)));
    if (Command_PlaceFree(self, nx, ny)) {
      self->SetPosition(nx, ny);
      return;
    }
  }
}

BUILTIN(F_MoveSnap) { Command_MoveSnap(self, float(Argument_GetRound(args, 0)), float(Argument_GetRound(args, 1))); }
BUILTIN(F_MoveTowardsPoint) {
  Command_MoveTowardsPoint(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2));
}

BUILTIN(F_MoveContact) {
  if (self == nullptr) return;
  // The starting place decides the direction of work: from a free place the instance moves up to a
  // contact, and from an occupied one it is moved out instead. Both calls pass false as the last
  // argument, like the solid forms below; the forms for all instances pass true.
  if (Command_PlaceFree(self, self->x, self->y))
    Command_MoveContact(self, Argument_GetFloat(args, 0), -1, false);
  else
    Command_MoveOutside(self, Argument_GetFloat(args, 0), -1, false);
}
BUILTIN(F_MoveContactSolid) {
  Command_MoveContact(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), false);
}
BUILTIN(F_MoveContactAll) { Command_MoveContact(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), true); }
BUILTIN(F_MoveOutsideSolid) {
  Command_MoveOutside(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), false);
}
BUILTIN(F_MoveOutsideAll) { Command_MoveOutside(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), true); }
BUILTIN(F_MoveBounceSolid) { Command_MoveBounce(self, Argument_GetFlag(args, 0), false); }
BUILTIN(F_MoveBounceAll) { Command_MoveBounce(self, Argument_GetFlag(args, 0), true); }

BUILTIN(F_MoveWrap) {
  if (self == nullptr || Run_CurrentRoom == nullptr) return;
  bool hor = Argument_GetFlag(args, 0), vert = Argument_GetFlag(args, 1);
  // The margin is how far past the room edge the instance may go before it wraps, normally enough
  // to hide its sprite.
  float margin = Argument_GetFloat(args, 2);
  float nx = self->x, ny = self->y;
  float w = float(Run_CurrentRoom->width), h = float(Run_CurrentRoom->height);
  if (hor) {
    // The shift is the room size plus a margin on both sides. With w 640 and margin 10, x -11
    // becomes 649, which is still below 650, so the next test does not send it straight back. Only
    // one shift is made per call: an instance further out than that distance is still outside
    // afterwards.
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
  if (self == nullptr) return;
  self->SetDirection(Argument_GetFloat(args, 0));
  self->SetSpeed(Argument_GetFloat(args, 1));
}
BUILTIN(F_MotionAdd) {
  if (self != nullptr) self->AddMotion(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1));
}

BUILTIN(F_PathStart) {
  if (self == nullptr) return;
  int32_t path = Argument_GetRound(args, 0);
  float speed = Argument_GetFloat(args, 1);
  // An absolute start follows the path where it lies in the room, so self is first put on it;
  // otherwise the path is followed from where self stands, and StartPath is told so by !absolute.
  bool absolute = Argument_GetFlag(args, 3);
  if (absolute) {
    if (CPath* p = Path_Get(path)) {
      // A negative speed runs the path backwards, so it begins at the far end, position 1, instead
      // of position 0.
      float t = speed < 0 ? 1.0f : 0.0f;
      self->SetPosition(p->GetX(t), p->GetY(t));
    }
  }
  self->StartPath(path, speed, 1, 0, !absolute, Argument_GetRound(args, 2));
}
BUILTIN(F_PathEnd) {
  // Path -1 with zero speed stands for no path, so ending goes through the same routine as
  // starting.
  if (self != nullptr) self->StartPath(-1, 0, 1, 0, false, 0);
}

// --- Place and collision queries

BUILTIN(F_PlaceFree) {
  // The test on self comes first, so a call without an instance answers 0 and never reaches the
  // command.
  Result_SetReal(result, self && Command_PlaceFree(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}
BUILTIN(F_PlaceEmpty) {
  Result_SetReal(result, self && Command_PlaceEmpty(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}
BUILTIN(F_PlaceMeeting) {
  int32_t obj = Selector(Argument_GetRound(args, 2), self, other);
  Result_SetReal(result,
                 self && Command_PlaceMeeting(self, obj, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}

bool OnGrid(float v, int32_t snap) {
  // A snap of zero or less means the axis has no grid, so any position counts as aligned.
  if (snap <= 0) return true;
  // Compares with the nearest grid line on either side, with a tolerance for float positions that
  // are slightly off. With snap 16, 47.9995 is 0.0005 from 48 and passes, while 47.99 is 0.01 away
  // and fails.
  double k = std::nearbyint(double(v) / snap);
  return std::fabs(double(v) - k * snap) < 0.001;
}
BUILTIN(F_PlaceSnapped) {
  if (self == nullptr) return;
  Result_SetReal(result, OnGrid(self->x, Argument_GetRound(args, 0)) && OnGrid(self->y, Argument_GetRound(args, 1)));
}

BUILTIN(F_PositionEmpty) {
  // Empty is simply the opposite of meeting anything at that point.
  Result_SetReal(result, !Command_PositionMeeting(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), TARGET_ALL));
}
BUILTIN(F_PositionMeeting) {
  int32_t obj = Selector(Argument_GetTrunc(args, 2), self, other);
  Result_SetReal(result, Command_PositionMeeting(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), obj));
}

BUILTIN(F_CollisionPoint) {
  // Collision queries answer with the id of the instance found or TARGET_NOONE, not with a yes or
  // no. self is passed along as well, beside the selector.
  SetId(result, Command_CollisionPoint(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                       Selector(Argument_GetRound(args, 2), self, other), Argument_GetFlag(args, 3),
                                       Argument_GetFlag(args, 4)));
}
BUILTIN(F_CollisionRectangle) {
  SetId(result, Command_CollisionRectangle(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                           Argument_GetFloat(args, 2), Argument_GetFloat(args, 3),
                                           Selector(Argument_GetRound(args, 4), self, other), Argument_GetFlag(args, 5),
                                           Argument_GetFlag(args, 6)));
}
BUILTIN(F_CollisionEllipse) {
  SetId(result, Command_CollisionEllipse(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                         Argument_GetFloat(args, 2), Argument_GetFloat(args, 3),
                                         Selector(Argument_GetRound(args, 4), self, other), Argument_GetFlag(args, 5),
                                         Argument_GetFlag(args, 6)));
}
BUILTIN(F_CollisionCircle) {
  float xc = Argument_GetFloat(args, 0), yc = Argument_GetFloat(args, 1), r = Argument_GetFloat(args, 2);
  // A circle is queried as the ellipse filling its bounding square: centre 50, 50 with radius 10
  // gives the corners 40, 40 and 60, 60.
  SetId(result, Command_CollisionEllipse(self, xc - r, yc - r, xc + r, yc + r,
                                         Selector(Argument_GetRound(args, 3), self, other), Argument_GetFlag(args, 4),
                                         Argument_GetFlag(args, 5)));
}
BUILTIN(F_CollisionLine) {
  SetId(result,
        Command_CollisionLine(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                              Argument_GetFloat(args, 3), Selector(Argument_GetRound(args, 4), self, other),
                              Argument_GetFlag(args, 5), Argument_GetFlag(args, 6)));
}

BUILTIN(F_DistanceToPoint) {
  if (self == nullptr) return;
  self->Compute_BoundingBox();
  double px = Argument_GetReal(args, 0), py = Argument_GetReal(args, 1);
  // Each axis gives the offset to the nearer box edge, or 0 when the point lies between the edges.
  // A box from 10 to 20 on both axes and the point 23, 24 give 3 and 4, so the distance is 5. A
  // point inside the box gives 0; the sign is lost in the squares.
  double dx = px < self->bbox_left ? px - self->bbox_left : px > self->bbox_right ? px - self->bbox_right : 0;
  double dy = py < self->bbox_top ? py - self->bbox_top : py > self->bbox_bottom ? py - self->bbox_bottom : 0;
  Result_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

float BoxDistance(CInstance* a, CInstance* b) {
  // The large value means no distance at all. It also covers a == b, so an instance searching for
  // its own object never finds itself at distance 0. Only a is checked here, so the caller must
  // make sure that b is not null.
  if (a == nullptr || a == b || !Command_Usable(a)) return 1000000.0f;
  a->Compute_BoundingBox();
  b->Compute_BoundingBox();
  // The gap between the facing edges, or 0 when the boxes overlap on this axis. Widening happens
  // before the subtraction because the squares soon pass 32 bits: a gap of 50000 already squares
  // to 2500000000.
  int64_t dx = a->bbox_right < b->bbox_left ? int64_t(a->bbox_right) - b->bbox_left
               : b->bbox_right < a->bbox_left ? int64_t(a->bbox_left) - b->bbox_right : 0;
  int64_t dy = a->bbox_bottom < b->bbox_top ? int64_t(a->bbox_bottom) - b->bbox_top
               : b->bbox_bottom < a->bbox_top ? int64_t(a->bbox_top) - b->bbox_bottom : 0;
  return float(std::sqrt(double(dx * dx + dy * dy)));
}

BUILTIN(F_DistanceToObject) {
  // Written before the self test, so a call without an instance also answers 1000000 instead of
  // leaving result alone.
  Result_SetReal(result, 1000000.0);
  if (self == nullptr) return;
  int32_t obj = Argument_GetTrunc(args, 0);
  float best = 1000000.0f;
  if (obj == -2) {
    // other may be missing here; BoxDistance takes it as its first argument, the one it checks for
    // null.
    best = BoxDistance(other, self);
  } else if (obj != -1) {
    // Returning false for every candidate keeps the search going, so the nearest one wins and not
    // the first. best only ever falls from its starting value, so 1000000 is the answer when
    // nothing is closer. Selector -1 skips both branches and gives the same answer.
    Command_FindCandidate(obj, [&](CInstance* inst) {
      float d = BoxDistance(inst, self);
      if (d < best) best = d;
      return false;
    });
  }
  Result_SetReal(result, best);
}

// --- Motion planning

bool PathChecked(const ScriptValue* args, CPath** path) {
  // The path number must be the first argument, as it is in the four path built-ins that use this
  // helper. path is set only on success; after false the caller has to return without using it.
  int32_t n = Argument_GetRound(args, 0);
  if (!Path_Exists(n)) {
    Error_Report("Trying to assign to a non-existing path.", false);
    return false;
  }
  *path = Path_Get(n);
  return true;
}

BUILTIN(F_MpLinearStep) {
  // The plain planning forms consider TARGET_ALL and let the script's flag choose what counts. The
  // object forms name the target themselves and always pass true for that flag.
  Result_SetReal(result, Command_MpLinearStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                              Argument_GetFloat(args, 2), TARGET_ALL, Argument_GetFlag(args, 3)));
}
BUILTIN(F_MpLinearStepObject) {
  Result_SetReal(result, Command_MpLinearStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                              Argument_GetFloat(args, 2), Argument_GetRound(args, 3), true));
}
BUILTIN(F_MpPotentialStep) {
  Value_SetReal(result, Command_MpPotentialStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                                Argument_GetFloat(args, 2), TARGET_ALL, Argument_GetFlag(args, 3)));
}
BUILTIN(F_MpPotentialStepObject) {
  Result_SetReal(result, Command_MpPotentialStep(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                                 Argument_GetFloat(args, 2), Argument_GetRound(args, 3), true));
}
BUILTIN(F_MpPotentialSettings) {
  // No instance is passed, so these settings do not belong to self.
  Command_MpPotentialSettings(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                              Argument_GetFlag(args, 3));
}
BUILTIN(F_MpLinearPath) {
  CPath* p = nullptr;
  // The path is checked before any planning, so a bad number is reported once and result stays
  // untouched.
  if (!PathChecked(args, &p)) return;
  Value_SetReal(result, Command_MpLinearPath(self, p, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                             Argument_GetFloat(args, 3), TARGET_ALL, Argument_GetFlag(args, 4)));
}
BUILTIN(F_MpLinearPathObject) {
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Result_SetReal(result, Command_MpLinearPath(self, p, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                              Argument_GetFloat(args, 3), Argument_GetRound(args, 4), true));
}
BUILTIN(F_MpPotentialPath) {
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Result_SetReal(result, Command_MpPotentialPath(self, p, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                                 Argument_GetFloat(args, 3), Argument_GetFloat(args, 4), TARGET_ALL,
                                                 Argument_GetFlag(args, 5)));
}
BUILTIN(F_MpPotentialPathObject) {
  CPath* p = nullptr;
  if (!PathChecked(args, &p)) return;
  Result_SetReal(result, Command_MpPotentialPath(self, p, Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                                 Argument_GetFloat(args, 3), Argument_GetFloat(args, 4),
                                                 Argument_GetRound(args, 5), true));
}

// --- Motion grids

BUILTIN(F_MpGridCreate) {
  // The result is the grid number that scripts hand back as the first argument of the other grid
  // calls.
  Result_SetReal(result,
                 MpGrid_Create(Argument_GetRound(args, 0), Argument_GetRound(args, 1), Argument_GetRound(args, 2),
                               Argument_GetRound(args, 3), Argument_GetRound(args, 4), Argument_GetRound(args, 5)));
}
BUILTIN(F_MpGridDestroy) { MpGrid_Destroy(Argument_GetRound(args, 0)); }
BUILTIN(F_MpGridDraw) { MpGrid_Draw(Argument_GetRound(args, 0)); }
BUILTIN(F_MpGridClearAll) { MpGrid_ClearAll(Argument_GetRound(args, 0)); }
BUILTIN(F_MpGridClearCell) {
  MpGrid_ClearCell(Argument_GetRound(args, 0), Argument_GetRound(args, 1), Argument_GetRound(args, 2));
}
BUILTIN(F_MpGridClearRectangle) {
  MpGrid_ClearRectangle(Argument_GetRound(args, 0), Argument_GetRound(args, 1), Argument_GetRound(args, 2),
                        Argument_GetRound(args, 3), Argument_GetRound(args, 4));
}
BUILTIN(F_MpGridAddCell) {
  MpGrid_AddCell(Argument_GetRound(args, 0), Argument_GetRound(args, 1), Argument_GetRound(args, 2));
}
BUILTIN(F_MpGridGetCell) {
  Result_SetReal(result,
                 MpGrid_GetCell(Argument_GetRound(args, 0), Argument_GetRound(args, 1), Argument_GetRound(args, 2)));
}
BUILTIN(F_MpGridAddRectangle) {
  MpGrid_AddRectangle(Argument_GetRound(args, 0), Argument_GetRound(args, 1), Argument_GetRound(args, 2),
                      Argument_GetRound(args, 3), Argument_GetRound(args, 4));
}
BUILTIN(F_MpGridAddInstances) {
  // Converted once, before the search, so the callback below uses the same grid and flag for every
  // instance.
  int32_t id = Argument_GetRound(args, 0), obj = Argument_GetRound(args, 1);
  bool prec = Argument_GetFlag(args, 2);
  // self and other are single instances already at hand, so they are added directly. Any other
  // number goes through the candidate search.
  if (obj == -1 || obj == -2) {
    MpGrid_AddInstance(id, obj == -1 ? self : other, prec);
    return;
  }
  // Returning false keeps the search running, so all matching instances are added and not only the
  // first.
  Command_FindCandidate(obj, [&](CInstance* inst) {
    MpGrid_AddInstance(id, inst, prec);
    return false;
  });
}
BUILTIN(F_MpGridPath) {
  // The path is the second argument here, after the grid, so PathChecked, which reads the first,
  // cannot be used.
  int32_t n = Argument_GetRound(args, 1);
  if (!Path_Exists(n)) {
    Error_Report("Trying to assign to a non-existing path.", false);
    return;
  }
  Result_SetReal(result, MpGrid_Path(Argument_GetRound(args, 0), Path_Get(n), Argument_GetRound(args, 2),
                                     Argument_GetRound(args, 3), Argument_GetRound(args, 4), Argument_GetRound(args, 5),
                                     Argument_GetFlag(args, 6)));
}
BUILTIN(F_MpGridToDsGrid) { MpGrid_ToDsGrid(Argument_GetRound(args, 0), Argument_GetRound(args, 1)); }

// --- Geometry (32-bit floats throughout)

bool InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  // Writes the point as corner 1 plus t times edge a plus s times edge b, and solves for both with
  // dot products. For the corners 0,0 and 2,0 and 0,2, the point 1,0 gives t 0.5 and s 0. The
  // order of the corners, clockwise or not, makes no difference.
  float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, wx = px - x1, wy = py - y1;
  float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
  float wa = wx * ax + wy * ay, wb = wx * bx + wy * by;
  // A triangle without area makes the divisor 0 and inv infinite. Multiplied by a zero numerator
  // that gives NaN, which fails every comparison below, so the point counts as outside.
  float inv = 1.0f / (aa * bb - ab * ab);
  float s = (aa * wb - wa * ab) * inv;
  float t = (bb * wa - wb * ab) * inv;
  // The two edges that meet at corner 1 belong to the triangle, but the edge opposite does not: in
  // the triangle above, the point 1,1 gives 0.5 + 0.5 = 1 and is outside.
  return s >= 0 && t >= 0 && s + t < 1;
}
bool InRect(float px, float py, float x1, float y1, float x2, float y2) {
  // All four edges are included. The corners must come in ascending order; with x1 above x2 no
  // point can pass.
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}
// Takes one bit per corner: 15 means all four are inside and gives 1, some give 2, none gives 0.
// Three corners inside, such as 1 + 2 + 4 = 7, give 2.
int32_t CornerResult(int32_t bits) { return bits == 15 ? 1 : bits != 0 ? 2 : 0; }

BUILTIN(F_PointInRectangle) {
  Result_SetReal(result, InRect(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                Argument_GetFloat(args, 3), Argument_GetFloat(args, 4), Argument_GetFloat(args, 5)));
}
BUILTIN(F_PointInTriangle) {
  Result_SetReal(result, InTriangle(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetFloat(args, 2),
                                    Argument_GetFloat(args, 3), Argument_GetFloat(args, 4), Argument_GetFloat(args, 5),
                                    Argument_GetFloat(args, 6), Argument_GetFloat(args, 7)));
}
BUILTIN(F_PointInCircle) {
  float dx = Argument_GetFloat(args, 0) - Argument_GetFloat(args, 2),
        dy = Argument_GetFloat(args, 1) - Argument_GetFloat(args, 3);
  // The squared sum is rounded to float before the root and the root again after it, which decides
  // points very near the rim. Keep both casts, or such points may change sides.
  float d = float(std::sqrt(double(float(dx * dx + dy * dy))));
  // The rim belongs to the circle: an offset of 3, 4 gives distance 5, which is inside for radius
  // 5.
  Result_SetReal(result, Argument_GetFloat(args, 4) >= d);
}
BUILTIN(F_RectangleInRectangle) {
  float sx1 = Argument_GetFloat(args, 0), sy1 = Argument_GetFloat(args, 1), sx2 = Argument_GetFloat(args, 2),
        sy2 = Argument_GetFloat(args, 3);
  float dx1 = Argument_GetFloat(args, 4), dy1 = Argument_GetFloat(args, 5), dx2 = Argument_GetFloat(args, 6),
        dy2 = Argument_GetFloat(args, 7);
  // The bits go around the source rectangle from sx1, sy1 by way of sx2, sy1. Only their number
  // matters to CornerResult, but each corner needs its own bit for the sum to reach 15.
  int32_t bits = (InRect(sx1, sy1, dx1, dy1, dx2, dy2) ? 1 : 0) | (InRect(sx2, sy1, dx1, dy1, dx2, dy2) ? 2 : 0) |
                 (InRect(sx2, sy2, dx1, dy1, dx2, dy2) ? 4 : 0) | (InRect(sx1, sy2, dx1, dy1, dx2, dy2) ? 8 : 0);
  Result_SetReal(result, CornerResult(bits));
}
BUILTIN(F_RectangleInTriangle) {
  float sx1 = Argument_GetFloat(args, 0), sy1 = Argument_GetFloat(args, 1), sx2 = Argument_GetFloat(args, 2),
        sy2 = Argument_GetFloat(args, 3);
  float t[6] = {Argument_GetFloat(args, 4), Argument_GetFloat(args, 5), Argument_GetFloat(args, 6),
                Argument_GetFloat(args, 7), Argument_GetFloat(args, 8), Argument_GetFloat(args, 9)};
  // Each corner follows the edge rule of InTriangle, so one lying exactly on the edge opposite the
  // triangle's first corner counts as outside and turns a 1 into a 2.
  auto in = [&](float x, float y) { return InTriangle(x, y, t[0], t[1], t[2], t[3], t[4], t[5]); };
  int32_t bits = (in(sx1, sy1) ? 1 : 0) | (in(sx2, sy1) ? 2 : 0) | (in(sx2, sy2) ? 4 : 0) | (in(sx1, sy2) ? 8 : 0);
  Result_SetReal(result, CornerResult(bits));
}
BUILTIN(F_RectangleInCircle) {
  float sx1 = Argument_GetFloat(args, 0), sy1 = Argument_GetFloat(args, 1), sx2 = Argument_GetFloat(args, 2),
        sy2 = Argument_GetFloat(args, 3);
  float cx = Argument_GetFloat(args, 4), cy = Argument_GetFloat(args, 5), r = Argument_GetFloat(args, 6);
  // Clamping the centre to the rectangle gives the rectangle's point nearest to it, or the centre
  // itself when it lies inside. This needs sx1 <= sx2 and sy1 <= sy2.
  float nx = std::min(std::max(sx1, cx), sx2), ny = std::min(std::max(sy1, cy), sy2);
  float r2 = r * r;
  // Squared distances are compared with the squared radius, so no root is needed. For the
  // rectangle 0, 0 to 10, 10 and a circle at 13, 14 with radius 5, the nearest point is 10, 10 and
  // 9 + 16 = 25 just touches.
  auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  if (d2(nx, ny) > r2) return;
  // A circle is convex, so four corners inside it mean the whole rectangle is inside. In the
  // example above the corner 0, 0 is too far away, so the answer is 2.
  bool all = d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2;
  Result_SetReal(result, all ? 1 : 2);
}

}  // namespace MotionBuiltin
