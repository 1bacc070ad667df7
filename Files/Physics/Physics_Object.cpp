/*
 * Puts script-level changes onto one Box2D body. The setters and force calls follow one path:
 * leave at once without a body, pass the values through Physics_Require, then change the body
 * directly or through the Box2D table. Fixtures are reached by an index that AddFixture hands out
 * and FindFixture resolves, so a removed or unknown index yields null, which the callers treat as
 * nothing to do. Changes that affect mass are tested first, because Box2D needs a positive
 * rotational inertia.
 */
#include "Files/Physics/Physics_Object.h"

#include "Files/Physics/Physics_World.h"

namespace {
bool Finite2(float a, float b) { return Physics_Finite(a) && Physics_Finite(b); }
constexpr const wchar_t* kNotFinite = L"A physics value is not a finite number";
}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* w, b2Body* b, int32_t slot, float ox, float oy)
    : world(w), body(b), offsetX(ox), offsetY(oy), previousX(0), previousY(0), categorySlot(slot),
      fixtureCount(0), fixtures(16, HASH_KEEP) {
  // Starts the previous position at the present one, so the two agree until the body moves.
  if (body != nullptr) {
    previousX = body->GetPosition().x;
    previousY = body->GetPosition().y;
  }
}

// Leaves the Box2D body alone; Destroy is what hands it to the world.
CPhysicsObject::~CPhysicsObject() { fixtures.Clear(HASH_KEEP); }

// Indices are not reused: after 0, 1 and 2 are added and 1 is removed, the next is still 3,
// because RemoveFixture leaves the counter as it is.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  int32_t index = fixtureCount++;
  if (fixture != nullptr && body != nullptr) {
    // Compares pointers only, so a fixture of another body is not stored; its index is used up all
    // the same and finds nothing.
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      if (f != fixture) continue;
      fixtures.Insert(index, fixture);
      break;
    }
  }
  return index;
}

// Box2D frees fixtures along with their body, so without one the stored pointers must not be
// handed out.
b2Fixture* CPhysicsObject::FindFixture(int32_t index) const { return body != nullptr ? fixtures.Find(index) : nullptr; }

bool CPhysicsObject::RemoveFixture(int32_t index) {
  b2Fixture* f = FindFixture(index);
  if (f == nullptr) return false;
  if (!Physics_Require(!body->GetWorld()->IsLocked(), L"The physics world is locked")) return false;
  // The same test as in SetDensity, with a density of 0 standing for the fixture being gone. It
  // runs before anything has changed, so a refusal leaves the body intact.
  if (!Physics_Require(Physics_MassSafe(body, nullptr, 0.0f, f, 0.0f),
                       L"Removing the fixture would leave the body without a positive rotational inertia"))
    return false;
  // The contact stack must drop the fixture while the pointer is still valid, as the next call
  // frees it.
  if (world != nullptr) PhysicsContactStack_ForgetFixture(&world->contacts, f);
  Box2D->Body_DestroyFixture(body, f);
  fixtures.Delete(index, HASH_KEEP);
  return true;
}

void CPhysicsObject::Destroy() {
  if (body != nullptr && world != nullptr) world->DestroyBody(this);
  fixtures.Clear(HASH_KEEP);
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (body == nullptr || !Physics_Require(Finite2(x, y), kNotFinite)) return;
  Box2D->Body_SetTransform(body, b2Vec2(x, y), body->GetAngle());
  // Setting a transform does not wake a sleeping body in Box2D.
  Physics_Wake(body);
}

void CPhysicsObject::SetRotation(float degrees) {
  if (body == nullptr || !Physics_Require(Physics_Finite(degrees), kNotFinite)) return;
  Box2D->Body_SetTransform(body, body->GetPosition(), degrees * PHYSICS_PI / 180.0f);
  Physics_Wake(body);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (body == nullptr || !Physics_Require(Finite2(vx, vy), kNotFinite)) return;
  bool moving = vx * vx + vy * vy > 0.0f;
  // A static body cannot move, so a velocity such as (3, 4) turns it kinematic, while (0, 0)
  // leaves it static.
  if (moving && body->GetType() == b2_staticBody) Box2D->Body_SetType(body, b2_kinematicBody);
  if (body->GetType() != b2_staticBody) {
    if (moving) Physics_Wake(body);
    body->SetLinearVelocity(b2Vec2(vx, vy));
  }
  // Also reached with zero velocity, for which Box2D's own setter wakes nothing.
  Physics_Wake(body);
}

