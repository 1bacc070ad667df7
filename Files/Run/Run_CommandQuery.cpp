#include "Files/Run/Run_CommandQuery.h"

#include <algorithm>
#include <cmath>

#include "Files/Instance/Instance_BroadPhase.h"
#include "Files/Run/Run_Queue.h"

namespace {

// Whether the target's walk would reach the instance: the room list for -3,
// else the object's with-descendants list, which an instance joins once.
bool Listed(const CInstance* inst, int32_t target, const CObject* obj) {
  if (!Command_Usable(inst)) return false;
  if (target == TARGET_ALL) return inst->list == &Run_CurrentRoom->active;
  const CObject* joined = inst->joinedObject;
  return joined != nullptr && (joined == obj || joined->HasAncestor(obj->index));
}

// Whether a query wants the first hit in the target's order, or only whether
// there is one: then any hit will do.
enum EOrder { FIRST_IN_ORDER, ANY_HIT };

template <typename Fn>
bool Thunk(CInstance* inst, void* fn) {
  return (*static_cast<Fn*>(fn))(inst);
}

// The first candidate of the target, in the target's own order, whose box
// meets [left, right] x [top, bottom] and for which fn answers true. The broad
// phase finds the instances near the rectangle; the walk over the whole list
// stays for single ids and where the broad phase cannot answer.
// The held instance is never an answer (see BroadPhase_Candidates).
template <typename Fn>
CInstance* FindNear(int32_t target, int64_t left, int64_t top, int64_t right, int64_t bottom, EOrder order,
                    const CInstance* held, Fn fn) {
  CObject* obj = target >= 0 && target < INSTANCE_ID_BASE ? Object_Get(target) : nullptr;
  bool broad = Run_CurrentRoom != nullptr && (target == TARGET_ALL || (obj != nullptr && !Object_FamiliesIrregular));
  if (!broad) return Command_FindCandidate(target, fn);
  if (order == ANY_HIT) {
    auto listed = [&](CInstance* inst) { return Listed(inst, target, obj) && fn(inst); };
    CInstance* hit = nullptr;
    if (BroadPhase_Any(left, top, right, bottom, held, Thunk<decltype(listed)>, &listed, &hit)) return hit;
    return Command_FindCandidate(target, fn);
  }
  SBroadCandidate* found = nullptr;
  int32_t n = 0;
  if (!BroadPhase_Candidates(left, top, right, bottom, held, &found, &n)) return Command_FindCandidate(target, fn);
  if (target == TARGET_ALL) InstanceList_Rank(&Run_CurrentRoom->active);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    CInstance* inst = found[i].inst;
    if (!Listed(inst, target, obj)) continue;
    found[kept++] = SBroadCandidate{target == TARGET_ALL ? inst->listRank : inst->joinStamp, inst};
  }
  // In order, the first one usually answering: take the least key each time
  // rather than sorting them all.
  while (kept > 0) {
    int32_t least = 0;
    for (int32_t i = 1; i < kept; ++i)
      if (found[i].key < found[least].key) least = i;
    CInstance* inst = found[least].inst;
    if (fn(inst)) return inst;
    found[least] = found[--kept];
  }
  return nullptr;
}

// Whole pixels around a shape's extent, two wider each way than any box that
// the shape tests could accept; none for extents the grid cannot place.
bool Extent(float x1, float y1, float x2, float y2, int64_t* l, int64_t* t, int64_t* r, int64_t* b) {
  constexpr float kFar = 1e7f;
  for (float v : {x1, y1, x2, y2})
    if (!(std::fabs(v) < kFar)) return false;
  *l = int64_t(std::floor(std::min(x1, x2))) - 2;
  *r = int64_t(std::ceil(std::max(x1, x2))) + 2;
  *t = int64_t(std::floor(std::min(y1, y2))) - 2;
  *b = int64_t(std::ceil(std::max(y1, y2))) + 2;
  return true;
}

// Runs a shape test over the target's candidates near the shape's extent;
// with notme, self is never an answer.
template <typename Test>
CInstance* Collide(CInstance* self, int32_t target, bool notme, float x1, float y1, float x2, float y2, Test test,
                   EOrder order = FIRST_IN_ORDER) {
  auto fn = [&](CInstance* inst) { return !(notme && inst == self) && test(inst); };
  int64_t l, t, r, b;
  if (target >= INSTANCE_ID_BASE || !Extent(x1, y1, x2, y2, &l, &t, &r, &b)) return Command_FindCandidate(target, fn);
  return FindNear(target, l, t, r, b, order, nullptr, fn);
}

