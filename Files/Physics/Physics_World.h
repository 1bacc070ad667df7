// A room's physics world: the engine's wrapper around one Box2D world, with
// its scale, update speed and pause state, the 32 collision-category slots,
// the contacts gathered during a step and their collision events.
#pragma once
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "Files/Physics/Physics_Box2D.h"
#include "Files/Physics/Physics_Particles.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

class CInstance;
class CPhysicsObject;
class CPhysicsFixture;
class CPhysicsDebugRender;
class IBuffer;

constexpr float PHYSICS_PI = 3.1415927410125732f;
constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;
constexpr int32_t PHYSICS_MAX_MANIFOLDS = 8;
// Bounds that keep one game step's work finite: at most this many sub-steps
// a second, and this many solver iterations in each.
constexpr int32_t PHYSICS_MAX_UPDATE_SPEED = 1000;
constexpr int32_t PHYSICS_MAX_ITERATIONS = 100;

// One manifold in world terms (metres): its normal and up to two points.
struct SPhysicsManifoldSummary {
  float normalX, normalY;
  float point1X, point1Y;
  float point2X, point2Y;
};

// Everything one fixture pair reported during one update.
struct SPhysicsContact {
  int32_t manifoldCount;
  b2Fixture* fixtureA;  // null once the fixture has been removed
  b2Fixture* fixtureB;
  b2Manifold manifolds[PHYSICS_MAX_MANIFOLDS];
  SPhysicsManifoldSummary summaries[PHYSICS_MAX_MANIFOLDS];
};

struct PhysicsContactStack {
  SPhysicsContact* records;
  int32_t count;
  int32_t capacity;
};

void PhysicsContactStack_Push(PhysicsContactStack* stack, b2Contact* contact);
void PhysicsContactStack_AddManifold(SPhysicsContact* record, const b2Manifold& manifold,
                                     const SPhysicsManifoldSummary& summary);
SPhysicsContact* PhysicsContactStack_Pop(PhysicsContactStack* stack);
void PhysicsContactStack_ForgetFixture(PhysicsContactStack* stack, b2Fixture* fixture);

class CPhysicsWorld;

class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override;

 private:
  CPhysicsWorld* m_world;
};

struct SCollisionCategory {
  int32_t objectIndex;  // -1: free
  uint32_t categoryBits;
  uint32_t maskBits;
};

