// An object type: the template instances are made from, with its parent link,
// physics settings and the lists of its instances.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"
#include "Platform/SLinkedList.h"

class CInstance;

constexpr uint32_t OBJECT_FLAG_SOLID = 1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4;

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
  // No handlers are held yet, so there is nothing that can fail to compile.
  bool CompileEvents();
  void AddInstance(CInstance* inst);
  void RemoveInstance(CInstance* inst);
  void ClearInstanceLists();
  bool HasAncestor(int32_t objectIndex) const;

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
  SLinkedList<CInstance> instances;        // this object only, in creation order
  SLinkedList<CInstance> familyInstances;  // this object and its descendants
};

// Set by the OBJT reader when bit 31 of a sprite word marked the sprite.
extern uint32_t Object_SpriteMarker;
