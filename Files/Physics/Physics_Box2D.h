// Box2D is reached through one table of functions that a small module of our
// own fills (Physics_Box2DModule.cpp, linked against libbox2d and built as
// libtolvabox2d.so beside the executables, which the host layer opens:
// Host_LibraryBox2D.cpp). The module is opened with the first world or shape,
// so a game without physics never maps libbox2d nor the C++ runtime it needs
// (the executables carry their own, linked statically, except in sanitized
// builds). Built with TOLVA_LINK_LIBRARIES, the module is part of the engine.
//
// Engine code keeps Box2D's headers for types and inline functions; every
// out-of-line Box2D function it calls is a table member, listed once below.
// A member's type comes from the thunk of the function named (decltype only:
// no link reference); the module fills it with the thunk itself. Call sites
// read `Box2D->World_Step(world, dt, 8, 3)`.
#pragma once
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>

// Calls F as a plain function: member functions take the object first.
template <auto F, class T = decltype(F)>
struct SPhysicsThunk;
template <auto F, class R, class C, class... A>
struct SPhysicsThunk<F, R (C::*)(A...)> {
  static R Call(C* self, A... a) { return (self->*F)(static_cast<A>(a)...); }
};
template <auto F, class R, class C, class... A>
struct SPhysicsThunk<F, R (C::*)(A...) const> {
  static R Call(const C* self, A... a) { return (self->*F)(static_cast<A>(a)...); }
};
template <auto F, class R, class... A>
struct SPhysicsThunk<F, R (*)(A...)> {
  static R Call(A... a) { return F(static_cast<A>(a)...); }
};

// What the module's debug-draw adapter forwards Box2D's drawing to.
struct SPhysicsDrawTarget {
  void* context;
  void (*polygon)(void* context, const b2Vec2* vertices, int32 count, const b2Color& colour, bool solid);
  // axis: null for an outline, the body's x axis for a solid circle
  void (*circle)(void* context, const b2Vec2& centre, float radius, const b2Vec2* axis, const b2Color& colour);
  void (*segment)(void* context, const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour);
  void (*transform)(void* context, const b2Transform& xf);
  void (*point)(void* context, const b2Vec2& p, float size, const b2Color& colour);
};
typedef bool (*PhysicsShouldCollide)(b2Fixture* a, b2Fixture* b);

// The module's own functions (defined in the module only).
b2World* PhysicsModule_ConstructWorld(void* memory, const b2Vec2& gravity);
void PhysicsModule_DestructWorld(b2World* world);
// Builds an empty shape of the type in memory of the type's size.
b2Shape* PhysicsModule_ConstructShape(void* memory, b2Shape::Type type);
// Every world shares one filter, forwarding to the engine's rule.
void PhysicsModule_SetContactFilter(b2World* world, PhysicsShouldCollide rule);
// One debug pass of the world with these Box2D draw flags.
void PhysicsModule_DebugDraw(b2World* world, uint32 flags, const SPhysicsDrawTarget* target);

