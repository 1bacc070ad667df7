/*
 * Implements the script functions for physics worlds, fixtures, bodies, joints, fluid particles
 * and debug drawing. A call reads its arguments through short macros, looks up the world, body,
 * fixture or joint it needs, reports an error and stops if one is missing, and otherwise forwards
 * to the physics classes. On the way, fixture sizes and body positions are multiplied by the
 * world's scale to become metres, and several angles turn from degrees to radians. Scripts must
 * create the room's world before giving fixtures circle, box or edge shapes or adding points, and
 * must build a particle group between its begin and end calls. InitPhysicsFunctions registers the
 * table of names.
 */
#include "Files/Function/Function_Physics.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"

namespace {

const char* const M1 = "No room is available to create a physics world for";
// Used in two ways: as a whole message, and by ParticleWorld as the tail after a function name, so
// it has to read well in both places.
const char* const M2 = "The current room does not have a physics world representation";
const char* const M3 = "The physics fixture does not exist";
const char* const M4 = "The instance does not have an associated physics representation";
const char* const M5 = "A joint does not exist";
const char* const M6 = "Cannot bind a fixture if no physics world exists for the current room";
const char* const M7 = "  is not valid.";
const char* const M9 = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// For flag words: the fraction is cut off, not rounded as ID does, and the result is seen as
// unsigned. So 5.9 gives 5, and -1 gives all 32 bits set.
uint32_t Bits(const ScriptValue* args, int32_t argc, int32_t i) {
  return uint32_t(Value_TruncInt32(Argument_GetRealIfGiven(argc, args, i)));
}

// Arguments past the count read as 0, so a short call through the table is harmless.
#define A(i) Argument_GetRealIfGiven(argc, args, i)
// These macros use argc and args by name, so they work only where both are in scope, such as a
// BUILTIN body or a lambda inside one that captures by reference.
#define F(i) float(A(i))
// Ids, counts and selectors are rounded to the nearest integer, which absorbs small arithmetic
// errors in a script's number.
#define ID(i) Argument_GetRoundIfGiven(argc, args, i)
#define BITS(i) Bits(args, argc, i)
// The comparison is strict, so exactly 0.5 is false here, and so is NaN.
#define FLAG(i) (A(i) > 0.5)

void Report(const char* message) { Error_Report(message, false); }

// The world of the current room; reports `message` for a missing room or world.
CPhysicsWorld* WorldOr(const char* message) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (w == nullptr) Report(message);
  return w;
}

// The calling instance's body, or null after reporting M4.
CPhysicsObject* BodyOf(CInstance* self) {
  // An instance can own a physics object that has no body, so both levels are tested, after the
  // instance itself.
  if (self == nullptr || self->physicsObject == nullptr || self->physicsObject->body == nullptr) {
    Report(M4);
    return nullptr;
  }
  // Hands back the wrapper, not the body inside it, because the apply, get and set calls are
  // methods of the wrapper.
  return self->physicsObject;
}

// Reports before returning null, so callers just stop on null and must not report again.
CPhysicsFixture* FixtureOf(int32_t id) {
  CPhysicsFixture* f = PhysicsFixture_Find(id);
  if (f == nullptr) Report(M3);
  return f;
}

bool Finite(double v) { return std::isfinite(v); }

// Every target instance: -1 the caller, -3 the room's active instances, an
// instance id, else an object's instances. False when an id names no instance.
template <typename Fn>
bool ForEachTarget(int32_t target, CInstance* self, Fn fn) {
  // The caller is turned into its instance id and then takes the single-instance path below.
  // Without a caller the value stays -1 and is looked up as an object.
  if (target == -1) target = self != nullptr ? self->id : -1;
  if (target == -3) {
    if (Run_CurrentRoom == nullptr) return true;
    for (CInstance* inst = Run_CurrentRoom->active.first; inst != nullptr;) {
      // The successor is read before fn runs, so the walk never goes back to an instance that fn
      // may have unlinked.
      CInstance* next = inst->next;
      // fn returns true to end the walk early and false to go on. Deleted and deactivated
      // instances are passed over.
      if (!inst->deleted && !inst->deactivated && fn(inst)) break;
      inst = next;
    }
    // True means the target was understood, not that fn ran: a missing room or an empty list still
    // counts as success.
    return true;
  }
  // Instance ids start at 100000, and smaller numbers name objects, so 99999 is an object index
  // and 100000 an instance.
  if (target > 99999) {
    CInstance* inst = CInstance_Hash_Find(target);
    if (inst == nullptr) return false;
    // With a single instance there is nothing to stop, so fn's answer is dropped.
    fn(inst);
    return true;
  }
  CObject* obj = Object_Get(target);
  // An unknown object is treated as one without instances, so only an unknown instance id makes
  // the function return false.
  if (obj == nullptr) return true;
  for (auto* node = obj->instances.First; node != nullptr;) {
    // Same precaution as in the room walk, here for the nodes of the object's own list.
    auto* next = node->Next;
    CInstance* inst = node->Value;
    if (inst != nullptr && !inst->deleted && !inst->deactivated && fn(inst)) break;
    node = next;
  }
  return true;
}

// --- World

BUILTIN(F_PhysicsWorldCreate) {
  // Tested first because the world is stored in the room and takes its speed from it.
  if (Run_CurrentRoom == nullptr) {
    Report(M1);
    return;
  }
  float scale = F(0);
  // Pixels become metres through the scale and back through its reciprocal.
  if (!Physics_Require(std::isfinite(scale) && scale > 0.0f, L"The physics world's scale must be a positive number"))
    return;
  // A second call keeps the existing world with all its bodies and changes just its scale and
  // update speed. Nothing here converts lengths that were scaled earlier, so they keep their old
  // metre values.
  if (Run_CurrentRoom->physicsWorld != nullptr) {
    Run_CurrentRoom->physicsWorld->scale = scale;
    Run_CurrentRoom->physicsWorld->updateSpeed = Physics_UpdateSpeedFor(Run_CurrentRoom->speed);
  } else {
    // The new world is held by the room, which is where later calls find it.
    Run_CurrentRoom->physicsWorld = CPhysicsWorld::Create(scale, Run_CurrentRoom->speed);
  }
}

