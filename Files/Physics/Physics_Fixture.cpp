/*
 * Holds the shape definitions that scripts assemble step by step and later attach to instances.
 * PhysicsFixture_Create puts a numbered definition in a table; a shape setter drops the old shape
 * and installs a new one, AddPoint gathers points for polygons and chains, and BuildShape turns
 * those points into the Box2D shape. PhysicsFixture_Bind resolves a target to instances and hands
 * each one to the world's BindFixture. A shape setter must run before AddPoint, because a point is
 * handled according to the shape type held in def.
 */
#include "Files/Physics/Physics_Fixture.h"

#include <cstdio>
#include <new>

#include "Files/Code/Code_Error.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Platform/Hash.h"

namespace {
// Stays null until the first definition is created; find and delete test for that and build no
// table.
Hash<CPhysicsFixture>* g_Fixtures = nullptr;
int32_t g_NextFixtureId = 1;

Hash<CPhysicsFixture>* Table() {
  if (g_Fixtures == nullptr)
    g_Fixtures = new (MEM_ALLOC(sizeof(Hash<CPhysicsFixture>))) Hash<CPhysicsFixture>(1024, HASH_DELETE);
  return g_Fixtures;
}

bool PointFinite(float x, float y) { return Physics_Finite(x) && Physics_Finite(y); }

// Box2D asserts that neighbouring chain vertices lie further apart than the slop.
bool ChainPointsValid(const b2Vec2* p, int32_t n, bool loop) {
  if (p == nullptr || n < (loop ? 3 : 2)) return false;
  const float slop = b2_linearSlop * b2_linearSlop;
  for (int32_t i = 0; i < n; ++i) {
    // This has to come before the distance test, which an infinite gap would pass.
    if (!PointFinite(p[i].x, p[i].y)) return false;
    if (i > 0 && !(b2DistanceSquared(p[i - 1], p[i]) > slop)) return false;
  }
  // The closing edge of a loop must not be empty either.
  return !loop || b2DistanceSquared(p[n - 1], p[0]) > slop;
}
}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t nid)
    : linearDamping(0), angularDamping(0), awake(true), pointCount(0), pointCapacity(0), points(nullptr),
      kinematic(false), chainLoop(false), id(nid) {
  def.shape = nullptr;
  def.friction = 0.2f;
  def.restitution = 0.0f;
  def.density = 0.0f;
  def.isSensor = false;
  // With group 0, Box2D decides contacts by category and mask; 0xFFFF accepts all sixteen
  // categories.
  def.filter.categoryBits = 1;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
}

// The definition owns its shape, and the cast is needed because b2FixtureDef holds a pointer to
// const. Clearing the pointers and counts matters because the destructor calls Free even after an
// explicit Free.
void CPhysicsFixture::DropShape() {
  Physics_DeleteShape(const_cast<b2Shape*>(def.shape));
  def.shape = nullptr;
  MEM_FREE(points);
  points = nullptr;
  pointCount = pointCapacity = 0;
}

void CPhysicsFixture::Free() { DropShape(); }

void CPhysicsFixture::SetCircleShape(float radius) {
  DropShape();
  if (!Physics_Require(Physics_Finite(radius) && radius > 0.0f, L"A circle shape needs a positive radius")) return;
  b2CircleShape* c = Physics_NewShape<b2CircleShape>();
  if (c == nullptr) return;
  c->m_radius = radius;
  c->m_p.SetZero();
  def.shape = c;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh) {
  DropShape();
  bool ok = Physics_Finite(hw) && Physics_Finite(hh) && hw > 0.0f && hh > 0.0f;
  if (ok) {
    // The arguments are half sizes: 0.5 and 0.25 describe a box 1 wide and 0.5 high. Its corners
    // go through the same test BuildShape applies to a script's polygon.
    b2Vec2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    ok = Physics_PolygonPointsValid(corners, 4);
  }
  if (!Physics_Require(ok, L"A box shape needs a positive, non-degenerate size")) return;
  b2PolygonShape* p = Physics_NewShape<b2PolygonShape>();
  if (p == nullptr) return;
  Box2D->PolygonShape_SetAsBox(p, hw, hh);
  def.shape = p;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  DropShape();
  b2Vec2 a(x1, y1), b(x2, y2);
  // Squared distance is held against squared slop, so no root is needed.
  bool ok = PointFinite(x1, y1) && PointFinite(x2, y2) && b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop;
  if (!Physics_Require(ok, L"An edge shape needs two distinct finite end points")) return;
  // DropShape left no list, so this allocates one; it must come before the two writes below.
  SetPointCapacity(2);
  pointCount = 2;
  points[0] = a;
  points[1] = b;
  b2EdgeShape* e = Physics_NewShape<b2EdgeShape>();
  if (e == nullptr) return;
  Box2D->EdgeShape_SetTwoSided(e, a, b);
  def.shape = e;
}

