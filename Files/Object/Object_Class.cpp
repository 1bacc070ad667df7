/*
 * Builds object types from the asset image, resolves events through their ancestors and tracks
 * their instances. LoadFromEntry reads the fixed words, then LoadPhysics and LoadEvents continue
 * from the same position, checking sizes before they read. Event lookups climb by parentIndex
 * through Object_Get, while the instance lists climb by the parent pointer. Loading sets just the
 * index, so SetParent has to follow before joins can reach the ancestors' family lists. The slots
 * own their handlers.
 */
#include "Files/Object/Object_Class.h"

#include <cstring>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Value.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Event_Class.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Object/Object_Main.h"
#include "Files/Runner/Runner_FormCheck.h"

// Loads only OR bit 31 in, so one marked object leaves it set for those loaded after it.
uint32_t Object_SpriteMarker = 0;

namespace {
// Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0.
inline float ReadF32(const uint8_t* p) {
  uint32_t v = Form_ReadU32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}
}  // namespace

CObject::CObject(int32_t idx) : name(nullptr), index(idx), physicsPoints(nullptr), parent(nullptr) {
  // The slots must be emptied before Clear, whose FreeEvents deletes whatever they point to.
  for (SEventSlot& slot : eventSlots) slot = SEventSlot{0, nullptr};
  Clear();
}

CObject::~CObject() {
  FreeEvents();
  // The ancestors' lists keep this object's instances.
  if (parent != nullptr && familyInstances.First != nullptr) Object_FamiliesIrregular = true;
  // Instances in the list may outlive this object, so their joinedObject must not keep pointing to
  // it.
  ClearInstanceLists();
  MEM_FREE(name);
  MEM_FREE(physicsPoints);
}

// Name, index and instance lists stay as they are.
void CObject::Clear() {
  flags = OBJECT_FLAG_VISIBLE;
  spriteIndex = -1;
  depth = 0;
  parentIndex = -1;
  maskIndex = -1;
  usesPhysics = false;
  physicsSensor = false;
  physicsShape = 0;
  physicsGroup = 0;
  physicsDensity = 0;
  physicsRestitution = 0;
  physicsLinearDamping = 0;
  physicsAngularDamping = 0;
  // Friction, awake and kinematic keep these defaults for formats 6 to 8, whose entries have no
  // words for them.
  physicsFriction = 0.2f;
  physicsAwake = true;
  physicsKinematic = false;
  physicsPointCount = 0;
  MEM_FREE(physicsPoints);
  physicsPoints = nullptr;
  parent = nullptr;
  FreeEvents();
}

void CObject::FreeEvents() {
  for (SEventSlot& slot : eventSlots) {
    for (int32_t i = 0; i < slot.count; ++i) delete slot.events[i];
    MEM_FREE(slot.events);
    // An emptied slot makes a second call harmless, as when the destructor follows Clear.
    slot = SEventSlot{0, nullptr};
  }
  // Released handlers go here too, so this must not run while one of them is still executing.
  for (int32_t i = 0; i < m_releasedCount; ++i) delete m_released[i];
  MEM_FREE(m_released);
  m_released = nullptr;
  m_releasedCount = 0;
}

CEvent* CObject::EventAt(int32_t type, int32_t subtype) const {
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0) return nullptr;
  const SEventSlot& slot = eventSlots[type];
  return subtype < slot.count ? slot.events[subtype] : nullptr;
}

bool CObject::SetEvent(int32_t type, int32_t subtype, CEvent* handler) {
  // The cap bounds the table, which needs a pointer for each subtype up to the highest one used.
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype > 0xFFFFF) return false;
  SEventSlot& slot = eventSlots[type];
  if (subtype >= slot.count) {
    // Removing something past the end succeeds without growing the table.
    if (handler == nullptr) return true;
    slot.events = static_cast<CEvent**>(MEM_REALLOC(slot.events, sizeof(CEvent*) * (subtype + 1)));
    // With count 3 and subtype 7, entries 3 to 7 become null and count becomes 8.
    for (int32_t i = slot.count; i <= subtype; ++i) slot.events[i] = nullptr;
    slot.count = subtype + 1;
  }
  // Setting the handler already in place must not delete it.
  if (slot.events[subtype] != handler) delete slot.events[subtype];
  slot.events[subtype] = handler;
  ++Object_EventsGeneration;
  return true;
}

