#include "Files/Physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <box2d/b2_distance.h>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"

#include "Files/Physics/Physics_World.h"

struct SParticleCell {
  uint64_t key;
  int32_t index;
};

namespace {
constexpr float kStrideFactor = 0.75f;       // grid spacing of filled groups, in diameters
constexpr float kPressureStrength = 0.05f;   // share of a diameter per step a crowded pair parts by
constexpr float kMaxCrowding = 4.0f;
constexpr float kViscousStrength = 0.25f;
constexpr double kCellClamp = 1e9;
constexpr int32_t kMaxFixturesPerParticle = 32;
constexpr int32_t kMaxPolygonPoints = 8;

bool Finite2(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

int64_t CellCoord(float v, float size) {
  double c = std::floor(double(v) / double(size));
  if (!(c > -kCellClamp)) c = -kCellClamp;  // NaN lands here too
  if (c > kCellClamp) c = kCellClamp;
  return int64_t(c);
}

uint64_t CellKey(int64_t cx, int64_t cy) {
  return (uint64_t(cy + 0x80000000LL) << 32) | uint64_t(uint32_t(cx + 0x80000000LL));
}

template <typename T>
void Grow(T*& array, int32_t capacity) {
  array = static_cast<T*>(MEM_REALLOC(array, sizeof(T) * size_t(capacity)));
}

template <typename T>
void Permute(T*& array, const int32_t* order, int32_t count, int32_t capacity) {
  T* moved = static_cast<T*>(MEM_ALLOC(sizeof(T) * size_t(capacity)));
  for (int32_t i = 0; i < count; ++i) moved[i] = array[order[i]];
  MEM_FREE(array);
  array = moved;
}

// Collects the fixtures whose proxies touch a particle's box.
class CFixtureGather : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (count < kMaxFixturesPerParticle) found[count++] = fixture;
    return count < kMaxFixturesPerParticle;
  }
  b2Fixture* found[kMaxFixturesPerParticle];
  int32_t count = 0;
};

// Signed distance from p to one child of a shape placed at xf, with the
// outward normal; false when no direction can be told.
bool ShapeDistance(const b2Shape* shape, int32_t child, const b2Transform& xf, const b2Vec2& p, float* distance,
                   b2Vec2* normal) {
  if (shape->GetType() == b2Shape::e_circle) {
    const b2CircleShape* c = static_cast<const b2CircleShape*>(shape);
    b2Vec2 d = p - b2Mul(xf, c->m_p);
    float len = d.Length();
    *normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0.0f, -1.0f);
    *distance = len - c->m_radius;
    return true;
  }
  if (shape->GetType() == b2Shape::e_polygon) {
    const b2PolygonShape* poly = static_cast<const b2PolygonShape*>(shape);
    if (poly->m_count < 3) return false;
    b2Vec2 q = b2MulT(xf, p);
    float best = -b2_maxFloat;
    int32_t face = 0;
    for (int32_t i = 0; i < poly->m_count; ++i) {
      float s = b2Dot(poly->m_normals[i], q - poly->m_vertices[i]);
      if (s > best) {
        best = s;
        face = i;
      }
    }
    if (best <= 0.0f) {  // inside: out through the nearest face
      *normal = b2Mul(xf.q, poly->m_normals[face]);
      *distance = best - poly->m_radius;
      return true;
    }
  }
  // Outside a polygon, or an edge: the closest points.
  b2DistanceInput input;
  input.proxyA.Set(&p, 1, 0.0f);
  input.proxyB.Set(shape, child);
  input.transformA.SetIdentity();
  input.transformB = xf;
  input.useRadii = true;
  b2SimplexCache cache;
  cache.count = 0;
  b2DistanceOutput out;
  b2Distance(&out, &cache, &input);
  b2Vec2 d = out.pointA - out.pointB;
  float len = d.Length();
  if (!(len > b2_epsilon)) return false;
  *normal = (1.0f / len) * d;
  *distance = out.distance;
  return true;
}
}  // namespace

// --- Groups

