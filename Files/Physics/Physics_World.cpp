/*
 * Runs a room's Box2D world for the game: it steps the simulation, moves instances to where their
 * bodies went and raises collision events. BindFixture creates bodies and gives them collision
 * categories, which live packed in each fixture's user data and are read by the world's own
 * filter. During an update the contact listener records touching fixtures; once the steps are
 * done, the records are popped and turned into events, and currentContact lets scripts ask about
 * the one being handled. Bodies point to their instance through user data and the instance points
 * back through its physics record, so both ends must be undone together. Polygon and mass checks
 * run ahead of the library, because Box2D asserts on bad input.
 */
#include "Files/Physics/Physics_World.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Files/Base/ProfileScope.h"
#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Draw.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Walk.h"

// Stays null until something assigns it; path and collision events are skipped while it is.
PhysicsEventRoutine Physics_PerformEvent = nullptr;

namespace {
// Governs reporting only: before it is set, Physics_Require still refuses bad values but does so
// silently.
bool g_AssertHandlerInstalled = false;

// BindFixture stores the instance pointer in the body definition. A body made without one carries
// 0 and gives null here.
CInstance* BodyInstance(const b2Body* body) {
  return body == nullptr ? nullptr : reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// Box2D's own filter has 16-bit categories, too few for 32 slots: a fixture's
// 32-bit category and mask ride in its user data, and the world's contact
// filter reads them there.
uintptr_t PackFilter(uint32_t category, uint32_t mask) {
  // The category takes the low half and the mask the high half: category 4 with mask 3 packs to
  // 0x0000000300000004. Holding both needs a 64-bit uintptr_t.
  return static_cast<uintptr_t>((static_cast<uint64_t>(mask) << 32) | category);
}

bool CategoryShouldCollide(b2Fixture* a, b2Fixture* b) {
  int16 ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
  // As in Box2D's own rule, a shared non-zero group decides alone: positive always collides,
  // negative never does.
  if (ga == gb && ga != 0) return ga > 0;
  SPhysicsFilter fa = Physics_FixtureFilter(a), fb = Physics_FixtureFilter(b);
  // Both sides must accept each other, so a fixture packed with category 0 and mask 0 passes this
  // test with nobody.
  return (fa.mask & fb.category) != 0 && (fb.mask & fa.category) != 0;
}
}  // namespace

// --- Library checks

STARTUP_CODE void Physics_InstallAssertHandler() { g_AssertHandlerInstalled = true; }

void Physics_AssertHandler(bool condition, const wchar_t* text) {
  if (condition) return;
  // Longer messages are cut to fit the buffer, and a null text becomes an empty one.
  char buffer[1024];
  snprintf(buffer, sizeof(buffer), "%ls %s", text != nullptr ? text : L"", "");
  Error_Report(buffer, false);
}

// Hands the condition back so that callers can guard the risky call with it, whether or not the
// failure was reported.
bool Physics_Require(bool condition, const wchar_t* text) {
  if (!condition && g_AssertHandlerInstalled) Physics_AssertHandler(false, text);
  return condition;
}

bool Physics_Finite(float v) { return std::isfinite(v); }

SPhysicsFilter Physics_FixtureFilter(const b2Fixture* fixture) {
  // Undoes PackFilter: the narrowing cast keeps the category and the shift brings down the mask.
  uint64_t packed = const_cast<b2Fixture*>(fixture)->GetUserData().pointer;
  return SPhysicsFilter{static_cast<uint32_t>(packed), static_cast<uint32_t>(packed >> 32)};
}

void Physics_SetFixtureFilter(b2Fixture* fixture, uint32_t category, uint32_t mask) {
  fixture->GetUserData().pointer = PackFilter(category, mask);
  // Contacts already made are judged again at the next step.
  Box2D->Fixture_Refilter(fixture);
}

void Physics_Wake(b2Body* body) {
  // SetAwake(true) also clears the sleep time.
  if (body != nullptr) body->SetAwake(true);
}

bool Physics_PolygonPointsValid(const b2Vec2* points, int32_t count) {
  // The same steps b2PolygonShape::Set takes, stopping where it would assert.
  if (points == nullptr || count < 3 || count > b2_maxPolygonVertices) return false;
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  // Kept as a square so that it compares directly with squared distances. Points closer than half
  // the linear slop count as one, and may leave fewer than three.
  const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  for (int32_t i = 0; i < count; ++i) {
    b2Vec2 v = points[i];
    if (!Physics_Finite(v.x) || !Physics_Finite(v.y)) return false;
    bool unique = true;
    for (int32_t j = 0; j < n; ++j) {
      if (b2DistanceSquared(v, ps[j]) < weld) {
        unique = false;
        break;
      }
    }
    if (unique) ps[n++] = v;
  }
  if (n < 3) return false;
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    float x = ps[i].x;
    // The rightmost point, the lowest one on a tie, is sure to be a hull corner, so the wrapping
    // can start and end there.
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  int32_t ih = i0;
  for (;;) {
    // Wrapping should come back to i0 within n corners. This bound stops it from writing past hull
    // if rounding keeps it from closing.
    if (m >= b2_maxPolygonVertices) return false;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      // The candidate is the current corner itself and gives no direction to compare with, so the
      // next point replaces it unconditionally.
      if (ie == ih) {
        ie = j;
        continue;
      }
      b2Vec2 r = ps[ie] - ps[hull[m]];
      b2Vec2 v = ps[j] - ps[hull[m]];
      float c = b2Cross(r, v);
      // A negative cross product puts j clockwise of the candidate, so the last one standing is
      // the next corner counter-clockwise. For the square (0,0), (1,0), (1,1), (0,1) the walk
      // starts at (1,0); candidate (0,0) loses to (1,1) with a cross product of -1, and (0,1)
      // gives +1 and is passed over. On a straight line the farther point wins, which drops the
      // points between.
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  // Points that all lie on one line wrap to fewer than three corners.
  if (m < 3) return false;
  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32_t i = 0; i < m; ++i) {
    b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    // Written as "not greater" so that a NaN length is refused too.
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
  }
  float area = 0.0f;
  b2Vec2 s = vs[0];
  for (int32_t i = 0; i < m; ++i) {
    b2Vec2 p1 = vs[0] - s;
    b2Vec2 p2 = vs[i] - s;
    b2Vec2 p3 = i + 1 < m ? vs[i + 1] - s : vs[0] - s;
    // The hull is summed as a fan of triangles from its first corner, relative to that corner to
    // keep the numbers small. The first and last rounds add nothing; a unit square gets 0.5 from
    // each of the two between them, which makes 1.
    area += 0.5f * b2Cross(p2 - p1, p3 - p1);
  }
  return area > b2_epsilon;
}

namespace {
// Predicts whether the body's mass data would come out valid after a change that has not been made
// yet. extra is a shape about to be added, changed is a fixture to be weighed at changedDensity
// instead of its own, and a null body weighs extra alone. ignoreFixed asks as though the body were
// free to rotate.
bool MassSafe(const b2Body* body, const b2Shape* extra, float extraDensity, const b2Fixture* changed,
              float changedDensity, bool ignoreFixed) {
  // The sums b2Body::ResetMassData makes, which asserts on a non-positive inertia.
  if (body != nullptr && body->GetType() != b2_dynamicBody) return true;
  float mass = 0.0f, inertia = 0.0f;
  b2Vec2 centre(0.0f, 0.0f);
  auto add = [&](const b2Shape* shape, float density) {
    if (density == 0.0f) return;
    b2MassData md;
    shape->ComputeMass(&md, density);
    mass += md.mass;
    // Centres are summed weighted by mass and divided by the total mass later, while each inertia
    // is taken about the body's origin.
    centre += md.mass * md.center;
    inertia += md.I;
  };
  if (body != nullptr) {
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
      add(f->GetShape(), f == changed ? changedDensity : f->GetDensity());
  }
  if (extra != nullptr) add(extra, extraDensity);
  if (!std::isfinite(mass) || !std::isfinite(inertia)) return false;
  if (mass > 0.0f) centre *= 1.0f / mass;
  bool fixed = !ignoreFixed && body != nullptr && body->IsFixedRotation();
  if (inertia > 0.0f && !fixed) {
    // The parallel axis rule moves the inertia from the body's origin to its centre of mass. With
    // mass 2 centred 3 away and an inertia of 19, 19 - 2 * 9 leaves 1, which passes. Far from the
    // origin the two terms nearly cancel, and rounding can leave zero or less.
    inertia -= mass * b2Dot(centre, centre);
    return inertia > 0.0f;
  }
  // With no inertia at all, or with rotation fixed, there is no subtraction to go wrong.
  return true;
}
}  // namespace

bool Physics_MassSafe(const b2Body* body, const b2Shape* extra, float extraDensity, const b2Fixture* changed,
                      float changedDensity) {
  return MassSafe(body, extra, extraDensity, changed, changedDensity, false);
}

// Asked before fixed rotation is switched off, while the body still counts as fixed and the
// ordinary check would skip its inertia.
bool Physics_MassSafeUnfixed(const b2Body* body) { return MassSafe(body, nullptr, 0.0f, nullptr, 0.0f, true); }

int32_t Physics_UpdateSpeedFor(int32_t roomSpeed) {
  // Clamps without a report, unlike SetUpdateSpeed, which refuses: a room speed of -5 gives 0.
  return roomSpeed < 0 ? 0 : roomSpeed > PHYSICS_MAX_UPDATE_SPEED ? PHYSICS_MAX_UPDATE_SPEED : roomSpeed;
}

void Physics_FreeDefinitions() {
  PhysicsFixture_FreeAll();
  PhysicsJoint_FreeAll();
}

CPhysicsWorld* Physics_CurrentWorld() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr; }