// Installs an empty polygon that BuildShape fills later. Room for the full eight points is taken
// at once, so AddPoint does not grow a polygon's list.
void CPhysicsFixture::SetPolygonShape() {
  DropShape();
  def.shape = Physics_NewShape<b2PolygonShape>();
  if (def.shape != nullptr) SetPointCapacity(PHYSICS_POLYGON_MAX_POINTS);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  DropShape();
  chainLoop = loop;
  def.shape = Physics_NewShape<b2ChainShape>();
  if (def.shape != nullptr) SetPointCapacity(8);
}

// Resizes the list and keeps the points that still fit: five points cut to a capacity of 3 leave
// the first three. A negative n counts as 0.
void CPhysicsFixture::SetPointCapacity(int32_t n) {
  if (n < 0) n = 0;
  points = static_cast<b2Vec2*>(MEM_REALLOC(points, sizeof(b2Vec2) * static_cast<size_t>(n)));
  pointCapacity = n;
  if (pointCount > n) pointCount = n;
}

// Returns false without a shape, and for circles and edges, which take no added points.
bool CPhysicsFixture::AddPoint(float x, float y) {
  if (def.shape == nullptr || points == nullptr) return false;
  if (!Physics_Require(PointFinite(x, y), L"A shape point must be finite")) return false;
  switch (def.shape->GetType()) {
    case b2Shape::e_polygon:
      if (pointCount >= PHYSICS_POLYGON_MAX_POINTS) return false;
      points[pointCount++] = b2Vec2(x, y);
      // Checking after each point reports a bad order at the point that causes it. The point is
      // already stored by then and stays in the list.
      return CheckPolygon();
    case b2Shape::e_chain:
      if (pointCount >= pointCapacity) {
        // Grows by half: 8 becomes 12, then 18. Integer division gives no growth for 0 or 1, so
        // the next line adds at least one slot.
        int32_t grown = pointCount * 3 / 2;
        if (grown <= pointCount) grown = pointCount + 1;
        SetPointCapacity(grown);
      }
      points[pointCount++] = b2Vec2(x, y);
      return true;
    default:
      return false;
  }
}