float CParticleGroup::GetMass() const { return float(GetParticleCount()) * system->GetParticleMass(); }

b2Vec2 CParticleGroup::GetCenter() const {
  b2Vec2 sum(0.0f, 0.0f);
  int32_t n = GetParticleCount();
  if (n <= 0) return sum;
  const b2Vec2* p = system->GetPositionBuffer();
  for (int32_t i = firstIndex; i < lastIndex; ++i) sum += p[i];
  return (1.0f / float(n)) * sum;
}

b2Vec2 CParticleGroup::GetLinearVelocity() const {
  b2Vec2 sum(0.0f, 0.0f);
  int32_t n = GetParticleCount();
  if (n <= 0) return sum;
  const b2Vec2* v = system->GetVelocityBuffer();
  for (int32_t i = firstIndex; i < lastIndex; ++i) sum += v[i];
  return (1.0f / float(n)) * sum;
}

float CParticleGroup::GetInertia() const {
  b2Vec2 c = GetCenter();
  const b2Vec2* p = system->GetPositionBuffer();
  float sum = 0.0f;
  for (int32_t i = firstIndex; i < lastIndex; ++i) sum += b2DistanceSquared(p[i], c);
  return sum * system->GetParticleMass();
}

float CParticleGroup::GetAngularVelocity() const {
  b2Vec2 c = GetCenter(), vc = GetLinearVelocity();
  const b2Vec2* p = system->GetPositionBuffer();
  const b2Vec2* v = system->GetVelocityBuffer();
  float moment = 0.0f, spread = 0.0f;
  for (int32_t i = firstIndex; i < lastIndex; ++i) {
    b2Vec2 r = p[i] - c;
    moment += b2Cross(r, v[i] - vc);
    spread += r.LengthSquared();
  }
  return spread > 0.0f ? moment / spread : 0.0f;
}

// --- The system

CParticleSystem::CParticleSystem(b2World* world)
    : m_world(world), m_count(0), m_capacity(0), m_flags(nullptr), m_positions(nullptr), m_velocities(nullptr),
      m_colours(nullptr), m_userData(nullptr), m_owner(nullptr), m_weights(nullptr), m_cells(nullptr),
      m_groups(nullptr), m_maxCount(0), m_radius(1.0f), m_density(1.0f), m_damping(1.0f), m_gravityScale(1.0f),
      m_onGroupDestroyed(nullptr), m_listenerContext(nullptr) {}

CParticleSystem::~CParticleSystem() {
  m_onGroupDestroyed = nullptr;
  while (m_groups != nullptr) FreeGroup(m_groups);
  MEM_FREE(m_flags);
  MEM_FREE(m_positions);
  MEM_FREE(m_velocities);
  MEM_FREE(m_colours);
  MEM_FREE(m_userData);
  MEM_FREE(m_owner);
  MEM_FREE(m_weights);
  MEM_FREE(m_cells);
}

bool CParticleSystem::Reserve(int32_t count) {
  if (count <= m_capacity) return true;
  if (count > PARTICLE_HARD_LIMIT) return false;
  int32_t capacity = std::max(count, std::min(PARTICLE_HARD_LIMIT, std::max(64, m_capacity * 2)));
  Grow(m_flags, capacity);
  Grow(m_positions, capacity);
  Grow(m_velocities, capacity);
  Grow(m_colours, capacity);
  Grow(m_userData, capacity);
  Grow(m_owner, capacity);
  Grow(m_weights, capacity);
  Grow(m_cells, capacity);
  m_capacity = capacity;
  return true;
}

int32_t CParticleSystem::Append(const SParticleDef& def, CParticleGroup* group) {
  if (m_maxCount > 0 && m_count >= m_maxCount) return -1;
  if (!Reserve(m_count + 1)) return -1;
  int32_t i = m_count++;
  m_flags[i] = def.flags & ~PARTICLE_FLAG_ZOMBIE;
  m_positions[i] = def.position;
  m_velocities[i] = def.velocity;
  m_colours[i] = def.colour;
  m_userData[i] = def.userData;
  m_owner[i] = group;
  return i;
}