// Tells a missing room (M1) from a room without a world (M2). The world settings use it, while
// functions that call WorldOr directly give one message for both.
CPhysicsWorld* RoomWorld() {
  if (Run_CurrentRoom == nullptr) {
    Report(M1);
    return nullptr;
  }
  return WorldOr(M2);
}

BUILTIN(F_PhysicsWorldGravity) {
  // Gravity is passed on as given, without the scale, unlike positions and sizes.
  if (CPhysicsWorld* w = RoomWorld()) w->SetGravity(F(0), F(1));
}

BUILTIN(F_PhysicsWorldUpdateSpeed) {
  if (CPhysicsWorld* w = RoomWorld()) w->SetUpdateSpeed(ID(0));
}

BUILTIN(F_PhysicsWorldUpdateIterations) {
  if (CPhysicsWorld* w = RoomWorld()) w->SetIterations(ID(0));
}

BUILTIN(F_PhysicsPauseEnable) {
  if (CPhysicsWorld* w =
          WorldOr("physics_pause_enable() The current room does not have a physics world representation"))
    w->paused = FLAG(0);
}

// --- Fixtures

BUILTIN(F_PhysicsFixtureCreate) {
  // The returned id is the script's only handle on the fixture; the setters below turn it back
  // into the object through FixtureOf.
  Result_SetReal(result, PhysicsFixture_Create()->id);
}

BUILTIN(F_PhysicsFixtureSetKinematic) {
  // Works in one direction: the call takes just the fixture id, and no function here sets the flag
  // back to false.
  if (CPhysicsFixture* f = FixtureOf(ID(0))) f->kinematic = true;
}

BUILTIN(F_PhysicsFixtureSetAwake) {
  if (CPhysicsFixture* f = FixtureOf(ID(0))) f->awake = FLAG(1);
}

// Material values Box2D takes as they are; it asserts on NaN and negative densities.
bool MaterialOk(float v, bool nonNegative) {
  // NaN and infinity fail in either mode; the sign matters only when nonNegative is set. A density
  // of -0.5 is refused, while a restitution of -0.5 is accepted. Callers store the value only on
  // true, so a refused one leaves the fixture as it was.
  return Physics_Require(std::isfinite(v) && (!nonNegative || v >= 0.0f),
                         nonNegative ? L"A fixture value must be a finite number of at least 0"
                                     : L"A fixture value must be a finite number");
}

BUILTIN(F_PhysicsFixtureSetDensity) {
  // The fixture is looked up before the value is checked, so a call with both wrong reports the
  // missing fixture only.
  if (CPhysicsFixture* f = FixtureOf(ID(0)))
    if (MaterialOk(F(1), true)) f->def.density = F(1);
}

BUILTIN(F_PhysicsFixtureSetRestitution) {
  if (CPhysicsFixture* f = FixtureOf(ID(0)))
    if (MaterialOk(F(1), false)) f->def.restitution = F(1);
}

BUILTIN(F_PhysicsFixtureSetFriction) {
  if (CPhysicsFixture* f = FixtureOf(ID(0)))
    if (MaterialOk(F(1), false)) f->def.friction = F(1);
}

BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
  // Box2D keeps the group index in 16 bits, so only the low 16 bits survive: 70000 becomes 4464
  // and 65535 becomes -1. In Box2D two fixtures sharing a positive group always collide, and two
  // sharing a negative one never do. Going through the unsigned types makes the cut explicit.
  if (CPhysicsFixture* f = FixtureOf(ID(0))) f->def.filter.groupIndex = int16_t(uint16_t(uint32_t(ID(1))));
}

BUILTIN(F_PhysicsFixtureSetSensor) {
  // A Box2D sensor still detects overlaps but produces no collision response.
  if (CPhysicsFixture* f = FixtureOf(ID(0))) f->def.isSensor = FLAG(1);
}

BUILTIN(F_PhysicsFixtureSetLinearDamping) {
  // Damping belongs to a body in Box2D, not to a fixture definition, so it is kept beside def
  // instead of in it. The same goes for the angular value.
  if (CPhysicsFixture* f = FixtureOf(ID(0)))
    if (MaterialOk(F(1), true)) f->linearDamping = F(1);
}

BUILTIN(F_PhysicsFixtureSetAngularDamping) {
  if (CPhysicsFixture* f = FixtureOf(ID(0)))
    if (MaterialOk(F(1), true)) f->angularDamping = F(1);
}

BUILTIN(F_PhysicsFixtureSetCircleShape) {
  // The fixture is checked before the world in all the shape calls, so a bad id is reported even
  // when the room has no world.
  CPhysicsFixture* f = FixtureOf(ID(0));
  if (f == nullptr) return;
  // Pixels times scale gives metres: a radius of 32 at a scale of 0.1 is stored as 3.2.
  if (CPhysicsWorld* w = WorldOr(M2)) f->SetCircleShape(F(1) * w->scale);
}

BUILTIN(F_PhysicsFixtureSetBoxShape) {
  CPhysicsFixture* f = FixtureOf(ID(0));
  if (f == nullptr) return;
  if (CPhysicsWorld* w = WorldOr(M2)) f->SetBoxShape(F(1) * w->scale, F(2) * w->scale);
}

