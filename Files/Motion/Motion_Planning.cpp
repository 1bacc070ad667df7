/*
 * Moves an instance by asking, place by place, whether it would be free there: up to contact, out
 * of an overlap, in a bounce, or towards a goal. The path planners really walk the instance with
 * the step functions, add each position to the path and put the instance back at the end, so a
 * failed search can leave a partial path but not a moved instance. The limits in g_Potential apply
 * to potential steps of all instances until they are set again. Long searches call the message
 * pump now and then and stop when it answers false.
 */
#include "Files/Motion/Motion_Planning.h"

#include <cmath>
#include <cstdio>

#include "Files/Base/Attention.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Path/Path_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Walk.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

// maxrot is the largest turn in degrees from the current direction, rotstep the spacing of the
// angles tried, and ahead a distance counted in steps, not in room units.
struct PotentialSettings {
  float maxrot = 30;
  float rotstep = 10;
  float ahead = 3;
  bool onspot = true;
};
PotentialSettings g_Potential;

// Steps of the contact and outside moves: 1000 for no limit.
int32_t StepCount(float maxdist) {
  // Otherwise the distance is rounded to whole steps of length 1, so 4.6 gives 5 and 0.4 gives
  // none; the cap keeps the cast inside 32 bits.
  if (maxdist <= 0) return 1000;
  double r = std::nearbyint(double(maxdist));
  return r > 1e9 ? 1000000000 : int32_t(r);
}

bool Free(CInstance* inst, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(inst, x, y) : Command_PlaceFree(inst, x, y);
}

float UnitX(float deg) { return float(std::cos(double(deg * kPi / 180.0f))); }
// Negated because y grows downwards in the room while angles grow anticlockwise: 90 degrees gives
// -1, which is up.
float UnitY(float deg) { return -float(std::sin(double(deg * kPi / 180.0f))); }

struct Saved {
  float x, y, direction;
};
Saved Keep(CInstance* inst) { return {inst->x, inst->y, inst->direction}; }
void Restore(CInstance* inst, const Saved& s) {
  inst->SetPosition(s.x, s.y);
  inst->SetDirection(s.direction);
}

// A search that runs long inside one step lets the window answer, as a
// long script loop does; false once the game is closing (its window closed,
// SIGTERM), and the search gives up.
class CKeepAnswering {
 public:
  // The interval must be a power of two: 1024 gives the mask 1023, and the masked counter is then
  // zero on every 1024th call.
  explicit CKeepAnswering(uint32_t every) : mask_(every - 1) {}
  bool Go() {
    // The attention word: a signal or the window's ticker is heard whatever a pass costs.
    if (((++count_ & mask_) != 0 && !Attention_Due()) || g_CodeServices.MessagePump == nullptr) return true;
    return g_CodeServices.MessagePump();
  }

 private:
  uint32_t mask_;
  uint32_t count_ = 0;
};
constexpr uint32_t kMovesPerPump = 1u << 14;  // a move is one or two place tests
constexpr uint32_t kStepsPerPump = 1u << 10;  // a planner's step tries many places

void StartPath(CPath* path, CInstance* inst) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(inst->x, inst->y, 100);
}

}  // namespace

bool Command_PlaceTest(CInstance* inst, float x, float y, int32_t target, bool checkall) {
  if (target == TARGET_ALL) return Free(inst, x, y, checkall);
  return !Command_PlaceMeeting(inst, target, x, y);
}

float Command_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
  // With y growing downwards atan2 measures clockwise, so the sign is turned. From (0, 0) to (1,
  // 1) it gives 45 and the answer is 315; to (1, -1) it gives -45 and the answer is 45.
  float a = float(std::atan2(double(dy), double(dx)) * 180.0 / double(kPi));
  return a <= 0 ? -a : 360.0f - a;
}