// --- Lifecycle

CPhysicsWorld::CPhysicsWorld(float s, int32_t roomSpeed) {
  contacts.records = static_cast<SPhysicsContact*>(MEM_ALLOC(sizeof(SPhysicsContact) * 10));
  contacts.count = 0;
  contacts.capacity = 10;
  updateSpeed = Physics_UpdateSpeedFor(roomSpeed);
  iterations = 10;
  scale = s;
  // The b2World is built inside tracked memory, so the destructor must destruct it and free the
  // block as two separate steps.
  world = Box2D->World_Construct(MEM_ALLOC(sizeof(b2World)), b2Vec2(0.0f, 10.0f));
  Init();
}

// Copies only the settings: update speed, iterations, scale and gravity. Bodies, joints, contacts,
// collision categories and particles start out empty.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld* source) {
  contacts.records = static_cast<SPhysicsContact*>(MEM_ALLOC(sizeof(SPhysicsContact) * 10));
  contacts.count = 0;
  contacts.capacity = 10;
  updateSpeed = source->updateSpeed;
  iterations = source->iterations;
  scale = source->scale;
  world = Box2D->World_Construct(MEM_ALLOC(sizeof(b2World)), source->world->GetGravity());
  Init();
}

// Shared by both constructors and run once world exists, because the particle system and the
// listeners attach to it.
void CPhysicsWorld::Init() {
  groupDef = SParticleGroupDef();
  groupShape = nullptr;
  groups = nullptr;
  groupSlots = groupsUsed = 0;
  freeGroupSlots = SFreeSlots{};
  particles = new CParticleSystem(world);
  particles->SetGroupDestroyedListener(
      [](void* context, CParticleGroup* group) {
        // The listener is a plain function pointer, so the lambda captures nothing and gets the
        // world as its context. Releasing the slot keeps the group table from pointing at a freed
        // group.
        CPhysicsWorld* w = static_cast<CPhysicsWorld*>(context);
        for (int32_t i = 0; i < w->groupSlots; ++i)
          if (w->groups[i] == group) w->ReleaseGroupSlot(i);
      },
      this);
  paused = false;
  currentContact = nullptr;
  listener = new CRunnerContactListener(this);
  Box2D->World_SetContactListener(world, listener);
  Box2D->World_SetCategoryFilter(world, &CategoryShouldCollide);
  // An objectIndex of -1 marks a free category slot, which is what GetCollisionCategory looks for.
  for (SCollisionCategory& c : categories) c.objectIndex = -1;
  debugRender = new CPhysicsDebugRender(this);
}

