/*
 * Keeps particles in parallel arrays indexed by particle number, and lets groups claim contiguous
 * index ranges of them. Deleting marks a particle with the zombie flag; Compact later drops the
 * marked ones through Reorder, which moves the per-particle data, renumbers the spring and elastic
 * links and recomputes the group ranges. The second half is the world's interface to that store:
 * it multiplies incoming coordinates by scale and hands out slot numbers for groups. A group is
 * made in stages: BeginParticleGroup fills groupDef, one of the SetGroup calls supplies
 * groupShape, AddGroupPoint extends a polygon, and EndParticleGroup creates the group.
 */
#include "Files/Physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/Physics/Physics_ParticleGrid.h"
#include "Files/Physics/Physics_World.h"

namespace {
// Below 1, so neighbouring particles of a filled group overlap: with radius 1 they sit 1.5 apart,
// not 2.
constexpr float kStrideFactor = 0.75f;  // grid spacing of filled groups, in diameters
// Spring and elastic links join particles up to this many grid spacings apart:
// the grid's sides and diagonals.
constexpr float kLinkReach = 1.5f;
// Sizes the local point arrays below, so code that fills them has to stop at this count.
constexpr int32_t kMaxPolygonPoints = 8;

bool Finite2(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Reallocates in place of constructing and copying, so T has to be a type that can be moved as raw
// bytes. Elements past the old capacity are uninitialised.
template <typename T>
void Grow(T*& array, int32_t capacity) {
  array = static_cast<T*>(MEM_REALLOC(array, sizeof(T) * size_t(capacity)));
}

// Gathers by old index: element i of the result comes from order[i]. The new block is sized by
// capacity rather than count, so that m_capacity still holds for the array afterwards.
template <typename T>
void Permute(T*& array, const int32_t* order, int32_t count, int32_t capacity) {
  T* moved = static_cast<T*>(MEM_ALLOC(sizeof(T) * size_t(capacity)));
  for (int32_t i = 0; i < count; ++i) moved[i] = array[order[i]];
  MEM_FREE(array);
  array = moved;
}
}  // namespace

// --- Groups

float CParticleGroup::GetMass() const { return float(GetParticleCount()) * system->GetParticleMass(); }

// Particles all weigh the same, so the centre of mass is the plain mean of the positions. An empty
// group gives (0, 0) instead of dividing by zero.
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

// Treats particles as point masses about the group's centre, summing m * r * r; a group of one
// particle therefore has no inertia.
float CParticleGroup::GetInertia() const {
  b2Vec2 c = GetCenter();
  const b2Vec2* p = system->GetPositionBuffer();
  float sum = 0.0f;
  for (int32_t i = firstIndex; i < lastIndex; ++i) sum += b2DistanceSquared(p[i], c);
  return sum * system->GetParticleMass();
}

// Angular momentum about the centre divided by inertia, with the common particle mass cancelled
// out. Two particles at (1, 0) and (-1, 0) moving at (0, 2) and (0, -2) give moment 4 and spread
// 2, so 2 radians per second. With no spread, as for one particle or none, the result is 0.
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
      m_colours(nullptr), m_userData(nullptr), m_owner(nullptr), m_weights(nullptr), m_depths(nullptr),
      m_accumulation(nullptr), m_accumulation2(nullptr), m_cells(nullptr), m_groups(nullptr), m_maxCount(0),
      m_radius(1.0f), m_density(1.0f), m_damping(1.0f), m_gravityScale(1.0f), m_onGroupDestroyed(nullptr),
      m_listenerContext(nullptr) {}

CParticleSystem::~CParticleSystem() {
  // Cleared first so that the FreeGroup calls below don't call back into a listener during
  // teardown. The groups go before the arrays because FreeGroup still writes m_owner.
  m_onGroupDestroyed = nullptr;
  while (m_groups != nullptr) FreeGroup(m_groups);
  MEM_FREE(m_flags);
  MEM_FREE(m_positions);
  MEM_FREE(m_velocities);
  MEM_FREE(m_colours);
  MEM_FREE(m_userData);
  MEM_FREE(m_owner);
  MEM_FREE(m_weights);
  MEM_FREE(m_depths);
  MEM_FREE(m_accumulation);
  MEM_FREE(m_accumulation2);
  MEM_FREE(m_cells);
}

// Makes room for count particles in every per-particle array together, so one m_capacity describes
// them all. It may move the arrays, so buffer pointers fetched earlier must not be kept across a
// call that adds particles.
bool CParticleSystem::Reserve(int32_t count) {
  if (count <= m_capacity) return true;
  if (count > PARTICLE_HARD_LIMIT) return false;
  // Doubles from a minimum of 64, capped by the hard limit, so that adding one at a time seldom
  // reallocates. Below that cap, the first particle reserves 64 places and the 65th raises it to
  // 128.
  int32_t capacity = std::max(count, std::min(PARTICLE_HARD_LIMIT, std::max(64, m_capacity * 2)));
  Grow(m_flags, capacity);
  Grow(m_positions, capacity);
  Grow(m_velocities, capacity);
  Grow(m_colours, capacity);
  Grow(m_userData, capacity);
  Grow(m_owner, capacity);
  Grow(m_weights, capacity);
  Grow(m_depths, capacity);
  Grow(m_accumulation, capacity);
  Grow(m_accumulation2, capacity);
  Grow(m_cells, capacity);
  m_capacity = capacity;
  return true;
}

// Puts the particle at the end and returns its index, or -1 when a limit is reached. A m_maxCount
// of 0 means no limit besides the hard one, and particles marked as zombies still count until they
// are compacted away. The weight, depth, accumulation and cell arrays are not initialised here,
// nor does Reorder carry them along, so their contents must not be relied on to follow a particle.
int32_t CParticleSystem::Append(const SParticleDef& def, CParticleGroup* group) {
  if (m_maxCount > 0 && m_count >= m_maxCount) return -1;
  if (!Reserve(m_count + 1)) return -1;
  int32_t i = m_count++;
  m_flags[i] = def.flags;  // a zombie flag given here removes it at the next step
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

// Rebuilds the store so that new particle k is old particle order[k]; old indices that are not
// listed disappear. The list must not repeat an index and must keep each group's particles
// together, because the ranges are recomputed from m_owner at the end.
void CParticleSystem::Reorder(const int32_t* order, int32_t count) {
  int32_t* newIndex = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(std::max(m_count, 1))));
  for (int32_t i = 0; i < m_count; ++i) newIndex[i] = -1;
  // The inverse of order, with -1 for a dropped particle. Of four particles, order {0, 2, 3} gives
  // {0, -1, 1, 2}: a link between 2 and 3 becomes one between 1 and 2, and a link touching 1 is
  // removed.
  for (int32_t k = 0; k < count; ++k) newIndex[order[k]] = k;
  Permute(m_flags, order, count, m_capacity);
  Permute(m_positions, order, count, m_capacity);
  Permute(m_velocities, order, count, m_capacity);
  Permute(m_colours, order, count, m_capacity);
  Permute(m_userData, order, count, m_capacity);
  Permute(m_owner, order, count, m_capacity);
  // Links follow their particles; a link that lost one is dropped.
  int32_t kept = 0;
  // Filters in place: kept never runs ahead of k, so no unread link is overwritten.
  for (int32_t k = 0; k < m_pairs.count; ++k) {
    SParticlePair p = m_pairs[k];
    p.a = newIndex[p.a];
    p.b = newIndex[p.b];
    if (p.a >= 0 && p.b >= 0) m_pairs[kept++] = p;
  }
  m_pairs.count = kept;
  kept = 0;
  for (int32_t k = 0; k < m_triads.count; ++k) {
    SParticleTriad t = m_triads[k];
    t.a = newIndex[t.a];
    t.b = newIndex[t.b];
    t.c = newIndex[t.c];
    if (t.a >= 0 && t.b >= 0 && t.c >= 0) m_triads[kept++] = t;
  }
  m_triads.count = kept;
  MEM_FREE(newIndex);
  m_count = count;
  RefreshGroupRanges();
}