int32_t CParticleSystem::CreateParticle(const SParticleDef& def) {
  if (!Physics_Require(Finite2(def.position) && Finite2(def.velocity),
                       L"A particle's position and velocity must be finite"))
    return -1;
  // Groups own contiguous ranges, so a loose particle always goes last.
  return Append(def, nullptr);
}

void CParticleSystem::Compact() {
  int32_t j = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_flags[i] & PARTICLE_FLAG_ZOMBIE) continue;
    if (i != j) {
      m_flags[j] = m_flags[i];
      m_positions[j] = m_positions[i];
      m_velocities[j] = m_velocities[i];
      m_colours[j] = m_colours[i];
      m_userData[j] = m_userData[i];
      m_owner[j] = m_owner[i];
    }
    ++j;
  }
  m_count = j;
  RefreshGroupRanges();
}

void CParticleSystem::RefreshGroupRanges() {
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next) g->firstIndex = g->lastIndex = -1;
  for (int32_t i = 0; i < m_count; ++i) {
    CParticleGroup* g = m_owner[i];
    if (g == nullptr) continue;
    if (g->firstIndex < 0) g->firstIndex = i;
    g->lastIndex = i + 1;
  }
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next)
    if (g->firstIndex < 0) g->firstIndex = g->lastIndex = 0;
}

void CParticleSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= m_count) return;
  m_flags[index] |= PARTICLE_FLAG_ZOMBIE;
  Compact();
}

int32_t CParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int32_t n = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    if (!(m_flags[i] & PARTICLE_FLAG_ZOMBIE) && shape.TestPoint(xf, m_positions[i])) {
      m_flags[i] |= PARTICLE_FLAG_ZOMBIE;
      ++n;
    }
  }
  if (n > 0) Compact();
  return n;
}

CParticleGroup* CParticleSystem::CreateParticleGroup(const SParticleGroupDef& def) {
  if (!Physics_Require(def.shape != nullptr, L"A particle group needs a shape")) return nullptr;
  bool finite = Finite2(def.position) && std::isfinite(def.angle) && Finite2(def.linearVelocity) &&
                std::isfinite(def.angularVelocity) && std::isfinite(def.strength);
  if (!Physics_Require(finite, L"A particle group's placement and motion must be finite")) return nullptr;
  b2Transform identity;
  identity.SetIdentity();
  b2AABB box;
  def.shape->ComputeAABB(&box, identity, 0);
  float stride = kStrideFactor * 2.0f * m_radius;
  double nx = std::floor(double(box.upperBound.x) / stride) - std::floor(double(box.lowerBound.x) / stride) + 1.0;
  double ny = std::floor(double(box.upperBound.y) / stride) - std::floor(double(box.lowerBound.y) / stride) + 1.0;
  bool fits = Finite2(box.lowerBound) && Finite2(box.upperBound) && nx * ny <= 4.0 * PARTICLE_HARD_LIMIT;
  if (!Physics_Require(fits, L"The particle group's shape is too large for the particle radius")) return nullptr;

  CParticleGroup* g = new CParticleGroup;
  g->system = this;
  g->firstIndex = g->lastIndex = m_count;
  g->groupFlags = def.groupFlags;
  g->strength = def.strength;
  g->transform.Set(def.position, def.angle);
  g->angle = def.angle;
  g->destroyAutomatically = def.destroyAutomatically;
  g->userData = def.userData;
  g->prev = nullptr;
  g->next = m_groups;
  if (m_groups != nullptr) m_groups->prev = g;
  m_groups = g;

  SParticleDef pd;
  pd.flags = def.flags;
  pd.colour = def.colour;
  pd.userData = def.userData;
  double y0 = std::floor(double(box.lowerBound.y) / stride) * stride;
  double x0 = std::floor(double(box.lowerBound.x) / stride) * stride;
  bool full = false;
  for (int32_t iy = 0; iy < int32_t(ny) && !full; ++iy) {
    for (int32_t ix = 0; ix < int32_t(nx); ++ix) {
      b2Vec2 local(float(x0 + ix * double(stride)), float(y0 + iy * double(stride)));
      if (!def.shape->TestPoint(identity, local)) continue;
      pd.position = b2Mul(g->transform, local);
      pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
      if (Append(pd, g) < 0) {
        full = true;
        break;
      }
    }
  }
  g->lastIndex = m_count;
  return g;
}

