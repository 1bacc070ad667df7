// The particle solver: one step of a particle system. Each stage changes
// velocities only (but for a particle the fixtures stop); the positions move
// once, at the end. Strengths are
// shares of what would settle a contact within one step.
#include <algorithm>
#include <cmath>
#include <functional>

#include <box2d/b2_distance.h>

#include "Files/Physics/Physics_Box2D.h"
#include "Files/Physics/Physics_ParticleGrid.h"
#include "Files/Physics/Physics_Particles.h"

namespace {
constexpr float kPressureStrength = 0.05f;
constexpr float kMinWeight = 1.0f;  // a particle in a resting grid has this weight: no pressure
constexpr float kMaxWeight = 5.0f;
constexpr float kMaxPressure = 0.25f;  // share of the critical pressure
constexpr float kMaxDampingShare = 0.5f;  // never more than stops the pair
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kPowderMinWeight = 0.25f;  // one minus the grid spacing in diameters
constexpr float kPowderFriction = 1.0f;    // powder grains resist sliding on each other and on bodies
constexpr float kTensionPressure = 0.2f;
constexpr float kTensionNormal = 0.2f;
constexpr float kEjectionStrength = 0.5f;
constexpr int32_t kColourMixing = 64;  // of 256: a quarter of the difference per step each side
constexpr float kSpringStrength = 0.25f;
constexpr float kElasticStrength = 0.25f;
constexpr float kSurfaceWeight = 0.8f;  // below: a particle lies on its group's surface
constexpr int32_t kMaxFixturesPerParticle = 32;
constexpr int32_t kRigidIterations = 10;

bool Finite2(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool InRigidGroup(const CParticleGroup* g) { return g != nullptr && (g->groupFlags & PARTICLE_GROUP_RIGID) != 0; }

// Where particle i ends this step if nothing else changes its velocity.
b2Vec2 Predicted(const b2Vec2* positions, const b2Vec2* velocities, int32_t i, float dt) {
  return positions[i] + dt * velocities[i];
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
  Box2D->DistanceProxy_SetPoints(&input.proxyA, &p, 1, 0.0f);
  Box2D->DistanceProxy_SetShape(&input.proxyB, shape, child);
  input.transformA.SetIdentity();
  input.transformB = xf;
  input.useRadii = true;
  b2SimplexCache cache;
  cache.count = 0;
  b2DistanceOutput out;
  Box2D->Distance(&out, &cache, &input);
  b2Vec2 d = out.pointA - out.pointB;
  float len = d.Length();
  if (!(len > b2_epsilon)) return false;
  *normal = (1.0f / len) * d;
  *distance = out.distance;
  return true;
}

bool PlaceLess(const SParticleBodyPlace& a, const b2Body* b) { return std::less<const b2Body*>()(a.body, b); }

}  // namespace

void CParticleSystem::NoteBodies() {
  m_places.Clear();
  if (m_count == 0) return;
  for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext())
    m_places.Push(SParticleBodyPlace{b, b->GetTransform()});
  std::sort(m_places.data, m_places.data + m_places.count,
            [](const SParticleBodyPlace& a, const SParticleBodyPlace& b) { return PlaceLess(a, b.body); });
}

