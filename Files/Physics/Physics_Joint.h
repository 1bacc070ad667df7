// Joints between the bodies of two instances, known to scripts by id.
#pragma once
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

class CPhysicsWorld;

// Box2D 2.4 has no rope joint and springs by stiffness: rope joints are
// distance joints kept as ropes here, and spring joints keep the frequency
// and damping ratio scripts gave them.
enum EPhysicsJointKind : int32_t { PHYSICS_JOINT_PLAIN = 0, PHYSICS_JOINT_ROPE = 1 };

class CPhysicsJoint {
 public:
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }
  CPhysicsWorld* world;
  b2Joint* joint;
  int32_t id;
  int32_t kind;
  float frequency;
  float dampingRatio;
};

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
void PhysicsJoint_EnableMotor(CPhysicsJoint* wrapper, bool flag);
float PhysicsJoint_GetValue(CPhysicsJoint* wrapper, int32_t field);
void PhysicsJoint_SetValue(CPhysicsJoint* wrapper, int32_t field, float value);
// Deletes every wrapper (program exit) and restarts the ids at 1.
void PhysicsJoint_FreeAll();
