/*
 * Carries out commands on rooms and instances. The room and game commands leave a room number or a
 * negative code in Run_PendingRoomCode and switch nothing themselves; restart, previous and next
 * pass through Command_RoomGoto for its checks. The instance commands act at once and may run
 * events, whose code can call back into these same commands. The destroying flag and the
 * g_ChangeDestroy chain keep such nested calls from running a Destroy event twice.
 */
#include "Files/Run/Run_Command.h"

#include <cmath>
#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

void Command_RoomGoto(int32_t n) {
  if (!Room_Exists(n)) {
    char message[64];
    snprintf(message, sizeof message, "Unexisting room number: %d", int(n));
    Error_Report(message, true);
    Run_PendingRoomCode = -400;
    return;
  }
  // Once the game is ending no room is built: the command changes nothing.
  if (Run_IsEnding()) return;
  // A later call before the code is acted on overwrites this one, so the last valid request wins.
  Run_PendingRoomCode = n;
  Run_TransitionKind = 0;
}

void Command_RoomRestart() { Command_RoomGoto(Run_CurrentRoomIndex); }
void Command_GameEnd() {
  Run_SetEnding(RUN_ENDING_GAME_END);
  Run_PendingRoomCode = -100;
}
// Ignored while the game is ending, so that a restart cannot replace the pending end code.
void Command_GameRestart() {
  if (!Run_IsEnding()) Run_PendingRoomCode = -200;
}

namespace {
void ReportNumber(const char* text, int32_t n, bool fatal) {
  char message[128];
  snprintf(message, sizeof message, "%s%d", text, int(n));
  Error_Report(message, fatal);
}
}  // namespace

CInstance* Command_InstanceCreate(int32_t object, float x, float y) {
  if (!Object_Exists(object)) {
    ReportNumber("Creating instance for non-existing object: ", object, false);
    return nullptr;
  }
  if (Run_CurrentRoom == nullptr) return nullptr;
  CInstance* inst = Run_CurrentRoom->CreateInstance(x, y, object);
  // The Create event may destroy the new instance, so the pointer returned can be to one already
  // marked deleted.
  PerformEvent_Instance(inst, inst, EV_CREATE, 0);
  inst->created = true;
  return inst;
}

namespace {
// The instances whose Destroy events instance_change is running, innermost
// first, and whether each was asked to be destroyed meanwhile: a change
// nested in another's Destroy event may destroy the outer instance.
struct SChangeDestroy {
  // Entries live on the stack of Command_InstanceChange, one for each nested Destroy event, and
  // are linked through outer.
  CInstance* inst;
  bool asked;
  SChangeDestroy* outer;
};
SChangeDestroy* g_ChangeDestroy = nullptr;
}  // namespace

void Command_InstanceDestroy(CInstance* inst) {
  if (inst == nullptr) return;
  if (inst->destroying) {
    // Its Destroy event is running; when instance_change runs it, the
    // instance goes once the event ends, with no second Destroy.
    for (SChangeDestroy* c = g_ChangeDestroy; c != nullptr; c = c->outer)
      if (c->inst == inst) c->asked = true;
    return;
  }
  // Set before the event runs: a destroy call from inside the Destroy event then returns early
  // instead of recursing.
  inst->destroying = true;
  PerformEvent_Instance(inst, inst, EV_DESTROY, 0);
  inst->MarkDeleted();
}