// Where a body stood when the step began. A body's velocity does not tell it:
// the library's position correction moves bodies without it, and the
// particles' impulses change it after the move.
b2Transform CParticleSystem::PlaceBefore(const b2Body* body) const {
  const SParticleBodyPlace* end = m_places.data + m_places.count;
  const SParticleBodyPlace* at =
      std::lower_bound(static_cast<const SParticleBodyPlace*>(m_places.data), end, body, PlaceLess);
  return at != end && at->body == body ? at->xf : body->GetTransform();
}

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

  uint32_t flags = 0, groupFlags = 0;
  for (int32_t i = 0; i < m_count; ++i) flags |= m_flags[i];
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next) groupFlags |= g->groupFlags;
  FindContacts();
  FindBodyContacts();
  ComputeWeights();
  if (groupFlags & PARTICLE_GROUP_SOLID) ComputeDepths();
  if (flags & PARTICLE_FLAG_VISCOUS) SolveViscous();
  if (flags & PARTICLE_FLAG_POWDER) SolvePowder(dt);
  if (flags & PARTICLE_FLAG_TENSILE) SolveTension(dt);
  if (groupFlags & PARTICLE_GROUP_SOLID) SolveSolid(dt);
  if (flags & PARTICLE_FLAG_COLOUR_MIXING) SolveColourMixing();
  b2Vec2 gravity = dt * m_gravityScale * m_world->GetGravity();
  for (int32_t i = 0; i < m_count; ++i) m_velocities[i] += gravity;
  SolvePressure(dt);
  SolveDamping();
  // Springs and triangles look at the velocities everything else has set.
  if (flags & PARTICLE_FLAG_ELASTIC) SolveElastic(dt);
  if (flags & PARTICLE_FLAG_SPRING) SolveSpring(dt);
  LimitVelocity(dt);
  // A rigid group meets the fixtures as one body; the rest one by one.
  if (groupFlags & PARTICLE_GROUP_RIGID) SolveRigid(dt);
  SolveCollision(dt);
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_flags[i] & PARTICLE_FLAG_WALL) m_velocities[i].SetZero();
    m_positions[i] += dt * m_velocities[i];
    // A particle thrown out of the finite world goes at the next step.
    if (!Finite2(m_positions[i]) || !Finite2(m_velocities[i])) m_flags[i] |= PARTICLE_FLAG_ZOMBIE;
  }
}

void CParticleSystem::FindContacts() {
  m_contacts.Clear();
  const float diameter = 2.0f * m_radius;
  ParticleGrid_ForEachPair(m_positions, 0, m_count, diameter, m_cells, [&](int32_t a, int32_t b, float distance) {
    b2Vec2 d = m_positions[b] - m_positions[a];
    b2Vec2 n = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(0.0f, 1.0f);
    m_contacts.Push(SParticleContact{a, b, 1.0f - distance / diameter, n, m_flags[a] | m_flags[b]});
  });
}

void CParticleSystem::FindBodyContacts() {
  m_bodyContacts.Clear();
  const float diameter = 2.0f * m_radius;
  for (int32_t i = 0; i < m_count; ++i) {
    const b2Vec2& p = m_positions[i];
    if (!Finite2(p)) continue;
    CFixtureGather gather;
    b2AABB box;
    box.lowerBound = p - b2Vec2(diameter, diameter);
    box.upperBound = p + b2Vec2(diameter, diameter);
    Box2D->World_QueryAABB(m_world, &gather, box);
    for (int32_t k = 0; k < gather.count; ++k) {
      b2Fixture* f = gather.found[k];
      if (f->IsSensor()) continue;
      b2Body* body = f->GetBody();
      for (int32_t child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        float distance;
        b2Vec2 n;
        if (!ShapeDistance(f->GetShape(), child, body->GetTransform(), p, &distance, &n) || !(distance < diameter))
          continue;
        float w = std::min(1.0f, 1.0f - distance / diameter);
        m_bodyContacts.Push(SParticleBodyContact{i, body, w, -n});
      }
    }
  }
}

void CParticleSystem::ComputeWeights() {
  for (int32_t i = 0; i < m_count; ++i) m_weights[i] = 0.0f;
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    m_weights[c.a] += c.weight;
    m_weights[c.b] += c.weight;
  }
  for (int32_t k = 0; k < m_bodyContacts.count; ++k) m_weights[m_bodyContacts[k].index] += m_bodyContacts[k].weight;
}

