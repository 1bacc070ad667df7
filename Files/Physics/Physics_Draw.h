// Drawing the physics layer: the debug renderer Box2D's debug pass draws
// through (by way of the Box2D module's adapter), and the shared pieces the
// world and body drawing use. The world's DrawDebug and particle drawing and
// a body's DebugDraw live in the .cpp.
#pragma once
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>

#include "Files/Physics/Physics_Box2D.h"
#include "Files/Physics/Physics_Particles.h"
#include "Platform/MemoryManager.h"

class CPhysicsWorld;

// Script flag bits of physics_world_draw_debug.
constexpr int32_t PHY_DEBUG_RENDER_SHAPES = 1;
constexpr int32_t PHY_DEBUG_RENDER_JOINTS = 2;
constexpr int32_t PHY_DEBUG_RENDER_COMS = 4;
constexpr int32_t PHY_DEBUG_RENDER_AABB = 8;
constexpr int32_t PHY_DEBUG_RENDER_OBB = 16;
constexpr int32_t PHY_DEBUG_RENDER_CORE_SHAPES = 32;
constexpr int32_t PHY_DEBUG_RENDER_COLLISION_PAIRS = 64;

// Box2D flags for the script flags; bits Box2D has no pass for are dropped.
uint32_t Physics_DebugFlags(int32_t scriptFlags);
// The engine colour of a library colour: each channel times 256, truncated
// and kept to its low byte (so 1.0 wraps to 0).
uint32_t Physics_DebugColour(const b2Color& colour);

class CPhysicsDebugRender {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world);
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour);
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour);
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour);
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour);
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour);
  void DrawTransform(const b2Transform& xf);
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour);
  // Particles are ours, not Box2D's: the library never calls this.
  void DrawParticles(const b2Vec2* centres, float radius, const SParticleColour* colours, int32_t count);

  SPhysicsDrawTarget target;  // what the module's adapter calls: the methods above

 private:
  float K() const;  // pixels per metre
  CPhysicsWorld* m_world;
};
