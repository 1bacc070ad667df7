// The collision and instance queries behind the collision, place and
// instance built-ins and the motion commands. Targets: -3 every instance of
// the current room, 100,000 and above one instance id, any other value an
// object with its descendants. Deleted and deactivated instances never count.
#pragma once
#include <cstdint>

#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"

constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;

inline bool Command_Usable(const CInstance* inst) { return inst != nullptr && !inst->deleted && !inst->deactivated; }

// Calls fn for every usable candidate of the target in order until it answers true;
// answers that candidate, or null.
template <typename Fn>
CInstance* Command_FindCandidate(int32_t target, Fn fn) {
  if (target == TARGET_ALL) {
    if (Run_CurrentRoom == nullptr) return nullptr;
    for (CInstance* inst = Run_CurrentRoom->active.first; inst != nullptr;) {
      CInstance* next = inst->next;  // the test may move instances in the list
      if (Command_Usable(inst) && fn(inst)) return inst;
      inst = next;
    }
    return nullptr;
  }
  if (target >= INSTANCE_ID_BASE) {
    CInstance* inst = CInstance_Hash_Find(target);
    return Command_Usable(inst) && fn(inst) ? inst : nullptr;
  }
  CObject* obj = target >= 0 ? Object_Get(target) : nullptr;
  if (obj == nullptr) return nullptr;
  for (auto* n = obj->familyInstances.First; n != nullptr;) {
    auto* next = n->Next;
    CInstance* inst = n->Value;
    if (Command_Usable(inst) && fn(inst)) return inst;
    n = next;
  }
  return nullptr;
}

// The next instance of `object`'s own list after `after` (null: from the
// start), in that list's order, for which eligible answers true and that
// collides with `inst` (precise) as things stand now; null when none is left.
// The collision event stage walks the pairs with it.
CInstance* Command_NextCollision(CInstance* inst, CObject* object, CInstance* after,
                                 bool (*eligible)(const CInstance*, int64_t), int64_t pass);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme);
CInstance* Command_InstancePosition(float x, float y, int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// Whether an instance of the target covers the point (tested precisely).
bool Command_PositionMeeting(float x, float y, int32_t target);
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