// Depth below the surface of each particle of a solid group, in metres:
// 0 on the surface, growing inwards along the contacts.
void CParticleSystem::ComputeDepths() {
  for (int32_t i = 0; i < m_count; ++i) m_accumulation[i] = 0.0f;
  auto solidPair = [&](const SParticleContact& c) {
    return m_owner[c.a] != nullptr && m_owner[c.a] == m_owner[c.b] &&
           (m_owner[c.a]->groupFlags & PARTICLE_GROUP_SOLID) != 0;
  };
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (!solidPair(c)) continue;
    m_accumulation[c.a] += c.weight;
    m_accumulation[c.b] += c.weight;
  }
  for (int32_t i = 0; i < m_count; ++i) {
    bool solid = m_owner[i] != nullptr && (m_owner[i]->groupFlags & PARTICLE_GROUP_SOLID);
    m_depths[i] = !solid || m_accumulation[i] < kSurfaceWeight ? 0.0f : b2_maxFloat;
  }
  // Relax along the contacts until nothing changes; each pass moves the
  // known depths one contact further in.
  int32_t passes = int32_t(std::sqrt(double(m_count))) + 2;
  for (int32_t pass = 0; pass < passes; ++pass) {
    bool changed = false;
    for (int32_t k = 0; k < m_contacts.count; ++k) {
      const SParticleContact& c = m_contacts[k];
      if (!solidPair(c)) continue;
      float r = 1.0f - c.weight;
      if (m_depths[c.a] > m_depths[c.b] + r) {
        m_depths[c.a] = m_depths[c.b] + r;
        changed = true;
      }
      if (m_depths[c.b] > m_depths[c.a] + r) {
        m_depths[c.b] = m_depths[c.a] + r;
        changed = true;
      }
    }
    if (!changed) break;
  }
  const float diameter = 2.0f * m_radius;
  for (int32_t i = 0; i < m_count; ++i) m_depths[i] = m_depths[i] < b2_maxFloat ? m_depths[i] * diameter : 0.0f;
}

void CParticleSystem::SolveViscous() {
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (!(c.flags & PARTICLE_FLAG_VISCOUS)) continue;
    b2Vec2 f = (kViscousStrength * c.weight) * (m_velocities[c.b] - m_velocities[c.a]);
    m_velocities[c.a] += f;
    m_velocities[c.b] -= f;
  }
}

void CParticleSystem::SolvePowder(float dt) {
  const float criticalVelocity = 2.0f * m_radius / dt;
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (!(c.flags & PARTICLE_FLAG_POWDER)) continue;
    if (c.weight > kPowderMinWeight) {
      b2Vec2 f = (kPowderStrength * criticalVelocity * (c.weight - kPowderMinWeight)) * c.normal;
      m_velocities[c.a] -= f;
      m_velocities[c.b] += f;
    }
    // Grains in touch do not slide freely: that is what keeps a heap standing.
    b2Vec2 rel = m_velocities[c.b] - m_velocities[c.a];
    b2Vec2 slide = rel - b2Dot(rel, c.normal) * c.normal;
    b2Vec2 f = (0.5f * kPowderFriction * c.weight) * slide;
    m_velocities[c.a] += f;
    m_velocities[c.b] -= f;
  }
  for (int32_t k = 0; k < m_bodyContacts.count; ++k) {
    const SParticleBodyContact& c = m_bodyContacts[k];
    if (!(m_flags[c.index] & PARTICLE_FLAG_POWDER)) continue;
    b2Vec2& v = m_velocities[c.index];
    if (c.weight > kPowderMinWeight) v -= (kPowderStrength * criticalVelocity * (c.weight - kPowderMinWeight)) * c.normal;
    b2Vec2 rel = v - c.body->GetLinearVelocityFromWorldPoint(m_positions[c.index]);
    v -= (kPowderFriction * c.weight) * (rel - b2Dot(rel, c.normal) * c.normal);
  }
}