// Removes the particles marked as zombies. Survivors keep their relative order, which keeps group
// ranges contiguous, but their indices shift down, so an index held from before may now name
// another particle.
void CParticleSystem::Compact() {
  int32_t* order = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(std::max(m_count, 1))));
  int32_t n = 0;
  for (int32_t i = 0; i < m_count; ++i)
    if (!(m_flags[i] & PARTICLE_FLAG_ZOMBIE)) order[n++] = i;
  Reorder(order, n);
  MEM_FREE(order);
}

// Derives the half-open ranges [firstIndex, lastIndex) from m_owner in one pass. It records just
// the first and last particle seen, so a group whose particles were not contiguous would get a
// range that also covers strangers.
void CParticleSystem::RefreshGroupRanges() {
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next) g->firstIndex = g->lastIndex = -1;
  for (int32_t i = 0; i < m_count; ++i) {
    CParticleGroup* g = m_owner[i];
    if (g == nullptr) continue;
    if (g->firstIndex < 0) g->firstIndex = i;
    g->lastIndex = i + 1;
  }
  // A group with no particles left still has -1 here; 0 and 0 make it an ordinary empty range for
  // the loops that walk it.
  for (CParticleGroup* g = m_groups; g != nullptr; g = g->next)
    if (g->firstIndex < 0) g->firstIndex = g->lastIndex = 0;
}

