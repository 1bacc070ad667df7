#include "Files/Object/Object_Class.h"

#include <cstring>

#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"

uint32_t Object_SpriteMarker = 0;

namespace {
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline float ReadF32(const uint8_t* p) {
  uint32_t v = ReadU32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}
// Parent chains are followed at most this far, so a cycle made at run time
// cannot hang the engine.
constexpr int32_t kMaxAncestors = 100000;
}  // namespace

CObject::CObject(int32_t idx) : name(nullptr), index(idx), physicsPoints(nullptr), parent(nullptr) { Clear(); }

CObject::~CObject() {
  ClearInstanceLists();
  MEM_FREE(name);
  MEM_FREE(physicsPoints);
}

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
  physicsFriction = 0.2f;
  physicsAwake = true;
  physicsKinematic = false;
  physicsPointCount = 0;
  MEM_FREE(physicsPoints);
  physicsPoints = nullptr;
  parent = nullptr;
}

bool CObject::LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t entryOffset,
                            int32_t formatVersion) {
  Clear();
  if (entryOffset > imageLength || imageLength - entryOffset < 32) return false;
  const uint8_t* e = image + entryOffset;
  uint32_t avail = imageLength - entryOffset;
  uint32_t spriteWord = ReadU32(e + 4);
  if ((spriteWord & 0x70000000u) == 0) {
    Object_SpriteMarker |= spriteWord & 0x80000000u;
    spriteIndex = static_cast<int32_t>(spriteWord & 0x7FFFFFFFu);
  } else {
    spriteIndex = static_cast<int32_t>(spriteWord);
  }
  flags = 0;
  if (ReadU32(e + 8) != 0) flags |= OBJECT_FLAG_VISIBLE;
  if (ReadU32(e + 12) != 0) flags |= OBJECT_FLAG_SOLID;
  depth = static_cast<int32_t>(ReadU32(e + 16));
  if (ReadU32(e + 20) != 0) flags |= OBJECT_FLAG_PERSISTENT;
  parentIndex = static_cast<int32_t>(ReadU32(e + 24));
  maskIndex = static_cast<int32_t>(ReadU32(e + 28));
  if (formatVersion <= 5) return true;
  uint32_t pos = 32;
  if (avail - pos < 36) return false;
  usesPhysics = ReadU32(e + pos) != 0;
  physicsSensor = ReadU32(e + pos + 4) != 0;
  physicsShape = static_cast<int32_t>(ReadU32(e + pos + 8));
  physicsDensity = ReadF32(e + pos + 12);
  physicsRestitution = ReadF32(e + pos + 16);
  physicsGroup = static_cast<int32_t>(ReadU32(e + pos + 20));
  physicsLinearDamping = ReadF32(e + pos + 24);
  physicsAngularDamping = ReadF32(e + pos + 28);
  int32_t points = static_cast<int32_t>(ReadU32(e + pos + 32));
  pos += 36;
  if (formatVersion >= 9) {
    if (avail - pos < 12) return false;
    physicsFriction = ReadF32(e + pos);
    physicsAwake = ReadU32(e + pos + 4) != 0;
    physicsKinematic = ReadU32(e + pos + 8) != 0;
    pos += 12;
  }
  if (points < 0 || static_cast<uint64_t>(points) * 8 > avail - pos) return false;
  if (points > 0) {
    physicsPoints = static_cast<SPhysicsPoint*>(MEM_ALLOC(sizeof(SPhysicsPoint) * points));
    for (int32_t i = 0; i < points; ++i, pos += 8) {
      physicsPoints[i].x = ReadF32(e + pos);
      physicsPoints[i].y = ReadF32(e + pos + 4);
    }
  }
  physicsPointCount = points;
  return true;
}

void CObject::SetName(const char* text) {
  MEM_FREE(name);
  name = nullptr;
  if (text == nullptr) return;
  size_t n = strlen(text) + 1;
  name = static_cast<char*>(MEM_ALLOC_RAW(n));
  memcpy(name, text, n);
}

void CObject::TakeName(char* text) {
  MEM_FREE(name);
  name = text;
}

bool CObject::CompileEvents() { return true; }

void CObject::AddInstance(CInstance* inst) {
  instances.Append(inst);
  CObject* o = this;
  for (int32_t n = 0; o != nullptr && n < kMaxAncestors; ++n, o = o->parent) o->familyInstances.Append(inst);
}

void CObject::RemoveInstance(CInstance* inst) {
  instances.Remove(inst);
  CObject* o = this;
  for (int32_t n = 0; o != nullptr && n < kMaxAncestors; ++n, o = o->parent) o->familyInstances.Remove(inst);
}

void CObject::ClearInstanceLists() {
  instances.Clear(HASH_KEEP);
  familyInstances.Clear(HASH_KEEP);
}

bool CObject::HasAncestor(int32_t objectIndex) const {
  const CObject* o = parent;
  for (int32_t n = 0; o != nullptr && n < kMaxAncestors; ++n, o = o->parent) {
    if (o->index == objectIndex) return true;
  }
  return false;
}