void CParticleSystem::SolveTension(float dt) {
  const float criticalVelocity = 2.0f * m_radius / dt;
  for (int32_t i = 0; i < m_count; ++i) m_accumulation2[i].SetZero();
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (!(c.flags & PARTICLE_FLAG_TENSILE)) continue;
    b2Vec2 weighted = ((1.0f - c.weight) * c.weight) * c.normal;
    m_accumulation2[c.a] -= weighted;
    m_accumulation2[c.b] += weighted;
  }
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (!(c.flags & PARTICLE_FLAG_TENSILE)) continue;
    // Thinly surrounded pairs (the surface) pull together; the difference of
    // their surface normals pulls the surface flat.
    float h = m_weights[c.a] + m_weights[c.b];
    b2Vec2 s = m_accumulation2[c.b] - m_accumulation2[c.a];
    float fn = (kTensionPressure * (h - 2.0f) + kTensionNormal * b2Dot(s, c.normal)) * criticalVelocity * c.weight;
    b2Vec2 f = fn * c.normal;
    m_velocities[c.a] -= f;
    m_velocities[c.b] += f;
  }
}

void CParticleSystem::SolveSolid(float dt) {
  const float invDt = 1.0f / dt;
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (m_owner[c.a] == m_owner[c.b]) continue;
    float h = m_depths[c.a] + m_depths[c.b];
    if (!(h > 0.0f)) continue;
    b2Vec2 f = (kEjectionStrength * invDt * c.weight * h) * c.normal;
    m_velocities[c.a] -= f;
    m_velocities[c.b] += f;
  }
}

void CParticleSystem::SolveColourMixing() {
  auto mix = [](uint8_t& x, uint8_t& y) {
    int32_t d = (kColourMixing * (int32_t(y) - int32_t(x))) / 256;
    x = uint8_t(int32_t(x) + d);
    y = uint8_t(int32_t(y) - d);
  };
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    if (!(m_flags[c.a] & m_flags[c.b] & PARTICLE_FLAG_COLOUR_MIXING)) continue;
    SParticleColour& x = m_colours[c.a];
    SParticleColour& y = m_colours[c.b];
    mix(x.r, y.r);
    mix(x.g, y.g);
    mix(x.b, y.b);
    mix(x.a, y.a);
  }
}

// Pressure grows linearly with a particle's weight above that of a resting
// grid and pushes each contact apart in proportion to both sides' pressure.
void CParticleSystem::SolvePressure(float dt) {
  const float diameter = 2.0f * m_radius;
  const float criticalVelocity = diameter / dt;
  const float criticalPressure = m_density * criticalVelocity * criticalVelocity;
  const float perWeight = kPressureStrength * criticalPressure;
  const float maxPressure = kMaxPressure * criticalPressure;
  for (int32_t i = 0; i < m_count; ++i) {
    // Powder and tensile particles keep their own forces instead.
    if (m_flags[i] & (PARTICLE_FLAG_POWDER | PARTICLE_FLAG_TENSILE)) {
      m_accumulation[i] = 0.0f;
      continue;
    }
    float w = std::min(m_weights[i], kMaxWeight);
    m_accumulation[i] = std::min(perWeight * std::max(0.0f, w - kMinWeight), maxPressure);
  }
  const float velocityPerPressure = dt / (m_density * diameter);
  const float mass = GetParticleMass();
  for (int32_t k = 0; k < m_bodyContacts.count; ++k) {
    const SParticleBodyContact& c = m_bodyContacts[k];
    if (m_flags[c.index] & (PARTICLE_FLAG_POWDER | PARTICLE_FLAG_TENSILE)) continue;
    float h = m_accumulation[c.index] + perWeight * c.weight;
    b2Vec2 dv = (velocityPerPressure * c.weight * h) * c.normal;
    m_velocities[c.index] -= dv;
    if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(mass * dv, m_positions[c.index], true);
  }
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    float h = m_accumulation[c.a] + m_accumulation[c.b];
    b2Vec2 f = (velocityPerPressure * c.weight * h) * c.normal;
    m_velocities[c.a] -= f;
    m_velocities[c.b] += f;
  }
}

