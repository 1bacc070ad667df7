// Liquid and soft-body particles living in a physics world. Box2D has none,
// so the world keeps this system beside its b2World and steps it after every
// library step. Particles sit in flat buffers addressed by index; the
// particles of one group always occupy one contiguous range of them.
#pragma once
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

// Particle flag bits, as scripts pass them.
constexpr uint32_t PARTICLE_FLAG_WATER = 0;
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 1u << 1;   // removed at the next step
constexpr uint32_t PARTICLE_FLAG_WALL = 1u << 2;     // never moves
constexpr uint32_t PARTICLE_FLAG_SPRING = 1u << 3;   // pairs pull back to their first distance
constexpr uint32_t PARTICLE_FLAG_ELASTIC = 1u << 4;  // triangles return to their first shape
constexpr uint32_t PARTICLE_FLAG_VISCOUS = 1u << 5;  // shares velocity with its neighbours
constexpr uint32_t PARTICLE_FLAG_POWDER = 1u << 6;   // no pressure: pushed apart only when packed
constexpr uint32_t PARTICLE_FLAG_TENSILE = 1u << 7;  // surface tension holds droplets together
constexpr uint32_t PARTICLE_FLAG_COLOUR_MIXING = 1u << 8;
// Group flag bits.
constexpr uint32_t PARTICLE_GROUP_SOLID = 1u << 0;  // other groups are pushed out of it
constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;  // moves as one body

// Upper bound on particles of one system, whatever the maximum count says:
// a huge group shape must not eat the machine.
constexpr int32_t PARTICLE_HARD_LIMIT = 1 << 20;

struct SParticleColour {
  uint8_t r, g, b, a;
};

struct SParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0.0f, 0.0f};
  b2Vec2 velocity{0.0f, 0.0f};
  SParticleColour colour{0, 0, 0, 0};
  int32_t userData = 0;
};

struct SParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  SParticleColour colour{0, 0, 0, 0};
  float strength = 1.0f;
  const b2Shape* shape = nullptr;  // filled with particles; circle or polygon
  bool destroyAutomatically = true;
  int32_t userData = 0;
};

// Two particles in touch this step; the normal points from a to b and the
// weight grows from 0 at one diameter apart to 1 at the same place.
struct SParticleContact {
  int32_t a, b;
  float weight;
  b2Vec2 normal;
  uint32_t flags;  // both particles' flags
};

// A particle within one diameter of a fixture; the normal points from the
// particle towards the fixture.
struct SParticleBodyContact {
  int32_t index;
  b2Body* body;
  float weight;
  b2Vec2 normal;
};

// A fixture a rigid group's particle may meet this step: the group's
// velocity at the particle, along the normal (out of the fixture), must stay
// at least target, so that the particle ends the step no closer than its
// radius; push is the impulse (per particle mass) the contact has taken.
struct SParticleRigidContact {
  int32_t index;
  b2Body* body;
  b2Vec2 arm;  // from the group's centre to the particle
  b2Vec2 normal;
  float target, push;
};

// Where a body stood before the library's step.
struct SParticleBodyPlace {
  const b2Body* body;
  b2Transform xf;
};

// Spring particles of one group keep the distance they were made at.
struct SParticlePair {
  int32_t a, b;
  float strength, distance;
};

// Elastic particles of one group keep the triangle they were made in, as
// offsets from its centre.
struct SParticleTriad {
  int32_t a, b, c;
  float strength;
  b2Vec2 pa, pb, pc;
};

// A growable array of plain records in tracked memory.
template <typename T>
class CParticleArray {
 public:
  CParticleArray() : data(nullptr), count(0), capacity(0) {}
  ~CParticleArray() { MEM_FREE(data); }
  CParticleArray(const CParticleArray&) = delete;
  CParticleArray& operator=(const CParticleArray&) = delete;
  void Push(const T& item) {
    if (count == capacity) {
      capacity = capacity < 32 ? 32 : capacity * 2;
      data = static_cast<T*>(MEM_REALLOC(data, sizeof(T) * size_t(capacity)));
    }
    data[count++] = item;
  }
  void Clear() { count = 0; }
  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
  T* data;
  int32_t count, capacity;
};

class CParticleSystem;
struct SParticleCell;

class CParticleGroup {
 public:
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }

  int32_t GetBufferIndex() const { return firstIndex; }
  int32_t GetParticleCount() const { return lastIndex - firstIndex; }
  uint32_t GetGroupFlags() const { return groupFlags; }
  void SetGroupFlags(uint32_t flags) { groupFlags = flags; }
  float GetMass() const;
  float GetInertia() const;  // about the centre of mass
  b2Vec2 GetCenter() const;
  b2Vec2 GetLinearVelocity() const;
  float GetAngularVelocity() const;
  b2Vec2 GetPosition() const { return transform.p; }
  float GetAngle() const { return angle; }

  CParticleSystem* system;
  int32_t firstIndex, lastIndex;
  uint32_t groupFlags;
  float strength;
  b2Transform transform;
  float angle;
  bool destroyAutomatically;
  int32_t userData;
  CParticleGroup* prev;
  CParticleGroup* next;
};

// Told when the system frees a group, so that no table keeps a stale pointer.
typedef void (*ParticleGroupDestroyed)(void* context, CParticleGroup* group);