BUILTIN(F_PhysicsFixtureSetEdgeShape) {
  CPhysicsFixture* f = FixtureOf(ID(0));
  if (f == nullptr) return;
  if (CPhysicsWorld* w = WorldOr(M2)) {
    // The same scale applies to both coordinates of both end points, so the edge keeps its
    // direction.
    float s = w->scale;
    f->SetEdgeShape(F(1) * s, F(2) * s, F(3) * s, F(4) * s);
  }
}

BUILTIN(F_PhysicsFixtureSetPolygonShape) {
  // Selects the kind of shape without any coordinates, so no world is needed; the corners come
  // from later F_PhysicsFixtureAddPoint calls, which do need one.
  if (CPhysicsFixture* f = FixtureOf(ID(0))) f->SetPolygonShape();
}

BUILTIN(F_PhysicsFixtureSetChainShape) {
  if (CPhysicsFixture* f = FixtureOf(ID(0))) f->SetChainShape(FLAG(1));
}

BUILTIN(F_PhysicsFixtureAddPoint) {
  CPhysicsFixture* f = FixtureOf(ID(0));
  if (f == nullptr) return;
  CPhysicsWorld* w = WorldOr(M2);
  if (w == nullptr) return;
  // Each point is scaled to metres before it is handed over. Every refusal gives the same message,
  // whichever of its conditions was broken.
  if (!f->AddPoint(F(1) * w->scale, F(2) * w->scale)) Report(M9);
}

BUILTIN(F_PhysicsFixtureBind) {
  // The plain form is the extended one with both offsets at zero. The caller is passed along, and
  // the script gets whatever number the bind returns.
  Result_SetReal(result, PhysicsFixture_Bind(ID(0), ID(1), self, 0.0f, 0.0f));
}

BUILTIN(F_PhysicsFixtureBindExt) {
  Result_SetReal(result, PhysicsFixture_Bind(ID(0), ID(1), self, F(2), F(3)));
}

BUILTIN(F_PhysicsFixtureDelete) {
  // The id goes straight to the delete call, not through FixtureOf, so M3 is not reported from
  // here.
  PhysicsFixture_Delete(ID(0));
}

// --- Bodies

// Calls fn(body, world) once the caller's body and the world are both there.
template <typename Fn>
void WithBodyAndWorld(CInstance* self, Fn fn) {
  // The body is checked before the world, so an instance without one gets M4 even if the world is
  // missing too.
  CPhysicsObject* po = BodyOf(self);
  if (po == nullptr) return;
  CPhysicsWorld* w = WorldOr(M2);
  if (w == nullptr) return;
  // The second argument of fn is the world's scale, not the world. fn runs before this function
  // returns, which is why the lambdas below may capture the argument variables by reference.
  fn(po, w->scale);
}

BUILTIN(F_PhysicsApplyForce) {
  // Only the point of application is scaled to metres; the two force components are passed as
  // given. The impulse functions and the local variants follow the same rule.
  WithBodyAndWorld(self, [&](CPhysicsObject* po, float s) { po->ApplyForce(F(0) * s, F(1) * s, F(2), F(3)); });
}

BUILTIN(F_PhysicsApplyImpulse) {
  WithBodyAndWorld(self, [&](CPhysicsObject* po, float s) { po->ApplyImpulse(F(0) * s, F(1) * s, F(2), F(3)); });
}

BUILTIN(F_PhysicsApplyAngularImpulse) {
  // No length is involved, so the scale goes unused, but going through the helper still makes a
  // missing world an error.
  WithBodyAndWorld(self, [&](CPhysicsObject* po, float) { po->ApplyAngularImpulse(F(0)); });
}

BUILTIN(F_PhysicsApplyLocalForce) {
  WithBodyAndWorld(self, [&](CPhysicsObject* po, float s) { po->ApplyLocalForce(F(0) * s, F(1) * s, F(2), F(3)); });
}

BUILTIN(F_PhysicsApplyLocalImpulse) {
  WithBodyAndWorld(self,
                   [&](CPhysicsObject* po, float s) { po->ApplyLocalImpulse(F(0) * s, F(1) * s, F(2), F(3)); });
}

BUILTIN(F_PhysicsApplyTorque) {
  // Needs only the body, so this call does not look for a world.
  if (CPhysicsObject* po = BodyOf(self)) po->ApplyTorque(F(0));
}

BUILTIN(F_PhysicsMassProperties) {
  // The centre of mass, in arguments 1 and 2, is a position and is scaled; arguments 0 and 3 are
  // passed unchanged.
  WithBodyAndWorld(self,
                   [&](CPhysicsObject* po, float s) { po->SetMassData(F(0), F(1) * s, F(2) * s, F(3)); });
}

BUILTIN(F_PhysicsTestOverlap) {
  // Set first so that every early return below leaves the script a plain no.
  Result_SetReal(result, 0);
  CPhysicsObject* po = BodyOf(self);
  if (po == nullptr) return;
  CPhysicsWorld* w = WorldOr(M2);
  if (w == nullptr) return;
  // The test position is converted to metres and the angle to radians, so 90 degrees becomes about
  // 1.5708.
  float x = F(0) * w->scale, y = F(1) * w->scale, angle = F(2) * PHYSICS_PI / 180.0f;
  int32_t target = ID(3);
  // self cannot be null here, because BodyOf has already returned for a missing caller.
  if (target == -1) target = self->id;
  bool hit = false;
  bool found = ForEachTarget(target, self, [&](CInstance* inst) {
    // Returning the hit ends the walk at the first overlap, so hit keeps the answer of the last
    // instance tested.
    hit = w->TestOverlap(self, inst, x, y, angle);
    return hit;
  });
  if (!found) {
    Report("physics_test_overlap:   is not valid.");
    return;
  }
  Result_SetReal(result, hit ? 1 : 0);
}