// Marks without removing, so other indices and the group ranges stay valid until Compact runs. An
// index out of range is ignored.
void CParticleSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= m_count) return;
  m_flags[index] |= PARTICLE_FLAG_ZOMBIE;
}

// Returns how many particles this call marked; those already marked are skipped, so overlapping
// regions don't count them twice.
int32_t CParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int32_t n = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    if (!(m_flags[i] & PARTICLE_FLAG_ZOMBIE) && shape.TestPoint(xf, m_positions[i])) {
      m_flags[i] |= PARTICLE_FLAG_ZOMBIE;
      ++n;
    }
  }
  return n;
}

// Fills the shape with a square grid of particles and links them. Returns null if the definition
// is rejected; running out of particle space is not a rejection, and the group then holds those
// that fitted, possibly none.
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
  // Counts grid lines from the cell of the lower bound to that of the upper, both included. With
  // radius 0.5 the stride is 0.75, and a box from -1 to 1 runs from cell -2 to cell 1: 4 columns,
  // at -1.5, -0.75, 0 and 0.75. Columns outside the shape are rejected later by TestPoint.
  double nx = std::floor(double(box.upperBound.x) / stride) - std::floor(double(box.lowerBound.x) / stride) + 1.0;
  double ny = std::floor(double(box.upperBound.y) / stride) - std::floor(double(box.lowerBound.y) / stride) + 1.0;
  // Bounds the scan before any particle is made. The test is on grid points of the bounding box,
  // not on particles, hence the factor 4: a thin or slanted shape fills a small part of its box.
  // Doubles keep the product from overflowing.
  bool fits = Finite2(box.lowerBound) && Finite2(box.upperBound) && nx * ny <= 4.0 * PARTICLE_HARD_LIMIT;
  if (!Physics_Require(fits, L"The particle group's shape is too large for the particle radius")) return nullptr;

  CParticleGroup* g = new CParticleGroup;
  g->system = this;
  // Starts empty at the end of the store. Append adds at the end as well, so the new particles
  // form one contiguous range.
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
  // Grid points lie on multiples of the stride in the shape's own coordinates, so the pattern is
  // tied to the shape's origin rather than to the edge of its box.
  double y0 = std::floor(double(box.lowerBound.y) / stride) * stride;
  double x0 = std::floor(double(box.lowerBound.x) / stride) * stride;
  bool full = false;
  for (int32_t iy = 0; iy < int32_t(ny) && !full; ++iy) {
    for (int32_t ix = 0; ix < int32_t(nx); ++ix) {
      b2Vec2 local(float(x0 + ix * double(stride)), float(y0 + iy * double(stride)));
      if (!def.shape->TestPoint(identity, local)) continue;
      pd.position = b2Mul(g->transform, local);
      // Adds the velocity of a rigid turn about the group's position, so a spinning group starts
      // out without tearing itself apart.
      pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
      if (Append(pd, g) < 0) {
        full = true;
        break;
      }
    }
  }
  // LinkGroup walks the range, so it has to be closed first.
  g->lastIndex = m_count;
  LinkGroup(g);
  return g;
}

