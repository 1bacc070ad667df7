/*
 * Carries out the script calls that find, create, copy, change, destroy and switch instances on or
 * off, and those for rooms, sleeping, transitions and saved games. Many just unpack their
 * arguments and hand over to a Command_ routine; finding, copying and activation have their logic
 * here. Activation works in two stages: the instance's flag changes at once and the instance joins
 * Run_ActivationChangeQueue, while its move between the room's lists waits until that queue is
 * drained. Code here therefore walks both lists and goes by the flag. The Direct_ functions serve
 * compiled code and some of the built-ins alike.
 */
#include "Files/Function/Function_Instance.h"

#include <cmath>
#include <initializer_list>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Motion/Motion_Planning.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// No instance becomes TARGET_NOONE, so the Command_ searches can pass their null results straight
// in.
void SetId(ScriptValue* result, CInstance* inst) { Result_SetReal(result, inst != nullptr ? inst->id : TARGET_NOONE); }

// Every instance of the room, active list then deactivated list, so that an
// instance whose flag changed this step is found by its flag.
template <typename Fn>
void ForEachInRoom(Fn fn) {
  if (Run_CurrentRoom == nullptr) return;
  for (SInstanceList* list : {&Run_CurrentRoom->active, &Run_CurrentRoom->deactivated}) {
    for (CInstance* inst = list->first; inst != nullptr;) {
      // Read before the callback runs, so the walk does not depend on the links of an instance the
      // callback has touched.
      CInstance* next = inst->next;
      // Instances marked deleted can still be linked in the lists and are passed over.
      if (!inst->deleted) fn(inst);
      inst = next;
    }
  }
}

// The flag changes now but the instance stays in its present list until the queue is drained.
// Until then flag and list may disagree, and the flag is the one to believe.
void Deactivate(CInstance* inst) {
  Run_ActivationChangeQueue.AddUnique(inst);
  inst->deactivated = true;
}
// The reverse of Deactivate, under the same delay. It may follow Deactivate within one call, as
// when the caller is spared: the flag then ends up false while the instance remains queued.
void Activate(CInstance* inst) {
  Run_ActivationChangeQueue.AddUnique(inst);
  inst->deactivated = false;
}

// In one of the current room's lists. The id hash also holds the deactivated
// instances of a persistent room left behind: those wait for their own room.
bool InCurrentRoom(const CInstance* inst) {
  return Run_CurrentRoom != nullptr &&
         (inst->list == &Run_CurrentRoom->active || inst->list == &Run_CurrentRoom->deactivated);
}

// Matches the object itself and its descendants, so naming a parent object also takes in instances
// of its children. An instance without an object record can match by index alone.
bool OfObject(const CInstance* inst, int32_t obj) {
  return inst->objectIndex == obj || (inst->object != nullptr && inst->object->HasAncestor(obj));
}

// --- Queries

BUILTIN(F_InstanceNumber) { Result_SetReal(result, Direct_InstanceNumber(self, other, Argument_GetRound(args, 0))); }
BUILTIN(F_InstanceExists) { Result_SetReal(result, Direct_InstanceExists(self, other, Argument_GetTrunc(args, 0))); }

BUILTIN(F_InstanceFind) {
  // The second argument counts matches from 0.
  int32_t obj = Argument_GetTrunc(args, 0), n = Argument_GetTrunc(args, 1);
  Result_SetReal(result, TARGET_NOONE);
  if (n < 0) return;
  if (obj >= INSTANCE_ID_BASE) {
    CInstance* inst = CInstance_Hash_Find(obj);
    // An id names a single instance, so n = 0 is the one position that can succeed.
    if (n == 0 && Command_Usable(inst)) Result_SetReal(result, inst->id);
    return;
  }
  // Negative numbers other than TARGET_ALL find nothing here; self and other are not looked up.
  if (obj != TARGET_ALL && obj < 0) return;
  int32_t k = 0;
  // The test counts the candidates it is shown and accepts number n. For n = 2 it refuses those
  // counted 0 and 1 and takes the third; with fewer than three candidates the search ends in null.
  CInstance* found = Command_FindCandidate(obj, [&](CInstance*) { return k++ == n; });
  SetId(result, found);
}

// This and the next three routines differ in the search they call. Null answers become
// TARGET_NOONE, and instance_place also passes self, the instance being tried at the position.
BUILTIN(F_InstancePosition) {
  SetId(result,
        Command_InstancePosition(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetTrunc(args, 2)));
}
BUILTIN(F_InstanceNearest) {
  SetId(result,
        Command_InstanceNearest(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetTrunc(args, 2)));
}
BUILTIN(F_InstanceFurthest) {
  SetId(result,
        Command_InstanceFurthest(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetTrunc(args, 2)));
}
BUILTIN(F_InstancePlace) {
  SetId(result, Command_InstancePlace(self, Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                      Argument_GetTrunc(args, 2)));
}