CPhysicsWorld::~CPhysicsWorld() {
  FreeParticles();
  // Detached before it is deleted, so that nothing done to the world below can call a freed
  // listener.
  Box2D->World_SetContactListener(world, nullptr);
  delete listener;
  listener = nullptr;
  // Every instance with a body here loses it, whichever room it is in, so
  // that no instance keeps a body of a world that is gone.
  FreeInstanceBodies();
  // Both the instance bodies and the joints are released while the b2World that holds them still
  // exists.
  DeleteAllJoints();
  Box2D->World_Destruct(world);
  MEM_FREE(world);
  world = nullptr;
  delete debugRender;
  debugRender = nullptr;
  // Freed after the bodies, because DestroyBody still clears fixtures in these records.
  MEM_FREE(contacts.records);
  contacts.records = nullptr;
  contacts.count = contacts.capacity = 0;
}

void CPhysicsWorld::SetGravity(float x, float y) {
  if (!Physics_Require(Physics_Finite(x) && Physics_Finite(y), L"Gravity must be a finite vector")) return;
  world->SetGravity(b2Vec2(x, y));
  // Box2D applies no gravity to sleeping bodies, so they would hang in place under a new one
  // unless woken. Zero gravity gives them nothing to react to and lets them sleep on.
  if (x == 0.0f && y == 0.0f) return;
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    if (b->GetType() == b2_dynamicBody && !b->IsAwake()) Physics_Wake(b);
  }
}

