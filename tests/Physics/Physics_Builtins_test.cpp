/*
 * Drives the physics built-ins by name, as a program would, and checks results both through other
 * built-ins and directly in the physics world. Each test gets a fresh function table, four objects
 * and a room with a world at 0.1 metres a pixel, so 100 pixels are 10 metres. The first tests
 * cover registration, reports for missing or bad arguments, bodies and joints; the particle tests
 * build on the same fixture. Reports are read from the console text, which tests clear when a
 * later check must see only its own message. Particle deletions take effect at a world step, so
 * counts are read after World()->Update.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Instance/Instance_Class.h"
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
#include "Files/Support/DS_List.h"
#include "Files/Variable/Variable_List.h"
#include "Physics/PhysicsRoom.h"
#include "support/DsTest.h"

namespace {

// Has two uses: as an argument the built-ins must refuse, and as an expected result meaning that
// the result is not checked.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kNoWorld = "The current room does not have a physics world representation";

// A room of speed 30 with a world at 0.1 metres per pixel and four objects.
// Built-ins are called by name through the function table.
class PhysicsBuiltinsTest : public DsTest {
 protected:
  static void SetUpTestSuite() {
    DsTest::SetUpTestSuite();
    // Done once for the suite, before any test places an instance.
    CInstance_Hash_Init();
    // Teardown empties the buffer table: start from an empty one, whatever earlier suites left.
    Buffer_FreeAll();
  }

  void SetUp() override {
    DsTest::SetUp();
    // The table is emptied first so that the physics built-ins get ids from 0. The registration
    // test compares those ids with positions in kEntries.
    Function_FreeTable();
    InitPhysicsFunctions();
    Physics_InstallAssertHandler();
    PhysicsRoom_MakeObjects(4, true);
    room_ = PhysicsRoom_Open();
  }

  void TearDown() override {
    // Closing the room also frees the instances, fixtures, joints, objects and sprites, so it
    // comes before the buffers and the function table go.
    PhysicsRoom_Close(room_);
    Buffer_FreeAll();
    Function_FreeTable();
    DsTest::TearDown();
  }

  // Reads the pointer from the room each time, because tests delete and replace the world. A
  // pointer kept across DropWorld would be dangling.
  CPhysicsWorld* World() { return room_->physicsWorld; }

  // Clears the pointer as well, since the built-ins must see a room without a world and not a
  // freed one.
  void DropWorld() {
    delete room_->physicsWorld;
    room_->physicsWorld = nullptr;
  }

  // Ids count up from 100000, well above the object indices 0 to 3, so an argument naming an
  // instance cannot be mistaken for an object.
  CInstance* Make(float x, float y, int32_t object) { return PlaceInstance(room_, nextId_++, object, x, y); }

  // Calls a built-in by name; `start` is the result value before the call.
  Val Do(const char* name, CInstance* self, std::initializer_list<Val> args, double start = 0) {
    Val result(start);
    // An unknown name skips the call and returns `start` unchanged. Tests that need certainty look
    // the routine up themselves and assert that it is not null.
    if (BuiltinRoutine r = RoutineNamed(name)) CallRoutineInto(&result, r, args, self);
    return result;
  }

  // A dynamic 20 x 20 pixel box bound to a new instance.
  CInstance* BoxBody(float x, float y, int32_t object, double density = 1) {
    CInstance* inst = Make(x, y, object);
    double f = Do("physics_fixture_create", nullptr, {}).Real();
    // The box shape takes half sizes, so 10 and 10 give 20 by 20 pixels.
    Do("physics_fixture_set_box_shape", nullptr, {f, 10, 10});
    Do("physics_fixture_set_density", nullptr, {f, density});
    // Target -1 binds to the calling instance. The returned 0 is the index of the new fixture on
    // that body, the same index physics_get_density and physics_remove_fixture take.
    EXPECT_EQ(Do("physics_fixture_bind", inst, {f, -1}).Real(), 0);
    // The fixture made above is only a template: the body keeps what was bound to it after the
    // template is deleted.
    Do("physics_fixture_delete", nullptr, {f});
    return inst;
  }

  CRoom* room_ = nullptr;
  // Each test runs on a new fixture object, so its first instance has id 100000. The case table
  // for missing objects relies on that number.
  int32_t nextId_ = 100000;
};

// The calling surface in registration order: ids are positions in this list.
struct SEntry {
  const char* name;
  // The count given at registration, as Function_GetArgCount returns it.
  int32_t args;
};
// A new, removed or moved registration needs the same edit at the same place here, because both
// the position and the total are compared. physics_fixture_create, for example, is the seventh
// entry and must have id 6.
const SEntry kEntries[] = {
    {"physics_world_create", 1}, {"physics_world_gravity", 2},
    {"physics_world_update_speed", 1}, {"physics_world_update_iterations", 1},
    {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
    {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1},
    {"physics_fixture_set_awake", 2}, {"physics_fixture_set_density", 2},
    {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
    {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
    {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
    {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3},
    {"physics_fixture_set_edge_shape", 5}, {"physics_fixture_set_polygon_shape", 1},
    {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3},
    {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4},
    {"physics_fixture_delete", 1},
    {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
    {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4},
    {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1},
    {"physics_mass_properties", 4}, {"physics_draw_debug", 0},
    {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
    {"physics_get_friction", 1}, {"physics_get_density", 1},
    {"physics_get_restitution", 1}, {"physics_set_friction", 2},
    {"physics_set_density", 2}, {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8},
    {"physics_joint_revolute_create", 11}, {"physics_joint_prismatic_create", 13},
    {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8},
    {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2},
    {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1},
    {"physics_particle_create", 8}, {"physics_particle_delete", 1},
    {"physics_particle_delete_region_circle", 3}, {"physics_particle_delete_region_box", 4},
    {"physics_particle_delete_region_poly", 1}, {"physics_particle_set_flags", 2},
    {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0},
    {"physics_particle_get_data", 2},
    // Listed with 2 arguments, but it needs index, buffer and data flags.
    {"physics_particle_get_data_particle", 3},
    {"physics_particle_group_begin", 12}, {"physics_particle_group_circle", 2},
    {"physics_particle_group_box", 3}, {"physics_particle_group_polygon", 1},
    {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 1},
    {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1},
    {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
    {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
    {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
    {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
    {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1},
    {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
    {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
    {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
    {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0},
    {"physics_particle_get_gravity_scale", 0}, {"physics_particle_set_max_count", 1},
    {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
    {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
};

TEST_F(PhysicsBuiltinsTest, RegisteredInOrderWithTheirCounts) {
  // An assertion, not an expectation: the loop indexes kEntries by the registered count and would
  // run past the array if there were more functions than entries.
  ASSERT_EQ(g_BuiltinFunctionCount, int32_t(sizeof(kEntries) / sizeof(kEntries[0])));
  for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
    SCOPED_TRACE(kEntries[i].name);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(kEntries[i].name, &id));
    EXPECT_EQ(id, i);
    EXPECT_EQ(Function_GetArgCount(id), kEntries[i].args);
    EXPECT_NE(Function_GetRoutine(id), nullptr);
  }
}

TEST_F(PhysicsBuiltinsTest, MissingRoomWorldBodyFixtureAndJointAreReported) {
  struct Case {
    const char* name;
    std::vector<double> args;
    int room;  // 0 no room, 1 room without a world, 2 room with a world
    std::string message;
    double result;  // the result after the call (the caller's 7 when left alone)
  };
  // Fixture 1 and instance 100000 exist, while fixture 99, joint 42, buffer 77, list 55 and any
  // instance of object 3 do not. A result of 7 means the built-in left the caller's value alone;
  // -1 or 0 was written by it. The messages are literal text and their prefix can differ from the
  // name called, as in physics_particle_data().
  const Case cases[] = {
      {"physics_world_gravity", {0, 10}, 0, "No room is available to create a physics world for", 7},
      {"physics_world_create", {0.1}, 0, "No room is available to create a physics world for", 7},
      {"physics_world_gravity", {0, 10}, 1, kNoWorld, 7},
      {"physics_world_update_speed", {60}, 1, kNoWorld, 7},
      {"physics_pause_enable", {1}, 1, "physics_pause_enable() " + kNoWorld, 7},
      {"physics_fixture_bind", {1, -1}, 1, "Cannot bind a fixture if no physics world exists for the current room",
       -1},
      {"physics_fixture_set_circle_shape", {1, 8}, 1, kNoWorld, 7},
      {"physics_fixture_set_density", {99, 1}, 2, "The physics fixture does not exist", 7},
      {"physics_fixture_bind", {99, -1}, 2, "The physics fixture does not exist", -1},
      {"physics_get_density", {0}, 2, "The instance does not have an associated physics representation", -1},
      {"physics_set_friction", {0, 1}, 2, "The instance does not have an associated physics representation", 0},
      {"physics_apply_torque", {5}, 2, "The instance does not have an associated physics representation", 7},
      {"physics_test_overlap", {0, 0, 0, -3}, 2, "The instance does not have an associated physics representation",
       0},
      {"physics_joint_get_value", {42, 0}, 2, "A joint does not exist", 7},
      {"physics_joint_enable_motor", {42, 1}, 2, "A joint does not exist", 7},
      {"physics_joint_delete", {42}, 1, kNoWorld, 7},
      {"physics_joint_distance_create", {3, -1, 0, 0, 0, 0, 0}, 2, "Unable to find instance: 3", -1},
      {"physics_joint_weld_create", {-1, 100000, 0, 0, 0, 0, 0, 0}, 1, kNoWorld, -1},
      {"physics_joint_rope_create", {-1, 100000, 0, 0, 0, 0, 5, 0}, 2,
       "physics_rope_distance_create: An instance does not have an associated physics representation", -1},
      {"physics_particle_count", {}, 1, "physics_particle_count() " + kNoWorld, -1},
      {"physics_particle_get_data", {0, 2}, 1, "physics_particle_data() " + kNoWorld, -1},
      {"physics_particle_get_max_count", {}, 1, "physics_particle_max_count() " + kNoWorld, -1},
      {"physics_particle_group_end", {0}, 0, "physics_particle_group_end() " + kNoWorld, -1},
      {"physics_particle_get_data", {77, 2}, 2, "Illegal Buffer Index", -1},
      {"physics_particle_delete_region_poly", {55}, 2, "Data structure with index does not exist.", 7},
  };
  Do("physics_fixture_create", nullptr, {});  // fixture 1, with no shape
  // Has to be the first instance made, since the weld and rope cases name it as 100000. Neither
  // instance gets a body, so the worlds dropped in the loop leave no instance holding a freed one.
  CInstance* caller = Make(0, 0, 0);
  Make(0, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the global pointer is cleared. room_ still owns the room, and the pointer is put back
    // after the call.
    if (c.room == 0) Run_CurrentRoom = nullptr;
    if (c.room == 1) DropWorld();
    BuiltinRoutine fn = RoutineNamed(c.name);
    ASSERT_NE(fn, nullptr);
    Val result(7);
    CallRoutineInto(&result, fn, std::vector<Val>(c.args.begin(), c.args.end()), caller);
    EXPECT_EQ(result.Real(), c.result);
    EXPECT_NE(ConsoleText().find(c.message), std::string::npos) << ConsoleText();
    // Several cases expect the same message, so text left from one would let the next pass without
    // a report.
    ConsoleText().clear();
    Run_CurrentRoom = room_;
    // A new world with the fixture's usual scale and speed, so that each case starts from the same
    // state whatever the one before it removed.
    if (room_->physicsWorld == nullptr) room_->physicsWorld = CPhysicsWorld::Create(0.1f, 30);
  }
  // Deleting a fixture that never existed says nothing.
  Do("physics_fixture_delete", nullptr, {12345});
  EXPECT_EQ(ConsoleText(), "");
}

TEST_F(PhysicsBuiltinsTest, WorldCreateKeepsTheWorldAndChangesItsScale) {
  CPhysicsWorld* before = World();
  // Changed after the world was made at speed 30, so the 60 read back shows that the call takes
  // the room's current speed.
  room_->speed = 60;
  Do("physics_world_create", nullptr, {0.5});
  EXPECT_EQ(World(), before);
  EXPECT_FLOAT_EQ(World()->scale, 0.5f);
  EXPECT_EQ(World()->updateSpeed, 60);
  DropWorld();
  Do("physics_world_create", nullptr, {0.2});
  ASSERT_NE(World(), nullptr);
  // A world made by the built-in starts with gravity 10 along positive y, which is down in room
  // coordinates.
  EXPECT_FLOAT_EQ(World()->world->GetGravity().y, 10.0f);
  Do("physics_world_update_iterations", nullptr, {6.5});  // ties to even
  EXPECT_EQ(World()->iterations, 6);
  Do("physics_pause_enable", nullptr, {0.6});
  EXPECT_TRUE(World()->paused);
}

TEST_F(PhysicsBuiltinsTest, BodiesThroughTheirBuiltins) {
  CInstance* a = BoxBody(100, 100, 0, 2);
  EXPECT_FLOAT_EQ(float(Do("physics_get_density", a, {0}).Real()), 2.0f);
  // A body without such a fixture gives 0 here, while an instance with no body at all gives -1 and
  // a report.
  EXPECT_EQ(Do("physics_get_density", a, {5}).Real(), 0);  // index not in the table
  Do("physics_set_friction", a, {0, 0.75});
  EXPECT_FLOAT_EQ(float(Do("physics_get_friction", a, {0}).Real()), 0.75f);

  b2Body* body = a->physicsObject->body;
  // Put to sleep first, so that being awake afterwards can only come from the impulse.
  body->SetAwake(false);
  // Applied at the body's own position with only a y part of 4, hence the positive y velocity.
  Do("physics_apply_impulse", a, {100, 100, 0, 4});
  EXPECT_TRUE(body->IsAwake());
  EXPECT_GT(body->GetLinearVelocity().y, 0.0f);

  // Only the caller has a body: -3 tests it against itself.
  EXPECT_EQ(Do("physics_test_overlap", a, {100, 100, 0, -3}).Real(), 1);
  EXPECT_EQ(Do("physics_test_overlap", a, {100, 100, 0, 0}).Real(), 1);
  // The test places the caller's box at the given position, not where its body is. At (500, 500)
  // it is 400 pixels away on each axis from the body at (100, 100).
  EXPECT_EQ(Do("physics_test_overlap", a, {500, 500, 0, -1}).Real(), 0);
  EXPECT_EQ(Do("physics_test_overlap", a, {100, 100, 0, 123456}).Real(), 0);
  EXPECT_NE(ConsoleText().find("physics_test_overlap:   is not valid."), std::string::npos);

  // The three results tell the cases apart: 1 for a removed fixture, 0 when the body has none at
  // that index any more, and -1 with a report for an unknown instance.
  EXPECT_EQ(Do("physics_remove_fixture", nullptr, {a->id, 0}).Real(), 1);
  EXPECT_EQ(Do("physics_remove_fixture", nullptr, {a->id, 0}).Real(), 0);
  EXPECT_EQ(Do("physics_remove_fixture", nullptr, {999999, 0}).Real(), -1);
  EXPECT_NE(ConsoleText().find("  is not valid."), std::string::npos);
}

TEST_F(PhysicsBuiltinsTest, JointsThroughTheirBuiltins) {
  CInstance* a = BoxBody(100, 100, 0);
  CInstance* b = BoxBody(140, 100, 1);
  // Argument 0 as an object index takes that object's first instance.
  double rev = Do("physics_joint_revolute_create", b, {0, -1, 120, 100, -45, 45, 1, 0, 0, 0, 0}).Real();
  // The id is used to find the joint and the result is dereferenced at once, so a failed creation
  // must end the test here.
  ASSERT_GE(rev, 1);
  b2RevoluteJoint* rj = static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(int32_t(rev))->joint);
  // The caller is b, passed as -1 in second place, while object 0 resolves to a. Body A being a's
  // body shows that the argument order is kept.
  EXPECT_EQ(rj->GetBodyA(), a->physicsObject->body);
  // Limits are given in degrees and stored in radians: -45 becomes -PI / 4, with its sign
  // unchanged.
  EXPECT_NEAR(Box2D->RevoluteJoint_GetLowerLimit(rj), -PHYSICS_PI / 4, 1e-6);
  double dist = Do("physics_joint_distance_create", a, {-1, double(b->id), 100, 100, 140, 100, 0}).Real();
  ASSERT_GE(dist, 1);
  // A Box2D gear joins revolute or prismatic joints only, so the distance joint is refused
  // although both ids exist. The next call fails for another reason, an id that names no joint.
  EXPECT_EQ(Do("physics_joint_gear_create", a, {-1, double(b->id), rev, dist, 1}).Real(), -1);
  EXPECT_EQ(Do("physics_joint_gear_create", a, {-1, double(b->id), rev, 999, 1}).Real(), -1);
  EXPECT_NE(ConsoleText().find("A joint does not exist"), std::string::npos);
  // Starts from 5, so the 0 must have been written by the built-in.
  EXPECT_EQ(Do("physics_joint_get_value", nullptr, {dist, 7}, 5).Real(), 0);  // no motor on a distance joint
  Do("physics_joint_delete", nullptr, {dist});
  EXPECT_EQ(PhysicsJoint_Find(int32_t(dist)), nullptr);
}

// NaN and out-of-range arguments are refused with a report, never passed on.
TEST_F(PhysicsBuiltinsTest, NonFiniteArgumentsAreRefused) {
  CInstance* a = BoxBody(100, 100, 0);
  CInstance* b = BoxBody(140, 100, 1);
  // Has no body, so in the bind_ext case the NaN offset is what stands in the way and not an
  // earlier binding.
  CInstance* bare = Make(300, 300, 2);
  double f = Do("physics_fixture_create", nullptr, {}).Real();
  // Gives the fixture a shape, so that binding it is not refused for lack of one.
  Do("physics_fixture_set_circle_shape", nullptr, {f, 4});
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;  // NaN: not checked
  };
  // Besides NaN, infinity and negative sizes, the table holds finite arguments that make no valid
  // joint: revolute limits of 45 to -45, lower above upper, and a prismatic joint whose axis is
  // (0, 0).
  const Case cases[] = {
      {"physics_world_create", {kNaN}, kNaN},
      {"physics_world_create", {-1}, kNaN},
      {"physics_world_gravity", {kNaN, 0}, kNaN},
      {"physics_fixture_set_density", {f, kNaN}, kNaN},
      {"physics_fixture_set_density", {f, -1}, kNaN},
      {"physics_fixture_set_friction", {f, kNaN}, kNaN},
      {"physics_fixture_set_linear_damping", {f, -2}, kNaN},
      {"physics_fixture_bind_ext", {f, double(bare->id), kNaN, 0}, -1},
      {"physics_fixture_add_point", {kNaN, 0, 0}, kNaN},
      {"physics_apply_force", {kNaN, 0, 1, 1}, kNaN},
      {"physics_apply_torque", {std::numeric_limits<double>::infinity()}, kNaN},
      {"physics_mass_properties", {kNaN, 0, 0, 1}, kNaN},
      {"physics_set_density", {0, kNaN}, 0},
      {"physics_joint_distance_create", {-1, double(b->id), kNaN, 0, 0, 0, 0}, -1},
      {"physics_joint_revolute_create", {-1, double(b->id), 0, 0, 45, -45, 1, 0, 0, 0, 0}, -1},
      {"physics_joint_prismatic_create", {-1, double(b->id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
      {"physics_joint_distance_create", {kNaN, double(b->id), 0, 0, 0, 0, 0}, -1},
      {"physics_particle_create", {0, kNaN, 0, 0, 0, 0, 1, 0}, -1},
      {"physics_particle_set_radius", {kNaN}, kNaN},
      {"physics_particle_set_radius", {0}, kNaN},
      {"physics_particle_set_density", {-1}, kNaN},
      {"physics_particle_set_max_count", {-3}, kNaN},
      {"physics_particle_delete_region_circle", {kNaN, 0, 5}, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltinRoutine fn = RoutineNamed(c.name);
    ASSERT_NE(fn, nullptr);
    Val result(7);
    CallRoutineInto(&result, fn, std::vector<Val>(c.args.begin(), c.args.end()), a);
    // NaN never compares equal, not even to itself, so it must be tested with isnan before
    // EXPECT_EQ is used.
    if (!std::isnan(c.result)) {
      EXPECT_EQ(result.Real(), c.result);
    }
    // Any report will do, which makes clearing the text after each case essential.
    EXPECT_NE(ConsoleText(), "") << "no report";
    ConsoleText().clear();
  }
  // None of the refused values may have been stored: the scale is still the one the room was
  // opened with, and no particle was made.
  EXPECT_FLOAT_EQ(World()->scale, 0.1f);
  EXPECT_EQ(World()->particles->GetParticleCount(), 0);
  // A NaN that had reached a body would spread to the instance positions once the world steps, so
  // a few steps are run before they are checked.
  for (int i = 0; i < 5; ++i) World()->Update(30, false);
  EXPECT_TRUE(std::isfinite(a->x) && std::isfinite(a->y));
  // Ids that round outside the table name nothing.
  EXPECT_EQ(Do("physics_get_density", a, {1e300}).Real(), 0);
  Do("physics_particle_delete", nullptr, {kNaN});
  EXPECT_EQ(Do("physics_particle_group_get_mass", nullptr, {kNaN}).Real(), 0);
}

// --- Particles

class PhysicsParticlesTest : public PhysicsBuiltinsTest {
 protected:
  // A group of the given shape made through the built-ins; its slot.
  double BoxGroup(double x, double y, double hw, double hh, int category = 0, double groupFlags = 0) {
    // The three calls must come in this order: begin opens the definition, the box gives it a
    // shape, and end makes the group and returns its slot, or -1 when it is refused.
    Do("physics_particle_group_begin", nullptr, {0, groupFlags, x, y, 0, 0, 0, 0, 0x0000FF, 1, 1, category});
    Do("physics_particle_group_box", nullptr, {hw, hh});
    return Do("physics_particle_group_end", nullptr, {}).Real();
  }
  // Starts at 256 bytes and may grow. With positions of 8 bytes a particle it is full after 32
  // particles.
  int32_t NewBuffer() { return Buffer_Create(256, eBuffer_Grow, 1); }
  float ReadF32(IBuffer* b, int32_t at) {
    // Copied with memcpy because a byte offset need not be aligned for a float. The data pointer
    // is read from the buffer on each call, so growth between reads does not matter.
    float f;
    std::memcpy(&f, b->data + at, 4);
    return f;
  }
  uint32_t ReadU32(IBuffer* b, int32_t at) {
    uint32_t u;
    std::memcpy(&u, b->data + at, 4);
    return u;
  }
};

TEST_F(PhysicsParticlesTest, ParticleCreatedInPixelsReadsBackThroughABuffer) {
  double i = Do("physics_particle_create", nullptr, {4, 100, 50, 10, 0, 0x0000FF, 1, 7}).Real();
  ASSERT_EQ(i, 0);
  CParticleSystem* ps = World()->particles;
  // 100 and 50 pixels at 0.1 metres a pixel are stored as 10 and 5 metres. The built-ins turn them
  // back into pixels when the data is written to a buffer.
  EXPECT_FLOAT_EQ(ps->GetPositionBuffer()[0].x, 10.0f);
  EXPECT_FLOAT_EQ(ps->GetPositionBuffer()[0].y, 5.0f);
  // Red is the low byte of the colour argument, and an alpha of 1 is stored as 255.
  EXPECT_EQ(ps->GetColourBuffer()[0].r, 255);
  EXPECT_EQ(ps->GetColourBuffer()[0].a, 255);
  EXPECT_EQ(ps->GetUserDataBuffer()[0], 7);
  EXPECT_EQ(Do("physics_particle_count", nullptr, {}).Real(), 1);

  int32_t buf = NewBuffer();
  IBuffer* b = Buffer_Get(buf);
  // A start other than 0 shows that the data is written from the buffer's current position.
  b->Seek(0, 8);
  // The bits choose the fields, which follow each other without gaps: flags at 8, position at 12,
  // velocity at 20, colour at 28 and the category at 32. The result stays -1 although the data is
  // written.
  EXPECT_EQ(Do("physics_particle_get_data", nullptr, {buf, 1 | 2 | 4 | 8 | 16}).Real(), -1);
  EXPECT_EQ(b->position, 8);  // the position does not move
  EXPECT_EQ(ReadU32(b, 8), 4u);
  EXPECT_FLOAT_EQ(ReadF32(b, 12), 100.0f);
  EXPECT_FLOAT_EQ(ReadF32(b, 16), 50.0f);
  EXPECT_FLOAT_EQ(ReadF32(b, 20), 10.0f);
  EXPECT_EQ(ReadU32(b, 28), 0xFFFF0000u);  // alpha and red above, green and blue 0
  EXPECT_EQ(ReadU32(b, 32), 7u);
  // One particle alone, and indices outside the particles write nothing.
  b->Seek(0, 0);
  Do("physics_particle_get_data_particle", nullptr, {0, buf, 2});
  EXPECT_FLOAT_EQ(ReadF32(b, 0), 100.0f);
  // Wipes the 100 written just before, so that any write by the two calls with bad indices would
  // show.
  std::memset(b->data, 0, 64);
  Do("physics_particle_get_data_particle", nullptr, {1, buf, 2});
  Do("physics_particle_get_data_particle", nullptr, {-1, buf, 2});
  EXPECT_EQ(ReadU32(b, 0), 0u);
}

TEST_F(PhysicsParticlesTest, GroupSlotsAreReusedAndGrow) {
  Do("physics_particle_set_radius", nullptr, {5});
  EXPECT_EQ(BoxGroup(100, 100, 10, 10), 0);
  EXPECT_EQ(World()->groupsUsed, 1);
  EXPECT_EQ(BoxGroup(200, 100, 10, 10), 1);
  EXPECT_EQ(World()->groupsUsed, 2);
  EXPECT_EQ(BoxGroup(300, 100, 10, 10), 2);
  // Taken while all three groups exist, so that the drop after the deletion can be compared with
  // the count of slot 1 alone.
  int32_t before = World()->particles->GetParticleCount();
  int32_t second = int32_t(Do("physics_particle_group_count", nullptr, {1}).Real());
  EXPECT_GT(second, 0);
  Do("physics_particle_group_delete", nullptr, {1});
  // The deleted group's particles are removed by this step, and its slot becomes free again.
  World()->Update(30, false);
  EXPECT_EQ(World()->particles->GetParticleCount(), before - second);
  // The free slot 1 is taken before the table grows. The group after it finds no gap and gets slot
  // 3, which brings groupsUsed to 4.
  EXPECT_EQ(BoxGroup(400, 100, 10, 10), 1);
  EXPECT_EQ(BoxGroup(500, 100, 10, 10), 3);
  EXPECT_EQ(World()->groupsUsed, 4);
  EXPECT_EQ(Do("physics_particle_group_count", nullptr, {4}).Real(), 0);
}

TEST_F(PhysicsParticlesTest, GroupPolygonKeepsEightPointsAndRefusesTooFew) {
  Do("physics_particle_group_begin", nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
  Do("physics_particle_group_polygon", nullptr, {});
  Do("physics_particle_group_add_point", nullptr, {0, 0});
  Do("physics_particle_group_add_point", nullptr, {40, 0});
  // Two points enclose no area, so the end is refused. The definition stays open, and the points
  // added below continue the same polygon.
  EXPECT_EQ(Do("physics_particle_group_end", nullptr, {}).Real(), -1);
  EXPECT_NE(ConsoleText(), "");
  for (int k = 2; k < 9; ++k) {
    // Steps of 360 / 9 = 40 degrees, from 80 to 320, on a circle of radius 40.
    double a = 2 * 3.14159265 * k / 9;
    Do("physics_particle_group_add_point", nullptr, {40 * std::cos(a), 40 * std::sin(a)});
  }
  // Two points from before and seven from the loop make nine. A Box2D polygon holds eight by
  // default, and the last point is dropped.
  EXPECT_EQ(static_cast<b2PolygonShape*>(World()->groupShape)->m_count, 8);
  // The refused attempt used no slot, so the first group made is 0.
  EXPECT_EQ(Do("physics_particle_group_end", nullptr, {}).Real(), 0);
  EXPECT_GT(Do("physics_particle_group_count", nullptr, {0}).Real(), 0);
}

TEST_F(PhysicsParticlesTest, RegionDeletesUseTheirShapes) {
  // A row of particles at x = 0, 10, ..., 90 on y = 0.
  auto row = [&] {
    for (int x = 0; x < 100; x += 10) Do("physics_particle_create", nullptr, {0, x, 0, 0, 0, 0, 1, 0});
  };
  // Deleted particles keep their indices until the world steps.
  Do("physics_world_gravity", nullptr, {0, 0});
  // Steps the world before counting, because a plain count still includes deleted particles, as
  // the check for 10 after the circle shows.
  auto count = [&] {
    World()->Update(30, false);
    return int32_t(Do("physics_particle_count", nullptr, {}).Real());
  };
  row();
  Do("physics_particle_delete_region_circle", nullptr, {0, 0, 15});
  EXPECT_EQ(Do("physics_particle_count", nullptr, {}).Real(), 10);
  EXPECT_EQ(count(), 8);  // 0 and 10 gone
  // The box is given by its centre and half sizes: x from 45 to 55 takes only the particle at 50.
  Do("physics_particle_delete_region_box", nullptr, {50, 0, 5, 5});
  EXPECT_EQ(count(), 7);
  // Index 0 now belongs to one of the particles that are left, since the earlier steps removed the
  // one made first.
  Do("physics_particle_delete", nullptr, {0});
  EXPECT_EQ(count(), 6);
  Do("physics_particle_delete_region_box", nullptr, {0, 0, 1000, 1000});
  EXPECT_EQ(count(), 0);

  // A list of 7 values gives 3 points, the last value ignored.
  row();
  double list = Call(F_DsListCreate, {}).Real();
  // The triangle (-5, -100), (35, 0), (-5, 100) crosses y = 0 from x -5 to 35, so the particles at
  // 0, 10, 20 and 30 go and six stay.
  for (double v : {-5.0, -100.0, 35.0, 0.0, -5.0, 100.0, 1000.0}) Call(F_DsListAdd, {list, v});
  Do("physics_particle_delete_region_poly", nullptr, {list});
  EXPECT_EQ(count(), 6);  // 0 .. 30 lie inside
  // 20 values: only the first 8 points count; the ninth and tenth would take everything.
  Call(F_DsListClear, {list});
  // The first eight points outline x from 40 to 75 and y from -5 to 5, which takes 40, 50, 60 and
  // 70 of the six that are left. Some corners are only 1 pixel apart, just to reach eight.
  const double octagon[] = {40, -5, 75, -5, 75, 5, 74, 5, 73, 5, 72, 5, 71, 5, 40, 5, 1000, 1000, -1000, 1000};
  for (double v : octagon) Call(F_DsListAdd, {list, v});
  Do("physics_particle_delete_region_poly", nullptr, {list});
  EXPECT_EQ(count(), 2);  // 80 and 90 stay
  Call(F_DsListClear, {list});
  Do("physics_particle_delete_region_poly", nullptr, {list});  // empty: nothing
  EXPECT_EQ(count(), 2);
  Call(F_DsListDestroy, {list});
}

TEST_F(PhysicsParticlesTest, GroupsFallOntoBodiesAndStayApart) {
  // Static ground whose top is at y = 300 px.
  CInstance* ground = Make(200, 320, 2);
  // Unlike in BoxBody no density is set, and the body stays where it is.
  double f = Do("physics_fixture_create", nullptr, {}).Real();
  Do("physics_fixture_set_box_shape", nullptr, {f, 400, 20});
  Do("physics_fixture_bind", ground, {f, -1});
  Do("physics_fixture_delete", nullptr, {f});

  // Set before the group is made, because the radius decides how many particles fill the shape.
  Do("physics_particle_set_radius", nullptr, {4});
  double g = BoxGroup(200, 200, 30, 30, 3);
  ASSERT_EQ(g, 0);
  int32_t n = int32_t(Do("physics_particle_group_count", nullptr, {g}).Real());
  ASSERT_GT(n, 20);
  double y0 = Do("physics_particle_group_get_centre_y", nullptr, {g}).Real();
  // 90 steps at 30 a second are 3 seconds, time enough for the group to reach the ground. The
  // unchanged count shows that none were lost on the way.
  for (int step = 0; step < 90; ++step) World()->Update(30, false);
  EXPECT_EQ(Do("physics_particle_group_count", nullptr, {g}).Real(), n);
  EXPECT_GT(Do("physics_particle_group_get_centre_y", nullptr, {g}).Real(), y0 + 20);

  int32_t buf = NewBuffer();
  // Field bit 2 alone writes positions, so particle i has its x at byte i * 8 and its y 4 bytes
  // later.
  Do("physics_particle_group_get_data", nullptr, {g, buf, 2});
  IBuffer* b = Buffer_Get(buf);
  for (int32_t i = 0; i < n; ++i) {
    float x = ReadF32(b, i * 8), y = ReadF32(b, i * 8 + 4);
    ASSERT_TRUE(std::isfinite(x) && std::isfinite(y));
    // Allows 2 pixels of sinking, half the particle radius, below the ground's top at 300.
    EXPECT_LE(y, 300.0f + 2.0f) << "particle " << i << " sank into the ground";
  }
  // Wall particles do not move.
  Do("physics_particle_set_category_flags", nullptr, {3, 4});
  CParticleSystem* ps = World()->particles;
  // A copy, since the step changes the buffer in place and a reference would compare the value
  // with itself.
  b2Vec2 p = ps->GetPositionBuffer()[0];
  World()->Update(30, false);
  EXPECT_EQ(ps->GetPositionBuffer()[0].x, p.x);
  EXPECT_EQ(ps->GetPositionBuffer()[0].y, p.y);
}

TEST_F(PhysicsParticlesTest, JoinMergesRangesAndEmptySlotsFollowDestroyedGroups) {
  Do("physics_particle_set_radius", nullptr, {5});
  // Category 9 marks particles that belong to no group. One comes before group a and another
  // between a and b, so joining has to move particles to make one unbroken range.
  double loose = Do("physics_particle_create", nullptr, {0, 0, 0, 0, 0, 0, 1, 9}).Real();
  ASSERT_EQ(loose, 0);
  double a = BoxGroup(100, 100, 10, 10, 1);
  Do("physics_particle_create", nullptr, {0, 0, 0, 0, 0, 0, 1, 9});
  double b = BoxGroup(300, 100, 10, 10, 2);
  int32_t na = int32_t(Do("physics_particle_group_count", nullptr, {a}).Real());
  int32_t nb = int32_t(Do("physics_particle_group_count", nullptr, {b}).Real());
  Do("physics_particle_group_join", nullptr, {a, b});
  // The second group is merged into the first, and its slot is empty at once, without a step.
  EXPECT_EQ(World()->GetGroup(int32_t(b)), nullptr);
  CParticleGroup* ga = World()->GetGroup(int32_t(a));
  ASSERT_EQ(ga->GetParticleCount(), na + nb);
  // Fetched after the join, which reorders the particles.
  const int32_t* user = World()->particles->GetUserDataBuffer();
  for (int32_t i = ga->GetBufferIndex(); i < ga->GetBufferIndex() + ga->GetParticleCount(); ++i)
    EXPECT_NE(user[i], 9) << "a loose particle inside the joined range";
  // The boxes are equal and centred at x 100 and 300, so the joined centre is midway at 200.
  EXPECT_NEAR(Do("physics_particle_group_get_centre_x", nullptr, {a}).Real(), 200, 1);
  EXPECT_GT(Do("physics_particle_group_get_mass", nullptr, {a}).Real(), 0);

  // Emptied by a region, the group goes at the next step and its slot with it.
  Do("physics_particle_delete_region_box", nullptr, {200, 100, 150, 50});
  World()->Update(30, false);
  EXPECT_EQ(Do("physics_particle_group_count", nullptr, {a}).Real(), 0);
  // The first step removes the particles, and the group itself is looked up only after this second
  // one.
  World()->Update(30, false);
  EXPECT_EQ(World()->GetGroup(int32_t(a)), nullptr);
  EXPECT_EQ(Do("physics_particle_group_get_x", nullptr, {a}).Real(), 0);
  // The region covers x 50 to 350 and y 50 to 150, so the two loose particles at (0, 0) are
  // outside it and remain.
  EXPECT_EQ(Do("physics_particle_count", nullptr, {}).Real(), 2);
}

TEST_F(PhysicsParticlesTest, CountsAndSizesAreBounded) {
  Do("physics_particle_set_max_count", nullptr, {5});
  Do("physics_particle_set_radius", nullptr, {2});
  EXPECT_FLOAT_EQ(float(Do("physics_particle_get_radius", nullptr, {}).Real()), 2.0f);
  double g = BoxGroup(100, 100, 40, 40);
  // The box has room for more, but filling stops at the limit: the group is made with 5 particles
  // and not refused. A single particle beyond the limit gives -1.
  EXPECT_EQ(Do("physics_particle_group_count", nullptr, {g}).Real(), 5);
  EXPECT_EQ(Do("physics_particle_create", nullptr, {0, 0, 0, 0, 0, 0, 1, 0}).Real(), -1);
  Do("physics_particle_set_max_count", nullptr, {3});  // below the particles there are: refused
  EXPECT_EQ(Do("physics_particle_get_max_count", nullptr, {}).Real(), 5);
  Do("physics_particle_set_max_count", nullptr, {0});
  // A shape far larger than the particles is refused instead of filled.
  Do("physics_particle_set_radius", nullptr, {0.001});
  // Drops earlier reports, so that the text found below comes from the refused group.
  ConsoleText().clear();
  // At a radius of 0.001 pixels such a box would need hundreds of millions of particles along one
  // side, so it has to be refused before any filling starts.
  EXPECT_EQ(BoxGroup(0, 0, 1e6, 1e6), -1);
  EXPECT_NE(ConsoleText(), "");
}

}  // namespace