BUILTIN(F_PhysicsRemoveFixture) {
  Result_SetReal(result, -1);
  // The world is wanted only as a precondition; the removal itself goes through each instance's
  // physics object.
  if (WorldOr(M6) == nullptr) return;
  int32_t index = ID(1);
  // Stays -1 if no target has a physics object, which lets a script tell that case from a removal
  // that failed.
  double last = -1;
  bool found = ForEachTarget(ID(0), self, [&](CInstance* inst) {
    // Each instance overwrites the previous answer, so for an object with several instances the
    // last one decides: success on the first and failure on the second gives 0.
    if (inst->physicsObject != nullptr) last = inst->physicsObject->RemoveFixture(index) ? 1 : 0;
    // Never stops early, because the fixture has to go from every target, not just the first.
    return false;
  });
  if (!found) {
    Report(M7);
    return;
  }
  Result_SetReal(result, last);
}

BUILTIN(F_PhysicsGetFriction) {
  // The -1 stands when the caller has no body; the density and restitution getters do the same.
  Result_SetReal(result, -1);
  if (CPhysicsObject* po = BodyOf(self)) Result_SetReal(result, po->GetFriction(ID(0)));
}

BUILTIN(F_PhysicsGetDensity) {
  Result_SetReal(result, -1);
  if (CPhysicsObject* po = BodyOf(self)) Result_SetReal(result, po->GetDensity(ID(0)));
}

BUILTIN(F_PhysicsGetRestitution) {
  Result_SetReal(result, -1);
  if (CPhysicsObject* po = BodyOf(self)) Result_SetReal(result, po->GetRestitution(ID(0)));
}

BUILTIN(F_PhysicsSetFriction) {
  // The setters answer 0 whether or not there was a body to change, so the result tells the script
  // nothing about success.
  Result_SetReal(result, 0);
  if (CPhysicsObject* po = BodyOf(self)) po->SetFriction(ID(0), F(1));
}

BUILTIN(F_PhysicsSetDensity) {
  Result_SetReal(result, 0);
  if (CPhysicsObject* po = BodyOf(self)) po->SetDensity(ID(0), F(1));
}

BUILTIN(F_PhysicsSetRestitution) {
  Result_SetReal(result, 0);
  if (CPhysicsObject* po = BodyOf(self)) po->SetRestitution(ID(0), F(1));
}

// --- Joints

// -1 the caller, -2 the other instance, an object's first instance, or an instance id.
CInstance* JointInstance(int32_t id, CInstance* self, CInstance* other) {
  if (id == -1) return self;
  if (id == -2) return other;
  // An object index stands for the first instance in its list alone, unlike ForEachTarget, which
  // visits them all. An unknown object or an empty list gives null.
  if (id >= 0 && id < 100000) {
    CObject* obj = Object_Get(id);
    return obj != nullptr && obj->instances.First != nullptr ? obj->instances.First->Value : nullptr;
  }
  // Negative ids other than -1 and -2 end here as null, which JointBodies reports as an instance
  // it cannot find.
  return id >= 100000 ? CInstance_Hash_Find(id) : nullptr;
}

// The instance and body checks every creator makes, in order; false after a
// report. `missingBody` is the creator's own message for an instance without a body.
bool JointBodies(const ScriptValue* args, int32_t argc, CInstance* self, CInstance* other,
                             const char* missingBody, CPhysicsObject** a, CPhysicsObject** b) {
  // Both instances are resolved before either body is looked at, so an unknown instance is
  // reported ahead of a missing body.
  CInstance* inst[2];
  for (int32_t k = 0; k < 2; ++k) {
    // The two instances are always arguments 0 and 1, in the order the joint receives them as a
    // and b.
    int32_t id = Argument_GetRoundIfGiven(argc, args, k);
    inst[k] = JointInstance(id, self, other);
    if (inst[k] == nullptr) {
      char buffer[256];
      snprintf(buffer, sizeof(buffer), "Unable to find instance: %d", id);
      Report(buffer);
      return false;
    }
  }
  *a = inst[0]->physicsObject;
  *b = inst[1]->physicsObject;
  // Only the physics object is checked here. If the room has no world, that is reported as the
  // cause, since the creator's message about a missing body would mislead.
  if (*a == nullptr || *b == nullptr) {
    Report(Physics_CurrentWorld() != nullptr ? missingBody : M2);
    return false;
  }
  return true;
}

// Declares a, b and w in the function that uses it and returns from that function on failure, with
// -1 already stored. It expands to several statements, so it must stand on its own at the top of a
// body, never under an unbraced if. The final return has no semicolon because the one after the
// macro call completes it.
#define JOINT_PROLOGUE(message)                                          \
  Result_SetReal(result, -1);                                             \
  CPhysicsObject *a = nullptr, *b = nullptr;                             \
  if (!JointBodies(args, argc, self, other, message, &a, &b)) return;    \
  CPhysicsWorld* w = WorldOr(M2);                                        \
  if (w == nullptr) return

BUILTIN(F_PhysicsJointDistanceCreate) {
  JOINT_PROLOGUE("physics_joint_distance_create: An instance does not have an associated physics representation");
  // Anchor points are passed without scaling here. The last argument is rounded before the
  // comparison, so it counts as true from 1 upwards and 0.4 counts as false.
  Result_SetReal(result, w->CreateDistanceJoint(a, b, F(2), F(3), F(4), F(5), ID(6) > 0.5));
}

BUILTIN(F_PhysicsJointRopeCreate) {
  JOINT_PROLOGUE("physics_rope_distance_create: An instance does not have an associated physics representation");
  Result_SetReal(result, w->CreateRopeJoint(a, b, F(2), F(3), F(4), F(5), F(6), ID(7) > 0.5));
}