void Command_InstanceChange(CInstance* inst, int32_t object, bool perform) {
  if (inst == nullptr) return;
  if (!Object_Exists(object)) {
    ReportNumber("Asking to change into non-existing object: ", object, false);
    return;
  }
  if (inst->objectIndex == object) return;
  // An instance already being destroyed gets no second Destroy event here, but still changes
  // object and runs the new Create event.
  if (perform && !inst->destroying) {
    // Destroyed from that Destroy event, the instance is destroyed once and
    // never becomes the new object.
    SChangeDestroy change{inst, false, g_ChangeDestroy};
    g_ChangeDestroy = &change;
    inst->destroying = true;
    PerformEvent_Instance(inst, inst, EV_DESTROY, 0);
    // Unlinked before anything else, since the entry is a local that is gone once this function
    // returns.
    g_ChangeDestroy = change.outer;
    if (change.asked) {
      inst->MarkDeleted();
      return;
    }
    // Cleared so that the instance, as its new object, can later be destroyed with a Destroy event
    // of its own.
    inst->destroying = false;
  }
  inst->ChangeObject(object);
  if (perform) PerformEvent_Instance(inst, inst, EV_CREATE, 0);
}

void Command_InstanceSetSprite(CInstance* inst, int32_t sprite) {
  if (inst == nullptr) return;
  if (!Sprite_Exists(sprite)) {
    ReportNumber("Setting instance to non-existing sprite: ", sprite, false);
    return;
  }
  inst->SetSpriteIndex(sprite);
}

void Command_MoveSnap(CInstance* inst, float h, float v) {
  if (inst == nullptr) return;
  float nx = inst->x, ny = inst->y;
  // Halves go to the even multiple in the default rounding mode: with h 16, both x 24 (1.5) and x
  // 40 (2.5) land on 32.
  if (h > 0) nx = float(std::nearbyint(double(inst->x) / h) * h);
  if (v > 0) ny = float(std::nearbyint(double(inst->y) / v) * v);
  inst->SetPosition(nx, ny);
}

void Command_MoveWrap(CInstance* inst, bool horizontal, bool vertical) {
  if (inst == nullptr || Run_CurrentRoom == nullptr) return;
  float w = 0, h = 0;
  // Without a valid sprite the size stays 0 and the wrap is by the room size alone.
  if (CSprite* sp = Sprite_Exists(inst->sprite_index) ? Sprite_Get(inst->sprite_index) : nullptr) {
    w = float(sp->width) * inst->image_xscale;
    h = float(sp->height) * inst->image_yscale;
  }
  float nx = inst->x, ny = inst->y;
  float rw = float(Run_CurrentRoom->width), rh = float(Run_CurrentRoom->height);
  if (horizontal) {
    // In a room 640 wide with a 32 wide sprite, x -5 moving left becomes 667, and x 650 moving
    // right becomes -22. The speed test keeps the instance from being wrapped straight back from
    // there.
    if (inst->hspeed < 0 && nx < 0) nx = rw + nx + w;
    else if (inst->hspeed > 0 && nx >= rw) nx = nx - rw - w;
  }
  if (vertical) {
    if (inst->vspeed < 0 && ny < 0) ny = rh + ny + h;
    else if (inst->vspeed > 0 && ny >= rh) ny = ny - rh - h;
  }
  inst->SetPosition(nx, ny);
}

void Command_MoveTowardsPoint(CInstance* inst, float x, float y, float speed) {
  if (inst == nullptr) return;
  // The offset to the point gives the direction; SetSpeed comes last because until then the speed
  // is the distance.
  inst->SetHSpeed(x - inst->x);
  inst->SetVSpeed(y - inst->y);
  inst->SetSpeed(speed);
}

void Command_RoomGotoPrevious() {
  if (Run_CurrentRoomIndex == Room_First()) {
    Error_Report("Moving to previous room before the first room.", true);
    Run_PendingRoomCode = -400;
    return;
  }
  Command_RoomGoto(Room_Previous(Run_CurrentRoomIndex));
}

void Command_RoomGotoNext() {
  if (Run_CurrentRoomIndex == Room_Last()) {
    Error_Report("Moving to next room after the last room.", true);
    Run_PendingRoomCode = -400;
    return;
  }
  // Room_Next follows the room order, which need not be the index plus one.
  Command_RoomGoto(Room_Next(Run_CurrentRoomIndex));
}