// The event module performs collision and end-of-path events through this;
// until it is set no event runs.
typedef void (*PhysicsEventRoutine)(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
extern PhysicsEventRoutine Physics_PerformEvent;

// Box2D aborts on a failed assertion, so every input it would assert on is
// checked first. A failed check goes to the installed handler ("%ls %s",
// not fatal) and the library call is not made.
void Physics_InstallAssertHandler();
void Physics_AssertHandler(bool condition, const wchar_t* text);
bool Physics_Require(bool condition, const wchar_t* text);
bool Physics_Finite(float v);
// Box2D shapes the engine owns live in tracked memory; the module builds
// them (their virtual tables are Box2D's). Null when Box2D cannot be opened.
template <typename T>
constexpr b2Shape::Type Physics_ShapeType();
template <>
constexpr b2Shape::Type Physics_ShapeType<b2CircleShape>() { return b2Shape::e_circle; }
template <>
constexpr b2Shape::Type Physics_ShapeType<b2EdgeShape>() { return b2Shape::e_edge; }
template <>
constexpr b2Shape::Type Physics_ShapeType<b2PolygonShape>() { return b2Shape::e_polygon; }
template <>
constexpr b2Shape::Type Physics_ShapeType<b2ChainShape>() { return b2Shape::e_chain; }
template <typename T>
T* Physics_NewShape() {
  if (!Physics_OpenBox2D()) return nullptr;
  return static_cast<T*>(Box2D->Shape_Construct(MEM_ALLOC(sizeof(T)), Physics_ShapeType<T>()));
}
inline void Physics_DeleteShape(b2Shape* shape) {
  if (shape == nullptr) return;
  shape->~b2Shape();
  MEM_FREE(shape);
}
// A shape for the length of one call.
template <typename T>
class CPhysicsScopedShape {
 public:
  CPhysicsScopedShape() : shape(Physics_NewShape<T>()) {}
  ~CPhysicsScopedShape() { Physics_DeleteShape(shape); }
  CPhysicsScopedShape(const CPhysicsScopedShape&) = delete;
  CPhysicsScopedShape& operator=(const CPhysicsScopedShape&) = delete;
  T* shape;
};
// A fixture's collision filter: 32 category bits and 32 mask bits. Fixtures
// collide when each mask holds a bit of the other's category, unless they
// share a non-zero group index (positive: always, negative: never).
struct SPhysicsFilter {
  uint32_t category;
  uint32_t mask;
};
SPhysicsFilter Physics_FixtureFilter(const b2Fixture* fixture);
void Physics_SetFixtureFilter(b2Fixture* fixture, uint32_t category, uint32_t mask);
// Wakes a body: awake flag set, sleep time 0.
void Physics_Wake(b2Body* body);
// True when Box2D's polygon construction accepts these points (welding,
// hull of at least 3 vertices, non-degenerate edges and area).
bool Physics_PolygonPointsValid(const b2Vec2* points, int32_t count);
// True when recomputing the body's mass keeps a positive rotational inertia;
// `extra` is a shape about to be added with its density, `changed` a fixture
// whose density is about to become changedDensity.
bool Physics_MassSafe(const b2Body* body, const b2Shape* extra, float extraDensity, const b2Fixture* changed,
                      float changedDensity);
// The same for a body whose fixed rotation is about to be switched off.
bool Physics_MassSafeUnfixed(const b2Body* body);

class CPhysicsWorld {
 public:
  // A new world, or null (nothing made) when Box2D cannot be opened.
  static CPhysicsWorld* Create(float scale, int32_t roomSpeed) {
    return Physics_OpenBox2D() ? new CPhysicsWorld(scale, roomSpeed) : nullptr;
  }
  // Box2D is open whenever a world exists.
  CPhysicsWorld(float scale, int32_t roomSpeed);
  explicit CPhysicsWorld(const CPhysicsWorld* source);  // settings only
  ~CPhysicsWorld();
  static CPhysicsWorld* Copy(const CPhysicsWorld* source) { return new CPhysicsWorld(source); }

  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void SetGravity(float x, float y);
  // Sub-steps a second (0 to PHYSICS_MAX_UPDATE_SPEED; 0 steps nothing) and
  // solver iterations (1 to PHYSICS_MAX_ITERATIONS); a value outside is
  // reported and the setting kept.
  bool SetUpdateSpeed(int32_t speed);
  bool SetIterations(int32_t count);
  void Update(int32_t roomSpeed, bool pathFlag);
  void StorePreviousPositions();
  void PushPathInstances();
  void WriteBackInstances();
  void DispatchContacts();

  void DestroyBody(CPhysicsObject* object);
  void FreeInstanceBodies();
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* inst, float ox, float oy);
  bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);

  int32_t SetupCollisionCategory(int32_t objectIndex);
  int32_t FindCategoryOwner(int32_t objectIndex, int32_t partnerCount);
  int32_t GetCollisionCategory(int32_t objectIndex);
  void RefreshFilters();

  void PushContact(b2Contact* contact) { PhysicsContactStack_Push(&contacts, contact); }
  int32_t GetCollisionPointCount(CInstance* inst);
  bool GetCollisionPoint(CInstance* inst, int32_t i, float* x, float* y);
  bool GetCollisionNormal(CInstance* inst, int32_t i, float* x, float* y);

  // Joints (Physics_Joint.cpp).
  void DeleteJoint(int32_t id);
  void DeleteAllJoints();
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                              bool collide);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                          float maxLength, bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                              bool limit, float maxTorque, float speed, bool motor, bool collide);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                               float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                               bool collide);
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x, float g2y,
                            float l1x, float l1y, float l2x, float l2y, float ratio, bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                           bool motor, float maxTorque, float speed, float frequency, float damping, bool collide);
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, b2Joint* j1, b2Joint* j2, float ratio);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float refAngle, float frequency,
                          float damping, bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                              float maxTorque, bool collide);

  // Particles (Physics_Particles.cpp). Positions, speeds and sizes in
  // pixels, angles in degrees, colours as the engine's (red in the low byte).
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, double alpha,
                         int32_t category);
  void DeleteParticle(int32_t index);
  void DeleteParticlesInCircle(float x, float y, float r);
  void DeleteParticlesInBox(float x, float y, float w, float h);
  // xy holds pointCount pairs; at most the first 8 are used.
  void DeleteParticlesInPolygon(const float* xy, int32_t pointCount);
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetCategoryFlags(int32_t category, uint32_t flags);  // category 0: every particle
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                          float angularSpeed, int32_t colour, double alpha, float strength, int32_t category);
  void SetGroupCircle(float r);
  void SetGroupBox(float w, float h);
  void SetGroupPolygon();
  void AddGroupPoint(float x, float y);
  // The new group's slot, or -1 when the definition is refused.
  int32_t EndParticleGroup();
  int32_t AllocGroupSlot();
  // Nulls group slot g and keeps it for reuse (nothing when already free).
  void ReleaseGroupSlot(int32_t g);
  void JoinParticleGroups(int32_t a, int32_t b);
  void DeleteParticleGroup(int32_t g);
  // The group in slot g, or null for an empty or outside slot.
  CParticleGroup* GetGroup(int32_t g) const;
  int32_t GetGroupCount(int32_t g) const;
  void SetGroupFlags(int32_t g, uint32_t flags);
  uint32_t GetGroupFlags(int32_t g) const;
  // One record per particle in first .. end-1 (fields chosen by dataFlags),
  // written after the buffer's position, which is left where it was.
  void WriteParticleData(IBuffer* buffer, int32_t dataFlags, int32_t first, int32_t end);

  // Drawing (Physics_Draw.cpp). DrawDebug takes the script flag bits; the
  // particle drawing draws frame `image` of sprite `sprite` on every particle
  // whose flags share a bit with typeflags (or are 0) and whose category
  // matches (category 0: any). The ext angle is in radians.
  void DrawDebug(int32_t flags);
  void DrawParticles(uint32_t typeflags, int32_t category, int32_t sprite, int32_t image);
  void DrawParticlesExt(uint32_t typeflags, int32_t category, int32_t sprite, int32_t image, float xscale,
                        float yscale, float angle, uint32_t colour, double alpha);

  PhysicsContactStack contacts;
  SPhysicsContact* currentContact;
  b2World* world;
  SParticleGroupDef groupDef;  // groupDef.shape is groupShape at the group's end only
  b2Shape* groupShape;         // owned
  CParticleGroup** groups;  // by group id; null for a free slot
  int32_t groupSlots;        // the table's size
  int32_t groupsUsed;        // slots ever handed out: the ones past it are all free
  SFreeSlots freeGroupSlots;  // freed slots below groupsUsed, the lowest reused first
  CParticleSystem* particles;
  CRunnerContactListener* listener;
  CPhysicsDebugRender* debugRender;
  int32_t updateSpeed;
  int32_t iterations;
  float scale;
  bool paused;
  SCollisionCategory categories[PHYSICS_CATEGORY_COUNT];

 private:
  void Init();
  void FreeParticles();
  bool TakesPart(CInstance* inst) const;
  bool FindPoint(CInstance* inst, int32_t i, int32_t* manifold, int32_t* point) const;
};

// The update speed a world takes from a room speed: that speed, within the bounds.
int32_t Physics_UpdateSpeedFor(int32_t roomSpeed);
// Frees every fixture definition and joint wrapper scripts made (game end
// and restart); their ids start again at 1.
void Physics_FreeDefinitions();
// The world of the current room, or null.
CPhysicsWorld* Physics_CurrentWorld();
