// The engine side of an instance's Box2D body: where the instance sits on
// the body, the body's previous position, its collision-category slot and
// the indices scripts use for its fixtures.
#pragma once
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

class CPhysicsWorld;

class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t slot, float ox, float oy);
  ~CPhysicsObject();
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  int32_t AddFixture(b2Fixture* fixture);
  bool RemoveFixture(int32_t index);
  b2Fixture* FindFixture(int32_t index) const;
  // Deletes the body's joints through their wrappers and destroys the body.
  void Destroy();

  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(float px, float py, float fx, float fy);
  void ApplyImpulse(float px, float py, float ix, float iy);
  void ApplyLocalForce(float px, float py, float fx, float fy);
  void ApplyLocalImpulse(float px, float py, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  void SetMassData(float mass, float cx, float cy, float inertia);
  float GetFriction(int32_t index) const;
  float GetDensity(int32_t index) const;
  float GetRestitution(int32_t index) const;
  void SetFriction(int32_t index, float v);
  void SetDensity(int32_t index, float v);
  void SetRestitution(int32_t index, float v);

  // Outlines of the body's fixtures and joints in the current drawing colour,
  // with k pixels per metre (Physics_Draw.cpp). Nothing without a body.
  void DebugDraw(float k);
  void DrawFixtures(float k);
  void DrawJoints(float k);

  CPhysicsWorld* world;  // the world that owns the body
  b2Body* body;          // null once destroyed
  float offsetX, offsetY;
  float previousX, previousY;
  int32_t categorySlot;
  int32_t fixtureCount;
  Hash<b2Fixture> fixtures;  // index -> fixture
};
