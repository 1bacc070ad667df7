/*
 * Runs scripted scenes against the physics world, its fixtures, joints and contact filter, and
 * checks the resulting positions, returned ids, printed messages and events. Each test opens a
 * fresh room, places instances in it, binds fixture definitions to them in the room's world and
 * then calls Update to carry body motion back to the instances. Instances speak in pixels and
 * bodies in metres, with 0.1 metre to a pixel, so many expected values differ by a factor of ten.
 * Contact events reach a recorder through a global hook, into a list that is emptied before each
 * test.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Variable/Variable_Main.h"
#include "Physics/PhysicsRoom.h"
#include "support/LeakCheck.h"

namespace {

// One dispatched event as it looked at the moment of the call. The point count has to be stored
// here because the world answers zero once the dispatch is over.
struct SEventSeen {
  int32_t self, other, type, subtype, points;
};
std::vector<SEventSeen> g_events;

// Stands in for the game's event dispatch when a test assigns it to Physics_PerformEvent. It asks
// the current world for the contact points while the event is running, the only time that answer
// is meaningful.
void RecordEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  g_events.push_back({self->id, other->id, type, subtype, w->GetCollisionPointCount(self)});
}

// Gives each test a room with a physics world and four objects. The helpers place instances, build
// fixture definitions and capture printed messages, and all of them work on the world of room_.
class PhysicsTest : public LeakCheckedTest {
 protected:
  // Runs once for the whole suite, so the instance hash is shared by the tests while rooms and
  // objects are made anew for each one.
  static void SetUpTestSuite() { CInstance_Hash_Init(); }

  void SetUp() override {
    Error_ResetState();
    Error_SetDisplay(false);
    Physics_InstallAssertHandler();
    PhysicsRoom_MakeObjects(4, true);
    room_ = PhysicsRoom_Open();
    g_events.clear();
  }

  // The room is closed first and the event hook cleared after it, so that no later test inherits
  // the recorder. The base class comes last, when what the test held has already been released.
  void TearDown() override {
    PhysicsRoom_Close(room_);
    Physics_PerformEvent = nullptr;
    Error_SetDisplay(true);
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }

  // Reads the pointer from the room on each call, so it yields null once a test has deleted the
  // world and cleared the room's pointer.
  CPhysicsWorld* World() { return room_->physicsWorld; }

  // Gives object `a` a Collision event with `b` and rebuilds the game's pair list.
  void Collides(int32_t a, int32_t b) {
    CEvent* e = new CEvent();
    e->SetCode(CCode::FromText("", false));
    Object_Get(a)->SetEvent(EV_COLLISION, b, e);
    // The pair list is derived from the events, so it must be rebuilt after SetEvent and before a
    // fixture is bound, since binding picks the collision categories.
    ObjectLists_BuildCollisionPairs();
  }

  // Ids count up from 100000 within a test, so they are unique there and stay far away from the
  // small object indices that share the same target parameter in PhysicsFixture_Bind.
  CInstance* Make(float x, float y, int32_t object) { return PlaceInstance(room_, nextId_++, object, x, y); }

  // A definition of a box in pixels with a density.
  CPhysicsFixture* Box(float w, float h, float density) {
    // SetBoxShape takes half sizes in metres. Box(10, 10, 1) therefore passes 10 / 2 * 0.1 = 0.5
    // for both. A density of 0 gives a static body when the fixture is bound.
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(w / 2 * World()->scale, h / 2 * World()->scale);
    f->def.density = density;
    return f;
  }

  // Runs fn with standard output captured and answers the text.
  template <typename F>
  std::string Captured(F fn) {
    // googletest allows one capture of standard output at a time, so fn must not call Captured
    // itself. A failing EXPECT inside fn also prints into the captured text.
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }

  CRoom* room_ = nullptr;
  int32_t nextId_ = 100000;
};

// --- The world step

TEST_F(PhysicsTest, FallingBodyStepsBySubSteps) {
  struct Case {
    int32_t roomSpeed, updateSpeed;
    std::vector<float> steps;  // the sub-step lengths the update must take
  };
  // An update covers one room step of 1 / roomSpeed seconds, cut into updateSpeed / roomSpeed
  // sub-steps with a shortened one for the remainder. At 30 and 45 the ratio is 1.5, giving 1/45
  // and 0.5/45, which add up to 1/30. A zero on either side gives no sub-step at all.
  const Case cases[] = {
      {30, 60, {1.0f / 60, 1.0f / 60}},
      {60, 30, {0.5f / 30}},
      {30, 45, {1.0f / 45, 0.5f / 45}},
      {0, 60, {}},
      {30, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roomSpeed << " / " << c.updateSpeed);
    CInstance* inst = Make(0, 0, 0);
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(1.0f);
    f->def.density = 1.0f;
    ASSERT_EQ(World()->BindFixture(f, inst, 0, 0), 0);
    World()->updateSpeed = c.updateSpeed;
    World()->Update(c.roomSpeed, false);
    // Semi-implicit Euler under gravity 10.
    float v = 0, y = 0;
    // The number of sub-steps changes the result, so the cases can tell them apart. Two steps of
    // 1/60 give 0.00278 + 0.00556 = 0.00833 m, while a single step of 1/30 would give 0.0111 m.
    for (float dt : c.steps) {
      v += 10.0f * dt;
      y += v * dt;
    }
    EXPECT_NEAR(inst->physicsObject->body->GetPosition().y, y, 1e-6);
    EXPECT_NEAR(inst->y, y / 0.1f, 1e-4);
    PhysicsFixture_Delete(f->id);
    Instance_FreeAll();
    // The instances have just been freed, so the room's list is emptied by hand; otherwise the
    // next case would update through dangling pointers.
    room_->active = SInstanceList{nullptr, nullptr, 0};
  }
}

TEST_F(PhysicsTest, PausedWorldStepsNothingAndPreviousPositionFollows) {
  CInstance* inst = Make(50, 20, 0);
  CPhysicsFixture* f = Box(10, 10, 1);
  ASSERT_EQ(World()->BindFixture(f, inst, 0, 0), 0);
  World()->paused = true;
  // A paused update must leave the body and the instance where they are, whatever the room speed.
  World()->Update(30, false);
  EXPECT_FLOAT_EQ(inst->y, 20);
  World()->paused = false;
  World()->Update(30, false);
  EXPECT_GT(inst->y, 20);
  // The previous position is the one held before the last update: 20 pixels times 0.1 is 2 metres,
  // although the instance has moved on by now.
  EXPECT_FLOAT_EQ(inst->physicsObject->previousY, 2.0f);
}

// The body sits at the instance's position minus the offset turned by the image angle. Screen
// angles run the other way from body angles, so 90 degrees becomes -pi/2 and the offset (10, 0)
// turns into (0, -10). That puts the body at pixel (100, 60), or (10, 6) metres, and Update has to
// undo the same turn to return the instance to (100, 50).
TEST_F(PhysicsTest, OffsetBodyIsPlacedAndWrittenBackTurned) {
  CInstance* inst = Make(100, 50, 0);
  inst->image_angle = 90;
  CPhysicsFixture* f = Box(4, 4, 0);
  ASSERT_EQ(World()->BindFixture(f, inst, 10, 0), 0);
  b2Body* b = inst->physicsObject->body;
  EXPECT_EQ(b->GetType(), b2_staticBody);
  EXPECT_NEAR(b->GetPosition().x, 10.0f, 1e-5);
  EXPECT_NEAR(b->GetPosition().y, 6.0f, 1e-5);
  EXPECT_NEAR(b->GetAngle(), -PHYSICS_PI / 2, 1e-6);
  World()->Update(30, false);
  EXPECT_NEAR(inst->x, 100, 1e-3);
  EXPECT_NEAR(inst->y, 50, 1e-3);
  EXPECT_NEAR(inst->image_angle, 90, 1e-4);
  // A second fixture joins the same body and ignores its offset.
  EXPECT_EQ(World()->BindFixture(f, inst, 99, 99), 1);
  EXPECT_FLOAT_EQ(inst->physicsObject->offsetX, 10);
}

TEST_F(PhysicsTest, StaticBodyTurnsKinematicWhenGivenVelocity) {
  CInstance* inst = Make(0, 0, 0);
  ASSERT_EQ(World()->BindFixture(Box(10, 10, 0), inst, 0, 0), 0);
  // Box2D never moves a static body, so a velocity on one would have no effect unless its type
  // changed. The value is in metres per second: 0.5 over a thirtieth of a second moves the
  // instance about 0.17 pixels.
  inst->physicsObject->SetLinearVelocity(0.5f, 0);
  EXPECT_EQ(inst->physicsObject->body->GetType(), b2_kinematicBody);
  World()->Update(30, false);
  EXPECT_GT(inst->x, 0);
}

// --- Fixtures

TEST_F(PhysicsTest, ShapeSettersRefuseWhatTheLibraryWouldAssertOn) {
  struct Case {
    const char* name;
    void (*shape)(CPhysicsFixture*);
    bool hasShape;
  };
  const float nan = std::nanf("");
  // The table stores plain function pointers, and only lambdas without captures convert to those.
  // The NaN therefore lives in a static variable, which a lambda can read without capturing it.
  static float s_nan;
  s_nan = nan;
  const Case cases[] = {
      {"circle", [](CPhysicsFixture* f) { f->SetCircleShape(1); }, true},
      {"circle of radius 0", [](CPhysicsFixture* f) { f->SetCircleShape(0); }, false},
      {"circle of negative radius", [](CPhysicsFixture* f) { f->SetCircleShape(-2); }, false},
      {"circle of NaN radius", [](CPhysicsFixture* f) { f->SetCircleShape(s_nan); }, false},
      {"box", [](CPhysicsFixture* f) { f->SetBoxShape(1, 2); }, true},
      {"flat box", [](CPhysicsFixture* f) { f->SetBoxShape(1, 0); }, false},
      {"tiny box", [](CPhysicsFixture* f) { f->SetBoxShape(1e-5f, 1e-5f); }, false},
      {"edge", [](CPhysicsFixture* f) { f->SetEdgeShape(0, 0, 1, 0); }, true},
      {"edge of one point", [](CPhysicsFixture* f) { f->SetEdgeShape(1, 1, 1, 1); }, false},
      {"edge with NaN", [](CPhysicsFixture* f) { f->SetEdgeShape(0, s_nan, 1, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPhysicsFixture* f = PhysicsFixture_Create();
    std::string out = Captured([&] { c.shape(f); });
    EXPECT_EQ(f->def.shape != nullptr, c.hasShape);
    // Silence and success go together: a refused shape must print a message and an accepted one
    // must print nothing.
    EXPECT_EQ(out.empty(), c.hasShape) << out;
    PhysicsFixture_Delete(f->id);
  }
}

TEST_F(PhysicsTest, PolygonPointsAreCheckedAsTheyCome) {
  CPhysicsFixture* f = PhysicsFixture_Create();
  f->SetPolygonShape();
  // Clockwise on the screen: accepted one by one.
  for (auto p : {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)}) EXPECT_TRUE(f->AddPoint(p.x, p.y));
  // The same square the other way round is reported at the third point.
  f->SetPolygonShape();
  // Choosing the polygon shape again starts an empty point list, so the four points accepted
  // before do not count here. Two points have no turning direction yet; the third gives the edges
  // (0, 1) and (1, 0), whose cross product is -1, where the accepted order gives +1.
  EXPECT_TRUE(f->AddPoint(0, 0));
  EXPECT_TRUE(f->AddPoint(0, 1));
  std::string out = Captured([&] { EXPECT_FALSE(f->AddPoint(1, 1)); });
  EXPECT_NE(out.find("ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise"), std::string::npos);
  EXPECT_EQ(f->pointCount, 3);  // the point stays
  // A ninth point is refused and the eight stay.
  f->SetPolygonShape();
  for (int i = 0; i < 8; ++i) {
    // The two minus signs cancel, so the points run through (1, 0), (0.71, 0.71), (0, 1) and so
    // on. That is the same turning direction as the accepted square.
    float a = -2 * PHYSICS_PI * i / 8;
    Captured([&] { f->AddPoint(std::cos(a), -std::sin(a)); });
  }
  // Eight is Box2D's limit for the vertices of a polygon, so the definition must not grow past it.
  EXPECT_FALSE(f->AddPoint(5, 5));
  EXPECT_EQ(f->pointCount, 8);
  PhysicsFixture_Delete(f->id);
}

TEST_F(PhysicsTest, BindRefusesShapesItCannotBuild) {
  // One of the expected messages names the object, so it needs a known name before the bind.
  Object_Get(0)->SetName("obj_wall");
  struct Case {
    const char* name;
    std::vector<b2Vec2> points;
    bool chain;
    int32_t expected;
    const char* message;
    bool fatal;
  };
  // Each row says what the bind returns, what it prints and whether it aborts the game. Only too
  // few polygon points is fatal. The collinear points (0, 0), (1, 0), (2, 0) are enough in number
  // but enclose no area, which is reported without aborting.
  const Case cases[] = {
      {"triangle", {{0, 0}, {1, 0}, {1, 1}}, false, 0, nullptr, false},
      {"two points", {{0, 0}, {1, 0}}, false, -1, "Too few vertices in polygon shape fixture for obj_wall", true},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false, -1, "positive area", false},
      {"chain", {{0, 0}, {1, 0}, {2, 1}}, true, 0, nullptr, false},
      {"chain with a repeated point", {{0, 0}, {0, 0}, {2, 1}}, true, -1, "A chain needs", false},
      {"chain of one point", {{0, 0}}, true, -1, "A chain needs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fatal row leaves the abort flag set, so each case starts from a clean error state.
    // Without this the rows after it would read as fatal too.
    Error_ResetState();
    Error_SetDisplay(false);
    CInstance* inst = Make(0, 0, 0);
    CPhysicsFixture* f = PhysicsFixture_Create();
    if (c.chain)
      f->SetChainShape(false);
    else
      f->SetPolygonShape();
    // Adding a bad point may already print something. That text is thrown away here so that the
    // messages checked below come from the bind alone.
    Captured([&] {
      for (const b2Vec2& p : c.points) f->AddPoint(p.x, p.y);
    });
    int32_t got = 0;
    std::string out = Captured([&] { got = World()->BindFixture(f, inst, 0, 0); });
    EXPECT_EQ(got, c.expected);
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    EXPECT_EQ(Error_IsAborting(), c.fatal);
    // A refused bind must not leave a half-made physics object on the instance.
    EXPECT_EQ(inst->physicsObject != nullptr, c.expected >= 0);
    PhysicsFixture_Delete(f->id);
  }
}

TEST_F(PhysicsTest, ChainGrowsAndBindsAgain) {
  CPhysicsFixture* f = PhysicsFixture_Create();
  f->SetChainShape(true);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 20; ++i) {
    float a = 2 * PHYSICS_PI * i / 20;
    ASSERT_TRUE(f->AddPoint(5 * std::cos(a), 5 * std::sin(a)));
    // Records the capacity only when it changes, so the list shows each growth step. Starting at 8
    // it grows by half: 12, 18, 27. Twenty points no longer fit in 18, so 27 is the last.
    if (capacities.empty() || capacities.back() != f->pointCapacity) capacities.push_back(f->pointCapacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(0, 0, 0);
  // One definition serves two bodies. The first bind must leave the points intact for the second.
  EXPECT_EQ(World()->BindFixture(f, a, 0, 0), 0);
  EXPECT_EQ(World()->BindFixture(f, b, 0, 0), 0);
  // Box2D closes a loop by storing the first vertex again at the end, so 20 points become 21.
  EXPECT_EQ(static_cast<const b2ChainShape*>(b->physicsObject->body->GetFixtureList()->GetShape())->m_count, 21);
}

TEST_F(PhysicsTest, FixtureTableBindsByTarget) {
  CInstance* a = Make(0, 0, 1);
  Make(50, 0, 1);
  CPhysicsFixture* f = Box(4, 4, 1);
  // The second argument picks the target: 1 is an object index, and -1 is the instance passed
  // along. Instance a is reached by the first call, so the second one adds another fixture to it
  // and answers index 1.
  EXPECT_EQ(PhysicsFixture_Bind(f->id, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(PhysicsFixture_Bind(f->id, -1, a, 0, 0), 1);
  // No instance or object has the number 123456, because Make has only handed out ids from 100000
  // upwards by one.
  std::string out = Captured([&] { EXPECT_EQ(PhysicsFixture_Bind(f->id, 123456, nullptr, 0, 0), -1); });
  EXPECT_NE(out.find("  is not valid."), std::string::npos);
  out = Captured([&] { EXPECT_EQ(PhysicsFixture_Bind(999, -3, nullptr, 0, 0), -1); });
  EXPECT_NE(out.find("The physics fixture does not exist"), std::string::npos);
  EXPECT_FALSE(PhysicsFixture_Delete(999));
  // Indices are never reused; removing twice answers false the second time.
  EXPECT_TRUE(a->physicsObject->RemoveFixture(0));
  EXPECT_FALSE(a->physicsObject->RemoveFixture(0));
  // Fixture 0 is gone and only index 1 is left, yet the next index is 2. Scripts can therefore
  // keep an index without it later meaning another fixture.
  EXPECT_EQ(PhysicsFixture_Bind(f->id, -1, a, 0, 0), 2);
}

TEST_F(PhysicsTest, ObjectSettingsMakeTheBody) {
  CObject* o = Object_Get(2);
  o->usesPhysics = true;
  o->physicsShape = PHYSICS_SHAPE_CIRCLE;
  o->physicsDensity = 0.5f;
  // The array has room for two points while the count says one. The count is what must be
  // believed, since a circle needs its centre and its radius.
  o->physicsPointCount = 1;
  o->physicsPoints = static_cast<SPhysicsPoint*>(MEM_ALLOC(sizeof(SPhysicsPoint) * 2));
  o->physicsPoints[0] = {16, 16};
  o->physicsPoints[1] = {8, 0};
  // One point only: reported, nothing read past it, no body.
  CInstance* inst = Make(100, 100, 2);
  std::string out = Captured([&] { inst->CreatePhysicsBody(World()); });
  EXPECT_NE(out.find("Corrupt shape data for"), std::string::npos);
  EXPECT_EQ(inst->physicsObject, nullptr);
  o->physicsPointCount = 2;
  inst->CreatePhysicsBody(World());
  ASSERT_NE(inst->physicsObject, nullptr);
  const b2Fixture* fx = inst->physicsObject->body->GetFixtureList();
  // The second point carries the radius, 8 pixels or 0.8 metres. The first is the centre, kept as
  // an offset of -16, so the body lies 16 pixels to the right of the instance at 11.6 metres.
  EXPECT_FLOAT_EQ(fx->GetShape()->m_radius, 0.8f);
  EXPECT_FLOAT_EQ(fx->GetDensity(), 0.5f);
  EXPECT_FLOAT_EQ(inst->physicsObject->offsetX, -16);
  EXPECT_NEAR(inst->physicsObject->body->GetPosition().x, 11.6f, 1e-5);
  // Changing the object drops the body; freeing the instance frees it.
  inst->ChangeObject(3);
  EXPECT_EQ(inst->physicsObject, nullptr);
  EXPECT_EQ(World()->world->GetBodyCount(), 0);
  inst->ChangeObject(2);
  EXPECT_EQ(World()->world->GetBodyCount(), 1);
  // The instance is deleted by hand, so it first leaves the hash and the room's list. HASH_KEEP
  // leaves the freeing to the delete below, and neither container keeps a dangling pointer.
  CInstance_Hash_Remove(inst->id, HASH_KEEP);
  InstanceList_Remove(&room_->active, inst);
  delete inst;
  EXPECT_EQ(World()->world->GetBodyCount(), 0);
  // Instances the room makes get their bodies as they are made.
  CInstance* made = room_->CreateInstance(50, 50, 2);
  ASSERT_NE(made->physicsObject, nullptr);
  // Density 0.5 over a circle of radius 0.8 makes a dynamic body of roughly 1 kilogram, so the
  // density did reach the body.
  EXPECT_GT(made->physicsObject->body->GetMass(), 0.0f);
  EXPECT_EQ(room_->CreateInstance(50, 50, 3)->physicsObject, nullptr);
}

// --- Joints

TEST_F(PhysicsTest, JointsKeepIdsValuesAndDieWithTheirBodies) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(40, 0, 0);
  CInstance* c = Make(80, 0, 0);
  for (CInstance* i : {a, b, c}) ASSERT_GE(World()->BindFixture(Box(8, 8, 1), i, 0, 0), 0);
  CPhysicsObject *pa = a->physicsObject, *pb = b->physicsObject, *pc = c->physicsObject;
  int32_t first = World()->CreateRevoluteJoint(pa, pb, 20, 0, 0, 0, false, 0, 0, false, false);
  EXPECT_EQ(first, 1);
  // The first joint is deleted before the next is made to show that its id is not handed out
  // again: the new joint gets 2.
  World()->DeleteJoint(first);
  EXPECT_EQ(PhysicsJoint_Find(first), nullptr);
  // Creation takes the limits in radians, while the numbered fields below read and write degrees.
  // The upper limit goes in as pi/2 and comes back as 90.
  int32_t rev = World()->CreateRevoluteJoint(pa, pb, 20, 0, -10 * PHYSICS_PI / 180, 90 * PHYSICS_PI / 180, true, 0, 0,
                                             false, false);
  EXPECT_EQ(rev, 2);
  CPhysicsJoint* w = PhysicsJoint_Find(rev);
  PhysicsJoint_SetValue(w, 19, 45);
  EXPECT_NEAR(PhysicsJoint_GetValue(w, 19), 45, 1e-4);
  EXPECT_NEAR(PhysicsJoint_GetValue(w, 20), 90, 1e-4);
  EXPECT_EQ(PhysicsJoint_GetValue(w, 21), 1.0f);
  // A lower limit above the upper one is refused, not handed to the library.
  std::string out = Captured([&] { PhysicsJoint_SetValue(w, 19, 120); });
  EXPECT_FALSE(out.empty());
  EXPECT_NEAR(PhysicsJoint_GetValue(w, 19), 45, 1e-4);

  int32_t dist = World()->CreateDistanceJoint(pb, pc, 40, 0, 80, 0, false);
  CPhysicsJoint* d = PhysicsJoint_Find(dist);
  // Field 7 does not apply to a distance joint: the write is ignored and the read answers 0. Field
  // 15 is the length in metres, from anchors 40 pixels apart.
  PhysicsJoint_SetValue(d, 7, 3);
  EXPECT_EQ(PhysicsJoint_GetValue(d, 7), 0.0f);
  EXPECT_NEAR(PhysicsJoint_GetValue(d, 15), 4.0f, 1e-5);
  PhysicsJoint_SetValue(d, 18, 4);
  EXPECT_EQ(PhysicsJoint_GetValue(d, 18), 4.0f);
  // Box2D's distance joint works with stiffness, not frequency. The frequency has to be converted
  // for the library and remembered separately so that field 18 can still answer 4.
  EXPECT_GT(static_cast<b2DistanceJoint*>(d->joint)->GetStiffness(), 0.0f);

  // Gears take two revolute or prismatic joints.
  EXPECT_EQ(World()->CreateGearJoint(pa, pc, w->joint, d->joint, 1), -1);
  int32_t rev2 = World()->CreateRevoluteJoint(pb, pc, 60, 0, 0, 0, false, 0, 0, false, false);
  EXPECT_GT(World()->CreateGearJoint(pa, pc, w->joint, PhysicsJoint_Find(rev2)->joint, 1), 0);

  // A body joined to itself and a pulley without ratio never reach the library.
  out = Captured([&] { EXPECT_EQ(World()->CreateWeldJoint(pa, pa, 0, 0, 0, 0, 0, false), -1); });
  EXPECT_FALSE(out.empty());
  Captured([&] { EXPECT_EQ(World()->CreatePulleyJoint(pa, pb, 0, -50, 40, -50, 0, 0, 0, 0, 0, false), -1); });
  Captured([&] { EXPECT_EQ(World()->CreateFrictionJoint(pa, pb, 0, 0, -1, 0, false), -1); });

  // Freeing an instance removes its joints.
  CInstance_Hash_Remove(b->id, HASH_KEEP);
  InstanceList_Remove(&room_->active, b);
  delete b;
  EXPECT_EQ(PhysicsJoint_Find(rev), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(dist), nullptr);
  // Instance b was part of both revolute joints and the distance joint. The gear joins a and c,
  // which are still alive, but it refers to the two revolute joints and so has to go along with
  // them.
  EXPECT_EQ(World()->world->GetJointCount(), 0);
}

TEST_F(PhysicsTest, WeldKeepsTheReferenceAngle) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(20, 0, 0);
  World()->SetGravity(0, 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), a, 0, 0), 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), b, 0, 0), 0);
  int32_t id = World()->CreateWeldJoint(a->physicsObject, b->physicsObject, 10, 0, 90, 0, 0, false);
  ASSERT_GT(id, 0);
  // Both bodies start at angle 0, so the joint itself has to turn them. The 120 updates at room
  // speed 30 give it four seconds to settle, and gravity is off so the pair is not falling
  // meanwhile.
  for (int i = 0; i < 120; ++i) World()->Update(30, false);
  float rel = b->physicsObject->body->GetAngle() - a->physicsObject->body->GetAngle();
  // The reference angle was given as 90 screen degrees, which is -pi/2 for the bodies.
  EXPECT_NEAR(rel, -PHYSICS_PI / 2, 0.02);
}

// --- Contacts and collision categories

TEST_F(PhysicsTest, ContactEventsFollowCollisionCategories) {
  // Object 0 collides with 1; object 2 has no Collision event at all.
  Collides(0, 1);
  Physics_PerformEvent = RecordEvent;
  World()->updateSpeed = 60;
  CInstance* ground = Make(100, 100, 1);
  ASSERT_EQ(World()->BindFixture(Box(200, 20, 0), ground, 0, 0), 0);
  // The ground's top edge is at y = 90 and this box reaches down to 94, so they overlap from the
  // first step and the contact starts at once.
  CInstance* box = Make(100, 89, 0);
  ASSERT_EQ(World()->BindFixture(Box(10, 10, 1), box, 0, 0), 0);
  CInstance* ghost = Make(60, 89, 2);
  ASSERT_EQ(World()->BindFixture(Box(10, 10, 1), ghost, 0, 0), 0);
  // Slots are handed out in the order the objects are first bound, so the ground's object 1 gets
  // slot 0 and object 0 gets slot 1. Their bits are 1 and 2, and each mask holds the bit of the
  // other.
  EXPECT_EQ(World()->categories[0].objectIndex, 1);
  EXPECT_EQ(World()->categories[1].objectIndex, 0);
  EXPECT_EQ(World()->categories[0].maskBits, 2u);
  EXPECT_EQ(World()->categories[1].maskBits, 1u);
  // The ground bound first: its filter was refreshed when the box's body came.
  EXPECT_EQ(Physics_FixtureFilter(ground->physicsObject->body->GetFixtureList()).mask, 2u);
  EXPECT_EQ(ghost->physicsObject->categorySlot, -1);

  for (int i = 0; i < 30; ++i) World()->Update(30, false);
  ASSERT_FALSE(g_events.empty());
  // Events come in pairs, the box and the ground, each with the other's object as subtype.
  ASSERT_EQ(g_events.size() % 2, 0u);
  // Both halves of a pair describe the same contact from either side, so self and other swap while
  // the point count stays equal.
  for (size_t i = 0; i < g_events.size(); i += 2) {
    const SEventSeen &x = g_events[i], &y = g_events[i + 1];
    EXPECT_EQ(x.type, 4);
    EXPECT_EQ(x.self, y.other);
    EXPECT_EQ(x.other, y.self);
    EXPECT_EQ(x.subtype, x.other == ground->id ? 1 : 0);
    EXPECT_GT(x.points, 0);
    EXPECT_EQ(x.points, y.points);
  }
  for (const SEventSeen& e : g_events) EXPECT_NE(e.self, ghost->id);
  // The box rests on the ground; the ghost falls through it.
  EXPECT_LT(box->y, 90);
  // In one second at gravity 10 the ghost falls about 5 metres, or 50 pixels, ending near y = 140.
  // The ground's lower edge is at 110.
  EXPECT_GT(ghost->y, 110);
  // Outside the dispatch nothing takes part.
  EXPECT_EQ(World()->GetCollisionPointCount(box), 0);
  float x, y;
  EXPECT_FALSE(World()->GetCollisionPoint(box, 0, &x, &y));
}

TEST_F(PhysicsTest, CategorySlotsSharedWithParentsAndLimited) {
  // Object 1 is the parent of object 3; both have one partner (0).
  Object_Get(3)->parentIndex = 1;
  Collides(0, 1);
  Collides(3, 0);
  Collides(2, 2);
  int32_t child = World()->SetupCollisionCategory(3);
  // Objects 1 and 3 have the same partners, so the child takes no slot of its own and the slot is
  // owned by its parent. The parent later gets the same slot.
  EXPECT_EQ(World()->categories[child].objectIndex, 1);
  EXPECT_EQ(World()->SetupCollisionCategory(1), child);
  int32_t self = World()->SetupCollisionCategory(2);
  // Object 2 collides with its own kind, so its mask is its own bit.
  EXPECT_EQ(World()->categories[self].maskBits, World()->categories[self].categoryBits);
  // Fill the remaining slots, then one more owner is refused.
  for (int32_t o = 100; World()->GetCollisionCategory(o) != PHYSICS_CATEGORY_COUNT - 1; ++o) {
  }
  std::string out = Captured([&] { EXPECT_EQ(World()->GetCollisionCategory(0), -1); });
  EXPECT_NE(out.find("Unable to assign a collision category for object"), std::string::npos);
}

TEST_F(PhysicsTest, SensorReportsOnceWithoutPoints) {
  Collides(0, 1);
  Physics_PerformEvent = RecordEvent;
  World()->SetGravity(0, 0);
  CInstance* area = Make(100, 100, 1);
  CPhysicsFixture* f = Box(40, 40, 0);
  f->def.isSensor = true;
  ASSERT_EQ(World()->BindFixture(f, area, 0, 0), 0);
  CInstance* box = Make(100, 100, 0);
  ASSERT_EQ(World()->BindFixture(Box(10, 10, 1), box, 0, 0), 0);
  // The box stays inside the area for all five updates, yet there is just one pair of events, so a
  // sensor reports the beginning of an overlap and not its duration. Box2D computes no contact
  // points for sensors.
  for (int i = 0; i < 5; ++i) World()->Update(30, false);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].points, 0);
}

TEST_F(PhysicsTest, DestroyingTheWorldReleasesEveryBody) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(20, 0, 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), a, 0, 0), 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), b, 0, 0), 0);
  int32_t id = World()->CreateDistanceJoint(a->physicsObject, b->physicsObject, 0, 0, 20, 0, false);
  delete room_->physicsWorld;
  // The room must forget the world it no longer has, or closing the room at the end of the test
  // would delete it a second time.
  room_->physicsWorld = nullptr;
  EXPECT_EQ(a->physicsObject, nullptr);
  EXPECT_EQ(b->physicsObject, nullptr);
  EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
}

// The library's filter has 16-bit categories; ours carries all 32.
TEST_F(PhysicsTest, ContactFilterUsesAllThirtyTwoBitsAndGroups) {
  struct {
    const char* name;
    uint32_t catA, maskA;
    int16_t groupA;
    uint32_t catB, maskB;
    int16_t groupB;
    bool collide;
  } cases[] = {
      {"bit 31 both ways", 1u << 31, 1u << 17, 0, 1u << 17, 1u << 31, 0, true},
      {"bit 16 both ways", 1u << 16, 1u << 16, 0, 1u << 16, 1u << 16, 0, true},
      {"one way only", 1u << 20, 1u << 21, 0, 1u << 21, 1u << 22, 0, false},
      {"same low 16 bits, other high bits", 1u << 18, 1u << 18, 0, 1u << 19, 1u << 19, 0, false},
      {"no category", 0, 0, 0, 0, 0, 0, false},
      {"shared positive group", 0, 0, 3, 0, 0, 3, true},
      {"shared negative group", 1, 1, -3, 1, 1, -3, false},
      {"different groups fall to the bits", 1, 1, 2, 1, 1, -2, true},
  };
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(100, 0, 1);
  ASSERT_EQ(World()->BindFixture(Box(8, 8, 1), a, 0, 0), 0);
  ASSERT_EQ(World()->BindFixture(Box(8, 8, 1), b, 0, 0), 0);
  b2Fixture* fa = a->physicsObject->body->GetFixtureList();
  b2Fixture* fb = b->physicsObject->body->GetFixtureList();
  b2ContactFilter* filter = World()->world->GetContactManager().m_contactFilter;
  // The group index goes through Box2D's own filter and the 32-bit category and mask through ours,
  // so setting the latter must keep the group. Equal non-zero groups decide alone: 3 and 3
  // collide, -3 and -3 do not. Otherwise both masks must accept: category bit 20 against a mask of
  // bit 22 fails although the other direction fits.
  for (const auto& c : cases) {
    b2Filter f;
    f.groupIndex = c.groupA;
    Box2D->Fixture_SetFilterData(fa, f);
    f.groupIndex = c.groupB;
    Box2D->Fixture_SetFilterData(fb, f);
    Physics_SetFixtureFilter(fa, c.catA, c.maskA);
    Physics_SetFixtureFilter(fb, c.catB, c.maskB);
    EXPECT_EQ(filter->ShouldCollide(fa, fb), c.collide) << c.name;
    // The library does not promise which fixture comes first, so both orders must give the same
    // answer.
    EXPECT_EQ(filter->ShouldCollide(fb, fa), c.collide) << c.name;
  }
}

TEST_F(PhysicsTest, CategoriesAboveSixteenCollideAndFilter) {
  // Seventeen other owners take slots 0 to 16 first.
  for (int32_t o = 100; o <= 116; ++o) World()->GetCollisionCategory(o);
  Collides(0, 1);
  Collides(2, 3);
  Physics_PerformEvent = RecordEvent;
  CInstance* ground = Make(100, 100, 1);
  ASSERT_EQ(World()->BindFixture(Box(200, 20, 0), ground, 0, 0), 0);
  CInstance* box = Make(100, 89, 0);
  ASSERT_EQ(World()->BindFixture(Box(10, 10, 1), box, 0, 0), 0);
  // Object 2 collides with 3 only: it passes through the ground.
  CInstance* other = Make(60, 89, 2);
  ASSERT_EQ(World()->BindFixture(Box(10, 10, 1), other, 0, 0), 0);
  EXPECT_EQ(ground->physicsObject->categorySlot, 17);
  EXPECT_EQ(box->physicsObject->categorySlot, 18);
  EXPECT_EQ(other->physicsObject->categorySlot, 19);
  for (int i = 0; i < 30; ++i) World()->Update(30, false);
  EXPECT_LT(box->y, 90);
  EXPECT_GT(other->y, 110);
  ASSERT_FALSE(g_events.empty());
  for (const SEventSeen& e : g_events) EXPECT_TRUE(e.self == box->id || e.self == ground->id);
}

namespace {
// Distance between the anchors of a distance joint, in metres.
float JointLength(CPhysicsJoint* j) { return b2Distance(j->joint->GetAnchorA(), j->joint->GetAnchorB()); }
}  // namespace

TEST_F(PhysicsTest, DistanceJointSpringsWithItsFrequency) {
  World()->SetGravity(0, 0);
  CInstance* anchor = Make(0, 0, 0);
  CInstance* bob = Make(40, 0, 0);
  // Density 0 keeps the anchor static, so only the bob moves and the joint length follows it
  // directly.
  ASSERT_GE(World()->BindFixture(Box(8, 8, 0), anchor, 0, 0), 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), bob, 0, 0), 0);
  int32_t id = World()->CreateDistanceJoint(anchor->physicsObject, bob->physicsObject, 0, 0, 40, 0, false);
  CPhysicsJoint* j = PhysicsJoint_Find(id);
  ASSERT_NE(j, nullptr);
  // Counts the times the length crosses its rest length over two seconds
  // (room speed 30), after the bob was pulled 2 m out.
  auto crossings = [&] {
    // Positions set on the physics object are in metres, so 6 is 2 beyond the rest length of 4.
    // The velocity is cleared because an earlier run may have left the bob moving.
    bob->physicsObject->SetPosition(6, 0);
    bob->physicsObject->SetLinearVelocity(0, 0);
    int n = 0;
    float rest = PhysicsJoint_GetValue(j, 15);
    bool above = JointLength(j) > rest;
    float lowest = JointLength(j);
    for (int i = 0; i < 60; ++i) {
      World()->Update(30, false);
      float len = JointLength(j);
      lowest = std::min(lowest, len);
      // A crossing counts only once the length is more than 0.05 past the rest length on the
      // opposite side. Starting above a rest of 4, it has to drop below 3.95 and then rise over
      // 4.05 to count again, so small jitter around the rest length adds nothing.
      if ((len > rest + 0.05f) != above && std::fabs(len - rest) > 0.05f) {
        above = !above;
        ++n;
      }
      EXPECT_TRUE(std::isfinite(len));
    }
    return std::make_pair(n, lowest);
  };
  // A rod: pulled back to its length and held there.
  auto rod = crossings();
  EXPECT_EQ(rod.first, 0);
  EXPECT_NEAR(JointLength(j), 4.0f, 0.05f);
  // A 1 Hz spring without damping swings through its rest length about
  // four times in two seconds, shrinking well below it.
  PhysicsJoint_SetValue(j, 18, 1);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 18), 1.0f);
  auto spring = crossings();
  EXPECT_GE(spring.first, 3);
  EXPECT_LT(spring.second, 3.0f);
  // A new rest length moves the swing's centre.
  PhysicsJoint_SetValue(j, 15, 5);
  EXPECT_FLOAT_EQ(PhysicsJoint_GetValue(j, 15), 5.0f);
  // Back to a rod at the new length.
  PhysicsJoint_SetValue(j, 18, 0);
  for (int i = 0; i < 30; ++i) World()->Update(30, false);
  EXPECT_NEAR(JointLength(j), 5.0f, 0.05f);
  // A negative frequency is refused.
  std::string out = Captured([&] { PhysicsJoint_SetValue(j, 18, -1); });
  EXPECT_NE(out.find("must not be negative"), std::string::npos);
  EXPECT_EQ(PhysicsJoint_GetValue(j, 18), 0.0f);
}

TEST_F(PhysicsTest, UpdateSpeedAndIterationsAreBounded) {
  struct {
    bool iterations;
    int32_t value;
    bool taken;
  } cases[] = {
      {false, -1, false}, {false, 0, true}, {false, PHYSICS_MAX_UPDATE_SPEED, true},
      {false, PHYSICS_MAX_UPDATE_SPEED + 1, false}, {false, INT32_MAX, false}, {true, 0, false},
      {true, 1, true}, {true, PHYSICS_MAX_ITERATIONS, true}, {true, PHYSICS_MAX_ITERATIONS + 1, false},
  };
  for (const auto& c : cases) {
    // Known values are put back before each case, so a refused setting can be recognised by the
    // old 30 or 10 still being there.
    World()->updateSpeed = 30;
    World()->iterations = 10;
    bool taken = false;
    std::string out = Captured([&] {
      taken = c.iterations ? World()->SetIterations(c.value) : World()->SetUpdateSpeed(c.value);
    });
    EXPECT_EQ(taken, c.taken) << c.iterations << " " << c.value;
    EXPECT_EQ(c.iterations ? World()->iterations : World()->updateSpeed, c.taken ? c.value : (c.iterations ? 10 : 30));
    EXPECT_EQ(out.find("must be between") != std::string::npos, !c.taken) << out;
  }
  // A room faster than the bound gives a world at the bound.
  CPhysicsWorld fast(0.1f, 5000);
  // The constructor limits a speed that is too high, whereas SetUpdateSpeed refuses it and keeps
  // the old value.
  EXPECT_EQ(fast.updateSpeed, PHYSICS_MAX_UPDATE_SPEED);
}

TEST_F(PhysicsTest, ZeroSpeedsGiveNoInfinities) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(40, 0, 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), a, 0, 0), 0);
  ASSERT_GE(World()->BindFixture(Box(8, 8, 1), b, 0, 0), 0);
  CPhysicsJoint* j = PhysicsJoint_Find(World()->CreateDistanceJoint(a->physicsObject, b->physicsObject, 0, 0, 40, 0,
                                                                    false));
  ASSERT_NE(j, nullptr);
  a->physicsObject->SetLinearVelocity(3, 0);
  Runner_RegisterVariables();
  auto read = [&](const char* name) {
    ScriptValue v = {};
    EXPECT_TRUE(Variable_GetValue(a, Variable_BuiltIn_Find(name), 0, &v)) << name;
    return v.real;
  };
  World()->updateSpeed = 0;
  float x = a->physicsObject->body->GetPosition().x;
  World()->Update(30, false);  // no sub-step
  EXPECT_EQ(a->physicsObject->body->GetPosition().x, x);
  // With an update speed of 0 there is no step length to divide by, so these fields must answer 0
  // instead of an infinity.
  for (int field : {4, 5, 6}) EXPECT_EQ(PhysicsJoint_GetValue(j, field), 0.0f) << field;
  room_->speed = 0;
  // The phy_speed variables are in pixels per room step, which means dividing by the room speed.
  // At speed 0 they answer 0 even though the body still has its velocity of 3.
  World()->Update(0, false);
  for (const char* name : {"phy_speed_x", "phy_speed_y", "phy_speed"}) EXPECT_EQ(read(name), 0.0) << name;
  room_->speed = 30;
  // The velocity was never lost, as neither update took a step: 3 / 0.1 is 30 pixels a second, or
  // 1 pixel in each of 30 steps.
  EXPECT_NEAR(read("phy_speed_x"), 1.0, 1e-5);  // 3 m/s at 0.1 m a pixel, 30 steps a second
  Variable_BuiltIn_Free();
}

}  // namespace
