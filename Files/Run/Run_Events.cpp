/*
 * Turns input, timers, position, contact and time-line progress into events, one handler for each
 * kind. Most handlers go through Pass or a CWalk, which visits the instances listed for an event
 * type and subtype, and a test or callback decides who performs it. Collisions walk pairs of
 * objects instead, and time lines walk the room's active list. Mouse, window and joystick state
 * comes through g_Services, so Run_SetStepServices has to run before those handlers can do
 * anything. Events may destroy instances or objects, so state is looked up again after they run.
 */
#include "Files/Run/Run_Events.h"

#include <cmath>
#include <initializer_list>

#include "Files/Base/ProfileScope.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Run/Run_Walk.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Files/TimeLine/TimeLine_Main.h"

// Bits 0 and 1 mark the joysticks present; bit 16 asks for a new probe. It starts set, so the
// first Run_HandleJoystick probes.
uint32_t Run_JoystickStatus = 0x10000;

namespace {
SStepServices g_Services = {};
// Mouse positions from the last two completed reads in HandleMouse; the enter and leave events
// compare them.
int32_t g_MouseX = 0, g_MouseY = 0, g_PreviousMouseX = 0, g_PreviousMouseY = 0;

// One pass over list (type, subtype); `test` chooses which eligible
// instances get the event.
template <typename Test>
void Pass(int32_t type, int32_t subtype, Test test) {
  CWalk walk;
  walk.Listed(type, subtype, [&](CInstance* inst, const SWalkListed& listed) {
    if (test(inst)) listed.Perform(inst, walk.Stamp());
  });
}

void Pass(int32_t type, int32_t subtype) { CWalk().Perform(type, subtype); }

// A mask alone is enough: an instance with no sprite but a valid mask is still judged by its box,
// not its origin.
bool HasImage(const CInstance* inst) { return Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index); }

// The box is computed lazily, so this must come before any direct read of the bbox fields.
void Box(CInstance* inst) {
  if (inst->bboxDirty) inst->Compute_BoundingBox();
}

// All four edges count as inside.
bool PointIn(const CInstance* inst, double l, double t, double r, double b) {
  return inst->x >= l && inst->x <= r && inst->y >= t && inst->y <= b;
}

bool Contains(CInstance* inst, int32_t x, int32_t y) { return inst->CollisionPoint(float(x), float(y), true); }
}  // namespace

STARTUP_CODE void Run_SetStepServices(const SStepServices& services) { g_Services = services; }

void HandleStep(int32_t kind) {
  ProfilerScope scope(PROF_HandleStep);
  Pass(EV_STEP, kind);
}

void HandleAlarm() {
  ProfilerScope scope(PROF_HandleAlarm);
  // One stamp for the twelve lists: an instance made by an alarm event waits for the next step.
  CWalk walk;
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
    // An alarm fires on the step that brings it from 1 to 0. The next step takes it from 0 to -1,
    // where it rests without firing. The countdown is part of this walk, so only instances the
    // walk visits are counted down.
    walk.Listed(EV_ALARM, i, [&walk, i](CInstance* inst, const SWalkListed& listed) {
      if (inst->alarm[i] >= 0) --inst->alarm[i];
      if (inst->alarm[i] == 0) listed.Perform(inst, walk.Stamp());
    });
  }
}

void Run_HandleKeyboard() {
  bool anyHeld = false, anyPressed = false, anyReleased = false;
  for (int32_t key = 8; key <= 255; ++key) {
    bool pressed = IO_KeyPressed(key);
    // A key reported as pressed counts as held even if it is no longer down, so its keyboard event
    // comes before its key press event.
    if (IO_KeyDown(key) || pressed) {
      anyHeld = true;
      Pass(EV_KEYBOARD, key);
      if (pressed) {
        anyPressed = true;
        Pass(EV_KEYPRESS, key);
      }
    }
    if (IO_KeyReleased(key)) {
      anyReleased = true;
      Pass(EV_KEYRELEASE, key);
    }
  }
  // Subtype 1 stands for any key and 0 for none. One of the two runs for each of the three types,
  // after all the single keys.
  Pass(EV_KEYBOARD, anyHeld ? 1 : 0);
  Pass(EV_KEYPRESS, anyPressed ? 1 : 0);
  Pass(EV_KEYRELEASE, anyReleased ? 1 : 0);
}

void Joystick_Probe() {
  for (int32_t j = 0; j < 2; ++j) {
    bool present = g_Services.joystickPresent != nullptr && g_Services.joystickPresent(j);
    if (present) Run_JoystickStatus |= 1u << j; else Run_JoystickStatus &= ~(1u << j);
  }
}