// Moves self to (x, y) for the test and back afterwards.
template <typename Test>
CInstance* AtPlace(CInstance* self, float x, float y, int32_t target, EOrder order, Test test) {
  if (self == nullptr) return nullptr;
  float ox = self->x, oy = self->y;
  self->SetPosition(x, y);
  auto fn = [&](CInstance* inst) { return inst != self && test(inst) && inst->Collision(self, true); };
  CInstance* hit;
  if (target >= INSTANCE_ID_BASE) {
    hit = Command_FindCandidate(target, fn);
  } else {
    // Boxes that do not overlap self's never collide with it. Self stays filed
    // where it stands: it is back there before any other query.
    self->UpdateBox();
    hit = FindNear(target, int64_t(self->bbox_left) - 1, int64_t(self->bbox_top) - 1, int64_t(self->bbox_right) + 1,
                   int64_t(self->bbox_bottom) + 1, order, self, fn);
  }
  self->SetPosition(ox, oy);
  return hit;
}

// The walk over the object's own list from the node after `after`.
CInstance* NextCollisionInList(CInstance* inst, CObject* object, CInstance* after,
                               bool (*eligible)(const CInstance*, int64_t), int64_t pass) {
  auto* n = object->instances.First;
  if (after != nullptr) {
    while (n != nullptr && n->Value != after) n = n->Next;
    if (n == nullptr) return nullptr;
    n = n->Next;
  }
  for (; n != nullptr; n = n->Next)
    if (eligible(n->Value, pass) && inst->Collision(n->Value, true)) return n->Value;
  return nullptr;
}

// An instance of the target covering the point, tested precisely.
CInstance* AtPosition(float x, float y, int32_t target, EOrder order) {
  return Collide(nullptr, target, false, x, y, x, y, [&](CInstance* i) { return i->CollisionPoint(x, y, true); },
                 order);
}

}  // namespace

CInstance* Command_NextCollision(CInstance* inst, CObject* object, CInstance* after,
                                 bool (*eligible)(const CInstance*, int64_t), int64_t pass) {
  if (Object_FamiliesIrregular || Run_CurrentRoom == nullptr)
    return NextCollisionInList(inst, object, after, eligible, pass);
  inst->UpdateBox();
  SBroadCandidate* found = nullptr;
  int32_t n = 0;
  if (!BroadPhase_Candidates(int64_t(inst->bbox_left) - 1, int64_t(inst->bbox_top) - 1, int64_t(inst->bbox_right) + 1,
                             int64_t(inst->bbox_bottom) + 1, nullptr, &found, &n))
    return NextCollisionInList(inst, object, after, eligible, pass);
  // The object's own list holds the instances that joined it, in join order.
  int64_t from = after != nullptr ? after->joinStamp : 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    CInstance* c = found[i].inst;
    if (c->joinedObject == object && c->joinStamp > from) found[kept++] = SBroadCandidate{c->joinStamp, c};
  }
  while (kept > 0) {
    int32_t least = 0;
    for (int32_t i = 1; i < kept; ++i)
      if (found[i].key < found[least].key) least = i;
    CInstance* c = found[least].inst;
    if (eligible(c, pass) && inst->Collision(c, true)) return c;
    found[least] = found[--kept];
  }
  return nullptr;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme) {
  return Collide(self, target, notme, x, y, x, y, [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme) {
  return Collide(self, target, notme, x1, y1, x2, y2,
                 [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme) {
  return Collide(self, target, notme, x1, y1, x2, y2,
                 [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme) {
  return Collide(self, target, notme, x1, y1, x2, y2,
                 [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  return AtPosition(x, y, target, FIRST_IN_ORDER);
}

bool Command_PositionMeeting(float x, float y, int32_t target) {
  return AtPosition(x, y, target, ANY_HIT) != nullptr;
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
  return AtPlace(self, x, y, target, FIRST_IN_ORDER, [](CInstance*) { return true; });
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
  return AtPlace(self, x, y, target, ANY_HIT, [](CInstance*) { return true; }) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) {
  return AtPlace(self, x, y, TARGET_ALL, ANY_HIT, [](CInstance*) { return true; }) == nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
  return AtPlace(self, x, y, TARGET_ALL, ANY_HIT, [](CInstance* i) { return i->solid; }) == nullptr;
}