void Command_MoveContact(CInstance* inst, float dir, float maxdist, bool all) {
  if (inst == nullptr) return;
  int32_t steps = StepCount(maxdist);
  // An instance that already overlaps does not move at all; getting it out is the work of
  // Command_MoveOutside.
  if (!Free(inst, inst->x, inst->y, all)) return;
  float ux = UnitX(dir), uy = UnitY(dir);
  CKeepAnswering pump(kMovesPerPump);
  for (int32_t i = 1; i <= steps && pump.Go(); ++i) {
    float nx = inst->x + ux, ny = inst->y + uy;
    if (!Free(inst, nx, ny, all)) break;
    inst->SetPosition(nx, ny);
  }
}

bool Command_MoveOutside(CInstance* inst, float dir, float maxdist, bool all) {
  if (inst == nullptr) return false;
  int32_t steps = StepCount(maxdist);
  float ux = UnitX(dir), uy = UnitY(dir);
  bool free = Free(inst, inst->x, inst->y, all);
  CKeepAnswering pump(kMovesPerPump);
  // A free start costs no move. When the steps run out or the pump stops the search, the instance
  // stays where it got to and the answer is false.
  for (int32_t moved = 0; !free && moved < steps && pump.Go(); ++moved) {
    inst->SetPosition(inst->x + ux, inst->y + uy);
    free = Free(inst, inst->x, inst->y, all);
  }
  return free;
}

void Command_MoveBounce(CInstance* inst, bool advanced, bool all) {
  if (inst == nullptr) return;
  bool blocked = false;
  if (!Free(inst, inst->x, inst->y, all)) {
    inst->SetPosition(inst->xprevious, inst->yprevious);
    blocked = true;
  }
  float x0 = inst->x, y0 = inst->y;
  if (advanced) {
    // Probes run at multiples of 10 degrees to each side of this base, which is not itself probed.
    float base = float(std::nearbyint(double(inst->direction) / 10.0) * 10.0);
    float v = inst->speed;
    auto freeAt = [&](float a) { return Free(inst, x0 + UnitX(a) * v, y0 + UnitY(a) * v, all); };
    float a = base;
    for (int32_t i = 1; i <= 35; ++i) {
      a = base - 10.0f * float(i);
      if (freeAt(a)) break;
      blocked = true;
    }
    float u = base;
    for (int32_t i = 1; i <= 35; ++i) {
      u = base + 10.0f * float(i);
      if (freeAt(u)) break;
      blocked = true;
    }
    // a and u are the first free angles on either side, and the direction is mirrored about them.
    // Falling at 270 on a flat floor, with 180 and 360 free, gives 180 + 360 + 180 - 270 = 450,
    // the same angle as 90. With nothing free the scans end at base - 350 and base + 350, which
    // gives base + 180, straight back.
    if (blocked) inst->SetDirection(a + u + 180.0f - base);
    return;
  }
  float hs = inst->hspeed, vs = inst->vspeed;
  bool freeH = Free(inst, x0 + hs, y0, all);
  bool freeV = Free(inst, x0, y0 + vs, all);
  bool freeHV = Free(inst, x0 + hs, y0 + vs, all);
  if (!freeH) inst->SetHSpeed(-hs);
  if (!freeV) inst->SetVSpeed(-vs);
  // Each axis alone is free but both together are not, as when a corner is met head on, so both
  // speeds turn.
  if (freeH && freeV && !freeHV) {
    inst->SetHSpeed(-hs);
    inst->SetVSpeed(-vs);
  }
}

namespace {
// Every instance of the active list covering the point, by the walker's
// rule: one that an earlier one's Destroy or Create event made, destroyed
// or deactivated is passed by.
template <typename Fn>
void ForEachAtPoint(float x, float y, Fn fn) {
  if (Run_CurrentRoom == nullptr) return;
  CWalk().List(Run_CurrentRoom->active.first, [&](CInstance* inst) {
    if (inst->CollisionPoint(x, y, true)) fn(inst);
  });
}
}  // namespace

void Command_PositionDestroy(float x, float y) {
  ForEachAtPoint(x, y, [](CInstance* inst) { Command_InstanceDestroy(inst); });
}