// Unlike a linear velocity, a spin does not change a static body's type; the value is dropped.
void CPhysicsObject::SetAngularVelocity(float d) {
  if (body == nullptr || !Physics_Require(Physics_Finite(d), kNotFinite)) return;
  float w = d * PHYSICS_PI / 180.0f;
  if (body->GetType() != b2_staticBody) {
    if (w * w > 0.0f) Physics_Wake(body);
    body->SetAngularVelocity(w);
  }
  Physics_Wake(body);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Require(Finite2(px, py) && Finite2(fx, fy), kNotFinite)) return;
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Require(Finite2(px, py) && Finite2(ix, iy), kNotFinite)) return;
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

// Force and point are both in the body's frame. For a body at (5, 0) turned by 90 degrees, force
// (1, 0) at point (1, 0) becomes force (0, 1) at (5, 1).
void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Require(Finite2(px, py) && Finite2(fx, fy), kNotFinite)) return;
  body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Require(Finite2(px, py) && Finite2(ix, iy), kNotFinite)) return;
  body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Require(Physics_Finite(torque), kNotFinite)) return;
  body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body == nullptr || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Require(Physics_Finite(impulse), kNotFinite)) return;
  body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
  if (body == nullptr) return;
  if (!Physics_Require(Finite2(mass, inertia) && Finite2(cx, cy), kNotFinite)) return;
  if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
    // The library takes a mass of 0 or less as 1 and asserts that the
    // inertia about the centre stays positive.
    float m = mass > 0.0f ? mass : 1.0f;
    // Moves the inertia from the body's origin to its centre of mass. With mass 2 and centre (3,
    // 0), an inertia of 20 leaves 2 and passes, while 18 leaves 0 and is refused.
    float about = inertia - m * (cx * cx + cy * cy);
    if (!Physics_Require(about > 0.0f, L"The rotational inertia must exceed mass times the centre's squared distance"))
      return;
  }
  b2MassData md;
  md.mass = mass;
  md.center.Set(cx, cy);
  md.I = inertia;
  Box2D->Body_SetMassData(body, &md);
}

// A missing fixture reads as 0, the same as a real value of 0.
float CPhysicsObject::GetFriction(int32_t index) const {
  b2Fixture* f = FindFixture(index);
  return f != nullptr ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t index) const {
  b2Fixture* f = FindFixture(index);
  return f != nullptr ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t index) const {
  b2Fixture* f = FindFixture(index);
  return f != nullptr ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t index, float v) {
  b2Fixture* f = FindFixture(index);
  if (f != nullptr && Physics_Require(Physics_Finite(v), kNotFinite)) f->SetFriction(v);
}

void CPhysicsObject::SetDensity(int32_t index, float v) {
  b2Fixture* f = FindFixture(index);
  if (f == nullptr) return;
  if (!Physics_Require(Physics_Finite(v) && v >= 0.0f, L"Density must be a finite number of at least 0")) return;
  if (!Physics_Require(Physics_MassSafe(body, nullptr, 0.0f, f, v),
                       L"The density would leave the body without a positive rotational inertia"))
    return;
  f->SetDensity(v);
  // A new density does not reach the body's mass until this call, which recomputes it from the
  // fixtures and so replaces anything set through SetMassData.
  Box2D->Body_ResetMassData(body);
}

void CPhysicsObject::SetRestitution(int32_t index, float v) {
  b2Fixture* f = FindFixture(index);
  if (f != nullptr && Physics_Require(Physics_Finite(v), kNotFinite)) f->SetRestitution(v);
}