// Contacts closing in lose part of their closing speed; a particle against a
// fixture too, or pressure alone would bounce it on the fixture for ever.
void CParticleSystem::SolveDamping() {
  const float mass = GetParticleMass();
  for (int32_t k = 0; k < m_bodyContacts.count; ++k) {
    const SParticleBodyContact& c = m_bodyContacts[k];
    const b2Vec2& p = m_positions[c.index];
    float vn = b2Dot(m_velocities[c.index] - c.body->GetLinearVelocityFromWorldPoint(p), c.normal);
    if (!(vn > 0.0f)) continue;
    b2Vec2 dv = (std::min(m_damping * c.weight, kMaxDampingShare) * vn) * c.normal;
    m_velocities[c.index] -= dv;
    if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(mass * dv, p, true);
  }
  for (int32_t k = 0; k < m_contacts.count; ++k) {
    const SParticleContact& c = m_contacts[k];
    float vn = b2Dot(m_velocities[c.b] - m_velocities[c.a], c.normal);
    if (!(vn < 0.0f)) continue;
    float share = std::min(m_damping * c.weight, kMaxDampingShare);
    b2Vec2 f = (share * vn) * c.normal;
    m_velocities[c.a] += f;
    m_velocities[c.b] -= f;
  }
}

void CParticleSystem::SolveElastic(float dt) {
  const float invDt = 1.0f / dt;
  for (int32_t k = 0; k < m_triads.count; ++k) {
    const SParticleTriad& t = m_triads[k];
    b2Vec2 pa = Predicted(m_positions, m_velocities, t.a, dt);
    b2Vec2 pb = Predicted(m_positions, m_velocities, t.b, dt);
    b2Vec2 pc = Predicted(m_positions, m_velocities, t.c, dt);
    b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
    pa -= mid;
    pb -= mid;
    pc -= mid;
    // The turn that best lays the first shape onto the present one.
    b2Rot r;
    r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
    r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
    float len = std::sqrt(r.s * r.s + r.c * r.c);
    if (!(len > b2_epsilon)) continue;
    r.s /= len;
    r.c /= len;
    float strength = kElasticStrength * t.strength * invDt;
    m_velocities[t.a] += strength * (b2Mul(r, t.pa) - pa);
    m_velocities[t.b] += strength * (b2Mul(r, t.pb) - pb);
    m_velocities[t.c] += strength * (b2Mul(r, t.pc) - pc);
  }
}

void CParticleSystem::SolveSpring(float dt) {
  const float invDt = 1.0f / dt;
  for (int32_t k = 0; k < m_pairs.count; ++k) {
    const SParticlePair& p = m_pairs[k];
    b2Vec2 d = Predicted(m_positions, m_velocities, p.b, dt) - Predicted(m_positions, m_velocities, p.a, dt);
    float r1 = d.Length();
    if (!(r1 > b2_epsilon)) continue;
    float strength = kSpringStrength * p.strength;
    b2Vec2 f = (strength * (p.distance - r1) / r1 * invDt) * d;
    m_velocities[p.a] -= f;
    m_velocities[p.b] += f;
  }
}

// No particle moves more than a diameter in one step.
void CParticleSystem::LimitVelocity(float dt) {
  const float critical = 2.0f * m_radius / dt;
  const float critical2 = critical * critical;
  for (int32_t i = 0; i < m_count; ++i) {
    float v2 = m_velocities[i].LengthSquared();
    if (v2 > critical2) m_velocities[i] *= critical / std::sqrt(v2);
  }
}