// --- Changes

bool IsNumber(const ScriptValue& v) {
  return v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_INT64;
}

BUILTIN(F_InstanceCreate) {
  // Set first so that a short argument list and a wrong type both answer -1, the same value
  // Direct_InstanceCreate gives on failure.
  Result_SetReal(result, -1);
  if (argc < 3) return;
  // Only numbers make a place and an object; any other kind would end the game.
  for (int i = 0; i < 3; ++i) {
    if (!IsNumber(args[i])) {
      Error_Report("instance_create( ) error: Illegal type", false);
      return;
    }
  }
  Result_SetReal(result, Direct_InstanceCreate(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1),
                                               Argument_GetTrunc(args, 2)));
}

BUILTIN(F_InstanceCopy) {
  // The answer when there is no calling instance or no room to copy into.
  Result_SetReal(result, TARGET_NOONE);
  if (self == nullptr || Run_CurrentRoom == nullptr) return;
  CInstance* copy = Run_CurrentRoom->CreateInstance(self->x, self->y, self->objectIndex);
  // Kept aside because CopyFrom overwrites it with self's id; without the restore two instances
  // would carry the same id.
  int32_t id = copy->id;
  // Every field of self, its object lists joined; then its own id again.
  copy->CopyFrom(self, true);
  copy->id = id;
  // Sorted into place by the depth it copied.
  Run_DepthChangeQueue.AddUnique(copy);
  // The Create event runs on request: a missing or false argument leaves it out, and the copy then
  // keeps the created state it took from self.
  if (argc >= 1 && Argument_GetFlag(args, 0)) {
    PerformEvent_Instance(copy, copy, EV_CREATE, 0);
    copy->created = true;
  }
  // The saved id is returned, so the answer does not depend on what the Create event did to the
  // copy.
  Result_SetReal(result, id);
}

// From here to position_change the routines only convert arguments; the work and its checks belong
// to the Command_ routines.
BUILTIN(F_InstanceChange) { Command_InstanceChange(self, Argument_GetTrunc(args, 0), Argument_GetFlag(args, 1)); }
BUILTIN(F_InstanceDestroy) { Command_InstanceDestroy(self); }
BUILTIN(F_InstanceSprite) { Command_InstanceSetSprite(self, Argument_GetTrunc(args, 0)); }
BUILTIN(F_PositionDestroy) { Command_PositionDestroy(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)); }
BUILTIN(F_PositionChange) {
  Command_PositionChange(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1), Argument_GetTrunc(args, 2),
                         Argument_GetFlag(args, 3));
}

// --- Activation

BUILTIN(F_InstanceDeactivateAll) {
  ForEachInRoom([](CInstance* inst) {
    if (!inst->deactivated) Deactivate(inst);
  });
  // The caller is switched off with the rest and then switched on again if the argument asks for
  // it, which leaves it queued with its flag false.
  if (Argument_GetFlag(args, 0) && self != nullptr && !self->deleted) Activate(self);
}

BUILTIN(F_InstanceDeactivateObject) {
  int32_t obj = Argument_GetRound(args, 0);
  // -1 stands for the calling instance and -2 for the other one. Both are settled before the
  // number is tried as an id or an object.
  if (obj == -1 || obj == -2) {
    if (CInstance* inst = obj == -1 ? self : other) Deactivate(inst);
    return;
  }
  // Numbers from INSTANCE_ID_BASE upwards are instance ids; lower ones are object numbers.
  if (obj >= INSTANCE_ID_BASE) {
    CInstance* inst = CInstance_Hash_Find(obj);
    if (Command_Usable(inst)) Deactivate(inst);
    return;
  }
  // An object number that does not exist ends the call before the room is walked.
  if (obj != TARGET_ALL && !Object_Exists(obj)) return;
  ForEachInRoom([&](CInstance* inst) {
    // Instances already switched off are skipped and so not queued again.
    if (!inst->deactivated && (obj == TARGET_ALL || OfObject(inst, obj))) Deactivate(inst);
  });
}

BUILTIN(F_InstanceActivateAll) {
  // Both lists are needed: an instance switched off earlier in this step may still sit in the
  // active list.
  ForEachInRoom([](CInstance* inst) {
    if (inst->deactivated) Activate(inst);
  });
}