void Command_PositionChange(float x, float y, int32_t obj, bool perform) {
  // Checked once before the walk, so a bad object index changes no instance.
  if (!Object_Exists(obj)) {
    char message[96];
    snprintf(message, sizeof message, "Asking to change into non-existing object: %d", int(obj));
    Error_Report(message, false);
    return;
  }
  ForEachAtPoint(x, y, [&](CInstance* inst) { Command_InstanceChange(inst, obj, perform); });
}

bool Command_MpLinearStep(CInstance* inst, float goalX, float goalY, float step, int32_t target, bool checkall) {
  if (inst == nullptr) return false;
  float x = inst->x, y = inst->y;
  if (x == goalX && y == goalY) return true;
  float dist = float(std::sqrt(double((y - goalY) * (y - goalY) + (x - goalX) * (x - goalX))));
  // From (0, 0) to (30, 40) with step 10 the distance is 50 and the next place is (6, 8). A step
  // that covers the rest lands exactly on the goal.
  bool reached = step >= dist;
  float cx = reached ? goalX : x + (goalX - x) * step / dist;
  float cy = reached ? goalY : y + (goalY - y) * step / dist;
  if (Command_PlaceTest(inst, cx, cy, target, checkall)) {
    inst->SetDirection(Command_PointDirection(x, y, cx, cy));
    inst->SetPosition(cx, cy);
  }
  // True tells that the goal lay within this step, even when its place was taken and the instance
  // stayed where it was.
  return reached;
}

bool Command_MpLinearPath(CInstance* inst, CPath* path, float goalX, float goalY, float step, int32_t target,
                          bool checkall) {
  // A goal that is not a number would never be reached nor stop the walk.
  if (inst == nullptr || path == nullptr || !(step > 0) || !std::isfinite(goalX) || !std::isfinite(goalY)) return false;
  double dx = double(goalX) - inst->x, dy = double(goalY) - inst->y;
  Saved s = Keep(inst);
  StartPath(path, inst);
  // A walk of more points than a path may hold is refused before it starts,
  // leaving the start point alone.
  if (std::sqrt(dx * dx + dy * dy) / step + 2 > double(PATH_MAX_POINTS)) return false;
  CKeepAnswering pump(kStepsPerPump);
  for (;;) {
    float px = inst->x, py = inst->y;
    if (Command_MpLinearStep(inst, goalX, goalY, step, target, checkall)) {
      bool held = path->AddPoint(goalX, goalY, 100) >= 0;
      Restore(inst, s);
      return held;
    }
    // The walk ends when the step did not move the instance, the path takes no more points, or the
    // game closes. Testing the position first keeps a blocked step from adding the same point
    // twice.
    if ((inst->x == px && inst->y == py) || path->AddPoint(inst->x, inst->y, 100) < 0 || !pump.Go()) {
      Restore(inst, s);
      return false;
    }
  }
}

void Command_MpPotentialSettings(float maxrot, float rotstep, float ahead, bool onspot) {
  // Also refuses NaN: a step that never grows would loop for ever.
  g_Potential.maxrot = maxrot >= 1 ? maxrot : 1;
  g_Potential.rotstep = rotstep >= 1 ? rotstep : 1;
  g_Potential.ahead = ahead >= 1 ? ahead : 1;
  g_Potential.onspot = onspot;
}

void Command_MpPotentialGetSettings(float* maxrot, float* rotstep, float* ahead, bool* onspot) {
  *maxrot = g_Potential.maxrot;
  *rotstep = g_Potential.rotstep;
  *ahead = g_Potential.ahead;
  *onspot = g_Potential.onspot;
}