// Stops each particle at the fixtures, in two passes. First the path of the
// step: the first surface the particle's centre would cross stops it one
// radius short, on the near side, and the part of its velocity into the
// surface (relative to the body) goes; testing only where the step ends
// finds a particle that crossed a thin shape on the far side and pushes it
// on. Then the end: a particle that would end closer to a fixture than its
// radius is moved out to the surface. A dynamic body takes the opposite
// impulse of each change.
void CParticleSystem::SolveCollision(float dt) {
  const float r = m_radius;
  const float invDt = 1.0f / dt;
  const float mass = GetParticleMass();
  for (int32_t i = 0; i < m_count; ++i) {
    if ((m_flags[i] & PARTICLE_FLAG_WALL) || InRigidGroup(m_owner[i])) continue;
    const b2Vec2 start = m_positions[i];
    b2Vec2 v = m_velocities[i];
    b2Vec2 end = start + dt * v;
    if (!Finite2(end)) continue;
    CFixtureGather gather;
    b2AABB box;
    box.lowerBound = b2Min(start, end) - b2Vec2(r, r);
    box.upperBound = b2Max(start, end) + b2Vec2(r, r);
    Box2D->World_QueryAABB(m_world, &gather, box);
    bool stopped = false;
    for (int32_t k = 0; k < gather.count; ++k) {
      b2Fixture* f = gather.found[k];
      if (f->IsSensor()) continue;
      b2Body* body = f->GetBody();
      const b2Shape* shape = f->GetShape();
      const b2Transform& xf = body->GetTransform();
      // The body has already moved this step: the path starts where the
      // particle was relative to the body before its move.
      b2RayCastInput input;
      input.p1 = b2Mul(xf, b2MulT(PlaceBefore(body), start));
      input.maxFraction = 1.0f;
      for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
        if (!b2TestOverlap(f->GetAABB(child), box)) continue;
        input.p2 = end;
        b2RayCastOutput out;
        if (!shape->RayCast(&out, input, xf, child)) continue;
        b2Vec2 n = out.normal;  // towards the side the path came from
        b2Vec2 hit = input.p1 + out.fraction * (input.p2 - input.p1);
        float vn = b2Dot(v - body->GetLinearVelocityFromWorldPoint(hit), n);
        b2Vec2 dv = vn < 0.0f ? -vn * n : b2Vec2(0.0f, 0.0f);
        v += dv;
        end = hit + r * n;
        stopped = true;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * dv, hit, true);
      }
    }
    for (int32_t k = 0; k < gather.count; ++k) {
      b2Fixture* f = gather.found[k];
      if (f->IsSensor()) continue;
      b2Body* body = f->GetBody();
      const b2Shape* shape = f->GetShape();
      for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
        if (!b2TestOverlap(f->GetAABB(child), box)) continue;
        float distance;
        b2Vec2 n;
        if (!ShapeDistance(shape, child, body->GetTransform(), end, &distance, &n) || !(distance < r)) continue;
        b2Vec2 dv = ((r - distance) * invDt) * n;
        v += dv;
        end += dt * dv;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * dv, end, true);
      }
    }
    m_velocities[i] = v;
    // A stopped particle ends the step where it stopped, keeping the velocity
    // it has left: the one place a stage sets a position.
    if (stopped) m_positions[i] = end - dt * v;
  }
}

// Each rigid group takes the motion of one body: its particles' mean velocity
// and spin, less what the fixtures it meets take from it, applied so that
// their distances do not change.
void CParticleSystem::SolveRigid(float dt) {
  const float invDt = 1.0f / dt;
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next) {
    if (!(g->groupFlags & PARTICLE_GROUP_RIGID) || g->GetParticleCount() == 0) continue;
    b2Vec2 c = g->GetCenter(), v = g->GetLinearVelocity();
    float w = g->GetAngularVelocity();
    if (!Finite2(c) || !Finite2(v) || !std::isfinite(w)) continue;
    SolveRigidContacts(g, c, &v, &w, dt);
    b2Rot turn(dt * w);
    b2Transform move(c + dt * v - b2Mul(turn, c), turn);
    g->transform = b2Mul(move, g->transform);
    g->angle += dt * w;
    for (int32_t i = g->firstIndex; i < g->lastIndex; ++i)
      m_velocities[i] = invDt * (b2Mul(move, m_positions[i]) - m_positions[i]);
  }
}