// Creates spring pairs and elastic triangles among a group's particles at their current positions.
// A seam is the index of the first newly joined particle; a negative one means that the whole
// group is new.
void CParticleSystem::LinkGroup(CParticleGroup* g, int32_t seam) {
  // With a seam, only links with particles on both sides of it are new.
  auto across = [seam](int32_t lowest, int32_t highest) { return seam < 0 || (lowest < seam && highest >= seam); };
  uint32_t any = 0;
  for (int32_t i = g->firstIndex; i < g->lastIndex; ++i) any |= m_flags[i];
  if (!(any & (PARTICLE_FLAG_SPRING | PARTICLE_FLAG_ELASTIC))) return;
  // With radius 1 the spacing is 1.5 and the reach 2.25: this takes in the diagonal at about 2.12
  // but not the particle two steps away at 3.
  float reach = kLinkReach * kStrideFactor * 2.0f * m_radius;
  // Neighbours within reach, as (lower, higher) index pairs sorted by the lower.
  CParticleArray<SParticlePair> near;
  ParticleGrid_ForEachPair(m_positions, g->firstIndex, g->lastIndex, reach, m_cells,
                           [&](int32_t i, int32_t j, float distance) {
                             near.Push(SParticlePair{std::min(i, j), std::max(i, j), g->strength, distance});
                           });
  // Gathers the higher neighbours of one particle into a single run, which the triangle search
  // below depends on, and makes the order of the links independent of the order in which the grid
  // reports pairs.
  std::sort(near.data, near.data + near.count, [](const SParticlePair& x, const SParticlePair& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  // One flagged end is enough to make a spring.
  for (int32_t k = 0; k < near.count; ++k)
    if (((m_flags[near[k].a] | m_flags[near[k].b]) & PARTICLE_FLAG_SPRING) && across(near[k].a, near[k].b))
      m_pairs.Push(near[k]);
  if (!(any & PARTICLE_FLAG_ELASTIC)) return;
  // Triangles: i with two of its higher neighbours that are neighbours too.
  for (int32_t k = 0; k < near.count;) {
    int32_t end = k;
    while (end < near.count && near[end].a == near[k].a) ++end;
    // Starting from the lowest corner finds each triangle once. Pairs (0, 1), (0, 2) and (1, 2)
    // yield triangle 0, 1, 2 from the run of 0, while the run of 1 has a single entry and yields
    // nothing.
    for (int32_t u = k; u < end; ++u) {
      for (int32_t w = u + 1; w < end; ++w) {
        int32_t a = near[k].a, b = near[u].b, c = near[w].b;  // a < b < c
        if (!((m_flags[a] | m_flags[b] | m_flags[c]) & PARTICLE_FLAG_ELASTIC) || !across(a, c)) continue;
        // Both b and c are within reach of a, but may lie on opposite sides of it, so their own
        // distance is checked too.
        if (!(b2DistanceSquared(m_positions[b], m_positions[c]) < reach * reach)) continue;
        // Corners are stored relative to their centroid, which records the triangle's undeformed
        // shape independently of where it lies.
        b2Vec2 mid = (1.0f / 3.0f) * (m_positions[a] + m_positions[b] + m_positions[c]);
        m_triads.Push(SParticleTriad{a, b, c, g->strength, m_positions[a] - mid, m_positions[b] - mid,
                                     m_positions[c] - mid});
      }
    }
    k = end;
  }
}

// Compares addresses without reading through the given pointer, so it can be asked about a group
// that may already have been freed.
bool CParticleSystem::OwnsGroup(const CParticleGroup* group) const {
  for (const CParticleGroup* g = m_groups; g != nullptr; g = g->next)
    if (g == group) return true;
  return false;
}

// Unlinks and deletes the group but not its particles, which become loose. The listener is called
// while g can still be read, though it is already out of the list and owns nothing.
void CParticleSystem::FreeGroup(CParticleGroup* g) {
  if (g->prev != nullptr) g->prev->next = g->next;
  if (g->next != nullptr) g->next->prev = g->prev;
  if (m_groups == g) m_groups = g->next;
  for (int32_t i = 0; i < m_count; ++i)
    if (m_owner[i] == g) m_owner[i] = nullptr;
  if (m_onGroupDestroyed != nullptr) m_onGroupDestroyed(m_listenerContext, g);
  delete g;
}

// Moves b's particles into a and frees b, so b must not be used afterwards. Null, identical or
// unknown groups are ignored.
void CParticleSystem::JoinParticleGroups(CParticleGroup* a, CParticleGroup* b) {
  if (a == nullptr || b == nullptr || a == b || !OwnsGroup(a) || !OwnsGroup(b)) return;
  // Taken before the reordering, since a's count includes b's particles afterwards.
  const int32_t fromA = a->GetParticleCount();
  if (m_count > 0) {
    int32_t* order = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(m_count)));
    int32_t n = 0;
    bool placed = false;
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_owner[i] == b) continue;
      order[n++] = i;
      // Inserts b's range straight after a's last particle to keep the merged group contiguous.
      // With a at 0 to 1, a loose particle at 2 and b at 3 to 4, the order becomes 0, 1, 3, 4, 2.
      if (!placed && a->lastIndex > a->firstIndex && i == a->lastIndex - 1) {
        for (int32_t j = b->firstIndex; j < b->lastIndex; ++j) order[n++] = j;
        placed = true;
      }
    }
    // An empty a has no last particle to follow, so b's particles go to the end.
    if (!placed)
      for (int32_t j = b->firstIndex; j < b->lastIndex; ++j) order[n++] = j;
    // Has to come after the loop above, which recognises b's particles by their owner, and before
    // Reorder, which computes a's merged range from the owners.
    for (int32_t j = b->firstIndex; j < b->lastIndex; ++j) m_owner[j] = a;
    Reorder(order, n);
    MEM_FREE(order);
  }
  a->groupFlags |= b->groupFlags;
  FreeGroup(b);
  RefreshGroupRanges();
  // a's particles come first, then b's: the two are linked where they touch,
  // as one group made whole would be.
  if (fromA > 0 && a->GetParticleCount() > fromA) LinkGroup(a, a->firstIndex + fromA);
}