BUILTIN(F_PhysicsJointRevoluteCreate) {
  JOINT_PROLOGUE("physics_joint_revolute_create: An instance does not have an associated physics representation");
  // Only arguments 4 and 5 are angles to convert, so 180 degrees becomes about 3.1416; arguments 7
  // and 8 go through as given.
  float k = PHYSICS_PI / 180.0f;
  Result_SetReal(result, w->CreateRevoluteJoint(a, b, F(2), F(3), F(4) * k, F(5) * k, ID(6) > 0.5, F(7), F(8),
                                               ID(9) > 0.5, ID(10) > 0.5));
}

BUILTIN(F_PhysicsJointPrismaticCreate) {
  JOINT_PROLOGUE("physics_joint_prismatic_create: An instance does not have an associated physics representation");
  // Unlike the revolute joint, nothing is converted here, neither lengths nor angles.
  Result_SetReal(result, w->CreatePrismaticJoint(a, b, F(2), F(3), F(4), F(5), F(6), F(7), ID(8) > 0.5, F(9),
                                                F(10), ID(11) > 0.5, ID(12) > 0.5));
}

BUILTIN(F_PhysicsJointPulleyCreate) {
  JOINT_PROLOGUE("physics_joint_pulley_create: An instance does not have an associated physics representation");
  Result_SetReal(result, w->CreatePulleyJoint(a, b, F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10),
                                             ID(11) > 0.5));
}

BUILTIN(F_PhysicsJointWheelCreate) {
  JOINT_PROLOGUE("physics_joint_wheel_create: An instance does not have an associated physics representation");
  Result_SetReal(result, w->CreateWheelJoint(a, b, F(2), F(3), F(4), F(5), ID(6) > 0.5, F(7), F(8), F(9), F(10),
                                            ID(11) > 0.5));
}

BUILTIN(F_PhysicsJointGearCreate) {
  // Written out instead of using JOINT_PROLOGUE, because the two existing joints are looked up
  // between the body checks and the world check. Errors therefore come in the order instance,
  // body, joint, world.
  Result_SetReal(result, -1);
  CPhysicsObject *a = nullptr, *b = nullptr;
  if (!JointBodies(args, argc, self, other,
                   "physics_joint_gear_create: An instance does not have an associated physics representation", &a,
                   &b))
    return;
  CPhysicsJoint* j1 = PhysicsJoint_Find(ID(2));
  CPhysicsJoint* j2 = PhysicsJoint_Find(ID(3));
  // One message covers both joints, so the script is not told which id was wrong.
  if (j1 == nullptr || j2 == nullptr) {
    Report(M5);
    return;
  }
  CPhysicsWorld* w = WorldOr(M2);
  if (w == nullptr) return;
  // The gear connects the underlying joints held by the two wrappers, not the wrappers themselves.
  Result_SetReal(result, w->CreateGearJoint(a, b, j1->joint, j2->joint, F(4)));
}

BUILTIN(F_PhysicsJointWeldCreate) {
  JOINT_PROLOGUE("physics_joint_weld_create: An instance does not have an associated physics representation");
  Result_SetReal(result, w->CreateWeldJoint(a, b, F(2), F(3), F(4), F(5), F(6), ID(7) > 0.5));
}

BUILTIN(F_PhysicsJointFrictionCreate) {
  JOINT_PROLOGUE("physics_joint_friction_create: An instance does not have an associated physics representation");
  Result_SetReal(result, w->CreateFrictionJoint(a, b, F(2), F(3), F(4), F(5), ID(6) > 0.5));
}

// The joint counterpart of FixtureOf: it has already reported M5 when it returns null.
CPhysicsJoint* JointOf(int32_t id) {
  CPhysicsJoint* j = PhysicsJoint_Find(id);
  if (j == nullptr) Report(M5);
  return j;
}

BUILTIN(F_PhysicsJointEnableMotor) {
  if (CPhysicsJoint* j = JointOf(ID(0))) PhysicsJoint_EnableMotor(j, ID(1) > 0.5);
}

BUILTIN(F_PhysicsJointGetValue) {
  if (CPhysicsJoint* j = JointOf(ID(0))) Result_SetReal(result, PhysicsJoint_GetValue(j, ID(1)));
}

BUILTIN(F_PhysicsJointSetValue) {
  // The second argument selects the property by number and the third is passed unconverted.
  if (CPhysicsJoint* j = JointOf(ID(0))) PhysicsJoint_SetValue(j, ID(1), F(2));
}

BUILTIN(F_PhysicsJointDelete) {
  // Deletion goes through the world and takes the bare id, so this call makes no JointOf check and
  // reports nothing itself for an unknown joint.
  if (CPhysicsWorld* w = WorldOr(M2)) w->DeleteJoint(ID(0));
}

// --- Particles

// The world, or null after "<name>() The current room does not have a physics world representation".
CPhysicsWorld* ParticleWorld(const char* name) {
  // Also null when there is no room, so that case gets the same text.
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (w == nullptr) {
    char buffer[256];
    // The length limit cuts an over-long name instead of overrunning the buffer.
    snprintf(buffer, sizeof(buffer), "%s() %s", name, M2);
    Report(buffer);
  }
  return w;
}

// Stops at the first value that is NaN or infinite, so a call with several bad values makes one
// report. The check runs on the doubles as the script gave them, before they are narrowed to
// float.
bool PositionsOk(std::initializer_list<double> values) {
  for (double v : values)
    if (!Finite(v)) return Physics_Require(false, L"A particle value must be a finite number");
  return true;
}

BUILTIN(F_PhysicsParticleCreate) {
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_create");
  // The world is tested first, so the values are not examined, or reported, when there is none.
  if (w == nullptr || !PositionsOk({A(1), A(2), A(3), A(4)})) return;
  // Coordinates are passed without applying the scale here, unlike the fixture calls; scaling them
  // in this line as well would change what the world method receives. Argument 6 stays a double
  // while its neighbours are narrowed or rounded.
  Result_SetReal(result, w->CreateParticle(BITS(0), F(1), F(2), F(3), F(4), ID(5), A(6), ID(7)));
}