// The fixtures near a rigid group's particles as contacts of the whole group,
// solved together by impulses on its motion (v, w): each particle's velocity
// along a contact's normal, relative to the body, may close no more than the
// gap left to one radius from it within the step, and a particle already
// closer is pushed out. The gap is measured from where the particle was
// relative to the body when the step began (a moving body has already moved),
// so thin fixtures are met from the side the particle is on. A dynamic body
// takes the opposite impulses.
void CParticleSystem::SolveRigidContacts(const CParticleGroup* group, b2Vec2 c, b2Vec2* v, float* w, float dt) {
  const float r = m_radius;
  const float invDt = 1.0f / dt;
  m_rigidContacts.Clear();
  float inertia = 0.0f;  // per particle mass, as the group's spin is told
  for (int32_t i = group->firstIndex; i < group->lastIndex; ++i) {
    if (m_flags[i] & PARTICLE_FLAG_WALL) continue;
    const b2Vec2 start = m_positions[i];
    const b2Vec2 arm = start - c;
    inertia += arm.LengthSquared();
    b2Vec2 end = start + dt * (*v + b2Cross(*w, arm));
    if (!Finite2(end)) continue;
    CFixtureGather gather;
    b2AABB box;
    box.lowerBound = b2Min(start, end) - b2Vec2(2.0f * r, 2.0f * r);
    box.upperBound = b2Max(start, end) + b2Vec2(2.0f * r, 2.0f * r);
    Box2D->World_QueryAABB(m_world, &gather, box);
    for (int32_t k = 0; k < gather.count; ++k) {
      b2Fixture* f = gather.found[k];
      if (f->IsSensor()) continue;
      b2Body* body = f->GetBody();
      const b2Transform& xf = body->GetTransform();
      const b2Vec2 was = b2Mul(xf, b2MulT(PlaceBefore(body), start));
      for (int32_t child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        if (!b2TestOverlap(f->GetAABB(child), box)) continue;
        float distance;
        b2Vec2 n;
        if (!ShapeDistance(f->GetShape(), child, xf, was, &distance, &n)) continue;
        float target = (b2Dot(was - start, n) - (distance - r)) * invDt;
        m_rigidContacts.Push(SParticleRigidContact{i, body, arm, n, target, 0.0f});
      }
    }
  }
  if (m_rigidContacts.count == 0) return;
  const float invCount = 1.0f / float(group->GetParticleCount());
  const float invInertia = inertia > b2_epsilon ? 1.0f / inertia : 0.0f;
  for (int32_t pass = 0; pass < kRigidIterations; ++pass) {
    for (int32_t k = 0; k < m_rigidContacts.count; ++k) {
      SParticleRigidContact& ct = m_rigidContacts[k];
      float vn = b2Dot(*v + b2Cross(*w, ct.arm), ct.normal);
      float turn = b2Cross(ct.arm, ct.normal);
      float push = std::max(0.0f, ct.push + (ct.target - vn) / (invCount + turn * turn * invInertia));
      float dp = push - ct.push;
      ct.push = push;
      *v += (dp * invCount) * ct.normal;
      *w += dp * turn * invInertia;
    }
  }
  const float mass = GetParticleMass();
  for (int32_t k = 0; k < m_rigidContacts.count; ++k) {
    const SParticleRigidContact& ct = m_rigidContacts[k];
    if (ct.push > 0.0f && ct.body->GetType() == b2_dynamicBody)
      ct.body->ApplyLinearImpulse(-(mass * ct.push) * ct.normal, m_positions[ct.index], true);
  }
}