bool CParticleSystem::OwnsGroup(const CParticleGroup* group) const {
  for (const CParticleGroup* g = m_groups; g != nullptr; g = g->next)
    if (g == group) return true;
  return false;
}

void CParticleSystem::FreeGroup(CParticleGroup* g) {
  if (g->prev != nullptr) g->prev->next = g->next;
  if (g->next != nullptr) g->next->prev = g->prev;
  if (m_groups == g) m_groups = g->next;
  for (int32_t i = 0; i < m_count; ++i)
    if (m_owner[i] == g) m_owner[i] = nullptr;
  if (m_onGroupDestroyed != nullptr) m_onGroupDestroyed(m_listenerContext, g);
  delete g;
}

void CParticleSystem::JoinParticleGroups(CParticleGroup* a, CParticleGroup* b) {
  if (a == nullptr || b == nullptr || a == b || !OwnsGroup(a) || !OwnsGroup(b)) return;
  if (m_count > 0) {
    int32_t* order = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(m_count)));
    int32_t n = 0;
    bool placed = false;
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_owner[i] == b) continue;
      order[n++] = i;
      if (!placed && a->lastIndex > a->firstIndex && i == a->lastIndex - 1) {
        for (int32_t j = b->firstIndex; j < b->lastIndex; ++j) order[n++] = j;
        placed = true;
      }
    }
    if (!placed)
      for (int32_t j = b->firstIndex; j < b->lastIndex; ++j) order[n++] = j;
    Permute(m_flags, order, m_count, m_capacity);
    Permute(m_positions, order, m_count, m_capacity);
    Permute(m_velocities, order, m_count, m_capacity);
    Permute(m_colours, order, m_count, m_capacity);
    Permute(m_userData, order, m_count, m_capacity);
    Permute(m_owner, order, m_count, m_capacity);
    MEM_FREE(order);
    for (int32_t i = 0; i < m_count; ++i)
      if (m_owner[i] == b) m_owner[i] = a;
  }
  a->groupFlags |= b->groupFlags;
  FreeGroup(b);
  RefreshGroupRanges();
}

void CParticleSystem::DestroyParticlesInGroup(CParticleGroup* group) {
  if (group == nullptr || !OwnsGroup(group)) return;
  for (int32_t i = group->firstIndex; i < group->lastIndex; ++i) m_flags[i] |= PARTICLE_FLAG_ZOMBIE;
  Compact();
}

// --- Settings

bool CParticleSystem::SetMaxParticleCount(int32_t count) {
  if (!Physics_Require(count >= 0 && (count == 0 || count >= m_count),
                       L"The maximum particle count must not be below the particles that exist"))
    return false;
  m_maxCount = count;
  return true;
}

bool CParticleSystem::SetRadius(float radius) {
  if (!Physics_Require(std::isfinite(radius) && radius > 0.0f, L"The particle radius must be positive")) return false;
  m_radius = radius;
  return true;
}

bool CParticleSystem::SetDensity(float density) {
  if (!Physics_Require(std::isfinite(density) && density > 0.0f, L"The particle density must be positive"))
    return false;
  m_density = density;
  return true;
}

bool CParticleSystem::SetDamping(float damping) {
  if (!Physics_Require(std::isfinite(damping) && damping >= 0.0f, L"The particle damping must not be negative"))
    return false;
  m_damping = damping;
  return true;
}

bool CParticleSystem::SetGravityScale(float scale) {
  if (!Physics_Require(std::isfinite(scale), L"The particle gravity scale must be finite")) return false;
  m_gravityScale = scale;
  return true;
}

float CParticleSystem::GetParticleMass() const {
  float stride = kStrideFactor * 2.0f * m_radius;
  return m_density * stride * stride;
}

// --- The step

