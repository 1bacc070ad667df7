// The Box2D module: a shared library of its own (libtolvabox2d.so beside the
// executables), linked against libbox2d, that hands the engine the table of Box2D
// functions (Physics_Box2D.h). Only Box2D's own types and plain pointers
// cross between it and the engine, which may carry its own copy of the C++
// runtime.
#include <new>

#include "Files/Physics/Physics_Box2D.h"

namespace {
class CForwardFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return rule(a, b); }
  PhysicsShouldCollide rule = nullptr;
};
CForwardFilter g_Filter;

class CForwardDraw : public b2Draw {
 public:
  void DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) override {
    target->polygon(target->context, v, n, c, false);
  }
  void DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) override {
    target->polygon(target->context, v, n, c, true);
  }
  void DrawCircle(const b2Vec2& p, float r, const b2Color& c) override {
    target->circle(target->context, p, r, nullptr, c);
  }
  void DrawSolidCircle(const b2Vec2& p, float r, const b2Vec2& axis, const b2Color& c) override {
    target->circle(target->context, p, r, &axis, c);
  }
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& c) override {
    target->segment(target->context, p1, p2, c);
  }
  void DrawTransform(const b2Transform& xf) override { target->transform(target->context, xf); }
  void DrawPoint(const b2Vec2& p, float size, const b2Color& c) override { target->point(target->context, p, size, c); }
  const SPhysicsDrawTarget* target = nullptr;
};
}  // namespace

b2World* PhysicsModule_ConstructWorld(void* memory, const b2Vec2& gravity) { return new (memory) b2World(gravity); }

void PhysicsModule_DestructWorld(b2World* world) { world->~b2World(); }

b2Shape* PhysicsModule_ConstructShape(void* memory, b2Shape::Type type) {
  switch (type) {
    case b2Shape::e_circle: return new (memory) b2CircleShape();
    case b2Shape::e_edge: return new (memory) b2EdgeShape();
    case b2Shape::e_polygon: return new (memory) b2PolygonShape();
    case b2Shape::e_chain: return new (memory) b2ChainShape();
    default: return nullptr;
  }
}

void PhysicsModule_SetContactFilter(b2World* world, PhysicsShouldCollide rule) {
  g_Filter.rule = rule;
  world->SetContactFilter(&g_Filter);
}

void PhysicsModule_DebugDraw(b2World* world, uint32 flags, const SPhysicsDrawTarget* target) {
  // Debug passes run one at a time on the thread that draws.
  static CForwardDraw draw;
  draw.target = target;
  draw.SetFlags(flags);
  world->SetDebugDraw(&draw);
  world->DebugDraw();
  world->SetDebugDraw(nullptr);
  draw.target = nullptr;
}

#define PHYSICS_BOX2D_VALUE(name, function) &SPhysicsThunk<function>::Call,
extern "C" __attribute__((visibility("default"))) const SPhysicsBox2D* PhysicsBox2D_Table() {
  static const SPhysicsBox2D table = {PHYSICS_BOX2D_FUNCTIONS(PHYSICS_BOX2D_VALUE)};
  return &table;
}