bool CPhysicsWorld::SetUpdateSpeed(int32_t speed) {
  // Zero is accepted and makes Update simulate no time at all.
  if (speed < 0 || speed > PHYSICS_MAX_UPDATE_SPEED) {
    char buffer[256];
    snprintf(buffer, sizeof(buffer), "physics_world_update_speed: the update speed must be between 0 and %d",
             int(PHYSICS_MAX_UPDATE_SPEED));
    Error_Report(buffer, false);
    return false;
  }
  updateSpeed = speed;
  return true;
}

bool CPhysicsWorld::SetIterations(int32_t count) {
  if (count < 1 || count > PHYSICS_MAX_ITERATIONS) {
    char buffer[256];
    snprintf(buffer, sizeof(buffer), "physics_world_update_iterations: the iterations must be between 1 and %d",
             int(PHYSICS_MAX_ITERATIONS));
    Error_Report(buffer, false);
    return false;
  }
  // Update passes this one count to the library as both its velocity and its position iterations.
  iterations = count;
  return true;
}

// --- The update

void CPhysicsWorld::Update(int32_t roomSpeed, bool pathFlag) {
  ProfilerScope scope(PROF_PhysicsWorldUpdate);
  if (roomSpeed <= 0) return;
  // Comes before the pause test, so instances keep following their paths while the simulation is
  // paused.
  if (pathFlag) PushPathInstances();
  if (paused) return;
  // Taken once, before the first substep, so the previous position is that of the last update and
  // not of the last substep.
  StorePreviousPositions();
  float u = static_cast<float>(updateSpeed);
  float dt = static_cast<float>(1.0 / static_cast<double>(u));
  // t counts the substeps that fit in one game step. At update speed 60 and room speed 40 it is
  // 1.5: a full step of 1/60 and then half of one, 1/120, together 1/40 of a second. At update
  // speed 0 it is 0, so the loop never runs and the infinite dt goes unused.
  float t = u / static_cast<float>(roomSpeed);
  while (t > 0.0f) {
    float step = t > 1.0f ? dt : t * dt;
    particles->NoteBodies();
    Box2D->World_Step(world, step, iterations, iterations);
    particles->Step(step);
    t -= 1.0f;
  }
  Box2D->World_ClearForces(world);
  // Instances are moved before the events run, so collision scripts see the new positions.
  WriteBackInstances();
  DispatchContacts();
}

void CPhysicsWorld::StorePreviousPositions() {
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* inst = BodyInstance(b);
    if (inst == nullptr || inst->physicsObject == nullptr) continue;
    inst->physicsObject->previousX = b->GetPosition().x;
    inst->physicsObject->previousY = b->GetPosition().y;
  }
}

void CPhysicsWorld::WriteBackInstances() {
  // The reciprocal of the scale turns metres into pixels.
  float k = static_cast<float>(1.0 / static_cast<double>(scale));
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* inst = BodyInstance(b);
    if (inst == nullptr || inst->physicsObject == nullptr) continue;
    float a = b->GetAngle();
    float ox = inst->physicsObject->offsetX, oy = inst->physicsObject->offsetY;
    float rx = ox, ry = oy;
    if (ox != 0.0f || oy != 0.0f) {
      float c = std::cos(a), s = std::sin(a);
      // The offset is in pixels and turns with the body, undoing the shift BindFixture made when
      // it placed the body. An offset of (10, 0) on a body turned by a quarter circle becomes (0,
      // 10).
      rx = ox * c - oy * s;
      ry = ox * s + oy * c;
    }
    inst->x = b->GetPosition().x * k + rx;
    inst->y = b->GetPosition().y * k + ry;
    // Image angles run opposite to body angles, hence the minus sign; BindFixture negates the same
    // way.
    inst->SetImageAngle(-a * 180.0f / PHYSICS_PI);
    inst->MarkBoxDirty();
  }
}

void CPhysicsWorld::PushPathInstances() {
  if (Run_CurrentRoom == nullptr) return;
  // As the motion stage: one destroyed, deactivated or made earlier in the walk is passed by.
  CWalk().List(Run_CurrentRoom->active.first, [this](CInstance* inst) {
    if (inst->path_index < 0) return;
    bool ended = inst->StepPath();
    if (ended && Physics_PerformEvent != nullptr) Physics_PerformEvent(inst, inst, 7, 8);
    // Read only after the path event, which may have changed the instance's physics record.
    // Dynamic bodies are left to the solver, while static and kinematic ones are carried along the
    // path.
    CPhysicsObject* po = inst->physicsObject;
    if (po != nullptr && po->body != nullptr && po->body->GetType() != b2_dynamicBody)
      po->SetPosition(inst->x * scale, inst->y * scale);
  });
}

