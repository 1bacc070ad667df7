// Running events on instances (the handler found through the parent chain,
// with the nesting limit), and the per-event object lists that tell the step
// stages which objects handle which events.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Exec.h"

class CEvent;
class CInstance;
class CObject;

constexpr int32_t EVENT_NESTING_LIMIT = 32;
constexpr int32_t OBJECT_LIST_SUBTYPES = 256;

// PerformEvent calls in progress.
extern int32_t Event_Depth;

// The handler with code for (type, subtype) of the object or its ancestors,
// and the index of the object owning it; null when none.
CEvent* Object_FindEvent(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner);
// Runs one event on self; 0 when there is no handler (or nesting refused it).
int32_t PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// A pass of one event over an object's instances: the handler and its owner
// found for the object (Object_FindEvent) once, its code made ready to run
// once. Lives for the span of the pass, like a run.
class CEventPass {
 public:
  CEventPass(CEvent* handler, int32_t owner, int32_t type, int32_t subtype);
  CEventPass(const CEventPass&) = delete;
  CEventPass& operator=(const CEventPass&) = delete;
  // PerformEvent_Instance on an instance of that object.
  void Perform(CInstance* self, CInstance* other);

 private:
  CEvent* m_handler;
  int32_t m_owner, m_type, m_subtype;
  CCodeBatch m_code;
};
// Runs (type, subtype) for self's own object, unless a room change is
// pending (Create on a persistent instance still runs).
void PerformEvent_Instance(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
void PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The running event of the parent of the running event's object, on self
// with other; nothing when that object or its parent does not exist.
void PerformEvent_Inherited(CInstance* self, CInstance* other);
// Runs (type, subtype) on every active instance of the current room, in depth order.
void PerformEvent_All(int32_t type, int32_t subtype);

// One collision pair: the first object has a handler for the second.
struct SCollisionPair {
  int32_t first, second;
  CObject* firstObject;
  CObject* secondObject;  // null when no such object exists
};

// The objects or their handlers changed: the lists and pairs are rebuilt when
// next read outside every hold, so a walk never sees them change under it and
// a run of changes costs one build.
void ObjectLists_Build();
// Held by every walk of the lists or the pairs that runs game code.
class CObjectListsHold {
 public:
  CObjectListsHold();
  ~CObjectListsHold();
  CObjectListsHold(const CObjectListsHold&) = delete;
  CObjectListsHold& operator=(const CObjectListsHold&) = delete;
};
void ObjectLists_BuildCollisionPairs();
void ObjectLists_Free();
// The objects that handle (type, subtype), in ascending index; null with a
// count of 0 for an empty or unknown list.
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count);
const SCollisionPair* ObjectLists_Pairs(int32_t* count);

// Library initialisation code: texts run once at game start.
void Library_AddInitCode(const char* text);
bool Library_RunInitCode();
void Library_FreeInitCode();