void CParticleSystem::Step(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  bool zombies = false;
  for (int32_t i = 0; i < m_count && !zombies; ++i) zombies = (m_flags[i] & PARTICLE_FLAG_ZOMBIE) != 0;
  if (zombies) Compact();
  for (CParticleGroup* g = m_groups; g != nullptr;) {
    CParticleGroup* next = g->next;
    if (g->destroyAutomatically && g->GetParticleCount() == 0) FreeGroup(g);
    g = next;
  }
  if (m_count == 0) return;

  b2Vec2 gravity = dt * m_gravityScale * m_world->GetGravity();
  for (int32_t i = 0; i < m_count; ++i)
    if (!(m_flags[i] & PARTICLE_FLAG_WALL)) m_velocities[i] += gravity;
  SolvePairs(dt);
  SolveRigid(dt);
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_flags[i] & PARTICLE_FLAG_WALL) {
      m_velocities[i].SetZero();
      continue;
    }
    m_positions[i] += dt * m_velocities[i];
  }
  SolveFixtures();
  // A particle thrown out of the finite world goes at the next step.
  for (int32_t i = 0; i < m_count; ++i)
    if (!Finite2(m_positions[i]) || !Finite2(m_velocities[i])) m_flags[i] |= PARTICLE_FLAG_ZOMBIE;
}

void CParticleSystem::SolvePairs(float dt) {
  const float diameter = 2.0f * m_radius;
  for (int32_t i = 0; i < m_count; ++i) {
    m_cells[i].key = CellKey(CellCoord(m_positions[i].x, diameter), CellCoord(m_positions[i].y, diameter));
    m_cells[i].index = i;
    m_weights[i] = 0.0f;
  }
  std::sort(m_cells, m_cells + m_count, [](const SParticleCell& a, const SParticleCell& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  });
  auto forEachPair = [&](auto fn) {
    for (int32_t i = 0; i < m_count; ++i) {
      int64_t cx = CellCoord(m_positions[i].x, diameter), cy = CellCoord(m_positions[i].y, diameter);
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          uint64_t key = CellKey(cx + dx, cy + dy);
          SParticleCell probe{key, -1};
          SParticleCell* c = std::lower_bound(m_cells, m_cells + m_count, probe,
                                              [](const SParticleCell& a, const SParticleCell& b) {
                                                return a.key != b.key ? a.key < b.key : a.index < b.index;
                                              });
          for (; c != m_cells + m_count && c->key == key; ++c) {
            int32_t j = c->index;
            if (j <= i) continue;
            b2Vec2 d = m_positions[j] - m_positions[i];
            float len2 = d.LengthSquared();
            if (!(len2 < diameter * diameter)) continue;
            float len = std::sqrt(len2);
            b2Vec2 n = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(0.0f, 1.0f);
            fn(i, j, 1.0f - len / diameter, n);
          }
        }
      }
    }
  };
  forEachPair([&](int32_t i, int32_t j, float w, const b2Vec2&) {
    m_weights[i] += w;
    m_weights[j] += w;
  });
  const float damping = std::min(m_damping, 1.0f);
  forEachPair([&](int32_t i, int32_t j, float w, const b2Vec2& n) {
    bool wallI = (m_flags[i] & PARTICLE_FLAG_WALL) != 0, wallJ = (m_flags[j] & PARTICLE_FLAG_WALL) != 0;
    if (wallI && wallJ) return;
    // The share of each change that each side takes.
    float si = wallI ? 0.0f : (wallJ ? 1.0f : 0.5f);
    float sj = wallJ ? 0.0f : (wallI ? 1.0f : 0.5f);
    float crowd = std::min(m_weights[i], kMaxCrowding) + std::min(m_weights[j], kMaxCrowding);
    // Parting speed grows with crowding; only crowds (weight over 1) push.
    float push = kPressureStrength * std::max(0.0f, crowd - 2.0f) * w * diameter / dt;
    b2Vec2 dv = push * n;
    float vn = b2Dot(m_velocities[j] - m_velocities[i], n);
    if (vn < 0.0f) dv += (-damping * w * vn) * n;
    if ((m_flags[i] | m_flags[j]) & PARTICLE_FLAG_VISCOUS)
      dv += (kViscousStrength * w) * (m_velocities[i] - m_velocities[j]);
    m_velocities[i] -= si * dv;
    m_velocities[j] += sj * dv;
  });
}

