/*
 * Lets scripts read and write an instance's physics body, and the contact whose events are
 * running, as built-in variables. Routines stamped out by two macros find the body through the
 * instance and the scale through the current room's world, then convert between Box2D's metres and
 * radians and the script's pixels and degrees. A routine answers false when the body, the world or
 * a numeric value is missing. The contact readers need no body and ask the world about the contact
 * it is dispatching. One table at the end ties each variable to its getter and, where there is
 * one, its setter.
 */
#include "Files/Physics/Physics_Variables.h"

#include <cmath>

#include "Files/Instance/Instance_Class.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Variable/Variable_Routines.h"

namespace {
constexpr float kPi = PHYSICS_PI;


// Takes a real, int32 or int64 as a float. For other kinds it leaves f untouched and returns
// false, so the setter stops before the body is changed.
bool Number(const ScriptValue* v, float* f) {
  switch (v->Kind()) {
    case VALUE_REAL: *f = static_cast<float>(v->real); return true;
    case VALUE_INT32: *f = static_cast<float>(v->i32); return true;
    case VALUE_INT64: *f = static_cast<float>(v->i64); return true;
    default: return false;
  }
}

// An instance can still hold a physics record whose body has been destroyed, so both the record
// and the body inside it may be null.
b2Body* Body(CInstance* self) {
  return self != nullptr && self->physicsObject != nullptr ? self->physicsObject->body : nullptr;
}

// This is the current room's world, which may be null. Callers use its scale, while the body comes
// from the instance.
CPhysicsWorld* World() { return Physics_CurrentWorld(); }

float RoomSpeed() { return Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->speed) : 0.0f; }

// A velocity in pixels a second as pixels a game step; a room that does not
// step moves nothing a step.
float PerStep(float v) {
  // At room speed 60, a velocity of 120 pixels a second reads as 2 pixels a step. The test also
  // keeps a room speed of 0 from dividing.
  float speed = RoomSpeed();
  return speed > 0.0f ? v / speed : 0.0f;
}

// Getter and setter pairs for values that need the body and, with `world`, the room's world.
#define PHY_GET(name, needWorld, expr)                             \
  bool name(CInstance* self, int32_t, ScriptValue* out) {          \
    b2Body* b = Body(self);                                        \
    CPhysicsWorld* w = World();                                    \
    if (b == nullptr || ((needWorld) && w == nullptr)) return false; \
    (void)w;                                                       \
    Result_SetReal(out, (expr));                                              \
    return true;                                                   \
  }
// The value is converted only after the body and world tests, and stmt sees it as v, the body as
// b, the world as w and the physics record as po. A value that stmt itself refuses still answers
// true; that refusal shows only through Physics_Require.
#define PHY_SET(name, needWorld, stmt)                                \
  bool name(CInstance* self, int32_t, const ScriptValue* value) {     \
    b2Body* b = Body(self);                                           \
    CPhysicsWorld* w = World();                                       \
    float v;                                                          \
    if (b == nullptr || ((needWorld) && w == nullptr)) return false;  \
    if (!Number(value, &v)) return false;                             \
    CPhysicsObject* po = self->physicsObject;                         \
    (void)w;                                                          \
    (void)po;                                                         \
    stmt;                                                             \
    return true;                                                      \
  }

// The scale is metres per pixel, so multiplying metres by this gives pixels: with a scale of 0.1,
// a body at 3.2 metres reads as 32. The division is done in double and rounded once.
float Inv(CPhysicsWorld* w) { return static_cast<float>(1.0 / static_cast<double>(w->scale)); }