// --- Bodies

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (object == nullptr || object->body == nullptr) return;
  b2Body* body = object->body;
  // Box2D cannot destroy bodies while it is stepping. On refusal the body and the record's pointer
  // to it stay as they were.
  if (!Physics_Require(!world->IsLocked(), L"The physics world is locked")) return;
  // Joint wrappers go first: the library would otherwise free their joints
  // behind their backs. A deletion may take gears on other edges with it
  // (a gear can even hold two edges of one body), so each walk starts anew.
  for (;;) {
    CPhysicsJoint* w = nullptr;
    for (b2JointEdge* e = body->GetJointList(); e != nullptr && w == nullptr; e = e->next)
      w = PhysicsJoint_FindByJoint(e->joint);
    // The walk ends when no edge has a wrapper left, or when a deletion fails, which would
    // otherwise repeat forever.
    if (w == nullptr || !PhysicsJoint_Delete(w->world, w->id)) break;
  }
  // Contact records hold raw fixture pointers. They must be cleared before the library frees the
  // fixtures, or a later dispatch would read freed memory.
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
    PhysicsContactStack_ForgetFixture(&contacts, f);
  Box2D->World_DestroyBody(world, body);
  object->body = nullptr;
}

void CPhysicsWorld::FreeInstanceBodies() {
  b2Body* next = nullptr;
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = next) {
    // Fetched first, because destroying b takes it out of the list.
    next = b->GetNext();
    CInstance* inst = BodyInstance(b);
    // Bodies without an instance, or whose instance's record names another body, are left for the
    // world's destructor.
    if (inst == nullptr || inst->physicsObject == nullptr || inst->physicsObject->body != b) continue;
    inst->physicsObject->Destroy();
    delete inst->physicsObject;
    inst->physicsObject = nullptr;
  }
}

// Attaches the fixture to the instance's body, making the body first if there is none, and returns
// the index from AddFixture or -1 on refusal. The offset, damping and awake state are used only
// when a body is made; an existing body just gains a fixture.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* inst, float ox, float oy) {
  if (fixture == nullptr || inst == nullptr) return -1;
  if (!fixture->BuildShape(inst)) return -1;
  if (fixture->def.shape == nullptr) {
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), "No fixture shape data present for %s\n", Object_GetName(inst->objectIndex));
    Error_Show(buffer, true);
    return -1;
  }
  if (!Physics_Require(!world->IsLocked(), L"The physics world is locked")) return -1;
  int32_t slot = SetupCollisionCategory(inst->objectIndex);
  // Without a slot, because the object has no collision partners or the slots have run out, the
  // fixture gets an empty category and mask.
  fixture->def.userData.pointer =
      slot >= 0 ? PackFilter(categories[slot].categoryBits, categories[slot].maskBits) : PackFilter(0, 0);

  CPhysicsObject* po = inst->physicsObject;
  if (po != nullptr && po->body == nullptr) {
    // A body destroyed without its record: start again.
    delete po;
    po = inst->physicsObject = nullptr;
  }
  if (po != nullptr) {
    if (!Physics_Require(Physics_MassSafe(po->body, fixture->def.shape, fixture->def.density, nullptr, 0.0f),
                         L"The fixture would leave the body without a positive rotational inertia"))
      return -1;
    return po->AddFixture(Box2D->Body_CreateFixture(po->body, &fixture->def));
  }

  b2BodyDef bd;
  // Density decides the type: anything above zero is dynamic, and the kinematic flag matters only
  // for the rest.
  if (fixture->def.density > 0.0f)
    bd.type = b2_dynamicBody;
  else
    bd.type = fixture->kinematic ? b2_kinematicBody : b2_staticBody;
  float b = -inst->image_angle * PHYSICS_PI / 180.0f;
  float rx = ox, ry = oy;
  if (ox != 0.0f || oy != 0.0f) {
    // The body goes at the instance's position minus the turned offset. With image_angle 90 and
    // offset (10, 0) the offset turns to (0, -10), so the body sits 10 pixels further along y, and
    // WriteBackInstances adds (0, -10) to get the instance's place back.
    float c = std::cos(b), s = std::sin(b);
    rx = ox * c - oy * s;
    ry = oy * c + ox * s;
  }
  bd.position.Set((inst->x - rx) * scale, (inst->y - ry) * scale);
  bd.angle = b;
  bd.linearDamping = fixture->linearDamping;
  bd.angularDamping = fixture->angularDamping;
  bd.allowSleep = true;
  bd.awake = fixture->awake;
  bd.fixedRotation = false;
  bd.bullet = false;
  bd.enabled = true;
  bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
  bd.gravityScale = 1.0f;
  // Every test comes before the body is created, so a refusal leaves nothing half-built in the
  // world.
  bool valid = bd.position.IsValid() && Physics_Finite(bd.angle) && Physics_Finite(ox) && Physics_Finite(oy) &&
               Physics_Finite(bd.linearDamping) && bd.linearDamping >= 0.0f &&
               Physics_Finite(bd.angularDamping) && bd.angularDamping >= 0.0f;
  if (!Physics_Require(valid, L"The body's position, angle or damping is not valid")) return -1;
  if (bd.type == b2_dynamicBody &&
      !Physics_Require(Physics_MassSafe(nullptr, fixture->def.shape, fixture->def.density, nullptr, 0.0f),
                       L"The fixture would leave the body without a positive rotational inertia"))
    return -1;
  b2Body* body = Box2D->World_CreateBody(world, &bd);
  b2Fixture* f = Box2D->Body_CreateFixture(body, &fixture->def);
  po = new CPhysicsObject(this, body, slot, ox, oy);
  inst->physicsObject = po;
  int32_t index = po->AddFixture(f);
  // Finding this object's slot may have added bits to its partners' masks. Their existing fixtures
  // carry packed copies, which must be written again.
  RefreshFilters();
  return index;
}