BUILTIN(F_PhysicsParticleDelete) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete")) w->DeleteParticle(ID(0));
}

BUILTIN(F_PhysicsParticleDeleteRegionCircle) {
  // Circle centre and radius are passed unscaled, as are the box and polygon coordinates below.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_circle"))
    w->DeleteParticlesInCircle(F(0), F(1), F(2));
}

BUILTIN(F_PhysicsParticleDeleteRegionBox) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_box"))
    w->DeleteParticlesInBox(F(0), F(1), F(2), F(3));
}

// A list can hold any kind of value, so text and other non-numbers count as 0 instead of failing.
// A 64-bit integer beyond 2 to the power 53 may lose its lowest digits.
double ListReal(const ScriptValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL: return v->real;
    case VALUE_INT32: return v->i32;
    case VALUE_INT64: return double(v->i64);
    default: return 0.0;
  }
}

BUILTIN(F_PhysicsParticleDeleteRegionPoly) {
  CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_poly");
  if (w == nullptr) return;
  CDS_List* list = DsList_Get(ID(0));
  if (list == nullptr) {
    Ds_ReportMissing();
    return;
  }
  // The list holds x and y in turn; an odd value at the end is dropped, so 7 entries make 3
  // points.
  int32_t points = list->Size() / 2;
  if (points <= 0) return;
  // Eight points fill the 16 floats below, so this cap also guards the array. A list of 20 values
  // counts as 10 points and only its first 16 values are used.
  if (points > 8) points = 8;
  float xy[16];
  for (int32_t i = 0; i < points * 2; ++i) xy[i] = float(ListReal(list->Get(i)));
  w->DeleteParticlesInPolygon(xy, points);
}

BUILTIN(F_PhysicsParticleSetFlags) {
  // The first argument is a rounded index and the second a truncated flag word, hence the two
  // different macros.
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_flags: The current room does not have a physics world"))
    w->SetParticleFlags(ID(0), BITS(1));
}

BUILTIN(F_PhysicsParticleSetCategoryFlags) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_category_flags: The current room does not have a physics world"))
    w->SetCategoryFlags(ID(0), BITS(1));
}

BUILTIN(F_PhysicsParticleCount) {
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_count"))
    Result_SetReal(result, w->particles->GetParticleCount());
}

// Shared by the data functions; it reports an unknown index itself, so a null return only needs to
// end the call.
IBuffer* BufferOr(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) Report("Illegal Buffer Index");
  return b;
}

BUILTIN(F_PhysicsParticleGetData) {
  // The particle data goes into the buffer, not into the result, which stays -1 on every path.
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_data");
  if (w == nullptr) return;
  // The range is half open, from 0 up to but not including the particle count, so it covers them
  // all.
  if (IBuffer* buffer = BufferOr(ID(0))) w->WriteParticleData(buffer, BITS(1), 0, w->particles->GetParticleCount());
}

BUILTIN(F_PhysicsParticleGetDataParticle) {
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_get_data_particle");
  if (w == nullptr) return;
  int32_t index = ID(0);
  // A single particle is the range from index to index + 1, so 5 gives 5 up to 6. The largest int
  // is excluded because adding 1 to it would overflow.
  if (IBuffer* buffer = BufferOr(ID(1)))
    if (index >= 0 && index < INT32_MAX) w->WriteParticleData(buffer, BITS(2), index, index + 1);
}

BUILTIN(F_PhysicsParticleGroupBegin) {
  CPhysicsWorld* w = ParticleWorld("physics_particle_group_begin");
  if (w == nullptr) return;
  // Opens a group that the world holds between calls: the shape and point functions below describe
  // it, and F_PhysicsParticleGroupEnd finishes it. No group id is passed to those calls, so the
  // order in which a script makes them matters.
  w->BeginParticleGroup(BITS(0), BITS(1), F(2), F(3), F(4), F(5), F(6), F(7), ID(8), A(9), F(10), ID(11));
}

BUILTIN(F_PhysicsParticleGroupCircle) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_circle")) w->SetGroupCircle(F(0));
}

BUILTIN(F_PhysicsParticleGroupBox) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_box")) w->SetGroupBox(F(0), F(1));
}

BUILTIN(F_PhysicsParticleGroupPolygon) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_polygon")) w->SetGroupPolygon();
}

BUILTIN(F_PhysicsParticleGroupAddPoint) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_add_point")) w->AddGroupPoint(F(0), F(1));
}

BUILTIN(F_PhysicsParticleGroupEnd) {
  Result_SetReal(result, -1);
  // The number returned by the world is what a script gets back from the whole begin-to-end
  // sequence; -1 remains if there is no world.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_end")) Result_SetReal(result, w->EndParticleGroup());
}

BUILTIN(F_PhysicsParticleGroupJoin) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_join")) w->JoinParticleGroups(ID(0), ID(1));
}

BUILTIN(F_PhysicsParticleGroupDelete) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_delete")) w->DeleteParticleGroup(ID(0));
}

BUILTIN(F_PhysicsParticleGroupCount) {
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_count")) Result_SetReal(result, w->GetGroupCount(ID(0)));
}

BUILTIN(F_PhysicsParticleGroupGetData) {
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld("physics_particle_group_get_data");
  if (w == nullptr) return;
  // Both lookups are made before either is tested, so a bad buffer is reported even when the group
  // is missing as well. A missing group alone ends the call silently.
  IBuffer* buffer = BufferOr(ID(1));
  CParticleGroup* g = w->GetGroup(ID(0));
  // LiquidFun keeps a group's particles next to each other in its buffers, so a start and a length
  // describe them: start 40 with 10 particles covers 40 up to but not including 50.
  if (buffer != nullptr && g != nullptr)
    w->WriteParticleData(buffer, BITS(2), g->GetBufferIndex(), g->GetBufferIndex() + g->GetParticleCount());
}

