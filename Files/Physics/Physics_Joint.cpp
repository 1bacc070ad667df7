/*
 * Makes Box2D joints between instance bodies, keeps a numbered wrapper for each, and reads or
 * changes their values by field number. A creator checks its input, wakes both bodies, fills a
 * definition and passes it to Make, which has PhysicsJoint_Create link joint and wrapper: the
 * joint's user data points to the wrapper, the wrapper to the joint. The wrapper also keeps the
 * frequency and damping ratio, from which ApplySpring derives the stiffness Box2D works with. One
 * table serves all worlds, so each wrapper records its own. Gears must be deleted before the
 * joints they couple, and both deletion routines keep that order.
 */
#include "Files/Physics/Physics_Joint.h"

#include <cfloat>
#include <initializer_list>
#include <new>

#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Platform/Hash.h"

namespace {
Hash<CPhysicsJoint>* g_Joints = nullptr;
// Ids count upwards and are not reused until PhysicsJoint_FreeAll, so a deleted joint's id finds
// nothing in the meantime.
int32_t g_NextJointId = 1;

Hash<CPhysicsJoint>* Table() {
  if (g_Joints == nullptr)
    g_Joints = new (MEM_ALLOC(sizeof(Hash<CPhysicsJoint>))) Hash<CPhysicsJoint>(512, HASH_DELETE);
  return g_Joints;
}

constexpr const wchar_t* kNotFinite = L"A joint value is not a finite number";
constexpr const wchar_t* kNegativeSpring = L"A joint's frequency and damping ratio must not be negative";

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!Physics_Finite(v)) return false;
  return true;
}

// Box2D asserts that a joint joins two different bodies; both must live in
// the world the joint is made in.
bool Joinable(const CPhysicsWorld* world, CPhysicsObject* a, CPhysicsObject* b) {
  // The null tests stand first because the later terms read through those pointers. Creators call
  // this before touching a body, and rely on it for both being present.
  return Physics_Require(a != nullptr && b != nullptr && a->body != nullptr && b->body != nullptr &&
                             a->body != b->body && a->body->GetWorld() == world->world &&
                             b->body->GetWorld() == world->world,
                         L"A joint needs the bodies of two different instances");
}

// Box2D's gear joint couples only revolute and prismatic joints.
bool Gearable(const b2Joint* j) { return j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint; }

bool IsGearOver(b2Joint* gear, const b2Joint* j) {
  // The type test must precede the cast, since only a gear joint has the two joint pointers.
  if (gear->GetType() != e_gearJoint) return false;
  auto* g = static_cast<b2GearJoint*>(gear);
  return g->GetJoint1() == j || g->GetJoint2() == j;
}

// Box2D does not simulate a sleeping body, so a new or changed joint would show no effect until
// something else woke it.
void WakeBoth(CPhysicsObject* a, CPhysicsObject* b) {
  Physics_Wake(a->body);
  Physics_Wake(b->body);
}

void WakeBoth(b2Joint* j) {
  Physics_Wake(j->GetBodyA());
  Physics_Wake(j->GetBodyB());
}

// The library's distance joint is a rigid rod while its minimum and maximum
// lengths equal its rest length, whatever its stiffness; a spring (frequency
// above 0) may stretch and shrink about the rest length instead.
void SetDistanceRange(CPhysicsJoint* w) {
  auto* d = static_cast<b2DistanceJoint*>(w->joint);
  // Read back from the joint rather than passed in, so the range follows the rest length Box2D
  // actually holds.
  float length = d->GetLength();
  // The maximum is lifted first because Box2D keeps the minimum at or below it. Going from a rod
  // of 2 to one of 5, a minimum of 5 set first would be held to the old maximum of 2. Going down
  // to 1, a maximum set before the minimum would be held up at 2.
  Box2D->DistanceJoint_SetMaxLength(d, FLT_MAX);
  if (w->frequency > 0.0f) {
    Box2D->DistanceJoint_SetMinLength(d, 0.0f);
  } else {
    Box2D->DistanceJoint_SetMinLength(d, length);
    Box2D->DistanceJoint_SetMaxLength(d, length);
  }
}