void CParticleSystem::DestroyParticlesInGroup(CParticleGroup* group) {
  if (group == nullptr || !OwnsGroup(group)) return;
  for (int32_t i = group->firstIndex; i < group->lastIndex; ++i) m_flags[i] |= PARTICLE_FLAG_ZOMBIE;
}

// --- Settings

bool CParticleSystem::SetMaxParticleCount(int32_t count) {
  // Zero lifts the limit. Any other limit must cover the current count, which includes marked
  // particles not yet compacted.
  if (!Physics_Require(count >= 0 && (count == 0 || count >= m_count),
                       L"The maximum particle count must not be below the particles that exist"))
    return false;
  m_maxCount = count;
  return true;
}

// Changes the derived particle mass at once, but leaves the positions and links of existing groups
// as they were.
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

// A particle stands for one grid square of material, not for its disc, so a filled shape weighs
// about its area times the density. Radius 1 and density 1 give 1.5 * 1.5 = 2.25.
float CParticleSystem::GetParticleMass() const {
  float stride = kStrideFactor * 2.0f * m_radius;
  return m_density * stride * stride;
}

// --- The world's particle operations

namespace {
// Red is the lowest byte of colour: 0x102030 gives r 0x30, g 0x20 and b 0x10. Alpha runs from 0 to
// 1 and is masked rather than clamped, so 2.0 becomes 510 & 255 = 254.
SParticleColour ColourOf(int32_t colour, double alpha) {
  SParticleColour c;
  c.r = uint8_t(colour & 0xFF);
  c.g = uint8_t((colour >> 8) & 0xFF);
  c.b = uint8_t((colour >> 16) & 0xFF);
  c.a = uint8_t(Value_TruncInt32(alpha * 255.0) & 0xFF);
  return c;
}

bool IsPolygon(const b2Shape* shape) { return shape != nullptr && shape->GetType() == b2Shape::e_polygon; }
}  // namespace