BUILTIN(F_InstanceActivateObject) {
  int32_t obj = Argument_GetRound(args, 0);
  if (obj == -1 || obj == -2) {
    CInstance* inst = obj == -1 ? self : other;
    if (inst != nullptr && !inst->deleted) Activate(inst);
    return;
  }
  if (obj >= INSTANCE_ID_BASE) {
    CInstance* inst = CInstance_Hash_Find(obj);
    // Finding the id in the hash is not enough, since the instance may belong to a persistent room
    // that is not the current one.
    if (inst != nullptr && inst->deactivated && !inst->deleted && InCurrentRoom(inst)) Activate(inst);
    return;
  }
  // No test that the object exists is needed: a number no instance carries just matches nothing.
  ForEachInRoom([&](CInstance* inst) {
    if (inst->deactivated && (obj == TARGET_ALL || OfObject(inst, obj))) Activate(inst);
  });
}

// Edges in room coordinates. The inside flag tells whether instances touching the rectangle are
// chosen, or those lying clear of it.
struct Region {
  float left, top, right, bottom;
  bool inside;
};
// Passes the rectangle from SetRegion to Selected. Each region built-in fills it before its walk,
// so values from an earlier call are not reused.
Region g_Region = {};

// Instances with a sprite or a mask are judged by their bounding box, others by their position
// alone.
bool Selected(CInstance* inst) {
  bool outside;
  if (Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index)) {
    // Brought up to date first, because the comparison below reads the stored box.
    inst->Compute_BoundingBox();
    // The comparisons are strict, so touching counts as inside: with a region from 0 to 100, a box
    // whose left edge is exactly 100 is not outside.
    outside = g_Region.left > inst->bbox_right || inst->bbox_left > g_Region.right ||
              g_Region.top > inst->bbox_bottom || inst->bbox_top > g_Region.bottom;
  } else {
    outside = g_Region.left > inst->x || inst->x > g_Region.right || g_Region.top > inst->y ||
              inst->y > g_Region.bottom;
  }
  // With inside true, an instance is chosen when outside is false; with inside false, it is chosen
  // when outside is true.
  return outside != g_Region.inside;
}

void SetRegion(const ScriptValue* args) {
  float l = Argument_GetFloat(args, 0), t = Argument_GetFloat(args, 1);
  // The script gives a width and a height, stored here as edges: left 100 and width 50 give right
  // 150.
  g_Region = {l, t, l + Argument_GetFloat(args, 2), t + Argument_GetFloat(args, 3), Argument_GetFlag(args, 4)};
}

BUILTIN(F_InstanceDeactivateRegion) {
  SetRegion(args);
  ForEachInRoom([](CInstance* inst) {
    if (!inst->deactivated && Selected(inst)) Deactivate(inst);
  });
  // The caller is switched back on if it is off at this point, whether this call did that or an
  // earlier one.
  if (Argument_GetFlag(args, 5) && self != nullptr && !self->deleted && self->deactivated) Activate(self);
}

BUILTIN(F_InstanceActivateRegion) {
  // Takes the same five leading arguments as the deactivating routine; there is no sixth one to
  // spare the caller.
  SetRegion(args);
  ForEachInRoom([](CInstance* inst) {
    if (inst->deactivated && Selected(inst)) Activate(inst);
  });
}

// --- Rooms and game

BUILTIN(F_RoomGoto) { Command_RoomGoto(Argument_GetRound(args, 0)); }
BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
BUILTIN(F_RoomGotoPrevious) { Command_RoomGotoPrevious(); }
BUILTIN(F_RoomGotoNext) { Command_RoomGotoNext(); }
BUILTIN(F_RoomPrevious) {
  int32_t n = Argument_GetRound(args, 0);
  // The first room has no room before it and answers -1, as does a number that names no room.
  // F_RoomNext mirrors this at the last room.
  Result_SetReal(result, Room_Exists(n) && n != Room_First() ? Room_Previous(n) : -1);
}
BUILTIN(F_RoomNext) {
  int32_t n = Argument_GetRound(args, 0);
  Result_SetReal(result, Room_Exists(n) && n != Room_Last() ? Room_Next(n) : -1);
}

// A blocking wait inside the step; the clock caps it at 3 seconds.
BUILTIN(F_Sleep) {
  // Milliseconds to whole microseconds: 2.5 becomes 2500.
  double us = std::nearbyint(Argument_GetReal(args, 0) * 1000.0);
  // Written as a negated comparison so that a NaN returns here as well as zero and negative times.
  if (!(us > 0)) return;
  // The limit is applied while the value is still a double, so a huge or infinite time is not
  // converted to an integer.
  Timing_Sleep(us < 3000000.0 ? int64_t(us) : int64_t(3000000));
}
BUILTIN(F_GameEnd) { Command_GameEnd(); }
BUILTIN(F_GameRestart) { Command_GameRestart(); }