// Frequency and damping ratio in the library's stiffness terms.
void ApplySpring(CPhysicsJoint* w) {
  b2Joint* j = w->joint;
  float stiffness = 0.0f, damping = 0.0f;
  switch (j->GetType()) {
    case e_distanceJoint: {
      auto* d = static_cast<b2DistanceJoint*>(j);
      // Box2D computes these from the masses of the two bodies: with w = 2*pi*frequency, stiffness
      // is mass*w*w and damping is 2*mass*ratio*w. One static body, one of mass 1, frequency 1 and
      // ratio 0.5 give about 39.5 and 6.28. The masses are read now, so a later change of mass
      // leaves the joint's stiffness as it is until this runs again.
      Box2D->LinearStiffness(stiffness, damping, w->frequency, w->dampingRatio, j->GetBodyA(), j->GetBodyB());
      d->SetStiffness(stiffness);
      d->SetDamping(damping);
      // Needed on each spring change, because frequency 0 means a rod and anything above it a
      // stretchable joint.
      SetDistanceRange(w);
      break;
    }
    case e_wheelJoint:
      Box2D->LinearStiffness(stiffness, damping, w->frequency, w->dampingRatio, j->GetBodyA(), j->GetBodyB());
      Box2D->WheelJoint_SetStiffness(static_cast<b2WheelJoint*>(j), stiffness);
      Box2D->WheelJoint_SetDamping(static_cast<b2WheelJoint*>(j), damping);
      break;
    case e_weldJoint:
      // The angular form works from the bodies' rotational inertia instead of their mass, as a
      // weld's spring acts on the angle.
      Box2D->AngularStiffness(stiffness, damping, w->frequency, w->dampingRatio, j->GetBodyA(), j->GetBodyB());
      static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(j)->SetDamping(damping);
      break;
    default:
      break;
  }
}

// Shared last step of the creators: returns the new joint's id, or -1 if the world is locked or no
// joint was made. Box2D locks a world during its step, when no joint may be added.
int32_t Make(CPhysicsWorld* world, const b2JointDef& def, int32_t kind = PHYSICS_JOINT_PLAIN, float frequency = 0,
             float dampingRatio = 0) {
  if (!Physics_Require(!world->world->IsLocked(), L"The physics world is locked")) return -1;
  CPhysicsJoint* w = PhysicsJoint_Create(world, &def);
  if (w == nullptr) return -1;
  w->kind = kind;
  w->frequency = frequency;
  w->dampingRatio = dampingRatio;
  // The wrapper's values must be set before this, since ApplySpring reads them from there. With
  // both at 0 the joint keeps the stiffness and damping of its definition.
  if (frequency != 0.0f || dampingRatio != 0.0f) ApplySpring(w);
  return w->id;
}

// Pixels to metres: at a scale of 0.1, 50 pixels become 5 metres.
b2Vec2 Scaled(const CPhysicsWorld* w, float x, float y) { return b2Vec2(x * w->scale, y * w->scale); }
}  // namespace

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def) {
  b2Joint* j = Box2D->World_CreateJoint(world->world, def);
  // The wrapper is allocated only after this test, so a failed creation uses up no id and leaves
  // nothing to release.
  if (j == nullptr) return nullptr;
  CPhysicsJoint* w = new CPhysicsJoint();
  w->world = world;
  w->joint = j;
  w->id = g_NextJointId++;
  w->kind = PHYSICS_JOINT_PLAIN;
  w->frequency = w->dampingRatio = 0.0f;
  j->GetUserData().pointer = reinterpret_cast<uintptr_t>(w);
  Table()->Insert(w->id, w);
  return w;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) { return g_Joints != nullptr ? g_Joints->Find(id) : nullptr; }

// Goes from a library joint back to its wrapper through the user data. A joint without one gives
// null.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  if (joint == nullptr || g_Joints == nullptr) return nullptr;
  auto* w = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
  // Only a wrapper still in the table counts.
  return w != nullptr && g_Joints->Find(w->id) == w ? w : nullptr;
}

