#include "Files/Run/Run_CommandQuery.h"

#include "Files/Run/Run_Queue.h"

namespace {

// Runs a shape test over the target; with notme, self is never an answer.
template <typename Test>
CInstance* Collide(CInstance* self, int32_t target, bool notme, Test test) {
  return Command_FindCandidate(target, [&](CInstance* inst) { return !(notme && inst == self) && test(inst); });
}

// Moves self to (x, y) for the test and back afterwards.
template <typename Test>
CInstance* AtPlace(CInstance* self, float x, float y, int32_t target, Test test) {
  if (self == nullptr) return nullptr;
  float ox = self->x, oy = self->y;
  self->SetPosition(x, y);
  CInstance* hit = Command_FindCandidate(target, [&](CInstance* inst) {
    return inst != self && test(inst) && inst->Collision(self, true);
  });
  self->SetPosition(ox, oy);
  return hit;
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme) {
  return Collide(self, target, notme, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme) {
  return Collide(self, target, notme, [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme) {
  return Collide(self, target, notme, [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme) {
  return Collide(self, target, notme, [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  return Command_FindCandidate(target, [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  if (target >= INSTANCE_ID_BASE) return nullptr;
  CInstance* best = nullptr;
  float bestD = 3.4028235e38f;
  Command_FindCandidate(target, [&](CInstance* i) {
    float dx = i->x - x, dy = i->y - y;
    float d = dx * dx + dy * dy;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
    return false;
  });
  return best;
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  if (target >= INSTANCE_ID_BASE) return nullptr;
  CInstance* best = nullptr;
  float bestD = -1;
  Command_FindCandidate(target, [&](CInstance* i) {
    float dx = i->x - x, dy = i->y - y;
    float d = dx * dx + dy * dy;
    if (d > bestD) {
      bestD = d;
      best = i;
    }
    return false;
  });
  return best;
}

int32_t Command_InstanceNumber(int32_t target) {
  if (target >= INSTANCE_ID_BASE) return Command_Usable(CInstance_Hash_Find(target)) ? 1 : 0;
  int32_t n = 0;
  Command_FindCandidate(target, [&](CInstance*) {
    ++n;
    return false;
  });
  if (target >= 0) {
    // Instances changing into the object this step join its lists only when
    // the queue is drained; they count already.
    for (int32_t i = 0; i < Run_ObjectChangeQueue.count; ++i) {
      CInstance* inst = Run_ObjectChangeQueue.items[i];
      if (inst->objectIndex == target && Command_Usable(inst)) ++n;
    }
  }
  return n;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target) {
  return AtPlace(self, x, y, target, [](CInstance*) { return true; });
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
  return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) {
  return AtPlace(self, x, y, TARGET_ALL, [](CInstance*) { return true; }) == nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
  return AtPlace(self, x, y, TARGET_ALL, [](CInstance* i) { return i->solid; }) == nullptr;
}