// A setter for one axis reads the other axis back from the body, so that only one of them changes.
// The speed variables work per game step: at scale 0.1 and room speed 60, writing 2 sets 2 * 0.1 *
// 60 = 12 metres a second, and reading gives 12 * 10 / 60 = 2 again. Settings that Box2D would
// assert on are tested before they reach the body, as is the mass before a body is allowed to
// rotate.
PHY_GET(GV_Rotation, false, b->GetAngle() * 180.0f / kPi)
PHY_SET(SV_Rotation, false, po->SetRotation(v))
PHY_GET(GV_PositionX, true, b->GetPosition().x * Inv(w))
PHY_SET(SV_PositionX, true, po->SetPosition(v * w->scale, b->GetPosition().y))
PHY_GET(GV_PositionY, true, b->GetPosition().y * Inv(w))
PHY_SET(SV_PositionY, true, po->SetPosition(b->GetPosition().x, v * w->scale))
PHY_GET(GV_AngularVelocity, false, b->GetAngularVelocity() * 180.0f / kPi)
PHY_SET(SV_AngularVelocity, false, po->SetAngularVelocity(v))
PHY_GET(GV_LinearVelocityX, true, b->GetLinearVelocity().x * Inv(w))
PHY_SET(SV_LinearVelocityX, true, po->SetLinearVelocity(v * w->scale, b->GetLinearVelocity().y))
PHY_GET(GV_LinearVelocityY, true, b->GetLinearVelocity().y * Inv(w))
PHY_SET(SV_LinearVelocityY, true, po->SetLinearVelocity(b->GetLinearVelocity().x, v * w->scale))
PHY_GET(GV_SpeedX, true, PerStep(b->GetLinearVelocity().x * Inv(w)))
PHY_SET(SV_SpeedX, true, po->SetLinearVelocity(v * w->scale * RoomSpeed(), b->GetLinearVelocity().y))
PHY_GET(GV_SpeedY, true, PerStep(b->GetLinearVelocity().y * Inv(w)))
PHY_SET(SV_SpeedY, true, po->SetLinearVelocity(b->GetLinearVelocity().x, v * w->scale * RoomSpeed()))
PHY_GET(GV_AngularDamping, false, b->GetAngularDamping())
PHY_SET(SV_AngularDamping, false,
        if (Physics_Require(Physics_Finite(v) && v >= 0.0f, L"Damping must be a finite number of at least 0"))
            b->SetAngularDamping(v))
PHY_GET(GV_LinearDamping, false, b->GetLinearDamping())
PHY_SET(SV_LinearDamping, false,
        if (Physics_Require(Physics_Finite(v) && v >= 0.0f, L"Damping must be a finite number of at least 0"))
            b->SetLinearDamping(v))
PHY_GET(GV_Bullet, false, b->IsBullet() ? 1 : 0)
PHY_SET(SV_Bullet, false, b->SetBullet(v > 0.5f))
PHY_GET(GV_FixedRotation, false, b->IsFixedRotation() ? 1 : 0)
PHY_SET(SV_FixedRotation, false,
        if (v > 0.5f || Physics_Require(Physics_MassSafeUnfixed(b),
                                        L"The body has no positive rotational inertia to turn with"))
            Box2D->Body_SetFixedRotation(b, v > 0.5f))
PHY_GET(GV_Active, false, b->IsEnabled() ? 1 : 0)
PHY_SET(SV_Active, false, if (Physics_Require(!b->GetWorld()->IsLocked(), L"The physics world is locked"))
                              Box2D->Body_SetEnabled(b, v > 0.5f))
PHY_GET(GV_Mass, false, b->GetMass())
PHY_GET(GV_Inertia, false, b->GetInertia())
PHY_GET(GV_ComX, true, b->GetWorldCenter().x * Inv(w))
PHY_GET(GV_ComY, true, b->GetWorldCenter().y * Inv(w))
PHY_GET(GV_Speed, true,
        std::sqrt(std::pow(PerStep(b->GetLinearVelocity().x * Inv(w)), 2) +
                  std::pow(PerStep(b->GetLinearVelocity().y * Inv(w)), 2)))