// Removes a joint, its wrapper and the gears coupled to it. Returns false, with nothing changed,
// for an unknown id or a locked world.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
  CPhysicsJoint* w = PhysicsJoint_Find(id);
  if (w == nullptr) return false;
  // The joint lives in the world it was made in, whatever world asks.
  (void)world;
  b2World* library = w->world->world;
  if (!Physics_Require(!library->IsLocked(), L"The physics world is locked")) return false;
  // Only these kinds can lie under a gear. A gear is not one of them, so the recursive call below
  // skips this block and goes one level deep at most.
  if (Gearable(w->joint)) {
    // The library requires the gears over a joint to go before it; a gear
    // couples no gear, so `next` outlives each deletion.
    b2Joint* next = nullptr;
    for (b2Joint* g = library->GetJointList(); g != nullptr; g = next) {
      next = g->GetNext();
      if (!IsGearOver(g, w->joint)) continue;
      CPhysicsJoint* gear = PhysicsJoint_FindByJoint(g);
      if (gear != nullptr)
        PhysicsJoint_Delete(world, gear->id);
      else
        Box2D->World_DestroyJoint(library, g);
    }
  }
  // HASH_KEEP takes the entry out but leaves the wrapper alive, because the next line still reads
  // w->joint and the delete after it frees the wrapper.
  g_Joints->Delete(id, HASH_KEEP);
  Box2D->World_DestroyJoint(library, w->joint);
  delete w;
  return true;
}

// The destructor is called by hand to match the placement new in Table(). Ids start at 1 again, so
// an id kept from before this call may later name a different joint.
STARTUP_CODE void PhysicsJoint_FreeAll() {
  if (g_Joints != nullptr) {
    g_Joints->~Hash<CPhysicsJoint>();
    MEM_FREE(g_Joints);
    g_Joints = nullptr;
  }
  g_NextJointId = 1;
}

void CPhysicsWorld::DeleteJoint(int32_t id) { PhysicsJoint_Delete(this, id); }

void CPhysicsWorld::DeleteAllJoints() {
  // Gears first: deleting a joint takes its gears along, which may be the
  // next on the list.
  for (bool gears : {true, false}) {
    b2Joint* next = nullptr;
    for (b2Joint* j = world->GetJointList(); j != nullptr; j = next) {
      next = j->GetNext();
      // The first pass skips all but gears, the second skips gears.
      if ((j->GetType() == e_gearJoint) != gears) continue;
      CPhysicsJoint* w = PhysicsJoint_FindByJoint(j);
      // Joints with no wrapper in the table are left in the world.
      if (w != nullptr) PhysicsJoint_Delete(this, w->id);
    }
  }
}