void CParticleSystem::SolveRigid(float dt) {
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next) {
    if (!(g->groupFlags & PARTICLE_GROUP_RIGID) || g->GetParticleCount() == 0) continue;
    b2Vec2 c = g->GetCenter(), v = g->GetLinearVelocity();
    float w = g->GetAngularVelocity();
    for (int32_t i = g->firstIndex; i < g->lastIndex; ++i) m_velocities[i] = v + b2Cross(w, m_positions[i] - c);
    g->transform.p += dt * v;
    g->angle += dt * w;
    g->transform.q.Set(g->angle);
  }
}

void CParticleSystem::SolveFixtures() {
  const float r = m_radius;
  const float mass = GetParticleMass();
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_flags[i] & PARTICLE_FLAG_WALL) continue;
    b2Vec2& p = m_positions[i];
    if (!Finite2(p)) continue;
    CFixtureGather gather;
    b2AABB box;
    box.lowerBound = p - b2Vec2(r, r);
    box.upperBound = p + b2Vec2(r, r);
    m_world->QueryAABB(&gather, box);
    for (int32_t k = 0; k < gather.count; ++k) {
      b2Fixture* f = gather.found[k];
      if (f->IsSensor()) continue;
      b2Body* body = f->GetBody();
      const b2Shape* shape = f->GetShape();
      for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
        if (!b2TestOverlap(f->GetAABB(child), box)) continue;
        float distance;
        b2Vec2 n;
        if (!ShapeDistance(shape, child, body->GetTransform(), p, &distance, &n) || !(distance < r)) continue;
        p += (r - distance) * n;
        b2Vec2& v = m_velocities[i];
        float vn = b2Dot(v - body->GetLinearVelocityFromWorldPoint(p), n);
        if (vn < 0.0f) {
          v -= vn * n;
          if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse((mass * vn) * n, p, true);
        }
      }
    }
  }
}

// --- The world's particle operations

namespace {
SParticleColour ColourOf(int32_t colour, double alpha) {
  SParticleColour c;
  c.r = uint8_t(colour & 0xFF);
  c.g = uint8_t((colour >> 8) & 0xFF);
  c.b = uint8_t((colour >> 16) & 0xFF);
  c.a = uint8_t(Value_TruncInt32(alpha * 255.0) & 0xFF);
  return c;
}

template <typename T>
T* NewShape() {
  return new (MEM_ALLOC(sizeof(T))) T();
}

void DeleteShape(b2Shape* shape) {
  if (shape == nullptr) return;
  shape->~b2Shape();
  MEM_FREE(shape);
}

bool IsPolygon(const b2Shape* shape) { return shape != nullptr && shape->GetType() == b2Shape::e_polygon; }
}  // namespace

void CPhysicsWorld::FreeParticles() {
  for (int32_t i = 0; i < groupSlots; ++i) {
    if (groups[i] != nullptr) particles->DestroyParticlesInGroup(groups[i]);
    groups[i] = nullptr;
  }
  delete particles;
  particles = nullptr;
  MEM_FREE(groups);
  groups = nullptr;
  groupSlots = 0;
  DeleteShape(groupShape);
  groupShape = nullptr;
}

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                      double alpha, int32_t category) {
  SParticleDef def;
  def.flags = flags;
  def.position.Set(x * scale, y * scale);
  def.velocity.Set(vx * scale, vy * scale);
  def.colour = ColourOf(colour, alpha);
  def.userData = category;
  return particles->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { particles->DestroyParticle(index); }

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float r) {
  float radius = r * scale;
  if (!Physics_Require(Physics_Finite(x * scale) && Physics_Finite(y * scale) && Physics_Finite(radius),
                       L"A particle region must be finite"))
    return;
  b2CircleShape circle;
  circle.m_radius = radius;
  b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  particles->DestroyParticlesInShape(circle, xf);
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float w, float h) {
  float hw = w * scale, hh = h * scale;
  if (!Physics_Require(Physics_Finite(x * scale) && Physics_Finite(y * scale) && Physics_Finite(hw) &&
                           Physics_Finite(hh),
                       L"A particle region must be finite"))
    return;
  b2PolygonShape box;
  box.SetAsBox(hw, hh);
  b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  particles->DestroyParticlesInShape(box, xf);
}

void CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t pointCount) {
  if (xy == nullptr || pointCount <= 0) return;
  int32_t n = pointCount < kMaxPolygonPoints ? pointCount : kMaxPolygonPoints;
  b2Vec2 points[kMaxPolygonPoints];
  for (int32_t i = 0; i < n; ++i) points[i].Set(xy[2 * i] * scale, xy[2 * i + 1] * scale);
  // Box2D asserts on fewer than 3 distinct points or no area.
  if (!Physics_Require(Physics_PolygonPointsValid(points, n),
                       L"A particle region polygon needs at least 3 distinct points enclosing an area"))
    return;
  b2PolygonShape polygon;
  polygon.Set(points, n);
  b2Transform xf;
  xf.SetIdentity();
  particles->DestroyParticlesInShape(polygon, xf);
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= particles->GetParticleCount()) return;
  particles->GetFlagsBuffer()[index] = flags;
}

void CPhysicsWorld::SetCategoryFlags(int32_t category, uint32_t flags) {
  int32_t n = particles->GetParticleCount();
  uint32_t* f = particles->GetFlagsBuffer();
  const int32_t* user = particles->GetUserDataBuffer();
  for (int32_t i = 0; i < n; ++i)
    if (category == 0 || user[i] == category) f[i] = flags;
}

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularSpeed, int32_t colour, double alpha, float strength,
                                       int32_t category) {
  groupDef.flags = flags;
  groupDef.groupFlags = groupFlags;
  groupDef.position.Set(x * scale, y * scale);
  groupDef.angle = -angle * PHYSICS_PI / 180.0f;
  groupDef.linearVelocity.Set(vx * scale, vy * scale);
  groupDef.angularVelocity = angularSpeed * PHYSICS_PI / 180.0f;
  groupDef.colour = ColourOf(colour, alpha);
  groupDef.strength = strength;
  groupDef.destroyAutomatically = true;
  groupDef.userData = category;
}

void CPhysicsWorld::SetGroupCircle(float r) {
  DeleteShape(groupShape);
  groupShape = nullptr;
  float radius = std::fabs(r * scale);
  if (!Physics_Require(Physics_Finite(radius), L"A particle group's circle needs a finite radius")) return;
  b2CircleShape* c = NewShape<b2CircleShape>();
  c->m_radius = radius;
  groupShape = c;
}

void CPhysicsWorld::SetGroupBox(float w, float h) {
  DeleteShape(groupShape);
  groupShape = nullptr;
  float hw = scale * w, hh = scale * h;
  if (hw == 0.0f) hw = 1.0f;
  if (hh == 0.0f) hh = 1.0f;
  if (!Physics_Require(Physics_Finite(hw) && Physics_Finite(hh), L"A particle group's box needs a finite size"))
    return;
  b2PolygonShape* p = NewShape<b2PolygonShape>();
  p->SetAsBox(hw, hh);
  groupShape = p;
}

void CPhysicsWorld::SetGroupPolygon() {
  DeleteShape(groupShape);
  groupShape = NewShape<b2PolygonShape>();
}

void CPhysicsWorld::AddGroupPoint(float x, float y) {
  if (!IsPolygon(groupShape)) return;
  b2PolygonShape* p = static_cast<b2PolygonShape*>(groupShape);
  if (p->m_count >= kMaxPolygonPoints) return;
  p->m_vertices[p->m_count++].Set(x * scale, y * scale);
}