#define PHYSICS_BOX2D_FUNCTIONS(X)                                                                     \
  X(World_Construct, &PhysicsModule_ConstructWorld)                                                    \
  X(World_Destruct, &PhysicsModule_DestructWorld)                                                      \
  X(Shape_Construct, &PhysicsModule_ConstructShape)                                                    \
  X(World_SetCategoryFilter, &PhysicsModule_SetContactFilter)                                          \
  X(World_DrawDebug, &PhysicsModule_DebugDraw)                                                         \
  X(World_Step, &b2World::Step)                                                                        \
  X(World_ClearForces, &b2World::ClearForces)                                                          \
  X(World_CreateBody, &b2World::CreateBody)                                                            \
  X(World_DestroyBody, &b2World::DestroyBody)                                                          \
  X(World_CreateJoint, &b2World::CreateJoint)                                                          \
  X(World_DestroyJoint, &b2World::DestroyJoint)                                                        \
  X(World_QueryAABB, &b2World::QueryAABB)                                                              \
  X(World_SetContactListener, &b2World::SetContactListener)                                            \
  X(Body_CreateFixture, static_cast<b2Fixture* (b2Body::*)(const b2FixtureDef*)>(&b2Body::CreateFixture)) \
  X(Body_DestroyFixture, &b2Body::DestroyFixture)                                                      \
  X(Body_ResetMassData, &b2Body::ResetMassData)                                                        \
  X(Body_SetMassData, &b2Body::SetMassData)                                                            \
  X(Body_SetTransform, &b2Body::SetTransform)                                                          \
  X(Body_SetType, &b2Body::SetType)                                                                    \
  X(Body_SetEnabled, &b2Body::SetEnabled)                                                              \
  X(Body_SetFixedRotation, &b2Body::SetFixedRotation)                                                  \
  X(Fixture_Refilter, &b2Fixture::Refilter)                                                            \
  X(Fixture_SetFilterData, &b2Fixture::SetFilterData)                                                  \
  X(PolygonShape_Set, &b2PolygonShape::Set)                                                            \
  X(PolygonShape_SetAsBox, static_cast<void (b2PolygonShape::*)(float, float)>(&b2PolygonShape::SetAsBox)) \
  X(EdgeShape_SetTwoSided, &b2EdgeShape::SetTwoSided)                                                  \
  X(ChainShape_Clear, &b2ChainShape::Clear)                                                            \
  X(ChainShape_CreateLoop, &b2ChainShape::CreateLoop)                                                  \
  X(ChainShape_CreateChain, &b2ChainShape::CreateChain)                                                \
  X(TestOverlap, static_cast<bool (*)(const b2Shape*, int32, const b2Shape*, int32, const b2Transform&,  \
                                      const b2Transform&)>(&b2TestOverlap))                            \
  X(Distance,                                                                                          \
    static_cast<void (*)(b2DistanceOutput*, b2SimplexCache*, const b2DistanceInput*)>(&b2Distance))   \
  X(DistanceProxy_SetShape, static_cast<void (b2DistanceProxy::*)(const b2Shape*, int32)>(&b2DistanceProxy::Set)) \
  X(DistanceProxy_SetPoints,                                                                           \
    static_cast<void (b2DistanceProxy::*)(const b2Vec2*, int32, float)>(&b2DistanceProxy::Set))        \
  X(WorldManifold_Initialize, &b2WorldManifold::Initialize)                                            \
  X(LinearStiffness, &b2LinearStiffness)                                                               \
  X(AngularStiffness, &b2AngularStiffness)                                                             \
  X(DistanceJointDef_Initialize, &b2DistanceJointDef::Initialize)                                      \
  X(RevoluteJointDef_Initialize, &b2RevoluteJointDef::Initialize)                                      \
  X(PrismaticJointDef_Initialize, &b2PrismaticJointDef::Initialize)                                    \
  X(PulleyJointDef_Initialize, &b2PulleyJointDef::Initialize)                                          \
  X(WheelJointDef_Initialize, &b2WheelJointDef::Initialize)                                            \
  X(WeldJointDef_Initialize, &b2WeldJointDef::Initialize)                                              \
  X(FrictionJointDef_Initialize, &b2FrictionJointDef::Initialize)                                      \
  X(DistanceJoint_SetLength, &b2DistanceJoint::SetLength)                                              \
  X(DistanceJoint_SetMinLength, &b2DistanceJoint::SetMinLength)                                        \
  X(DistanceJoint_SetMaxLength, &b2DistanceJoint::SetMaxLength)                                        \
  X(RevoluteJoint_GetJointAngle, &b2RevoluteJoint::GetJointAngle)                                      \
  X(RevoluteJoint_GetLowerLimit, &b2RevoluteJoint::GetLowerLimit)                                      \
  X(RevoluteJoint_GetUpperLimit, &b2RevoluteJoint::GetUpperLimit)                                      \
  X(RevoluteJoint_IsLimitEnabled, &b2RevoluteJoint::IsLimitEnabled)                                    \
  X(RevoluteJoint_EnableLimit, &b2RevoluteJoint::EnableLimit)                                          \
  X(RevoluteJoint_SetLimits, &b2RevoluteJoint::SetLimits)                                              \
  X(RevoluteJoint_EnableMotor, &b2RevoluteJoint::EnableMotor)                                          \
  X(RevoluteJoint_SetMotorSpeed, &b2RevoluteJoint::SetMotorSpeed)                                      \
  X(RevoluteJoint_SetMaxMotorTorque, &b2RevoluteJoint::SetMaxMotorTorque)                              \
  X(RevoluteJoint_GetMotorTorque, &b2RevoluteJoint::GetMotorTorque)                                    \
  X(PrismaticJoint_GetJointTranslation, &b2PrismaticJoint::GetJointTranslation)                        \
  X(PrismaticJoint_GetJointSpeed, &b2PrismaticJoint::GetJointSpeed)                                    \
  X(PrismaticJoint_EnableMotor, &b2PrismaticJoint::EnableMotor)                                        \
  X(PrismaticJoint_SetMotorSpeed, &b2PrismaticJoint::SetMotorSpeed)                                    \
  X(PrismaticJoint_SetMaxMotorForce, &b2PrismaticJoint::SetMaxMotorForce)                              \
  X(PrismaticJoint_GetMotorForce, &b2PrismaticJoint::GetMotorForce)                                    \
  X(PulleyJoint_GetGroundAnchorA, &b2PulleyJoint::GetGroundAnchorA)                                    \
  X(PulleyJoint_GetGroundAnchorB, &b2PulleyJoint::GetGroundAnchorB)                                    \
  X(PulleyJoint_GetLengthA, &b2PulleyJoint::GetLengthA)                                                \
  X(PulleyJoint_GetLengthB, &b2PulleyJoint::GetLengthB)                                                \
  X(WheelJoint_GetJointTranslation, &b2WheelJoint::GetJointTranslation)                                \
  X(WheelJoint_GetJointLinearSpeed, &b2WheelJoint::GetJointLinearSpeed)                                \
  X(WheelJoint_EnableMotor, &b2WheelJoint::EnableMotor)                                                \
  X(WheelJoint_SetMotorSpeed, &b2WheelJoint::SetMotorSpeed)                                            \
  X(WheelJoint_SetMaxMotorTorque, &b2WheelJoint::SetMaxMotorTorque)                                    \
  X(WheelJoint_GetMotorTorque, &b2WheelJoint::GetMotorTorque)                                          \
  X(WheelJoint_SetStiffness, &b2WheelJoint::SetStiffness)                                              \
  X(WheelJoint_SetDamping, &b2WheelJoint::SetDamping)                                                  \
  X(FrictionJoint_SetMaxForce, &b2FrictionJoint::SetMaxForce)                                          \
  X(FrictionJoint_GetMaxForce, &b2FrictionJoint::GetMaxForce)                                          \
  X(FrictionJoint_SetMaxTorque, &b2FrictionJoint::SetMaxTorque)                                        \
  X(FrictionJoint_GetMaxTorque, &b2FrictionJoint::GetMaxTorque)

#define PHYSICS_BOX2D_MEMBER(name, function) decltype(&SPhysicsThunk<function>::Call) name;
struct SPhysicsBox2D {
  PHYSICS_BOX2D_FUNCTIONS(PHYSICS_BOX2D_MEMBER)
};
#undef PHYSICS_BOX2D_MEMBER

// The module's one export.
extern "C" const SPhysicsBox2D* PhysicsBox2D_Table();

// The table once the module is open, else null. Code that runs only on an
// existing world or shape reads it directly: those exist only once it opened.
extern const SPhysicsBox2D* Box2D;
// Opens the module on first use, from any thread; false (with one message on
// the standard error naming the library and the loader's reason) when it
// cannot be loaded.
bool Physics_OpenBox2D();