// Takes each edge in turn and requires every other point to lie strictly on the same side of it,
// which holds only for a convex outline in one winding. Two points or fewer have no winding yet
// and pass.
bool CPhysicsFixture::CheckPolygon() {
  int32_t n = pointCount;
  if (n <= 2) return true;
  for (int32_t i = 0; i < n; ++i) {
    int32_t next = (i + 1) % n;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == next) continue;
      float a = points[j].y - points[i].y;
      float b = points[next].x - points[i].x;
      float c0 = points[j].x - points[i].x;
      float d = points[next].y - points[i].y;
      // Cross product of the edge and the vector to point j. For (0,0), (1,0), (1,1) the first
      // edge gives 1*1 - 1*0 = 1 and passes; with the last two swapped it gives 0*1 - 1*1 = -1 and
      // is reported. Points in line or repeated give 0 and fail too.
      float c = a * b - c0 * d;
      if (c <= 0.0f) {
        char buffer[256];
        snprintf(buffer, sizeof(buffer), "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                 id);
        Error_Report(buffer, false);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::BuildShape(CInstance* inst) {
  // Circles and boxes keep no point list; their setters have already completed them.
  if (points == nullptr || def.shape == nullptr) return true;
  switch (def.shape->GetType()) {
    case b2Shape::e_polygon: {
      if (pointCount <= 2) {
        char buffer[1024];
        snprintf(buffer, sizeof(buffer), "Too few vertices in polygon shape fixture for %s",
                 Object_GetName(inst != nullptr ? inst->objectIndex : -1));
        Error_Report(buffer, true);
        return false;
      }
      if (!Physics_Require(Physics_PolygonPointsValid(points, pointCount),
                           L"The polygon's points do not make a polygon of positive area"))
        return false;
      Box2D->PolygonShape_Set(static_cast<b2PolygonShape*>(const_cast<b2Shape*>(def.shape)), points, pointCount);
      return true;
    }
    case b2Shape::e_chain: {
      if (!Physics_Require(ChainPointsValid(points, pointCount, chainLoop),
                           L"A chain needs enough points, each apart from the one before"))
        return false;
      auto* chain = static_cast<b2ChainShape*>(const_cast<b2Shape*>(def.shape));
      // Binding again builds the chain afresh from the current points.
      Box2D->ChainShape_Clear(chain);
      if (chainLoop) {
        Box2D->ChainShape_CreateLoop(chain, points, pointCount);
      } else {
        // An open chain needs a neighbour beyond each end for smooth collision there. Each is the
        // second point mirrored through the end point: (0,0), (1,0) gives (-1,0) before and (2,0)
        // after. The validity check guarantees the two points read here.
        b2Vec2 prev = points[0] + (points[0] - points[1]);
        b2Vec2 next = points[pointCount - 1] + (points[pointCount - 1] - points[pointCount - 2]);
        Box2D->ChainShape_CreateChain(chain, points, pointCount, prev, next);
      }
      return true;
    }
    default:
      return true;
  }
}

// --- The table

CPhysicsFixture* PhysicsFixture_Create() {
  CPhysicsFixture* f = new CPhysicsFixture(g_NextFixtureId++);
  Table()->Insert(f->id, f);
  return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) { return g_Fixtures != nullptr ? g_Fixtures->Find(id) : nullptr; }

bool PhysicsFixture_Delete(int32_t id) { return g_Fixtures != nullptr && g_Fixtures->Delete(id, HASH_DELETE); }

// The table was built by placement new in MEM_ALLOC memory, so its destructor is called by hand
// before the memory is freed. Nulling the pointer lets Table() build a new one.
STARTUP_CODE void PhysicsFixture_FreeAll() {
  if (g_Fixtures != nullptr) {
    g_Fixtures->~Hash<CPhysicsFixture>();
    MEM_FREE(g_Fixtures);
    g_Fixtures = nullptr;
  }
  g_NextFixtureId = 1;
}

// Returns the result of the last binding made, or -1 when nothing was bound, so a target covering
// several instances yields only one value.
int32_t PhysicsFixture_Bind(int32_t id, int32_t target, CInstance* caller, float ox, float oy) {
  CPhysicsFixture* f = PhysicsFixture_Find(id);
  if (f == nullptr) {
    Error_Report("The physics fixture does not exist", false);
    return -1;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) {
    Error_Report("Cannot bind a fixture if no physics world exists for the current room", false);
    return -1;
  }
  if (target == -1) target = caller != nullptr ? caller->id : -1;
  int32_t result = -1;
  if (target == -3) {
    CInstance* next = nullptr;
    for (CInstance* inst = Run_CurrentRoom->active.first; inst != nullptr; inst = next) {
      // The link is read before binding, so the walk does not depend on the instance's link
      // afterwards.
      next = inst->next;
      if (inst->deleted || inst->deactivated) continue;
      result = world->BindFixture(f, inst, ox, oy);
    }
    return result;
  }
  if (target > 99999) {
    CInstance* inst = CInstance_Hash_Find(target);
    if (inst == nullptr) {
      Error_Report("  is not valid.", false);
      return -1;
    }
    return world->BindFixture(f, inst, ox, oy);
  }
  CObject* obj = Object_Get(target);
  if (obj == nullptr) return -1;
  for (auto* node = obj->instances.First; node != nullptr;) {
    auto* next = node->Next;
    CInstance* inst = node->Value;
    if (inst != nullptr && !inst->deleted && !inst->deactivated) result = world->BindFixture(f, inst, ox, oy);
    node = next;
  }
  return result;
}