// --- Creators (positions in pixels, angles in radians)

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collide) {
  // Joinable runs first in each creator, so the code after it can use both bodies without testing
  // them.
  if (!Joinable(this, a, b) || !Physics_Require(Finite({ax, ay, bx, by}), kNotFinite)) return -1;
  WakeBoth(a, b);
  b2DistanceJointDef def;
  // The anchors' present distance becomes the rest length: 100 pixels apart at scale 0.1 makes a
  // rod of 10 metres. No frequency is passed on, so it stays rigid until field 18 sets one.
  Box2D->DistanceJointDef_Initialize(&def, a->body, b->body, Scaled(this, ax, ay), Scaled(this, bx, by));
  def.collideConnected = collide;
  return Make(this, def);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide) {
  if (!Joinable(this, a, b) || !Physics_Require(Finite({ax, ay, bx, by, maxLength}), kNotFinite)) return -1;
  WakeBoth(a, b);
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  // Anchors are stored relative to each body, so they move and turn with it.
  def.localAnchorA = a->body->GetLocalPoint(Scaled(this, ax, ay));
  def.localAnchorB = b->body->GetLocalPoint(Scaled(this, bx, by));
  // A rope only keeps the bodies from parting further than its length.
  def.minLength = 0.0f;
  // With scale 0.1 a rope of 100 pixels may reach 10 metres.
  def.maxLength = maxLength * scale;
  float current = b2Distance(a->body->GetWorldPoint(def.localAnchorA), b->body->GetWorldPoint(def.localAnchorB));
  // Keeps the rest length within the range: for a 10 metre rope, anchors 15 metres apart give 10
  // and anchors 4 metres apart give 4. With stiffness 0 nothing pulls towards it.
  def.length = b2Min(current, def.maxLength);
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  // Box2D sees an ordinary distance joint here; the kind is what lets the value functions tell a
  // rope from a rod or spring.
  return Make(this, def, PHYSICS_JOINT_ROPE);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide) {
  if (!Joinable(this, a, b) || !Physics_Require(Finite({x, y, lower, upper, maxTorque, speed}), kNotFinite)) return -1;
  // The order is checked even with the limit off, because field 21 can switch it on later.
  if (!Physics_Require(lower <= upper, L"The lower angle limit must not exceed the upper one")) return -1;
  WakeBoth(a, b);
  b2RevoluteJointDef def;
  Box2D->RevoluteJointDef_Initialize(&def, a->body, b->body, Scaled(this, x, y));
  // These arrive in radians, while fields 19 and 20 read and write the same limits in degrees.
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = limit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Make(this, def);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxForce,
                                            float speed, bool motor, bool collide) {
  if (!Joinable(this, a, b) ||
      !Physics_Require(Finite({x, y, axisX, axisY, lower, upper, maxForce, speed}), kNotFinite))
    return -1;
  // Compares the squared length with the epsilon, so an axis such as (0.0001, 0), squared
  // 0.00000001, counts as empty. Such an axis has no usable direction.
  if (!Physics_Require(axisX * axisX + axisY * axisY > b2_epsilon, L"A joint axis must not be empty")) return -1;
  if (!Physics_Require(lower <= upper, L"The lower translation limit must not exceed the upper one")) return -1;
  WakeBoth(a, b);
  b2PrismaticJointDef def;
  Box2D->PrismaticJointDef_Initialize(&def, a->body, b->body, Scaled(this, x, y), b2Vec2(axisX, axisY));
  // Limits are distances along the axis and need scaling: -20 to 40 pixels at scale 0.1 become -2
  // to 4 metres. The axis itself is only a direction and is passed unscaled.
  def.lowerTranslation = lower * scale;
  def.upperTranslation = upper * scale;
  def.enableLimit = limit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Make(this, def);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x,
                                         float g2y, float l1x, float l1y, float l2x, float l2y, float ratio,
                                         bool collide) {
  if (!Joinable(this, a, b) || !Physics_Require(Finite({g1x, g1y, g2x, g2y, l1x, l1y, l2x, l2y, ratio}), kNotFinite))
    return -1;
  // Box2D asserts the same bound when the definition is initialised.
  if (!Physics_Require(ratio > b2_epsilon, L"A pulley's ratio must be positive")) return -1;
  WakeBoth(a, b);
  b2PulleyJointDef def;
  // The ground points are world positions in pixels. The other two are points local to each body,
  // used unscaled and turned into world points because the call expects those. The joint then
  // holds length A plus ratio times length B constant: at ratio 2, B paying out 1 metre draws A in
  // by 2.
  Box2D->PulleyJointDef_Initialize(&def, a->body, b->body, Scaled(this, g1x, g1y), Scaled(this, g2x, g2y),
                 a->body->GetWorldPoint(b2Vec2(l1x, l1y)), b->body->GetWorldPoint(b2Vec2(l2x, l2y)), ratio);
  def.collideConnected = collide;
  return Make(this, def);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxTorque, float speed, float frequency,
                                        float damping, bool collide) {
  if (!Joinable(this, a, b) ||
      !Physics_Require(Finite({x, y, axisX, axisY, maxTorque, speed, frequency, damping}), kNotFinite))
    return -1;
  if (!Physics_Require(axisX * axisX + axisY * axisY > b2_epsilon, L"A joint axis must not be empty")) return -1;
  if (!Physics_Require(frequency >= 0.0f && damping >= 0.0f, kNegativeSpring)) return -1;
  WakeBoth(a, b);
  b2WheelJointDef def;
  Box2D->WheelJointDef_Initialize(&def, a->body, b->body, Scaled(this, x, y), b2Vec2(axisX, axisY));
  def.enableMotor = motor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  // The spring goes through Make rather than the definition, which takes stiffness, not frequency.
  // With both values 0 there is no spring along the axis.
  return Make(this, def, PHYSICS_JOINT_PLAIN, frequency, damping);
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, b2Joint* j1, b2Joint* j2, float ratio) {
  // Missing joints, or joints of a kind that cannot be geared, give -1 without a message; the
  // checks after these report theirs.
  if (j1 == nullptr || j2 == nullptr) return -1;
  if (!Gearable(j1) || !Gearable(j2)) return -1;
  if (!Joinable(this, a, b) || !Physics_Require(Physics_Finite(ratio), kNotFinite)) return -1;
  // True when both of a joint's bodies belong to this world. The gear points straight at the two
  // joints, so they must share its world.
  auto here = [this](b2Joint* j) {
    return j->GetBodyA()->GetWorld() == world && j->GetBodyB()->GetWorld() == world;
  };
  if (!Physics_Require(here(j1) && here(j2), L"A gear joint's joints must be in the room's physics world")) return -1;
  // The library couples the second body of each joint and asserts that it is dynamic.
  if (!Physics_Require(j1->GetBodyB()->GetType() == b2_dynamicBody && j2->GetBodyB()->GetType() == b2_dynamicBody,
                       L"A gear joint needs joints whose second body is dynamic"))
    return -1;
  WakeBoth(a, b);
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.joint1 = j1;
  def.joint2 = j2;
  // Box2D holds coordinate 1 plus ratio times coordinate 2 constant: at ratio 2, the second joint
  // turning by 0.5 turns the first by -1. A negative ratio passes the check and reverses that.
  def.ratio = ratio;
  def.collideConnected = false;
  return Make(this, def);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float refAngle,
                                       float frequency, float damping, bool collide) {
  if (!Joinable(this, a, b) || !Physics_Require(Finite({x, y, refAngle, frequency, damping}), kNotFinite)) return -1;
  if (!Physics_Require(frequency >= 0.0f && damping >= 0.0f, kNegativeSpring)) return -1;
  WakeBoth(a, b);
  b2WeldJointDef def;
  Box2D->WeldJointDef_Initialize(&def, a->body, b->body, Scaled(this, x, y));
  // Replaces the reference that the call above took from the bodies' present angles. The argument
  // is in degrees and its sign is flipped, so 90 becomes about -1.571 radians. With 0 the weld
  // holds both bodies at equal angles, however they stood when it was made.
  def.referenceAngle = -refAngle * PHYSICS_PI / 180.0f;
  def.collideConnected = collide;
  // Frequency 0 leaves the weld's angle rigid; a higher one lets it give like a spring.
  return Make(this, def, PHYSICS_JOINT_PLAIN, frequency, damping);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
  if (!Joinable(this, a, b) || !Physics_Require(Finite({x, y, maxForce, maxTorque}), kNotFinite)) return -1;
  // Zero is allowed and gives a joint that resists nothing in that respect.
  if (!Physics_Require(maxForce >= 0.0f && maxTorque >= 0.0f, L"Maximum force and torque must not be negative"))
    return -1;
  WakeBoth(a, b);
  b2FrictionJointDef def;
  Box2D->FrictionJointDef_Initialize(&def, a->body, b->body, Scaled(this, x, y));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Make(this, def);
}

