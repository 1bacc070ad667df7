// The one dispatch rule of every walk that runs a game's code over instances,
// and the walks built on it. A walk takes a stamp from the stage counter when
// it starts; an instance hears the walk's events only while it is neither
// deleted nor deactivated and was made at or before that stamp. The rule is
// asked again before every event: the walks ask it before each visit, and a
// visit that runs a second event on the same instance asks CWalk::Eligible
// again before it (a time line's moments, one instance's collisions).
//
// The walks take the next instance before the visit: a visit may delete
// (instances are purged between stages), deactivate, change object or depth
// (all queued until the stages meet) and create (the stamp passes the new
// ones by) without the walk losing its place.
#pragma once
#include <cstdint>
#include <type_traits>

#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Queue.h"

// The rule itself: one copy, every walk asks it.
inline bool Walk_Eligible(const CInstance* inst, int64_t stamp) {
  return inst != nullptr && !inst->deleted && !inst->deactivated && inst->creationStamp <= stamp;
}

// A listed object's pass of an event, made once for all its instances
// (CWalk::Listed hands it to the visit).
struct SWalkListed {
  int32_t object;
  int32_t type, subtype;
  CEventPass* pass;
  uint32_t generation;  // Object_EventsGeneration when the handler was looked up
  // The event on inst through the listed handler; an instance changed to
  // another object since, or any after a handler or parent changed, finds
  // its own. Nothing unless inst is still eligible.
  // Inline: every event pass calls it once per instance.
  void Perform(CInstance* inst, int64_t stamp) const {
    if (!Walk_Eligible(inst, stamp)) return;
    if (inst->objectIndex == object && generation == Object_EventsGeneration)
      pass->Perform(inst, inst);
    else
      PerformEvent_Instance(inst, inst, type, subtype);
  }
};

class CWalk {
 public:
  // A walk with a new stamp: instances made from now on are passed by.
  CWalk() : m_stamp(Run_StageCounter++) {}
  // A walk sharing a stamp taken before (one stage over several lists).
  explicit CWalk(int64_t stamp) : m_stamp(stamp) {}

  int64_t Stamp() const { return m_stamp; }
  bool Eligible(const CInstance* inst) const { return Walk_Eligible(inst, m_stamp); }

  // Visits the eligible instances from `first` along `next` (the room's
  // depth-ordered list). A visit returning false ends the walk.
  template <typename Visit>
  void List(CInstance* first, Visit visit) const {
    CInstance* next = nullptr;
    for (CInstance* inst = first; inst != nullptr; inst = next) {
      next = inst->next;
      if (Eligible(inst) && !Call(visit, inst)) return;
    }
  }

  // Visits the eligible instances of one object (its own, in creation
  // order). A visit returning false ends the walk.
  template <typename Visit>
  void Object(CObject* o, Visit visit) const {
    if (o == nullptr) return;
    SLinkedList<CInstance>::Node* next = nullptr;
    for (SLinkedList<CInstance>::Node* n = o->instances.First; n != nullptr; n = next) {
      next = n->Next;
      if (Eligible(n->Value) && !Call(visit, n->Value)) return;
    }
  }

  // Visits (instance, SWalkListed) for the eligible instances of every object
  // in the event list (type, subtype), the handler looked up once per object.
  // The list stays as it was for the walk; once a listed object is deleted its
  // instances are passed by.
  template <typename Visit>
  void Listed(int32_t type, int32_t subtype, Visit visit) const {
    CObjectListsHold hold;
    int32_t count = 0;
    const int32_t* objects = ObjectLists_Get(type, subtype, &count);
    for (int32_t k = 0; k < count; ++k) {
      CObject* o = Object_Get(objects[k]);
      if (o == nullptr || o->instances.First == nullptr) continue;
      int32_t owner = objects[k];
      CEvent* handler = o->FindEventOwner(type, subtype, &owner);
      CEventPass eventPass(handler, owner, type, subtype);
      SWalkListed listed{objects[k], type, subtype, &eventPass, Object_EventsGeneration};
      Object(o, [&](CInstance* inst) {
        visit(inst, listed);
        return !(listed.generation != Object_EventsGeneration && Object_Get(objects[k]) != o);
      });
    }
  }

  // Runs (type, subtype) on every eligible instance of the event list: the
  // usual pass of a stage.
  void Perform(int32_t type, int32_t subtype) const {
    Listed(type, subtype, [this](CInstance* inst, const SWalkListed& listed) { listed.Perform(inst, m_stamp); });
  }

 private:
  template <typename Visit>
  static bool Call(Visit& visit, CInstance* inst) {
    if constexpr (std::is_void_v<decltype(visit(inst))>) {
      visit(inst);
      return true;
    } else {
      return visit(inst);
    }
  }

  int64_t m_stamp;
};

// Usage:
//   CWalk walk;                                   // takes the stamp
//   walk.List(room->active.first, [&](CInstance* inst) { PerformEvent_Instance(inst, inst, t, s); });
//   walk.Listed(t, s, [&](CInstance* inst, const SWalkListed& l) { if (test(inst)) l.Perform(inst, walk.Stamp()); });
//   // a second event on the same instance in one visit:
//   if (walk.Eligible(inst)) PerformEvent_Instance(inst, other, t2, s2);