// Deleting the system also deletes its groups, so the slot table is cleared with it and keeps no
// pointers to them. The groups' particles are marked first, while the system still exists.
void CPhysicsWorld::FreeParticles() {
  for (int32_t i = 0; i < groupSlots; ++i) {
    if (groups[i] != nullptr) particles->DestroyParticlesInGroup(groups[i]);
    groups[i] = nullptr;
  }
  delete particles;
  particles = nullptr;
  MEM_FREE(groups);
  groups = nullptr;
  groupSlots = groupsUsed = 0;
  freeGroupSlots.Clear();
  Physics_DeleteShape(groupShape);
  groupShape = nullptr;
}

// Returns the particle's index, or -1 on failure. The category travels as the particle's userData,
// which SetCategoryFlags matches against.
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
  // Tests the scaled values, as a finite input can still overflow when multiplied.
  if (!Physics_Require(Physics_Finite(x * scale) && Physics_Finite(y * scale) && Physics_Finite(radius),
                       L"A particle region must be finite"))
    return;
  CPhysicsScopedShape<b2CircleShape> circle;
  circle.shape->m_radius = radius;
  b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  particles->DestroyParticlesInShape(*circle.shape, xf);
}

// SetAsBox takes half extents, so w and h reach that far to either side of the centre (x, y).
void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float w, float h) {
  float hw = w * scale, hh = h * scale;
  if (!Physics_Require(Physics_Finite(x * scale) && Physics_Finite(y * scale) && Physics_Finite(hw) &&
                           Physics_Finite(hh),
                       L"A particle region must be finite"))
    return;
  CPhysicsScopedShape<b2PolygonShape> box;
  Box2D->PolygonShape_SetAsBox(box.shape, hw, hh);
  b2Transform xf(b2Vec2(x * scale, y * scale), b2Rot(0.0f));
  particles->DestroyParticlesInShape(*box.shape, xf);
}

// Reads xy as alternating x and y values and ignores points past the eighth. The points are
// already world positions, hence the identity transform.
void CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t pointCount) {
  if (xy == nullptr || pointCount <= 0) return;
  int32_t n = pointCount < kMaxPolygonPoints ? pointCount : kMaxPolygonPoints;
  b2Vec2 points[kMaxPolygonPoints];
  for (int32_t i = 0; i < n; ++i) points[i].Set(xy[2 * i] * scale, xy[2 * i + 1] * scale);
  // Box2D asserts on fewer than 3 distinct points or no area.
  if (!Physics_Require(Physics_PolygonPointsValid(points, n),
                       L"A particle region polygon needs at least 3 distinct points enclosing an area"))
    return;
  CPhysicsScopedShape<b2PolygonShape> polygon;
  Box2D->PolygonShape_Set(polygon.shape, points, n);
  b2Transform xf;
  xf.SetIdentity();
  particles->DestroyParticlesInShape(*polygon.shape, xf);
}