void Run_HandleJoystick() {
  if (Run_JoystickStatus & 0x10000) {
    // The request is cleared first, so that a status of 0 below means no joystick is present.
    Run_JoystickStatus &= ~0x10000u;
    Joystick_Probe();
  }
  if (Run_JoystickStatus == 0) return;
  for (int32_t j = 0; j < 2; ++j) {
    uint32_t x = 0, y = 0, buttons = 0;
    if (!(Run_JoystickStatus & (1u << j)) || g_Services.joystickRead == nullptr ||
        !g_Services.joystickRead(j, &x, &y, &buttons))
      continue;
    // Directions take base to base + 3 and buttons base + 5 to base + 12: 16 to 19 and 21 to 28
    // for the first joystick, 31 to 34 and 36 to 43 for the second. Axis values from 20000 to
    // 44000 count as centred, and a diagonal runs two passes.
    int32_t base = j == 0 ? 16 : 31;
    if (x < 20000) Pass(EV_MOUSE, base);
    if (x > 44000) Pass(EV_MOUSE, base + 1);
    if (y < 20000) Pass(EV_MOUSE, base + 2);
    if (y > 44000) Pass(EV_MOUSE, base + 3);
    for (int32_t b = 1; b <= 8; ++b)
      if (buttons & (1u << (b - 1))) Pass(EV_MOUSE, base + 4 + b);
  }
}

void HandleMouse() {
  ProfilerScope scope(PROF_HandleMouse);
  if (g_Services.windowVisible == nullptr || !g_Services.windowVisible() || g_Services.roomMouse == nullptr) return;
  // The old position must be saved before roomMouse overwrites it, or enter and leave could never
  // fire.
  g_PreviousMouseX = g_MouseX;
  g_PreviousMouseY = g_MouseY;
  g_Services.roomMouse(&g_MouseX, &g_MouseY);
  auto local = [](CInstance* inst) { return Contains(inst, g_MouseX, g_MouseY); };
  bool any = false;
  // Each button has an event for instances under the mouse and one without that test: button 2
  // held runs subtypes 1 and 51.
  for (int32_t button = 1; button <= 3; ++button) {
    if (!(IO_MouseDown(button, 0) || IO_MousePressed(button, 0))) continue;
    any = true;
    Pass(EV_MOUSE, button - 1, local);
    Pass(EV_MOUSE, 49 + button);
  }
  // The no-button event runs only when none of the three is held or pressed.
  if (!any) Pass(EV_MOUSE, 3, local);
  for (int32_t button = 1; button <= 3; ++button) {
    if (!IO_MousePressed(button, 0)) continue;
    Pass(EV_MOUSE, 3 + button, local);
    // This runs once for each button pressed, so two buttons in one step run it twice.
    Pass(EV_MOUSE, 12);
    Pass(EV_MOUSE, 52 + button);
  }
  for (int32_t button = 1; button <= 3; ++button) {
    if (!IO_MouseReleased(button, 0)) continue;
    Pass(EV_MOUSE, 6 + button, local);
    Pass(EV_MOUSE, 13);
    Pass(EV_MOUSE, 55 + button);
  }
  // Both points are tested against the instance as it stands now. While the mouse rests they are
  // equal, so an instance moving under it gets neither enter nor leave.
  Pass(EV_MOUSE, 10, [](CInstance* inst) {
    return Contains(inst, g_MouseX, g_MouseY) && !Contains(inst, g_PreviousMouseX, g_PreviousMouseY);
  });
  Pass(EV_MOUSE, 11, [](CInstance* inst) {
    return Contains(inst, g_PreviousMouseX, g_PreviousMouseY) && !Contains(inst, g_MouseX, g_MouseY);
  });
  if (IO_WheelUp(0)) Pass(EV_MOUSE, 60);
  if (IO_WheelDown(0)) Pass(EV_MOUSE, 61);
}