bool Command_MpPotentialTryDirection(float d, CInstance* inst, float step, int32_t target, bool checkall) {
  // An infinite angle would become NaN in fmod, and a NaN difference would pass the test against
  // maxrot.
  if (inst == nullptr || !std::isfinite(d)) return false;
  // Folded with fmod, which gives the same angle as adding or taking 360 over and over.
  float fd = std::fmod(d, 360.0f);
  if (fd <= 0) fd += 360.0f;
  if (fd >= 360.0f) fd -= 360.0f;
  float cur = std::isfinite(inst->direction) ? std::fmod(inst->direction, 360.0f) : 0.0f;
  if (cur < 0) cur += 360.0f;
  if (cur >= 360.0f) cur -= 360.0f;
  // The shorter way round counts: 350 and 10 differ by 340, which becomes 20.
  float diff = std::fabs(cur - fd);
  if (diff > 180.0f) diff = 360.0f - diff;
  if (diff > g_Potential.maxrot) return false;
  float ux = UnitX(d), uy = UnitY(d);
  // Testing the further place first turns the instance away before it stands against an obstacle.
  // With ahead 3 and step 4 the two tests are 12 and 4 units off; what lies between is not tested.
  float ahead = g_Potential.ahead * step;
  if (!Command_PlaceTest(inst, inst->x + ux * ahead, inst->y + uy * ahead, target, checkall)) return false;
  float nx = inst->x + ux * step, ny = inst->y + uy * step;
  if (!Command_PlaceTest(inst, nx, ny, target, checkall)) return false;
  inst->SetDirection(d);
  inst->SetPosition(nx, ny);
  return true;
}

bool Command_MpPotentialStep(CInstance* inst, float goalX, float goalY, float step, int32_t target, bool checkall) {
  if (inst == nullptr) return false;
  float x = inst->x, y = inst->y;
  if (x == goalX && y == goalY) return true;
  float dist = float(std::sqrt(double((y - goalY) * (y - goalY) + (x - goalX) * (x - goalX))));
  if (step >= dist) {
    if (Command_PlaceTest(inst, goalX, goalY, target, checkall)) {
      inst->SetDirection(Command_PointDirection(x, y, goalX, goalY));
      inst->SetPosition(goalX, goalY);
    }
    return true;
  }
  float d = Command_PointDirection(x, y, goalX, goalY);
  // Angles are tried from the goal direction outwards, so the smallest detour wins: with rotstep
  // 10 that is d, d - 10, d + 10 and so on to 170 either way. A successful move still answers
  // false, because the goal is not reached yet.
  for (float m = 0; m < 180.0f; m += g_Potential.rotstep) {
    if (Command_MpPotentialTryDirection(d - m, inst, step, target, checkall)) return false;
    if (Command_MpPotentialTryDirection(d + m, inst, step, target, checkall)) return false;
  }
  // No angle tried was both free and within maxrot of the current direction. Turning on the spot
  // brings other angles into reach of the next call.
  if (g_Potential.onspot) inst->SetDirection(inst->direction + g_Potential.maxrot);
  return false;
}

bool Command_MpPotentialPath(CInstance* inst, CPath* path, float goalX, float goalY, float step, float factor,
                             int32_t target, bool checkall) {
  if (inst == nullptr || path == nullptr || !(factor >= 1) || !std::isfinite(factor) || !(step > 0) ||
      !std::isfinite(goalX) || !std::isfinite(goalY))
    return false;
  Saved s = Keep(inst);
  StartPath(path, inst);
  float dx = goalX - inst->x, dy = goalY - inst->y;
  // The path may grow to factor times the straight distance: 200 units with factor 4 allow 800.
  float limit = float(std::sqrt(double(dx * dx + dy * dy))) * factor;
  float lastLen = -1;
  int32_t unchanged = 0;
  CKeepAnswering pump(kStepsPerPump);
  while (!Command_MpPotentialStep(inst, goalX, goalY, step, target, checkall)) {
    // The search also ends where the path can hold no more, or the game closes.
    bool giveUp = path->AddPoint(inst->x, inst->y, 100) < 0 || !pump.Go();
    float len = path->GetLength();
    if (giveUp || len > limit) {
      Restore(inst, s);
      return false;
    }
    // Steps that add no length, such as turns on the spot, get time to find a way out, but more
    // than 100 equal lengths in a row end the search.
    if (len == lastLen) {
      if (++unchanged > 100) {
        Restore(inst, s);
        return false;
      }
    } else {
      unchanged = 0;
    }
    lastLen = len;
  }
  bool held = path->AddPoint(goalX, goalY, 100) >= 0;
  Restore(inst, s);
  return held;
}