// --- Motor and values

void PhysicsJoint_EnableMotor(CPhysicsJoint* w, bool flag) {
  b2Joint* j = w->joint;
  // Joint kinds without a motor are left alone, and their bodies are not woken.
  switch (j->GetType()) {
    case e_revoluteJoint:
      WakeBoth(j);
      Box2D->RevoluteJoint_EnableMotor(static_cast<b2RevoluteJoint*>(j), flag);
      break;
    case e_prismaticJoint:
      WakeBoth(j);
      Box2D->PrismaticJoint_EnableMotor(static_cast<b2PrismaticJoint*>(j), flag);
      break;
    case e_wheelJoint:
      WakeBoth(j);
      Box2D->WheelJoint_EnableMotor(static_cast<b2WheelJoint*>(j), flag);
      break;
    default:
      break;
  }
}

float PhysicsJoint_GetValue(CPhysicsJoint* w, int32_t field) {
  b2Joint* j = w->joint;
  b2JointType type = j->GetType();
  // Ropes and distance joints share one Box2D type, so the wrapper's kind separates them: rope
  // fields read 0 on a distance joint, and length or spring fields read 0 on a rope.
  bool rope = w->kind == PHYSICS_JOINT_ROPE;
  bool distance = type == e_distanceJoint && !rope;
  // With no sub-steps a second there is no step to spread a force over.
  float invDt = w->world->updateSpeed > 0 ? 1.0f / static_cast<float>(w->world->updateSpeed) : 0.0f;
  // Each view is taken only where the joint has that kind.
  auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };
  auto pri = [j] { return static_cast<b2PrismaticJoint*>(j); };
  auto whe = [j] { return static_cast<b2WheelJoint*>(j); };
  auto fri = [j] { return static_cast<b2FrictionJoint*>(j); };
  // A field the joint's kind does not have, or an unknown field, reads as 0, so a caller cannot
  // tell that from a true zero.
  switch (field) {
    case 0: return j->GetAnchorA().x;
    case 1: return j->GetAnchorA().y;
    case 2: return j->GetAnchorB().x;
    case 3: return j->GetAnchorB().y;
    case 4: return j->GetReactionForce(invDt).x;
    case 5: return j->GetReactionForce(invDt).y;
    case 6: return j->GetReactionTorque(invDt);
    case 7:
      if (type == e_revoluteJoint) return rev()->GetMotorSpeed();
      if (type == e_prismaticJoint) return pri()->GetMotorSpeed();
      if (type == e_wheelJoint) return whe()->GetMotorSpeed();
      return 0.0f;
    case 8:
      // Both angles are returned in radians, unlike the limits in fields 19 and 20.
      if (type == e_revoluteJoint) return Box2D->RevoluteJoint_GetJointAngle(rev());
      if (type == e_weldJoint) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
      return 0.0f;
    case 9:
      if (type == e_revoluteJoint) return Box2D->RevoluteJoint_GetMotorTorque(rev(), invDt);
      if (type == e_wheelJoint) return Box2D->WheelJoint_GetMotorTorque(whe(), invDt);
      return 0.0f;
    case 10:
      if (type == e_revoluteJoint) return rev()->GetMaxMotorTorque();
      if (type == e_wheelJoint) return whe()->GetMaxMotorTorque();
      return 0.0f;
    case 11:
      if (type == e_prismaticJoint) return Box2D->PrismaticJoint_GetJointTranslation(pri());
      if (type == e_wheelJoint) return Box2D->WheelJoint_GetJointTranslation(whe());
      return 0.0f;
    case 12:
      if (type == e_prismaticJoint) return Box2D->PrismaticJoint_GetJointSpeed(pri());
      if (type == e_wheelJoint) return Box2D->WheelJoint_GetJointLinearSpeed(whe());
      return 0.0f;
    case 13: return type == e_prismaticJoint ? Box2D->PrismaticJoint_GetMotorForce(pri(), invDt) : 0.0f;
    case 14: return type == e_prismaticJoint ? pri()->GetMaxMotorForce() : 0.0f;
    case 15:
      // Lengths and translations come back in metres, as no scale is applied here.
      if (distance) return static_cast<b2DistanceJoint*>(j)->GetLength();
      if (type == e_pulleyJoint) return Box2D->PulleyJoint_GetLengthA(static_cast<b2PulleyJoint*>(j));
      return 0.0f;
    case 16: return type == e_pulleyJoint ? Box2D->PulleyJoint_GetLengthB(static_cast<b2PulleyJoint*>(j)) : 0.0f;
    case 17:
      // Taken from the wrapper, because the joint itself holds only the stiffness and damping
      // worked out from these two values.
      return distance || type == e_wheelJoint || type == e_weldJoint ? w->dampingRatio : 0.0f;
    case 18:
      return distance || type == e_wheelJoint || type == e_weldJoint ? w->frequency : 0.0f;
    case 19: return type == e_revoluteJoint ? Box2D->RevoluteJoint_GetLowerLimit(rev()) * 180.0f / PHYSICS_PI : 0.0f;
    case 20: return type == e_revoluteJoint ? Box2D->RevoluteJoint_GetUpperLimit(rev()) * 180.0f / PHYSICS_PI : 0.0f;
    case 21: return type == e_revoluteJoint && Box2D->RevoluteJoint_IsLimitEnabled(rev()) ? 1.0f : 0.0f;
    // A rope made 100 pixels long at scale 0.1 reads 10 here.
    case 22: return rope ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() : 0.0f;
    case 23: return type == e_frictionJoint ? Box2D->FrictionJoint_GetMaxTorque(fri()) : 0.0f;
    case 24: return type == e_frictionJoint ? Box2D->FrictionJoint_GetMaxForce(fri()) : 0.0f;
    default: return 0.0f;
  }
}