// Asks whether a would touch b if a stood at the given place, without moving either. The place is
// in world units and radians, and b is taken where it is now.
bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) {
  if (a == nullptr || b == nullptr || a->physicsObject == nullptr || b->physicsObject == nullptr) return false;
  b2Body* ba = a->physicsObject->body;
  b2Body* bb = b->physicsObject->body;
  if (ba == nullptr || bb == nullptr) return false;
  if (!Physics_Finite(x) || !Physics_Finite(y) || !Physics_Finite(angle)) return false;
  b2Transform t(b2Vec2(x, y), b2Rot(angle));
  for (b2Fixture* fa = ba->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
    for (b2Fixture* fb = bb->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
      if (Box2D->TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, t, bb->GetTransform())) return true;
    }
  }
  return false;
}

// --- Collision categories

namespace {
// Walks the collision-pair list for the partners of an object; calls f(partner) in order.
template <typename F>
void ForEachPartner(int32_t objectIndex, F f) {
  int32_t n = 0;
  const SCollisionPair* pairs = ObjectLists_Pairs(&n);
  for (int32_t i = 0; i < n; ++i) {
    int32_t partner;
    // A pair may name the object on either side, and the other side is then its partner. A partner
    // of -1 is skipped.
    if (pairs[i].first == objectIndex)
      partner = pairs[i].second;
    else if (pairs[i].second == objectIndex)
      partner = pairs[i].first;
    else
      continue;
    if (partner == -1) continue;
    f(partner);
  }
}

int32_t PartnerCount(int32_t objectIndex) {
  int32_t n = 0;
  ForEachPartner(objectIndex, [&](int32_t) { ++n; });
  return n;
}
}  // namespace

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
  // All slots are searched for the object before a free one is taken, so that no object ends up
  // with two.
  for (int32_t s = 0; s < PHYSICS_CATEGORY_COUNT; ++s)
    if (categories[s].objectIndex == objectIndex) return s;
  for (int32_t s = 0; s < PHYSICS_CATEGORY_COUNT; ++s) {
    if (categories[s].objectIndex != -1) continue;
    categories[s].objectIndex = objectIndex;
    // Each slot owns one bit: slot 5 gets 1 << 5 = 32. The mask starts empty and is filled by
    // SetupCollisionCategory.
    categories[s].categoryBits = 1u << s;
    categories[s].maskBits = 0;
    return s;
  }
  char buffer[1024];
  snprintf(buffer, sizeof(buffer),
           "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
           "overheads where possible.",
           Object_GetName(objectIndex));
  Error_Report(buffer, false);
  return -1;
}

int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int32_t partnerCount) {
  int32_t result = objectIndex;
  CObject* current = Object_Get(objectIndex);
  // The bound keeps a corrupt parent chain from looping.
  for (int32_t guard = 0; current != nullptr && guard < 10000; ++guard) {
    int32_t parent = current->parentIndex;
    if (parent < 0 || !Object_Exists(parent)) break;
    // Climbs while the parent has as many partners as the object, so that relatives share one
    // slot. With 3 partners on the child, 3 on its parent and 1 on the grandparent, the parent
    // owns the slot. Only the counts are compared.
    if (PartnerCount(parent) != partnerCount) break;
    result = parent;
    current = Object_Get(parent);
  }
  return result;
}