// Transitions: user kinds are recorded against a built-in or script.
BUILTIN(F_TransitionDefine) {
  Result_SetReal(result, 0);
  // The kind must be exactly a real, so integer kinds are refused too. The count is tested before
  // args is read.
  if (argc != 2 || args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_STRING || args[1].str == nullptr) {
    Error_Report("Incorrect argument type", false);
    return;
  }
  Result_SetReal(result, Transition_Define(Argument_GetRound(args, 0), args[1].str) ? 1 : 0);
}
BUILTIN(F_TransitionExists) { Result_SetReal(result, TransFunctionExists(Argument_GetRound(args, 0)) ? 1 : 0); }

// The saved-game built-ins answer -1 whatever happens; a wrong argument list
// does nothing, and their own failures are logged by the saved-game module.
bool OneString(int32_t argc, const ScriptValue* args) {
  // The count comes first so that args[0] is not read from an empty list. The text test lets
  // callers pass the string on directly.
  return argc == 1 && args[0].Kind() == VALUE_STRING && args[0].str != nullptr;
}
bool OneReal(int32_t argc, const ScriptValue* args) { return argc == 1 && args[0].Kind() == VALUE_REAL; }
BUILTIN(F_GameSave) {
  Result_SetReal(result, -1);
  if (OneString(argc, args)) Game_Save(args[0].str);
}
BUILTIN(F_GameLoad) {
  Result_SetReal(result, -1);
  if (OneString(argc, args)) Game_Load(args[0].str);
}
BUILTIN(F_GameSaveBuffer) {
  Result_SetReal(result, -1);
  if (OneReal(argc, args)) Game_SaveBuffer(Argument_GetRound(args, 0));
}
BUILTIN(F_GameLoadBuffer) {
  Result_SetReal(result, -1);
  if (OneReal(argc, args)) Game_LoadBuffer(Argument_GetRound(args, 0));
}