void PhysicsJoint_SetValue(CPhysicsJoint* w, int32_t field, float value) {
  // Refused before the field is looked at, so a NaN or infinity changes nothing on any joint.
  // Fields with no case here, such as anchors and reaction forces, can be read but not set.
  if (!Physics_Require(Physics_Finite(value), kNotFinite)) return;
  b2Joint* j = w->joint;
  b2JointType type = j->GetType();
  bool rope = w->kind == PHYSICS_JOINT_ROPE;
  bool distance = type == e_distanceJoint && !rope;
  auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };
  switch (field) {
    case 7:
      if (type == e_revoluteJoint) {
        WakeBoth(j);
        Box2D->RevoluteJoint_SetMotorSpeed(rev(), value);
      } else if (type == e_prismaticJoint) {
        WakeBoth(j);
        Box2D->PrismaticJoint_SetMotorSpeed(static_cast<b2PrismaticJoint*>(j), value);
      } else if (type == e_wheelJoint) {
        WakeBoth(j);
        Box2D->WheelJoint_SetMotorSpeed(static_cast<b2WheelJoint*>(j), value);
      }
      break;
    case 10:
      if (type == e_revoluteJoint) Box2D->RevoluteJoint_SetMaxMotorTorque(rev(), value);
      if (type == e_wheelJoint) Box2D->WheelJoint_SetMaxMotorTorque(static_cast<b2WheelJoint*>(j), value);
      break;
    case 14:
      if (type == e_prismaticJoint) Box2D->PrismaticJoint_SetMaxMotorForce(static_cast<b2PrismaticJoint*>(j), value);
      break;
    case 15:
      if (distance) {
        Box2D->DistanceJoint_SetLength(static_cast<b2DistanceJoint*>(j), value);
        // Must follow the new length: a rod's minimum and maximum still hold the old one, and the
        // joint would stay at that size.
        SetDistanceRange(w);
        WakeBoth(j);
      }
      break;
    case 17:
    case 18:
      // The kind is tested first, so a negative value sent to a joint without a spring is ignored
      // and not reported.
      if ((distance || type == e_wheelJoint || type == e_weldJoint) &&
          Physics_Require(value >= 0.0f, kNegativeSpring)) {
        (field == 17 ? w->dampingRatio : w->frequency) = value;
        // Both stiffness and damping depend on the frequency, so the pair is worked out again
        // whichever value changed. Setting a distance joint's frequency back to 0 makes it a rod
        // at its rest length.
        ApplySpring(w);
        WakeBoth(j);
      }
      break;
    case 19:
    case 20:
      if (type == e_revoluteJoint) {
        float radians = value * PHYSICS_PI / 180.0f;
        // Box2D sets both limits together, so the one not being changed is read back from the
        // joint.
        float lower = field == 19 ? radians : Box2D->RevoluteJoint_GetLowerLimit(rev());
        float upper = field == 20 ? radians : Box2D->RevoluteJoint_GetUpperLimit(rev());
        // Each limit is tested against the other's present value. From -45 to 45 degrees, an upper
        // limit of -60 is refused until the lower one has been moved below it.
        if (Physics_Require(lower <= upper, L"The lower angle limit must not exceed the upper one"))
          Box2D->RevoluteJoint_SetLimits(rev(), lower, upper);
      }
      break;
    case 21:
      // The number acts as a switch: 1 turns the limit on, while 0.5 and below turn it off.
      if (type == e_revoluteJoint) Box2D->RevoluteJoint_EnableLimit(rev(), value > 0.5f);
      break;
    case 22:
      // The value is in metres here, whereas CreateRopeJoint takes pixels.
      if (rope) Box2D->DistanceJoint_SetMaxLength(static_cast<b2DistanceJoint*>(j), value);
      break;
    case 23:
    case 24:
      if (type == e_frictionJoint &&
          Physics_Require(value >= 0.0f, L"Maximum force and torque must not be negative")) {
        if (field == 23)
          Box2D->FrictionJoint_SetMaxTorque(static_cast<b2FrictionJoint*>(j), value);
        else
          Box2D->FrictionJoint_SetMaxForce(static_cast<b2FrictionJoint*>(j), value);
      }
      break;
    default:
      break;
  }
}
