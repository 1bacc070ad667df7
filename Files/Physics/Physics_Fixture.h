// Fixture definitions that scripts build and bind to instances: a shape,
// material values, damping, flags and, for polygons and chains, a point list.
#pragma once
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CInstance;

constexpr int32_t PHYSICS_POLYGON_MAX_POINTS = 8;

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t id);
  ~CPhysicsFixture() { Free(); }
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  void Free();
  // Lengths in metres. A refused size leaves the definition without a shape.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  bool AddPoint(float x, float y);
  void SetPointCapacity(int32_t n);
  bool CheckPolygon();
  // Turns the point list into the shape; false when the shape cannot be bound.
  bool BuildShape(CInstance* inst);

  float linearDamping, angularDamping;
  bool awake;
  int32_t pointCount, pointCapacity;
  b2Vec2* points;
  bool kinematic;
  bool chainLoop;
  int32_t id;
  b2FixtureDef def;  // def.shape is owned

 private:
  void DropShape();
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Binds to the target (-1 caller, -3 all, >= 100000 an instance id, else an object index).
int32_t PhysicsFixture_Bind(int32_t id, int32_t target, CInstance* caller, float ox, float oy);
// Frees every definition (program exit) and restarts the ids at 1.
void PhysicsFixture_FreeAll();