class CParticleSystem {
 public:
  explicit CParticleSystem(b2World* world);
  ~CParticleSystem();
  static void* operator new(size_t n) { return MEM_ALLOC(n); }
  static void operator delete(void* p) { MEM_FREE(p); }
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  // The new particle's index, or -1 when the system is full or the
  // definition is not finite.
  int32_t CreateParticle(const SParticleDef& def);
  // Marks the particle; it goes at the next step, so every index stays
  // valid until then. Bad indices do nothing.
  void DestroyParticle(int32_t index);
  // Marks every particle whose centre lies inside the shape; the count marked.
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
  // Fills the shape on a grid of 0.75 particle diameters and links its
  // spring and elastic particles. Null when the definition is refused
  // (reported through the physics checks).
  CParticleGroup* CreateParticleGroup(const SParticleGroupDef& def);
  // Moves b's particles next to a's, into a, and links the spring and
  // elastic particles where the two touch; b is freed.
  void JoinParticleGroups(CParticleGroup* a, CParticleGroup* b);
  // Marks the group's particles; the group goes with them at the next step.
  void DestroyParticlesInGroup(CParticleGroup* group);
  bool OwnsGroup(const CParticleGroup* group) const;
  CParticleGroup* GetGroupList() const { return m_groups; }

  // Particles marked for removal still count until the next step.
  int32_t GetParticleCount() const { return m_count; }
  uint32_t* GetFlagsBuffer() { return m_flags; }
  b2Vec2* GetPositionBuffer() { return m_positions; }
  b2Vec2* GetVelocityBuffer() { return m_velocities; }
  SParticleColour* GetColourBuffer() { return m_colours; }
  int32_t* GetUserDataBuffer() { return m_userData; }
  CParticleGroup* GetGroup(int32_t index) const { return m_owner[index]; }
  int32_t GetPairCount() const { return m_pairs.count; }
  int32_t GetTriadCount() const { return m_triads.count; }

  // Setters answer false (after a report) when the value is refused.
  int32_t GetMaxParticleCount() const { return m_maxCount; }
  bool SetMaxParticleCount(int32_t count);  // 0: no maximum
  float GetRadius() const { return m_radius; }
  bool SetRadius(float radius);
  float GetDensity() const { return m_density; }
  bool SetDensity(float density);
  float GetDamping() const { return m_damping; }
  bool SetDamping(float damping);
  float GetGravityScale() const { return m_gravityScale; }
  bool SetGravityScale(float scale);
  float GetParticleMass() const;

  // One step of dt seconds (Physics_ParticleSolver.cpp): marked particles
  // and emptied groups go, then the contacts are found and every behaviour
  // the flags ask for changes the velocities before the particles move.
  // Powder has no pressure and is pushed apart only when packed; elastic
  // triangles and spring pairs are made with the group, as strong as its
  // strength; speed is limited to one diameter a step; dynamic bodies take
  // the opposite of a collision's impulse.
  void Step(float dt);
  // Notes where every body stands; called before each library step, so that
  // Step meets a body that moved where it was when the step began.
  void NoteBodies();

  void SetGroupDestroyedListener(ParticleGroupDestroyed fn, void* context) {
    m_onGroupDestroyed = fn;
    m_listenerContext = context;
  }

 private:
  bool Reserve(int32_t count);
  int32_t Append(const SParticleDef& def, CParticleGroup* group);
  // Drops every particle whose flags carry the zombie bit, keeping order.
  void Compact();
  // Rebuilds the buffers so that new index k holds old index order[k]
  // (count entries); particles left out are dropped with their links.
  void Reorder(const int32_t* order, int32_t count);
  void RefreshGroupRanges();
  void FreeGroup(CParticleGroup* group);
  // Pairs and triads among the particles of one group; with a seam (an index
  // in its range), only those that join particles on both sides of it.
  void LinkGroup(CParticleGroup* group, int32_t seam = -1);

  // The solver's stages, in the order Step runs them.
  void FindContacts();
  void FindBodyContacts();
  void ComputeWeights();
  void ComputeDepths();
  void SolveViscous();
  void SolvePowder(float dt);
  void SolveTension(float dt);
  void SolveSolid(float dt);
  void SolveColourMixing();
  void SolvePressure(float dt);
  void SolveDamping();
  void SolveElastic(float dt);
  void SolveSpring(float dt);
  void LimitVelocity(float dt);
  void SolveCollision(float dt);
  void SolveRigid(float dt);
  b2Transform PlaceBefore(const b2Body* body) const;
  void SolveRigidContacts(const CParticleGroup* group, b2Vec2 centre, b2Vec2* v, float* w, float dt);

  b2World* m_world;
  int32_t m_count, m_capacity;
  uint32_t* m_flags;
  b2Vec2* m_positions;
  b2Vec2* m_velocities;
  SParticleColour* m_colours;
  int32_t* m_userData;
  CParticleGroup** m_owner;
  // Step scratch, one entry per particle.
  float* m_weights;
  float* m_depths;
  float* m_accumulation;
  b2Vec2* m_accumulation2;
  SParticleCell* m_cells;
  CParticleArray<SParticleContact> m_contacts;
  CParticleArray<SParticleBodyContact> m_bodyContacts;
  CParticleArray<SParticleRigidContact> m_rigidContacts;
  CParticleArray<SParticleBodyPlace> m_places;  // sorted by body
  CParticleArray<SParticlePair> m_pairs;
  CParticleArray<SParticleTriad> m_triads;
  CParticleGroup* m_groups;
  int32_t m_maxCount;
  float m_radius, m_density, m_damping, m_gravityScale;
  ParticleGroupDestroyed m_onGroupDestroyed;
  void* m_listenerContext;
};