int32_t CPhysicsWorld::SetupCollisionCategory(int32_t objectIndex) {
  int32_t n = PartnerCount(objectIndex);
  if (n == 0) return -1;
  int32_t owner = FindCategoryOwner(objectIndex, n);
  int32_t slot = GetCollisionCategory(owner);
  if (slot == -1) return -1;
  // Both masks gain the other's bit, since the filter needs both sides to agree: linking slots 0
  // and 1 adds 2 to the mask of slot 0 and 1 to that of slot 1. A partner without a slot yet is
  // passed over, and the link is made when its own setup runs.
  ForEachPartner(objectIndex, [&](int32_t partner) {
    for (int32_t s = 0; s < PHYSICS_CATEGORY_COUNT; ++s) {
      if (categories[s].objectIndex != partner) continue;
      categories[slot].maskBits |= categories[s].categoryBits;
      categories[s].maskBits |= categories[slot].categoryBits;
    }
  });
  return slot;
}

void CPhysicsWorld::RefreshFilters() {
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    CInstance* inst = BodyInstance(b);
    if (inst == nullptr || inst->physicsObject == nullptr) continue;
    int32_t slot = inst->physicsObject->categorySlot;
    // Bodies without a slot keep the filter they were created with.
    if (slot < 0 || slot >= PHYSICS_CATEGORY_COUNT) continue;
    for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
      Physics_SetFixtureFilter(f, categories[slot].categoryBits, categories[slot].maskBits);
  }
}

// --- Contacts

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // Box2D does not solve sensor contacts, so PostSolve never reports them and they are taken here.
  // Solid contacts are left to PostSolve, which keeps them from being recorded twice.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->PushContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->PushContact(contact); }

void PhysicsContactStack_Push(PhysicsContactStack* stack, b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  b2WorldManifold wm;
  // Initialize leaves everything untouched for a manifold without points.
  wm.normal.SetZero();
  for (b2Vec2& p : wm.points) p.SetZero();
  // A manifold's points are local to its bodies, so world positions are worked out now, before the
  // bodies move on.
  Box2D->WorldManifold_Initialize(&wm, contact->GetManifold(), fa->GetBody()->GetTransform(), fa->GetShape()->m_radius,
                fb->GetBody()->GetTransform(), fb->GetShape()->m_radius);
  SPhysicsManifoldSummary summary{wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x,
                                  wm.points[1].y};
  for (int32_t i = 0; i < stack->count; ++i) {
    SPhysicsContact& r = stack->records[i];
    // A fixture pair has one record, whichever way round it is reported. Further contacts in later
    // substeps add manifolds to it instead of raising more events.
    if ((r.fixtureA == fa && r.fixtureB == fb) || (r.fixtureA == fb && r.fixtureB == fa)) {
      PhysicsContactStack_AddManifold(&r, *contact->GetManifold(), summary);
      return;
    }
  }
  // Growing moves the records to a new block, so a pointer to a record does not survive a push.
  if (stack->count == stack->capacity) {
    int32_t capacity = stack->capacity + 10;
    auto* records = static_cast<SPhysicsContact*>(MEM_ALLOC(sizeof(SPhysicsContact) * capacity));
    for (int32_t i = 0; i < stack->count; ++i) records[i] = stack->records[i];
    MEM_FREE(stack->records);
    stack->records = records;
    stack->capacity = capacity;
  }
  SPhysicsContact& r = stack->records[stack->count++];
  // Records are reused and start out as raw memory, so the count is set here and not merely
  // increased.
  r.manifoldCount = 1;
  r.fixtureA = fa;
  r.fixtureB = fb;
  r.manifolds[0] = *contact->GetManifold();
  r.summaries[0] = summary;
}

