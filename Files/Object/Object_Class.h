// An object type: the template instances are made from, with its parent link,
// physics settings and the lists of its instances.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"
#include "Platform/SLinkedList.h"

class CInstance;
class CEvent;

// One event type's handlers, indexed by subtype. count is one more than the
// highest subtype that has an entry; missing subtypes hold null.
struct SEventSlot {
  int32_t count;
  CEvent** events;
};

constexpr uint32_t OBJECT_FLAG_SOLID = 1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4;

// Parent chains are followed at most this far, so a cycle made at run time
// cannot hang the engine.
constexpr int32_t OBJECT_MAX_ANCESTORS = 100000;

constexpr int32_t PHYSICS_SHAPE_CIRCLE = 0;
constexpr int32_t PHYSICS_SHAPE_BOX = 1;
constexpr int32_t PHYSICS_SHAPE_POLYGON = 2;

struct SPhysicsPoint {
  float x, y;
};

class CObject {
 public:
  explicit CObject(int32_t index);
  ~CObject();

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  // Back to a cleared object (visible only, no sprite, parent or physics).
  void Clear();
  // Fills the object from an OBJT entry at entryOffset in the asset image.
  // False when the entry does not fit in the image.
  bool LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t entryOffset, int32_t formatVersion);
  void SetName(const char* text);
  void TakeName(char* text);
  // Compiles every handler (text mode); false at the first failure.
  bool CompileEvents();

  // This object's own handler with code, or null (parents are not searched).
  CEvent* GetEvent(int32_t type, int32_t subtype) const;
  // The handler with code through the parent chain and the inherited
  // collision rule, or null.
  CEvent* FindEvent(int32_t type, int32_t subtype) const;
  // This object or an ancestor has a handler with code (no collision rule).
  bool HasEvent(int32_t type, int32_t subtype) const;
  // One more than the highest subtype of type that this object or an ancestor
  // has a slot for: FindEvent of a higher subtype finds only the collision rule's.
  int32_t ChainSlotCount(int32_t type) const;
  // FindEvent that also tells the index of the object owning the handler.
  CEvent* FindEventOwner(int32_t type, int32_t subtype, int32_t* owner) const;
  // The slot entry itself (with or without code), or null.
  CEvent* EventAt(int32_t type, int32_t subtype) const;
  // Puts a handler in place (owned), deleting one already there; null removes.
  // False for a type outside 0..11 or a negative subtype.
  bool SetEvent(int32_t type, int32_t subtype, CEvent* handler);
  // Takes the handler out without deleting it; null when none.
  CEvent* TakeEvent(int32_t type, int32_t subtype);
  // object_event_clear: the object's own handler leaves the table. It may be
  // the one running, so it is kept until the object's handlers are freed.
  void ReleaseEvent(int32_t type, int32_t subtype);
  void FreeEvents();
  void AddInstance(CInstance* inst);
  void RemoveInstance(CInstance* inst);
  void ClearInstanceLists();
  bool HasAncestor(int32_t objectIndex) const;
  // The parent index, and the parent object for an index that can name one.
  void SetParent(int32_t index);

  uint32_t flags;
  int32_t spriteIndex;
  int32_t depth;
  int32_t parentIndex;
  int32_t maskIndex;
  char* name;
  int32_t index;

  bool usesPhysics;
  bool physicsSensor;
  int32_t physicsShape;
  int32_t physicsGroup;
  float physicsDensity;
  float physicsRestitution;
  float physicsLinearDamping;
  float physicsAngularDamping;
  float physicsFriction;
  bool physicsAwake;
  bool physicsKinematic;
  int32_t physicsPointCount;
  SPhysicsPoint* physicsPoints;

  CObject* parent;
  SEventSlot eventSlots[12];
  SLinkedList<CInstance> instances;        // this object only, in creation order
  SLinkedList<CInstance> familyInstances;  // this object and its descendants

 private:
  CEvent** m_released = nullptr;  // handlers taken out by ReleaseEvent (owned)
  int32_t m_releasedCount = 0;
  bool LoadPhysics(const uint8_t* entry, uint32_t avail, uint32_t* at, int32_t formatVersion);
  bool LoadEvents(const uint8_t* image, uint32_t imageLength, const uint8_t* entry, uint32_t avail, uint32_t at);
};

// Joins to the object lists so far: the order key of each instance's join.
extern int64_t Object_JoinCount;
// Set once the object lists may no longer follow each instance's one join
// and the parent chain (a parent changed, a list cleared alone, a double
// join): queries then walk the lists themselves.
extern bool Object_FamiliesIrregular;

// Set by the OBJT reader when bit 31 of a sprite word marked the sprite.
extern uint32_t Object_SpriteMarker;