PHY_GET(GV_Dynamic, false, b->GetType() == b2_dynamicBody ? 1 : 0)
PHY_GET(GV_Kinematic, false, b->GetType() == b2_kinematicBody ? 1 : 0)
PHY_GET(GV_Sleeping, false, b->IsAwake() ? 0 : 1)
PHY_GET(GV_PreviousX, true, self->physicsObject->previousX * Inv(w))
PHY_GET(GV_PreviousY, true, self->physicsObject->previousY * Inv(w))

bool GV_CollisionPoints(CInstance* self, int32_t, ScriptValue* out) {
  CPhysicsWorld* w = World();
  if (w == nullptr) return false;
  // Outside a collision event, or for an instance that is not part of the current contact, the
  // count is 0 and the read still succeeds.
  Result_SetReal(out, w->GetCollisionPointCount(self));
  return true;
}

// One body serves four variables: kPoint picks the contact point or the normal, and kX picks the
// axis. Both are compile-time choices, so each instantiation has the plain getter signature the
// table needs.
template <bool kPoint, bool kX>
bool GV_CollisionIndexed(CInstance* self, int32_t index, ScriptValue* out) {
  CPhysicsWorld* w = World();
  if (w == nullptr) return false;
  float x, y;
  // A negative index reads the first point. One past the last point makes the lookup fail, and the
  // getter answers false without writing out.
  int32_t i = index < 0 ? 0 : index;
  bool ok = kPoint ? w->GetCollisionPoint(self, i, &x, &y) : w->GetCollisionNormal(self, i, &x, &y);
  if (!ok) return false;
  Result_SetReal(out, kX ? x : y);
  return true;
}

}  // namespace

STARTUP_CODE void Physics_RegisterVariables() {
  // A null setter marks a variable that has only a getter here. The table is static, so its rows
  // outlive this call.
  static const SVariableBinding kVariables[] = {
      {BV_phy_rotation, GV_Rotation, SV_Rotation},
      {BV_phy_position_x, GV_PositionX, SV_PositionX},
      {BV_phy_position_y, GV_PositionY, SV_PositionY},
      {BV_phy_angular_velocity, GV_AngularVelocity, SV_AngularVelocity},
      {BV_phy_linear_velocity_x, GV_LinearVelocityX, SV_LinearVelocityX},
      {BV_phy_linear_velocity_y, GV_LinearVelocityY, SV_LinearVelocityY},
      {BV_phy_speed_x, GV_SpeedX, SV_SpeedX},
      {BV_phy_speed_y, GV_SpeedY, SV_SpeedY},
      {BV_phy_angular_damping, GV_AngularDamping, SV_AngularDamping},
      {BV_phy_linear_damping, GV_LinearDamping, SV_LinearDamping},
      {BV_phy_bullet, GV_Bullet, SV_Bullet},
      {BV_phy_fixed_rotation, GV_FixedRotation, SV_FixedRotation},
      {BV_phy_active, GV_Active, SV_Active},
      {BV_phy_mass, GV_Mass, nullptr},
      {BV_phy_inertia, GV_Inertia, nullptr},
      {BV_phy_com_x, GV_ComX, nullptr},
      {BV_phy_com_y, GV_ComY, nullptr},
      {BV_phy_speed, GV_Speed, nullptr},
      {BV_phy_dynamic, GV_Dynamic, nullptr},
      {BV_phy_kinematic, GV_Kinematic, nullptr},
      {BV_phy_sleeping, GV_Sleeping, nullptr},
      {BV_phy_position_xprevious, GV_PreviousX, nullptr},
      {BV_phy_position_yprevious, GV_PreviousY, nullptr},
      {BV_phy_collision_points, GV_CollisionPoints, nullptr},
      {BV_phy_collision_x, GV_CollisionIndexed<true, true>, nullptr},
      {BV_phy_collision_y, GV_CollisionIndexed<true, false>, nullptr},
      {BV_phy_col_normal_x, GV_CollisionIndexed<false, true>, nullptr},
      {BV_phy_col_normal_y, GV_CollisionIndexed<false, false>, nullptr},
  };
  Variable_BuiltIn_BindAll(kVariables);
}