void HandleOther() {
  ProfilerScope scope(PROF_HandleOther);
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  double w = room->width, h = room->height;
  // Fires once on the way out: outsideRoom blocks repeats until the instance is found inside
  // again. Touching an edge is still inside, so in a room 640 wide a bbox_left of 640 does not
  // fire but 641 does.
  Pass(EV_OTHER, 0, [&](CInstance* inst) {
    bool inside;
    if (HasImage(inst)) {
      Box(inst);
      inside = inst->bbox_right >= 0 && inst->bbox_left <= w && inst->bbox_bottom >= 0 && inst->bbox_top <= h;
    } else {
      inside = PointIn(inst, 0, 0, w, h);
    }
    if (inside) {
      inst->outsideRoom = false;
      return false;
    }
    bool fire = !inst->outsideRoom;
    inst->outsideRoom = true;
    return fire;
  });
  // No flag here: the event repeats on each step that the box is not wholly inside the room.
  Pass(EV_OTHER, 1, [&](CInstance* inst) {
    if (!HasImage(inst)) return !PointIn(inst, 0, 0, w, h);
    Box(inst);
    return !(inst->bbox_left >= 0 && inst->bbox_right <= w && inst->bbox_top >= 0 && inst->bbox_bottom <= h);
  });
  if (!room->viewsEnabled) return;
  // The first round is for boxes wholly outside a view (40 + view), the second for boxes not
  // wholly inside it (50 + view).
  for (int32_t boundary = 0; boundary < 2; ++boundary) {
    CWalk walk;
    for (int32_t j = 0; j < ROOM_VIEW_COUNT; ++j) {
      const SView& v = room->views[j];
      if (!v.visible) continue;
      double l = std::nearbyint(v.xview), t = std::nearbyint(v.yview);
      // The far edges are rounded from the sum, not from the rounded near edge: with the default
      // rounding mode, xview 0.5 and wview 1 give 0 and 2.
      double r = std::nearbyint(v.xview + v.wview), b = std::nearbyint(v.yview + v.hview);
      int32_t subtype = (boundary ? 50 : 40) + j;
      walk.Listed(EV_OTHER, subtype, [&](CInstance* inst, const SWalkListed& listed) {
        bool ok;
        if (HasImage(inst)) {
          Box(inst);
          ok = boundary ? (inst->bbox_left >= l && inst->bbox_right <= r && inst->bbox_top >= t && inst->bbox_bottom <= b)
                        : (inst->bbox_right >= l && inst->bbox_left <= r && inst->bbox_bottom >= t && inst->bbox_top <= b);
        } else {
          ok = PointIn(inst, l, t, r, b);
        }
        if (!ok) listed.Perform(inst, walk.Stamp());
      });
    }
  }
}

void Run_PerformOtherEvents(int32_t subtype) {
  // Subtypes not named here are ignored.
  switch (subtype) {
    case 60: case 61: case 62: case 63: case 64: case 66: case 67: case 69: case 70: case 71: case 72: case 73: case 74:
    case 75:
      break;
    default:
      return;
  }
  CWalk().Listed(EV_OTHER, subtype, [subtype](CInstance* inst, const SWalkListed&) {
    // Once the game is ending no other instance's event starts.
    if (Run_EventsMayStart()) PerformEvent(inst, inst, inst->objectIndex, EV_OTHER, subtype);
  });
}

void Run_PerformNetworkEvent(bool dataEvent) {
  constexpr int32_t kNetworking = NETWORK_EVENT_CODE;
  CWalk().Listed(EV_OTHER, kNetworking, [dataEvent](CInstance* inst, const SWalkListed&) {
    if (dataEvent && Run_EventsMayStart())
      PerformEvent(inst, inst, inst->objectIndex, EV_OTHER, kNetworking);
    else
      PerformEvent_Instance(inst, inst, EV_OTHER, kNetworking);
  });
}

void HandleCollision() {
  ProfilerScope scope(PROF_HandleCollision);
  CObjectListsHold hold;
  int32_t pairs = 0;
  const SCollisionPair* list = ObjectLists_Pairs(&pairs);
  for (int32_t p = 0; p < pairs; ++p) {
    // Objects are fetched again by index for each pair, since events of an earlier pair may have
    // deleted them.
    CObject* A = Object_Get(list[p].first);
    CObject* B = Object_Get(list[p].second);
    if (A == nullptr || B == nullptr || A->instances.First == nullptr) continue;
    CWalk walk;
    // The lookups after each event are needed only once this number has changed.
    const uint32_t generation = Object_EventsGeneration;
    walk.Object(A, [&](CInstance* a) {
      // B's instances that collide with a, in B's list order, each found
      // through the broad phase as things stand after the events before it;
      // a that its events destroyed or deactivated hears no more of them.
      for (CInstance* b = nullptr;
           walk.Eligible(a) && (b = Command_NextCollision(a, B, b, Walk_Eligible, walk.Stamp())) != nullptr;) {
        // If either is solid, both go back to where they stood before moving, path position
        // included, before their events run.
        if (a->solid || b->solid) {
          for (CInstance* i : {a, b}) {
            i->SetPosition(i->xprevious, i->yprevious);
            i->SetPathPosition(i->path_positionprevious);
          }
        }
        PerformEvent_Instance(a, b, EV_COLLISION, b->objectIndex);
        // a's event may have destroyed or deactivated b.
        if (walk.Eligible(b)) PerformEvent_Instance(b, a, EV_COLLISION, a->objectIndex);
        // The move is then made again with the speeds the events left. From an xprevious of 100
        // and with no path, an hspeed set to -4 gives 96. If the two still overlap, both go back
        // once more. Solidity is read anew because an event may have changed it.
        if (a->solid || b->solid) {
          for (CInstance* i : {a, b}) {
            i->StepPath();
            i->SetPosition(float(double(i->x) + i->hspeed), float(double(i->y) + i->vspeed));
          }
          if (a->Collision(b, true)) {
            for (CInstance* i : {a, b}) {
              i->SetPosition(i->xprevious, i->yprevious);
              i->SetPathPosition(i->path_positionprevious);
            }
          }
        }
        if (generation != Object_EventsGeneration && Object_Get(list[p].second) != B) break;
      }
      // A deleted object's instances are no longer its own.
      return !(generation != Object_EventsGeneration && Object_Get(list[p].first) != A);
    });
  }
}