// Replaces the whole flag word instead of merging into it, so callers must pass every flag that is
// to remain.
void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= particles->GetParticleCount()) return;
  particles->GetFlagsBuffer()[index] = flags;
}

void CPhysicsWorld::SetCategoryFlags(int32_t category, uint32_t flags) {
  int32_t n = particles->GetParticleCount();
  uint32_t* f = particles->GetFlagsBuffer();
  const int32_t* user = particles->GetUserDataBuffer();
  // Category 0 is a wildcard that matches all particles, not just those created with category 0.
  for (int32_t i = 0; i < n; ++i)
    if (category == 0 || user[i] == category) f[i] = flags;
}

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx,
                                       float vy, float angularSpeed, int32_t colour, double alpha, float strength,
                                       int32_t category) {
  groupDef.flags = flags;
  groupDef.groupFlags = groupFlags;
  groupDef.position.Set(x * scale, y * scale);
  // Degrees to radians with the direction reversed: 90 becomes about -1.571.
  groupDef.angle = -angle * PHYSICS_PI / 180.0f;
  groupDef.linearVelocity.Set(vx * scale, vy * scale);
  groupDef.angularVelocity = angularSpeed * PHYSICS_PI / 180.0f;
  groupDef.colour = ColourOf(colour, alpha);
  groupDef.strength = strength;
  groupDef.destroyAutomatically = true;
  groupDef.userData = category;
}

// Discards the previous shape before checking the new one, so after a bad radius EndParticleGroup
// finds no shape and returns -1. A negative radius is taken as its absolute value.
void CPhysicsWorld::SetGroupCircle(float r) {
  Physics_DeleteShape(groupShape);
  groupShape = nullptr;
  float radius = std::fabs(r * scale);
  if (!Physics_Require(Physics_Finite(radius), L"A particle group's circle needs a finite radius")) return;
  b2CircleShape* c = Physics_NewShape<b2CircleShape>();
  if (c != nullptr) c->m_radius = radius;
  groupShape = c;
}

void CPhysicsWorld::SetGroupBox(float w, float h) {
  Physics_DeleteShape(groupShape);
  groupShape = nullptr;
  float hw = scale * w, hh = scale * h;
  // A zero size would give a polygon without area. The substitute of 1 is a half extent in physics
  // units, applied after scaling.
  if (hw == 0.0f) hw = 1.0f;
  if (hh == 0.0f) hh = 1.0f;
  if (!Physics_Require(Physics_Finite(hw) && Physics_Finite(hh), L"A particle group's box needs a finite size"))
    return;
  b2PolygonShape* p = Physics_NewShape<b2PolygonShape>();
  if (p != nullptr) Box2D->PolygonShape_SetAsBox(p, hw, hh);
  groupShape = p;
}

// Starts an empty polygon that AddGroupPoint fills with raw vertices. It is not usable as a shape
// until EndParticleGroup has passed the points through PolygonShape_Set.
void CPhysicsWorld::SetGroupPolygon() {
  Physics_DeleteShape(groupShape);
  groupShape = Physics_NewShape<b2PolygonShape>();
}

// Ignored if the current shape is not a polygon or already has eight points.
void CPhysicsWorld::AddGroupPoint(float x, float y) {
  if (!IsPolygon(groupShape)) return;
  b2PolygonShape* p = static_cast<b2PolygonShape*>(groupShape);
  if (p->m_count >= kMaxPolygonPoints) return;
  p->m_vertices[p->m_count++].Set(x * scale, y * scale);
}