// Ownership passes to the caller; count does not shrink, and the generation is left to the caller,
// as in ReleaseEvent.
CEvent* CObject::TakeEvent(int32_t type, int32_t subtype) {
  CEvent* e = EventAt(type, subtype);
  if (e != nullptr) eventSlots[type].events[subtype] = nullptr;
  return e;
}

void CObject::ReleaseEvent(int32_t type, int32_t subtype) {
  CEvent* e = TakeEvent(type, subtype);
  if (e == nullptr) return;
  e->Release();
  ++Object_EventsGeneration;
  m_released = static_cast<CEvent**>(MEM_REALLOC(m_released, sizeof(CEvent*) * size_t(m_releasedCount + 1)));
  m_released[m_releasedCount++] = e;
}

// A handler without code counts as none, so the chain walk goes on to the parent's.
CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const {
  CEvent* e = EventAt(type, subtype);
  return (e != nullptr && e->code != nullptr) ? e : nullptr;
}

namespace {
// Walks the object and its ancestors (by parent index, as long as the index
// names an existing object) for a handler with code.
CEvent* FindInChain(const CObject* o, int32_t type, int32_t subtype, int32_t* owner) {
  for (int32_t n = 0; o != nullptr && n < OBJECT_MAX_ANCESTORS; ++n) {
    CEvent* e = o->GetEvent(type, subtype);
    if (e != nullptr) {
      // Written on a hit only; after a miss the caller's default stays.
      if (owner != nullptr) *owner = o->index;
      return e;
    }
    if (o->parentIndex < 0) break;
    o = Object_Get(o->parentIndex);
  }
  return nullptr;
}
}  // namespace

// If object 5 has parent 3 and this object handles collisions with 3, a query for 5 misses first
// and then matches through 3. The whole chain is tried for 5 before 3, so an ancestor's handler
// for 5 beats this object's own for 3.
CEvent* CObject::FindEventOwner(int32_t type, int32_t subtype, int32_t* owner) const {
  if (owner != nullptr) *owner = index;
  CEvent* e = FindInChain(this, type, subtype, owner);
  if (e != nullptr || type != EV_COLLISION) return e;
  // A collision handler for an ancestor of the other object catches it too;
  // the nearest ancestor wins.
  const CObject* other = Object_Get(subtype);
  if (other == nullptr) return nullptr;
  int32_t a = other->parentIndex;
  for (int32_t n = 0; a >= 0 && n < OBJECT_MAX_ANCESTORS; ++n) {
    const CObject* ancestor = Object_Get(a);
    if (ancestor == nullptr) break;
    // The owner is the object in this chain that holds the handler, not the other object's
    // ancestor.
    e = FindInChain(this, EV_COLLISION, a, owner);
    if (e != nullptr) return e;
    a = ancestor->parentIndex;
  }
  return nullptr;
}

CEvent* CObject::FindEvent(int32_t type, int32_t subtype) const { return FindEventOwner(type, subtype, nullptr); }

bool CObject::HasEvent(int32_t type, int32_t subtype) const { return FindInChain(this, type, subtype, nullptr) != nullptr; }

int32_t CObject::ChainSlotCount(int32_t type) const {
  if (type < 0 || type >= EVENT_TYPE_COUNT) return 0;
  int32_t most = 0;
  const CObject* o = this;
  for (int32_t n = 0; o != nullptr && n < OBJECT_MAX_ANCESTORS; ++n) {
    // Null and codeless entries count too, so this is an upper bound: counts 3 here and 8 in the
    // parent give 8.
    if (o->eventSlots[type].count > most) most = o->eventSlots[type].count;
    if (o->parentIndex < 0) break;
    o = Object_Get(o->parentIndex);
  }
  return most;
}