// The group getters: -1 without a world, 0 for an empty or outside slot.
enum EGroupValue {
  GV_MASS,
  GV_INERTIA,
  GV_CENTRE_X,
  GV_CENTRE_Y,
  GV_VEL_X,
  GV_VEL_Y,
  GV_ANG_VEL,
  GV_X,
  GV_Y,
  GV_ANGLE
};

// One body for all the group getters: name is used only in the error text, and which selects the
// quantity. Keeping the unit conversions together here makes it harder for one getter to differ
// from the rest.
void GroupValue(ScriptValue* result, const char* name, int32_t slot, EGroupValue which) {
  Result_SetReal(result, -1);
  CPhysicsWorld* w = ParticleWorld(name);
  if (w == nullptr) return;
  CParticleGroup* g = w->GetGroup(slot);
  double v = 0;
  if (g != nullptr) {
    float s = w->scale;
    switch (which) {
      // Mass and inertia are returned in the physics engine's own units; only positions,
      // velocities and angles are converted.
      case GV_MASS: v = g->GetMass(); break;
      case GV_INERTIA: v = g->GetInertia(); break;
      // Dividing by the scale turns metres back into pixels: 3.2 at a scale of 0.1 gives 32.
      case GV_CENTRE_X: v = g->GetCenter().x / s; break;
      case GV_CENTRE_Y: v = g->GetCenter().y / s; break;
      case GV_VEL_X: v = g->GetLinearVelocity().x / s; break;
      case GV_VEL_Y: v = g->GetLinearVelocity().y / s; break;
      // Radians back to degrees, so half of pi per second becomes 90 degrees per second.
      case GV_ANG_VEL: v = g->GetAngularVelocity() * 180.0f / PHYSICS_PI; break;
      case GV_X: v = g->GetPosition().x / s; break;
      case GV_Y: v = g->GetPosition().y / s; break;
      case GV_ANGLE: v = g->GetAngle() * 180.0f / PHYSICS_PI; break;
    }
  }
  Result_SetReal(result, v);
}

// Defines one complete built-in per use. The group slot is always the first argument, and result,
// argc and args come from the parameters that BUILTIN declares. Uses take no semicolon, since the
// expansion ends with a closing brace.
#define GROUP_GETTER(fn, name, which) \
  BUILTIN(fn) {               \
    GroupValue(result, name, ID(0), which); \
  }

GROUP_GETTER(F_PhysicsParticleGroupGetMass, "physics_particle_group_get_mass", GV_MASS)
GROUP_GETTER(F_PhysicsParticleGroupGetInertia, "physics_particle_group_get_inertia", GV_INERTIA)
GROUP_GETTER(F_PhysicsParticleGroupGetCentreX, "physics_particle_group_get_centre_x", GV_CENTRE_X)
GROUP_GETTER(F_PhysicsParticleGroupGetCentreY, "physics_particle_group_get_centre_y", GV_CENTRE_Y)
GROUP_GETTER(F_PhysicsParticleGroupGetVelX, "physics_particle_group_get_vel_x", GV_VEL_X)
GROUP_GETTER(F_PhysicsParticleGroupGetVelY, "physics_particle_group_get_vel_y", GV_VEL_Y)
GROUP_GETTER(F_PhysicsParticleGroupGetX, "physics_particle_group_get_x", GV_X)
GROUP_GETTER(F_PhysicsParticleGroupGetY, "physics_particle_group_get_y", GV_Y)
GROUP_GETTER(F_PhysicsParticleGroupGetAngle, "physics_particle_group_get_angle", GV_ANGLE)

BUILTIN(F_PhysicsParticleGroupGetAngVel) {
  Result_SetReal(result, -1);
  // Checked here as well as in GroupValue because this function words its message differently;
  // once past this test, the shared check finds the world.
  if (Physics_CurrentWorld() == nullptr) {
    Report("physics_particle_group_get_ang_vel: The current room does not have a physics world");
    return;
  }
  GroupValue(result, "physics_particle_group_get_ang_vel", ID(0), GV_ANG_VEL);
}

BUILTIN(F_PhysicsParticleSetGroupFlags) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_group_flags: The current room does not have a physics world"))
    w->SetGroupFlags(ID(0), BITS(1));
}

BUILTIN(F_PhysicsParticleGetGroupFlags) {
  Result_SetReal(result, -1);
  // Unlike the setter above, a missing world also leaves the script a value, -1.
  if (CPhysicsWorld* w = WorldOr("physics_particle_get_group_flags: The current room does not have a physics world"))
    Result_SetReal(result, w->GetGroupFlags(ID(0)));
}

BUILTIN(F_PhysicsParticleGetMaxCount) {
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_max_count"))
    Result_SetReal(result, w->particles->GetMaxParticleCount());
}

BUILTIN(F_PhysicsParticleGetRadius) {
  Result_SetReal(result, -1);
  // Metres back to pixels, the reverse of F_PhysicsParticleSetRadius. At a scale of 0.1 a radius
  // set as 5 is stored as 0.5 and read back as 5.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_radius"))
    Result_SetReal(result, w->particles->GetRadius() / w->scale);
}

BUILTIN(F_PhysicsParticleGetDensity) {
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_density")) Result_SetReal(result, w->particles->GetDensity());
}

BUILTIN(F_PhysicsParticleGetDamping) {
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_damping")) Result_SetReal(result, w->particles->GetDamping());
}

BUILTIN(F_PhysicsParticleGetGravityScale) {
  Result_SetReal(result, -1);
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_gravity_scale"))
    Result_SetReal(result, w->particles->GetGravityScale());
}

BUILTIN(F_PhysicsParticleSetMaxCount) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_max_count")) w->particles->SetMaxParticleCount(ID(0));
}