// Creates the group from the staged definition and returns its slot, or -1. groupShape is kept, so
// calling this again makes another group from the same shape.
int32_t CPhysicsWorld::EndParticleGroup() {
  if (!Physics_Require(groupShape != nullptr, L"A particle group needs a shape")) return -1;
  // A box is a polygon as well, so its corners pass through here too. They are copied out because
  // the shape that holds them is also the one being set.
  if (IsPolygon(groupShape)) {
    b2PolygonShape* p = static_cast<b2PolygonShape*>(groupShape);
    b2Vec2 points[kMaxPolygonPoints];
    int32_t n = p->m_count;
    for (int32_t i = 0; i < n; ++i) points[i] = p->m_vertices[i];
    // Box2D asserts on fewer than 3 distinct points or no area.
    if (!Physics_Require(Physics_PolygonPointsValid(points, n),
                         L"A particle group polygon needs at least 3 distinct points enclosing an area"))
      return -1;
    Box2D->PolygonShape_Set(p, points, n);
  }
  groupDef.shape = groupShape;
  CParticleGroup* group = particles->CreateParticleGroup(groupDef);
  // The definition borrows the shape just for this call; a later SetGroup call deletes it.
  groupDef.shape = nullptr;
  if (group == nullptr) return -1;
  int32_t slot = AllocGroupSlot();
  groups[slot] = group;
  return slot;
}

// The lowest free slot, as a scan from 0 would find it.
int32_t CPhysicsWorld::AllocGroupSlot() {
  return Table_TakeSlot(&groups, &groupsUsed, &groupSlots, &freeGroupSlots);
}

// An already empty slot is ignored, so the same slot can't enter the free list twice and be given
// to two groups.
void CPhysicsWorld::ReleaseGroupSlot(int32_t g) {
  if (g < 0 || g >= groupsUsed || groups[g] == nullptr) return;
  groups[g] = nullptr;
  freeGroupSlots.Push(g);
}

CParticleGroup* CPhysicsWorld::GetGroup(int32_t g) const {
  return g >= 0 && g < groupSlots ? groups[g] : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
  CParticleGroup* ga = GetGroup(a);
  CParticleGroup* gb = GetGroup(b);
  if (ga == nullptr || gb == nullptr || ga == gb) return;
  // Done before the join, which deletes gb: the slot must not still point to it then.
  ReleaseGroupSlot(b);
  particles->JoinParticleGroups(ga, gb);
}

// The slot is released at once and may be reused, while the particles stay, marked, until they are
// compacted.
void CPhysicsWorld::DeleteParticleGroup(int32_t g) {
  CParticleGroup* group = GetGroup(g);
  if (group == nullptr) return;
  ReleaseGroupSlot(g);
  particles->DestroyParticlesInGroup(group);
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

// Writes one record per particle in [first, end), with the fields chosen by the bits of dataFlags
// in a fixed order. A value of 5 writes flags, then x and y velocity. An empty range writes
// nothing, and an invalid one leaves the buffer untouched.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, int32_t dataFlags, int32_t first, int32_t end) {
  int32_t count = particles->GetParticleCount();
  if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
  int32_t mark = buffer->position;
  // Undoes the scaling applied when particles were created, so positions and velocities come out
  // in the caller's units.
  float k = 1.0f / scale;
  const uint32_t* flags = particles->GetFlagsBuffer();
  const b2Vec2* pos = particles->GetPositionBuffer();
  const b2Vec2* vel = particles->GetVelocityBuffer();
  const SParticleColour* col = particles->GetColourBuffer();
  const int32_t* user = particles->GetUserDataBuffer();
  // A double holds every 32-bit integer exactly, so flags and colours pass through it unchanged.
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
      // Packs alpha highest and blue lowest, the reverse of the red-lowest order that ColourOf
      // reads: r 0x30, g 0x20, b 0x10 and alpha 0xFF give 0xFF302010.
      put(eBuffer_U32, double((uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b));
    }
    if (dataFlags & 16) put(eBuffer_S32, double(user[i]));
  }
  // Returns to where writing began, so the caller can read the records from there.
  buffer->Seek(0, mark);
}