STARTUP_CODE bool CObject::LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t entryOffset,
                            int32_t formatVersion) {
  Clear();
  // Subtracting after the first test avoids the wrap that entryOffset + 32 could have.
  if (entryOffset > imageLength || imageLength - entryOffset < 32) return false;
  const uint8_t* e = image + entryOffset;
  uint32_t avail = imageLength - entryOffset;
  uint32_t spriteWord = Form_ReadU32(e + 4);
  // With bits 28 to 30 clear, bit 31 is a marker and is stripped: 0x80000005 gives sprite 5.
  // Otherwise the word is kept whole, so 0xFFFFFFFF stays -1.
  if ((spriteWord & 0x70000000u) == 0) {
    Object_SpriteMarker |= spriteWord & 0x80000000u;
    spriteIndex = static_cast<int32_t>(spriteWord & 0x7FFFFFFFu);
  } else {
    spriteIndex = static_cast<int32_t>(spriteWord);
  }
  // Drops the visible default from Clear, so the entry alone decides.
  flags = 0;
  if (Form_ReadU32(e + 8) != 0) flags |= OBJECT_FLAG_VISIBLE;
  if (Form_ReadU32(e + 12) != 0) flags |= OBJECT_FLAG_SOLID;
  depth = static_cast<int32_t>(Form_ReadU32(e + 16));
  if (Form_ReadU32(e + 20) != 0) flags |= OBJECT_FLAG_PERSISTENT;
  parentIndex = static_cast<int32_t>(Form_ReadU32(e + 24));
  maskIndex = static_cast<int32_t>(Form_ReadU32(e + 28));
  uint32_t pos = 32;
  // Physics must be read first, as its variable length decides where the event table starts.
  if (formatVersion > 5 && !LoadPhysics(e, avail, &pos, formatVersion)) return false;
  return LoadEvents(image, imageLength, e, avail, pos);
}

STARTUP_CODE bool CObject::LoadPhysics(const uint8_t* e, uint32_t avail, uint32_t* at, int32_t formatVersion) {
  uint32_t pos = *at;
  if (avail - pos < 36) return false;
  usesPhysics = Form_ReadU32(e + pos) != 0;
  physicsSensor = Form_ReadU32(e + pos + 4) != 0;
  physicsShape = static_cast<int32_t>(Form_ReadU32(e + pos + 8));
  physicsDensity = ReadF32(e + pos + 12);
  physicsRestitution = ReadF32(e + pos + 16);
  physicsGroup = static_cast<int32_t>(Form_ReadU32(e + pos + 20));
  physicsLinearDamping = ReadF32(e + pos + 24);
  physicsAngularDamping = ReadF32(e + pos + 28);
  int32_t points = static_cast<int32_t>(Form_ReadU32(e + pos + 32));
  pos += 36;
  if (formatVersion >= 9) {
    if (avail - pos < 12) return false;
    physicsFriction = ReadF32(e + pos);
    physicsAwake = Form_ReadU32(e + pos + 4) != 0;
    physicsKinematic = Form_ReadU32(e + pos + 8) != 0;
    pos += 12;
  }
  // The product is taken in 64 bits: 0x20000000 points times 8 would wrap to 0 in 32 bits and
  // pass.
  if (points < 0 || static_cast<uint64_t>(points) * 8 > avail - pos) return false;
  if (points > 0) {
    physicsPoints = static_cast<SPhysicsPoint*>(MEM_ALLOC(sizeof(SPhysicsPoint) * points));
    for (int32_t i = 0; i < points; ++i, pos += 8) {
      physicsPoints[i].x = ReadF32(e + pos);
      physicsPoints[i].y = ReadF32(e + pos + 4);
    }
  }
  // Set after the points are read, so a failed load leaves a count of 0 and no array.
  physicsPointCount = points;
  *at = pos;
  return true;
}

STARTUP_CODE bool CObject::LoadEvents(const uint8_t* image, uint32_t imageLength, const uint8_t* e, uint32_t avail,
                         uint32_t pos) {
  if (avail - pos < 4) return false;
  uint32_t types = Form_ReadU32(e + pos);
  pos += 4;
  if (types > (avail - pos) / 4) return false;
  for (uint32_t type = 0; type < types; ++type) {
    // List and entry offsets count from the start of the image, not from this object's entry; 0
    // means no list.
    uint32_t list = Form_ReadU32(e + pos + 4 * type);
    if (list == 0) continue;
    // Only the engine's 12 event types have slots.
    if (type >= uint32_t(EVENT_TYPE_COUNT)) continue;
    if (list > imageLength || imageLength - list < 4) return false;
    uint32_t count = Form_ReadU32(image + list);
    // Dividing the space left avoids the overflow that count * 4 could have.
    if (count > (imageLength - list - 4) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t entry = Form_ReadU32(image + list + 4 + 4 * i);
      if (entry == 0 || entry > imageLength || imageLength - entry < 8) return false;
      uint32_t subtype = Form_ReadU32(image + entry);
      // Subtypes are key codes, object indices or small numbers.
      if (subtype > 0xFFFFF) return false;
      // A second entry for the same pair binds the existing handler again.
      CEvent* handler = EventAt(int32_t(type), int32_t(subtype));
      bool fresh = handler == nullptr;
      if (fresh) handler = new CEvent();
      // The entry's first word is the subtype; the action list starts right after it.
      if (!handler->LoadFromEntry(image, imageLength, entry + 4)) {
        // A handler found in the table belongs to its slot, so only a fresh one is deleted here.
        if (fresh) delete handler;
        return false;
      }
      if (fresh) SetEvent(int32_t(type), int32_t(subtype), handler);
    }
  }
  return true;
}