void PhysicsContactStack_AddManifold(SPhysicsContact* record, const b2Manifold& manifold,
                                     const SPhysicsManifoldSummary& summary) {
  // Manifolds beyond the limit are dropped with a warning. Manifolds and summaries share an index,
  // so both are stored or neither is.
  if (record->manifoldCount >= PHYSICS_MAX_MANIFOLDS) {
    DebugConsole->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  record->manifolds[record->manifoldCount] = manifold;
  record->summaries[record->manifoldCount] = summary;
  ++record->manifoldCount;
}

SPhysicsContact* PhysicsContactStack_Pop(PhysicsContactStack* stack) {
  if (stack->count <= 0) return nullptr;
  --stack->count;
  // The record stays in the array just above count and is good until the next push writes over it.
  return &stack->records[stack->count];
}

void PhysicsContactStack_ForgetFixture(PhysicsContactStack* stack, b2Fixture* fixture) {
  // Popped records stay in the array while they are dispatched, so all are cleared.
  for (int32_t i = 0; i < stack->capacity; ++i) {
    if (stack->records[i].fixtureA == fixture) stack->records[i].fixtureA = nullptr;
    if (stack->records[i].fixtureB == fixture) stack->records[i].fixtureB = nullptr;
  }
}

void CPhysicsWorld::DispatchContacts() {
  const CWalk walk;
  // Popping takes the latest record first. A cleared fixture means an earlier event destroyed that
  // body, so the contact is skipped.
  while (SPhysicsContact* r = PhysicsContactStack_Pop(&contacts)) {
    if (r->fixtureA == nullptr || r->fixtureB == nullptr) continue;
    b2Body* ba = r->fixtureA->GetBody();
    b2Body* bb = r->fixtureB->GetBody();
    if (ba == nullptr || bb == nullptr) continue;
    currentContact = r;
    CInstance* a = BodyInstance(ba);
    CInstance* b = BodyInstance(bb);
    // As in the collision stage: a pair with an instance destroyed or
    // deactivated earlier in the step (its Destroy event run) gets no events,
    // and the first side's event may do that to either of them.
    auto live = [&walk, a, b] { return walk.Eligible(a) && walk.Eligible(b); };
    if (a != nullptr && b != nullptr && Physics_PerformEvent != nullptr && live()) {
      // Each side gets a collision event with the other as its partner and the other's object
      // index as the subtype.
      Physics_PerformEvent(a, b, 4, b->objectIndex);
      if (live()) Physics_PerformEvent(b, a, 4, a->objectIndex);
    }
    // Once this is cleared, the collision queries find no contact outside an event.
    currentContact = nullptr;
  }
}

bool CPhysicsWorld::TakesPart(CInstance* inst) const {
  const SPhysicsContact* r = currentContact;
  if (r == nullptr || inst == nullptr) return false;
  // The fixtures are tested again because a script may destroy either body during its own
  // collision event.
  return (r->fixtureA != nullptr && BodyInstance(r->fixtureA->GetBody()) == inst) ||
         (r->fixtureB != nullptr && BodyInstance(r->fixtureB->GetBody()) == inst);
}

int32_t CPhysicsWorld::GetCollisionPointCount(CInstance* inst) {
  if (!TakesPart(inst)) return 0;
  int32_t n = 0;
  // Adds up the points of all manifolds, the same range that FindPoint accepts as an index.
  for (int32_t m = 0; m < currentContact->manifoldCount; ++m) n += currentContact->manifolds[m].pointCount;
  return n;
}

bool CPhysicsWorld::FindPoint(CInstance* inst, int32_t i, int32_t* manifold, int32_t* point) const {
  if (!TakesPart(inst)) return false;
  int32_t c = 0;
  for (int32_t m = 0; m < currentContact->manifoldCount; ++m) {
    int32_t n = currentContact->manifolds[m].pointCount;
    // Turns a flat index into a manifold and a point within it. With manifolds of 2, 1 and 2
    // points, index 3 passes the first two, leaving c at 3, and lands on point 0 of the third. An
    // index out of range returns false with the outputs unset.
    if (c <= i && i < c + n) {
      *manifold = m;
      *point = i - c;
      return true;
    }
    c += n;
  }
  return false;
}

bool CPhysicsWorld::GetCollisionPoint(CInstance* inst, int32_t i, float* x, float* y) {
  int32_t m, p;
  if (!FindPoint(inst, i, &m, &p)) return false;
  float k = static_cast<float>(1.0 / static_cast<double>(scale));
  // Summaries hold metres, so the point is scaled to pixels, the unit scripts use.
  const SPhysicsManifoldSummary& s = currentContact->summaries[m];
  *x = (p == 0 ? s.point1X : s.point2X) * k;
  *y = (p == 0 ? s.point1Y : s.point2Y) * k;
  return true;
}

bool CPhysicsWorld::GetCollisionNormal(CInstance* inst, int32_t i, float* x, float* y) {
  int32_t m, p;
  // The normal belongs to the whole manifold, so both of its points give the same one. It is a
  // direction and is not scaled.
  if (!FindPoint(inst, i, &m, &p)) return false;
  *x = currentContact->summaries[m].normalX;
  *y = currentContact->summaries[m].normalY;
  return true;
}