// The area in its fixed order; the motion routines come from Function_Motion.
const SBuiltinEntry kGameFunctions[] = {
    {"move_random", MotionBuiltin::F_MoveRandom, 2}, {"place_free", MotionBuiltin::F_PlaceFree, 2},
    {"place_empty", MotionBuiltin::F_PlaceEmpty, 2}, {"place_meeting", MotionBuiltin::F_PlaceMeeting, 3},
    {"place_snapped", MotionBuiltin::F_PlaceSnapped, 2}, {"move_snap", MotionBuiltin::F_MoveSnap, 2},
    {"move_towards_point", MotionBuiltin::F_MoveTowardsPoint, 3}, {"move_contact", MotionBuiltin::F_MoveContact, 1},
    {"move_contact_solid", MotionBuiltin::F_MoveContactSolid, 2},
    {"move_contact_all", MotionBuiltin::F_MoveContactAll, 2},
    {"move_outside_solid", MotionBuiltin::F_MoveOutsideSolid, 2},
    {"move_outside_all", MotionBuiltin::F_MoveOutsideAll, 2}, {"move_bounce", MotionBuiltin::F_MoveBounceSolid, 1},
    {"move_bounce_solid", MotionBuiltin::F_MoveBounceSolid, 1},
    {"move_bounce_all", MotionBuiltin::F_MoveBounceAll, 1}, {"move_wrap", MotionBuiltin::F_MoveWrap, 3},
    {"motion_set", MotionBuiltin::F_MotionSet, 2}, {"motion_add", MotionBuiltin::F_MotionAdd, 2},
    {"distance_to_point", MotionBuiltin::F_DistanceToPoint, 2},
    {"distance_to_object", MotionBuiltin::F_DistanceToObject, 1}, {"path_start", MotionBuiltin::F_PathStart, 4},
    {"path_end", MotionBuiltin::F_PathEnd, 0}, {"mp_linear_step", MotionBuiltin::F_MpLinearStep, 4},
    {"mp_linear_path", MotionBuiltin::F_MpLinearPath, 5},
    {"mp_linear_step_object", MotionBuiltin::F_MpLinearStepObject, 4},
    {"mp_linear_path_object", MotionBuiltin::F_MpLinearPathObject, 5},
    {"mp_potential_settings", MotionBuiltin::F_MpPotentialSettings, 4},
    {"mp_potential_step", MotionBuiltin::F_MpPotentialStep, 4},
    {"mp_potential_path", MotionBuiltin::F_MpPotentialPath, 6},
    {"mp_potential_step_object", MotionBuiltin::F_MpPotentialStepObject, 4},
    {"mp_potential_path_object", MotionBuiltin::F_MpPotentialPathObject, 6},
    {"mp_grid_create", MotionBuiltin::F_MpGridCreate, 6}, {"mp_grid_destroy", MotionBuiltin::F_MpGridDestroy, 1},
    {"mp_grid_clear_all", MotionBuiltin::F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", MotionBuiltin::F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", MotionBuiltin::F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", MotionBuiltin::F_MpGridAddCell, 3}, {"mp_grid_get_cell", MotionBuiltin::F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", MotionBuiltin::F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", MotionBuiltin::F_MpGridAddInstances, 3},
    {"mp_grid_path", MotionBuiltin::F_MpGridPath, 7}, {"mp_grid_draw", MotionBuiltin::F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", MotionBuiltin::F_MpGridToDsGrid, 2},
    {"collision_point", MotionBuiltin::F_CollisionPoint, 5},
    {"collision_rectangle", MotionBuiltin::F_CollisionRectangle, 7},
    {"collision_circle", MotionBuiltin::F_CollisionCircle, 6},
    {"collision_ellipse", MotionBuiltin::F_CollisionEllipse, 7},
    {"collision_line", MotionBuiltin::F_CollisionLine, 7}, {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1}, {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3}, {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3}, {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3}, {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2}, {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1}, {"position_empty", MotionBuiltin::F_PositionEmpty, 2},
    {"position_meeting", MotionBuiltin::F_PositionMeeting, 3}, {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4}, {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0}, {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5}, {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0}, {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1}, {"room_next", F_RoomNext, 1}, {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0}, {"game_restart", F_GameRestart, 0}, {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1}, {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1}, {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1}, {"sleep", F_Sleep, 1},
    {"point_in_rectangle", MotionBuiltin::F_PointInRectangle, 6},
    {"point_in_triangle", MotionBuiltin::F_PointInTriangle, 8},
    {"point_in_circle", MotionBuiltin::F_PointInCircle, 5},
    {"rectangle_in_rectangle", MotionBuiltin::F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", MotionBuiltin::F_RectangleInTriangle, 10},
    {"rectangle_in_circle", MotionBuiltin::F_RectangleInCircle, 7},
};

}  // namespace

// Self and other are resolved here because Command_InstanceNumber is not given them; each counts
// as 1 or 0.
int32_t Direct_InstanceNumber(CInstance* self, CInstance* other, int32_t obj) {
  if (obj == -1) return Command_Usable(self) ? 1 : 0;
  if (obj == -2) return Command_Usable(other) ? 1 : 0;
  return Command_InstanceNumber(obj);
}

// The order of the tests matters: the special negative values come before the general refusal of
// negatives, and ids before object numbers, so each later test can rely on the range that is left.
bool Direct_InstanceExists(CInstance* self, CInstance* other, int32_t obj) {
  if (obj == -1) return Command_Usable(self);
  if (obj == -2) return Command_Usable(other);
  // The test accepts the first candidate it is shown, so the search asks whether there is one at
  // all without counting.
  if (obj == TARGET_ALL) return Command_FindCandidate(TARGET_ALL, [](CInstance*) { return true; }) != nullptr;
  if (obj < 0) return false;
  if (obj >= INSTANCE_ID_BASE) return Command_Usable(CInstance_Hash_Find(obj));
  if (!Object_Exists(obj)) return false;
  if (Command_FindCandidate(obj, [](CInstance*) { return true; }) != nullptr) return true;
  // Re-activated this step: still in the deactivated list until the queue drains.
  for (int32_t i = 0; i < Run_ActivationChangeQueue.count; ++i) {
    CInstance* inst = Run_ActivationChangeQueue.items[i];
    if (Command_Usable(inst) && inst->objectIndex == obj) return true;
  }
  return false;
}

void Direct_GameEnd() { Command_GameEnd(); }

// Shared by instance_create and compiled code. The object comes last here but first in the
// Command_ routine, and failure is -1 rather than TARGET_NOONE.
int32_t Direct_InstanceCreate(float x, float y, int32_t object) {
  CInstance* inst = Command_InstanceCreate(object, x, y);
  return inst != nullptr ? inst->id : -1;
}

void Direct_InstanceDestroy(CInstance* inst) { Command_InstanceDestroy(inst); }

STARTUP_CODE void InitGameFunctions() {
  // The table holds the motion routines too, so this one call registers both groups.
  Builtin_AddAll(kGameFunctions);
}