int32_t CPhysicsWorld::EndParticleGroup() {
  if (!Physics_Require(groupShape != nullptr, L"A particle group needs a shape")) return -1;
  if (IsPolygon(groupShape)) {
    b2PolygonShape* p = static_cast<b2PolygonShape*>(groupShape);
    b2Vec2 points[kMaxPolygonPoints];
    int32_t n = p->m_count;
    for (int32_t i = 0; i < n; ++i) points[i] = p->m_vertices[i];
    // Box2D asserts on fewer than 3 distinct points or no area.
    if (!Physics_Require(Physics_PolygonPointsValid(points, n),
                         L"A particle group polygon needs at least 3 distinct points enclosing an area"))
      return -1;
    p->Set(points, n);
  }
  groupDef.shape = groupShape;
  CParticleGroup* group = particles->CreateParticleGroup(groupDef);
  groupDef.shape = nullptr;
  if (group == nullptr) return -1;
  int32_t slot = AllocGroupSlot();
  groups[slot] = group;
  return slot;
}

int32_t CPhysicsWorld::AllocGroupSlot() {
  for (int32_t i = 0; i < groupSlots; ++i)
    if (groups[i] == nullptr) return i;
  int32_t first = groupSlots;
  int32_t grown = (groupSlots * 3 + 3) / 2;
  groups = static_cast<CParticleGroup**>(MEM_REALLOC(groups, sizeof(CParticleGroup*) * size_t(grown)));
  for (int32_t i = first; i < grown; ++i) groups[i] = nullptr;
  groupSlots = grown;
  return first;
}

CParticleGroup* CPhysicsWorld::GetGroup(int32_t g) const {
  return g >= 0 && g < groupSlots ? groups[g] : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
  CParticleGroup* ga = GetGroup(a);
  CParticleGroup* gb = GetGroup(b);
  if (ga == nullptr || gb == nullptr || ga == gb) return;
  groups[b] = nullptr;
  particles->JoinParticleGroups(ga, gb);
}

void CPhysicsWorld::DeleteParticleGroup(int32_t g) {
  CParticleGroup* group = GetGroup(g);
  if (group == nullptr) return;
  particles->DestroyParticlesInGroup(group);
  groups[g] = nullptr;
}

int32_t CPhysicsWorld::GetGroupCount(int32_t g) const {
  CParticleGroup* group = GetGroup(g);
  return group != nullptr ? group->GetParticleCount() : 0;
}

void CPhysicsWorld::SetGroupFlags(int32_t g, uint32_t flags) {
  CParticleGroup* group = GetGroup(g);
  if (group != nullptr) group->SetGroupFlags(flags);
}

uint32_t CPhysicsWorld::GetGroupFlags(int32_t g) const {
  CParticleGroup* group = GetGroup(g);
  return group != nullptr ? group->GetGroupFlags() : 0;
}

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, int32_t dataFlags, int32_t first, int32_t end) {
  int32_t count = particles->GetParticleCount();
  if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
  int32_t mark = buffer->position;
  float k = 1.0f / scale;
  const uint32_t* flags = particles->GetFlagsBuffer();
  const b2Vec2* pos = particles->GetPositionBuffer();
  const b2Vec2* vel = particles->GetVelocityBuffer();
  const SParticleColour* col = particles->GetColourBuffer();
  const int32_t* user = particles->GetUserDataBuffer();
  auto put = [buffer](int32_t type, double v) { buffer->Write(type, &v); };
  for (int32_t i = first; i < end; ++i) {
    if (dataFlags & 1) put(eBuffer_U32, double(flags[i]));
    if (dataFlags & 2) {
      put(eBuffer_F32, double(pos[i].x * k));
      put(eBuffer_F32, double(pos[i].y * k));
    }
    if (dataFlags & 4) {
      put(eBuffer_F32, double(vel[i].x * k));
      put(eBuffer_F32, double(vel[i].y * k));
    }
    if (dataFlags & 8) {
      const SParticleColour& c = col[i];
      put(eBuffer_U32, double((uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b));
    }
    if (dataFlags & 16) put(eBuffer_S32, double(user[i]));
  }
  buffer->Seek(0, mark);
}