void Run_HandleTimelines() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  CWalk walk;
  walk.List(room->active.first, [&walk](CInstance* inst) {
    if (!inst->timeline_running || inst->timeline_index < 0 || !Run_EventsMayStart()) return;
    CTimeLine* t = TimeLine_Get(inst->timeline_index);
    if (t == nullptr || t->GetCount() == 0) return;
    int32_t index = inst->timeline_index;
    // Position and speed are fixed for this step here; a speed changed by a moment counts from the
    // next step.
    float p = inst->timeline_position, s = inst->timeline_speed;
    // A moment may clear, delete or add moments or delete the time line: the
    // next moment is found again by time after each one has run.
    // A moment that puts the instance on another time line ends this one's
    // moments for the instance.
    auto Switched = [inst, index]() { return inst->timeline_index != index; };
    // A moment that destroys or deactivates the instance ends its moments.
    auto Goes = [&]() { return !Switched() && walk.Eligible(inst); };
    if (s >= 0) {
      // At speed 0 the range runs from the previous position to the present one, so moving the
      // position by hand from 3 to 5 runs the moments at 3 and 4. An unmoved position gives an
      // empty range.
      double from = s == 0 ? double(inst->timeline_prevposition) : double(p);
      double to = s == 0 ? double(p) : double(p) + double(s);
      // The end index is recomputed each round because a moment may add or remove others.
      for (int32_t m = t->FirstAtOrAfter(from); t != nullptr && m < t->FirstAtOrAfter(to);) {
        double time = t->GetTime(m);
        TimeLine_PerformMoment(inst, inst, index, m);
        t = Goes() ? TimeLine_Get(index) : nullptr;
        if (t != nullptr) m = t->FirstAtOrAfter(time + 0.5);
      }
    } else {
      // Backwards every moment in (p + s, p] runs, latest first, as forwards
      // every moment in [p, p + s) does: bounding the walk by the first moment
      // at or after p + s instead would skip that moment, and with moments
      // further apart than one step every moment.
      const double low = double(p) + double(s);
      // From 5 at speed -1, the moment at 5 runs and the one at 4 waits for the next step.
      for (int32_t m = t->LastAtOrBefore(p); t != nullptr && m >= 0 && t->GetTime(m) > low;) {
        double time = t->GetTime(m);
        TimeLine_PerformMoment(inst, inst, index, m);
        t = Goes() ? TimeLine_Get(index) : nullptr;
        if (t != nullptr) m = t->LastAtOrBefore(time - 0.5);
      }
    }
    // The new time line starts where the moment left the position.
    if (Switched()) {
      inst->timeline_prevposition = p;
      return;
    }
    // The moments may have deleted the time line.
    t = TimeLine_Get(index);
    // A position that a moment changed is kept; otherwise it advances by the speed read at the
    // start.
    if (inst->timeline_position == p) inst->timeline_position = float(double(p) + double(s));
    inst->timeline_prevposition = p;
    if (inst->timeline_loop && t != nullptr && t->GetCount() > 0) {
      double lastTime = t->GetTime(t->GetCount() - 1);
      // The test is strict so that the last moment gets its turn: with the last at 10 and speed 1,
      // arriving at 10 stays there, and the next step runs it and wraps from 11 to 0.
      if (s >= 0 && inst->timeline_position > lastTime) inst->timeline_position = 0;
      if (s < 0 && inst->timeline_position < 0) inst->timeline_position = float(lastTime);
    }
  });
}