void CObject::SetName(const char* text) {
  // The old name is freed before the copy, so text must not point into it.
  MEM_FREE(name);
  name = String_Dup(text);
}

// Takes ownership, so text must come from the allocator that MEM_FREE serves.
void CObject::TakeName(char* text) {
  MEM_FREE(name);
  name = text;
}

STARTUP_CODE bool CObject::CompileEvents() {
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    const SEventSlot& slot = eventSlots[type];
    for (int32_t sub = 0; sub < slot.count; ++sub) {
      if (slot.events[sub] == nullptr) continue;
      Run_EventObject = index;  // names the compiled code after this object
      Run_EventType = type;
      Run_EventNumber = sub;
      if (!slot.events[sub]->Compile()) return false;
    }
  }
  return true;
}

int64_t Object_JoinCount = 0;
bool Object_FamiliesIrregular = false;

void CObject::AddInstance(CInstance* inst) {
  // A second join puts the instance in lists twice: no order key then says
  // where it stands.
  if (inst->joinedObject != nullptr) Object_FamiliesIrregular = true;
  inst->joinedObject = this;
  // Stamps start at 1 and rise with each join.
  inst->joinStamp = ++Object_JoinCount;
  instances.Append(inst);
  // Starts at this object: if 5 has parent 3, an instance of 5 joins the family lists of both.
  CObject* o = this;
  for (int32_t n = 0; o != nullptr && n < OBJECT_MAX_ANCESTORS; ++n, o = o->parent) o->familyInstances.Append(inst);
}

void CObject::RemoveInstance(CInstance* inst) {
  // A later join to another object must keep its mark.
  if (inst->joinedObject == this) inst->joinedObject = nullptr;
  instances.Remove(inst);
  CObject* o = this;
  for (int32_t n = 0; o != nullptr && n < OBJECT_MAX_ANCESTORS; ++n, o = o->parent) o->familyInstances.Remove(inst);
}

void CObject::ClearInstanceLists() {
  // Has to come before the lists are emptied, since it finds the instances through them.
  for (auto* n = instances.First; n != nullptr; n = n->Next)
    if (n->Value->joinedObject == this) n->Value->joinedObject = nullptr;
  instances.Clear(HASH_KEEP);
  familyInstances.Clear(HASH_KEEP);
}

void CObject::SetParent(int32_t index) {
  // An index outside 0 to 999999 gives no parent object, though parentIndex still stores it as
  // passed.
  CObject* next = index >= 0 && index < 1000000 ? Object_Get(index) : nullptr;
  // Instances already joined move from the old ancestors' family lists to the
  // new ones': a removal walks the new chain, so an instance left behind in
  // an old ancestor's list would outlive its record there.
  if (next != parent && familyInstances.First != nullptr) {
    // The family list also covers descendants' instances, which the ancestors hold as well.
    for (auto* n = familyInstances.First; n != nullptr; n = n->Next) {
      CObject* o = parent;
      // Removing before appending leaves an ancestor common to both chains with one entry, not
      // two.
      for (int32_t k = 0; o != nullptr && k < OBJECT_MAX_ANCESTORS; ++k, o = o->parent) o->familyInstances.Remove(n->Value);
      o = next;
      for (int32_t k = 0; o != nullptr && k < OBJECT_MAX_ANCESTORS; ++k, o = o->parent) o->familyInstances.Append(n->Value);
    }
  }
  // Moved entries stand after those already there: no longer in join order.
  if (Object_JoinCount > 0) Object_FamiliesIrregular = true;
  // The links change only now because the loop above needs the old parent.
  parentIndex = index;
  parent = next;
  // Inherited handlers depend on the parent, so this counts as an event change.
  ++Object_EventsGeneration;
}

// Climbs from the parent, so an object is its own ancestor only in a cycle.
bool CObject::HasAncestor(int32_t objectIndex) const {
  const CObject* o = parent;
  for (int32_t n = 0; o != nullptr && n < OBJECT_MAX_ANCESTORS; ++n, o = o->parent) {
    if (o->index == objectIndex) return true;
  }
  return false;
}