BUILTIN(F_PhysicsParticleSetRadius) {
  // Of the particle system settings here, the radius alone is a length, so it is the only one
  // multiplied by the scale.
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_radius")) w->particles->SetRadius(F(0) * w->scale);
}

BUILTIN(F_PhysicsParticleSetDensity) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_density: The current room does not have a physics world"))
    w->particles->SetDensity(F(0));
}

BUILTIN(F_PhysicsParticleSetDamping) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_damping")) w->particles->SetDamping(F(0));
}

BUILTIN(F_PhysicsParticleSetGravityScale) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_gravity_scale")) w->particles->SetGravityScale(F(0));
}

// --- Drawing

BUILTIN(F_PhysicsWorldDrawDebug) {
  // The fraction is cut off, as in Bits, but the value stays signed.
  if (CPhysicsWorld* w = WorldOr(M2)) w->DrawDebug(Value_TruncInt32(A(0)));
}

BUILTIN(F_PhysicsDrawDebug) {
  CPhysicsWorld* w = WorldOr(M2);
  // A caller without a physics object draws nothing and gets no error, so the call can sit in a
  // draw event of instances that may have none. Only the missing world is reported.
  if (w == nullptr || self == nullptr || self->physicsObject == nullptr) return;
  CPhysicsObject* po = self->physicsObject;
  // The object's own world is preferred over the current room's, since the two may have different
  // scales; the room's world is the fallback.
  const CPhysicsWorld* owner = po->world != nullptr ? po->world : w;
  // The reciprocal takes metres to pixels, 10 for a scale of 0.1. It is worked out in double and
  // narrowed once at the end.
  po->DebugDraw(float(1.0 / double(owner->scale)));
}

BUILTIN(F_PhysicsParticleDraw) {
  if (CPhysicsWorld* w = ParticleWorld("physics_particles_draw")) w->DrawParticles(BITS(0), ID(1), ID(2), ID(3));
}

BUILTIN(F_PhysicsParticleDrawExt) {
  // Argument 6 is an angle in degrees. The constant is pi at float precision, although the
  // arithmetic is done in double and narrowed afterwards. Argument 7 is rounded and then
  // reinterpreted as unsigned, and argument 8 stays a double.
  if (CPhysicsWorld* w = ParticleWorld("physics_particles_draw"))
    w->DrawParticlesExt(BITS(0), ID(1), ID(2), ID(3), F(4), F(5), float(A(6) * 3.1415927410125732 / 180.0),
                        uint32_t(ID(7)), A(8));
}

// Each row holds the script name, the function and its argument count. The functions do not check
// the count themselves; they rely on reads past the end giving 0. Registration uses the same call
// as the particle table, where position fixes the id, so treat the order of rows as significant.
const SBuiltinEntry kPhysicsEntries[] = {
    // World
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    // Fixtures
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    // Bodies
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    // Joints
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
    // Particles
    {"physics_particle_create", F_PhysicsParticleCreate, 8},
    {"physics_particle_delete", F_PhysicsParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_PhysicsParticleDraw, 4},
    {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9},
    {"physics_particle_count", F_PhysicsParticleCount, 0},
    {"physics_particle_get_data", F_PhysicsParticleGetData, 2},
    // Takes index, buffer and data flags.
    {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2},
    {"physics_particle_group_box", F_PhysicsParticleGroupBox, 3},
    {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1},
    {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3},
    {"physics_particle_group_end", F_PhysicsParticleGroupEnd, 1},
    {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1},
    {"physics_particle_group_count", F_PhysicsParticleGroupCount, 1},
    {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3},
    {"physics_particle_group_get_mass", F_PhysicsParticleGroupGetMass, 1},
    {"physics_particle_group_get_inertia", F_PhysicsParticleGroupGetInertia, 1},
    {"physics_particle_group_get_centre_x", F_PhysicsParticleGroupGetCentreX, 1},
    {"physics_particle_group_get_centre_y", F_PhysicsParticleGroupGetCentreY, 1},
    {"physics_particle_group_get_vel_x", F_PhysicsParticleGroupGetVelX, 1},
    {"physics_particle_group_get_vel_y", F_PhysicsParticleGroupGetVelY, 1},
    {"physics_particle_group_get_ang_vel", F_PhysicsParticleGroupGetAngVel, 1},
    {"physics_particle_group_get_x", F_PhysicsParticleGroupGetX, 1},
    {"physics_particle_group_get_y", F_PhysicsParticleGroupGetY, 1},
    {"physics_particle_group_get_angle", F_PhysicsParticleGroupGetAngle, 1},
    {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_PhysicsParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_PhysicsParticleGetRadius, 0},
    {"physics_particle_get_density", F_PhysicsParticleGetDensity, 0},
    {"physics_particle_get_damping", F_PhysicsParticleGetDamping, 0},
    {"physics_particle_get_gravity_scale", F_PhysicsParticleGetGravityScale, 0},
    {"physics_particle_set_max_count", F_PhysicsParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_PhysicsParticleSetRadius, 1},
    {"physics_particle_set_density", F_PhysicsParticleSetDensity, 1},
    {"physics_particle_set_damping", F_PhysicsParticleSetDamping, 1},
    {"physics_particle_set_gravity_scale", F_PhysicsParticleSetGravityScale, 1},
};

// Stops the build when a row is added or lost without changing the number here too. It cannot
// notice rows that were swapped or given a wrong count.
static_assert(sizeof(kPhysicsEntries) / sizeof(kPhysicsEntries[0]) == 98, "the physics area has 98 built-ins");

}  // namespace

// The only function here with external linkage. The built-ins are in an unnamed namespace and can
// be called from elsewhere only through the entries registered here.
STARTUP_CODE void InitPhysicsFunctions() {
  Builtin_AddAll(kPhysicsEntries);
}
