/*
 * Runs the motion, collision, instance and planner builtins against a small room and checks their
 * answers and the positions they leave. The fixture rebuilds the function, sprite and object
 * tables and the room for every test, and each test places its own instances. Most calls go
 * through Do, which picks the builtin by name and passes the calling instance as self, while some
 * call the Command_ functions directly. Positions, speeds and planner settings carry over from one
 * call to the next, so the order of calls inside a test matters.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Code_Services.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planning.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "support/ObjectWorld.h"
#include "support/DsTest.h"

namespace {

// A 640 x 480 room; object 0 the mover, object 1 a solid 32 x 32 wall,
// object 2 a non-solid marker. Sprites have their origin at the top left.
class MotionRoomTest : public DsTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  void SetUp() override {
    DsTest::SetUp();
    Function_FreeTable();
    InitGameFunctions();
    Sprite_Init();
    CSprite* sp = Sprite_Get(Sprite_CreateEmpty());
    sp->width = sp->height = 32;
    sp->bboxLeft = sp->bboxTop = 0;
    // The box edges are inclusive: 0 to 31 is 32 pixels, so an instance at x 68 covers 68..99.
    sp->bboxRight = sp->bboxBottom = 31;
    sp->frameCount = 1;
    Object_InitTable();
    // All three objects share sprite 0, so every instance has the same 32 x 32 box and tests can
    // work out contacts from positions alone.
    for (int i = 0; i < 3; ++i) Object_Get(Object_Add())->spriteIndex = 0;
    Object_Get(1)->flags |= OBJECT_FLAG_SOLID;
    room_ = new CRoom();
    room_->width = 640;
    room_->height = 480;
    Run_SetCurrentRoom(room_);
    // PlannersAndGeometry depends on these values and later overwrites them, so they are set again
    // before every test.
    Command_MpPotentialSettings(30, 10, 3, true);
  }
  void TearDown() override {
    FreeRoomAndObjectWorld(room_);
    Function_FreeTable();
    DsTest::TearDown();
  }
  // Ids count up from 100001 in order of creation.
  CInstance* Make(int32_t obj, float x, float y) { return PlaceInstance(room_, nextId_++, obj, x, y); }
  Val Do(const char* name, CInstance* self, std::initializer_list<Val> args) { return CallNamed(name, args, self); }
  CRoom* room_ = nullptr;
  int32_t nextId_ = 100001;
};

// A builtin added or dropped before index 48 shifts instance_find; a later one shifts the last
// name or the count.
TEST_F(MotionRoomTest, RegistersTheAreaInOrder) {
  EXPECT_EQ(g_BuiltinFunctionCount, 91);
  EXPECT_STREQ(Function_GetName(0), "move_random");
  EXPECT_STREQ(Function_GetName(48), "instance_find");
  EXPECT_STREQ(Function_GetName(90), "rectangle_in_circle");
  EXPECT_EQ(Function_GetRoutine(12), Function_GetRoutine(13));  // move_bounce and move_bounce_solid
}

TEST_F(MotionRoomTest, PlacesAndContacts) {
  CInstance* me = Make(0, 0, 100);
  CInstance* wall = Make(1, 100, 100);
  Make(2, 300, 300);
  // At x 90 the box covers 90..121 and overlaps the wall at 100..131.
  EXPECT_EQ(Do("place_free", me, {90, 100}).Real(), 0);
  EXPECT_EQ(Do("place_free", me, {300, 300}).Real(), 1);
  // place_free passed at this same spot because the marker is not solid; place_empty counts it all
  // the same.
  EXPECT_EQ(Do("place_empty", me, {300, 300}).Real(), 0);
  EXPECT_EQ(Do("place_meeting", me, {90, 100, 1}).Real(), 1);
  EXPECT_EQ(me->x, 0);  // the test moves self back
  EXPECT_EQ(Do("instance_place", me, {90, 100, -3}).Real(), wall->id);
  // A distance of 0 sets no tight limit: the mover travels 68 pixels to the wall.
  Do("move_contact_solid", me, {0, 0});
  EXPECT_EQ(me->x, 68);  // box 68..99 touches the wall at 100
  Do("move_contact_solid", me, {0, 5});
  EXPECT_EQ(me->x, 68);
  // Starting inside: move_contact moves out along the direction.
  me->SetPosition(90, 100);
  // From 90 it backs out 22 pixels to the left, stopping at the first position clear of the wall.
  Do("move_contact", me, {180});
  EXPECT_EQ(me->x, 68);
  EXPECT_EQ(Command_MoveOutside(me, 180, 0, false), true);
}

TEST_F(MotionRoomTest, Bounces) {
  CInstance* me = Make(0, 60, 100);
  Make(1, 100, 100);
  me->SetHSpeed(10);
  me->SetVSpeed(0);
  // The box is at 60..91, so a further 10 pixels would reach 101 and enter the wall at 100; that
  // is why hspeed is reversed.
  Do("move_bounce_solid", me, {0});
  EXPECT_EQ(me->hspeed, -10);
  // Advanced bounce straight into the wall turns round.
  me->SetPosition(60, 100);
  me->SetDirection(0);
  me->SetSpeed(10);
  Do("move_bounce_all", me, {1});
  EXPECT_NEAR(me->direction, 180, 0.001);
}

TEST_F(MotionRoomTest, CollisionQueriesAndDistances) {
  CInstance* me = Make(0, 0, 0);
  CInstance* wall = Make(1, 100, 0);
  EXPECT_EQ(Do("collision_point", me, {110, 10, 1, 0, 0}).Real(), wall->id);
  // The point lies in self's own box, but the last argument leaves self out, so the answer is -4,
  // no instance.
  EXPECT_EQ(Do("collision_point", me, {10, 10, -1, 0, 1}).Real(), -4);
  // The centre is outside the wall, yet 95 + 6 = 101 reaches past its left edge at 100.
  EXPECT_EQ(Do("collision_circle", me, {95, 10, 6, -3, 0, 1}).Real(), wall->id);
  // Both boxes end at y 31, so a line at y 40 passes below them.
  EXPECT_EQ(Do("collision_line", me, {0, 40, 200, 40, -3, 0, 0}).Real(), -4);
  EXPECT_EQ(Do("distance_to_point", me, {10, 10}).Real(), 0);
  // Distance is measured from the box edge, not the origin: 32 - 31 = 1.
  EXPECT_EQ(Do("distance_to_point", me, {32, 10}).Real(), 1);
  EXPECT_EQ(Do("distance_to_object", me, {1}).Real(), 69);  // 100 - 31
  EXPECT_EQ(Do("distance_to_object", me, {0}).Real(), 1000000);  // ignores self
  // No instance of object 2 was placed, and this gives the same 1000000 as having only self to
  // find.
  EXPECT_EQ(Do("distance_to_object", me, {2}).Real(), 1000000);
  EXPECT_EQ(Do("instance_nearest", me, {90, 0, -3}).Real(), wall->id);
  // Self counts as a candidate here: it is 90 away from the point, the wall only 10.
  EXPECT_EQ(Do("instance_furthest", me, {90, 0, -3}).Real(), me->id);
}

TEST_F(MotionRoomTest, WrapSnapAndSnapped) {
  CInstance* me = Make(2, -1, 0);
  struct Case {
    float x, margin, want;
  } cases[] = {{-1, 0, 639}, {641, 0, 1}, {-17, 16, 655}, {100, 0, 100}};
  // With margin 0, -1 becomes -1 + 640 = 639. A margin widens the span on both sides, so -17
  // becomes -17 + 640 + 2 * 16 = 655.
  for (const Case& c : cases) {
    me->SetPosition(c.x, 0);
    Do("move_wrap", me, {1, 0, c.margin});
    EXPECT_EQ(me->x, c.want) << c.x;
  }
  // An offset of 0.0005 still counts as snapped while 0.01 does not, so the check has a small
  // tolerance.
  me->SetPosition(64.0005f, 0);
  EXPECT_EQ(Do("place_snapped", me, {32, 0}).Real(), 1);
  me->SetPosition(64.01f, 0);
  EXPECT_EQ(Do("place_snapped", me, {32, 0}).Real(), 0);
  // 48 / 32 is exactly 1.5 and goes up to 2, giving 64; 47.9 / 32 is just under 1.5 and goes down
  // to 1, giving 32.
  me->SetPosition(48, 47.9f);
  Do("move_snap", me, {32, 32});
  EXPECT_EQ(me->x, 64);
  EXPECT_EQ(me->y, 32);
}

TEST_F(MotionRoomTest, InstanceQueriesAndActivation) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(0, 200, 200);
  Make(1, 500, 400);
  EXPECT_EQ(Do("instance_number", a, {0}).Real(), 2);
  a->deactivated = true;
  // Index 0 lands on b because deactivated instances are skipped in the count.
  EXPECT_EQ(Do("instance_find", a, {-3, 0}).Real(), b->id);
  EXPECT_EQ(Do("instance_find", a, {0, -1}).Real(), -4);
  EXPECT_EQ(Do("instance_number", a, {-1}).Real(), 0);
  a->deactivated = false;
  // The fifth argument, 0, selects what lies outside the region, so b at 200 goes and a at the
  // origin stays.
  Do("instance_deactivate_region", a, {0, 0, 100, 100, 0, 0});
  EXPECT_FALSE(a->deactivated);
  EXPECT_TRUE(b->deactivated);
  Do("instance_activate_object", a, {0});
  EXPECT_FALSE(b->deactivated);
  // The argument 1 spares the calling instance, which is why a stays active.
  Do("instance_deactivate_all", a, {1});
  EXPECT_FALSE(a->deactivated);
  EXPECT_TRUE(b->deactivated);
  EXPECT_EQ(Do("instance_exists", a, {1}).Real(), 0);
  Do("instance_activate_all", a, {});
  EXPECT_EQ(Do("instance_exists", a, {1}).Real(), 1);
}

TEST_F(MotionRoomTest, PlannersAndGeometry) {
  CInstance* me = Make(0, 0, 0);
  Make(1, 100, 0);
  // y grows downwards, so a point below is at 270 and one up and to the right is at 45.
  EXPECT_EQ(Command_PointDirection(0, 0, 0, 10), 270);
  EXPECT_EQ(Command_PointDirection(0, 0, -10, 0), 180);
  EXPECT_NEAR(Command_PointDirection(0, 0, 10, -10), 45, 1e-4);
  // The answer is 0 because the goal at 10 is not reached yet; the step covers only 4.
  EXPECT_EQ(Do("mp_linear_step", me, {10, 0, 4, 0}).Real(), 0);
  EXPECT_EQ(me->x, 4);
  EXPECT_EQ(Do("mp_linear_step", me, {90, 0, 200, 0}).Real(), 1);  // blocked goal: answered, not moved
  EXPECT_EQ(me->x, 4);
  // Boxed in on every side: the potential step turns on the spot.
  me->SetPosition(300, 300);
  // The four walls touch the box 300..331 on each side without overlapping it, so the mover starts
  // free but cannot go anywhere.
  for (float x : {268.f, 332.f, 300.f}) Make(1, x, x == 300.f ? 268.f : 300.f);
  Make(1, 300, 332);
  me->SetDirection(0);
  EXPECT_EQ(Do("mp_potential_step", me, {400, 300, 4, 0}).Real(), 0);
  // The turn equals the first potential setting made in SetUp, 30.
  EXPECT_EQ(me->direction, 30);
  // Zeros are raised to 1 for the three numbers, while the flag is simply turned off.
  Do("mp_potential_settings", me, {0, 0, 0, 0});
  float r, s, a;
  bool on;
  Command_MpPotentialGetSettings(&r, &s, &a, &on);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(a, 1);
  EXPECT_FALSE(on);
  int32_t p = Path_Add();
  // At y 200 the box spans 200..231, clear of the walls at 0..31 and from 268 down, so the paths
  // below run unobstructed.
  me->SetPosition(0, 200);
  EXPECT_EQ(Do("mp_linear_path", me, {p, 20, 200, 8, 0}).Real(), 1);
  EXPECT_EQ(me->x, 0);
  // Steps of 8 towards 20 give x 0, 8, 16 and then the goal itself, 20.
  EXPECT_EQ(Path_Get(p)->GetCount(), 4);
  // A walk longer than a path may hold answers false at once, keeping only the start.
  EXPECT_EQ(Do("mp_linear_path", me, {p, 1e8, 200, 0.001, 0}).Real(), 0);
  EXPECT_EQ(Path_Get(p)->GetCount(), 1);
  EXPECT_EQ(me->x, 0);
  // A long walk is kept whole: 10,001 steps of 1.
  EXPECT_EQ(Do("mp_linear_path", me, {p, 10001, 200, 1, 0}).Real(), 1);
  EXPECT_EQ(Path_Get(p)->GetCount(), 10002);
  EXPECT_EQ(Do("mp_potential_path", me, {p, 20, 200, 8, 0.5, 0}).Real(), 0);
  EXPECT_EQ(Do("mp_grid_path", me, {0, 99, 0, 0, 0, 0, 0}).Real(), 0);
  EXPECT_EQ(TakeReports("Trying to assign to a non-existing path."), 1);

  // The rows pin edge cases. Reversed rectangle corners hold no point, a triangle's slanted edge
  // is outside though its top edge is inside, and a circle's rim is inside. Rectangle answers are
  // 1 for contained and 2 for partly overlapping, but a first rectangle that encloses the second
  // gives 0.
  struct Geo {
    const char* name;
    std::vector<Val> args;
    double want;
  } geo[] = {
      {"point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"rectangle_in_rectangle", {-1, -1, 20, 20, 0, 0, 10, 10}, 0},
      {"rectangle_in_rectangle", {1, 1, 2, 2, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {5, 5, 20, 20, 0, 0, 10, 10}, 2},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 10}, 1},
      {"rectangle_in_circle", {0, 0, 20, 20, 0, 0, 10}, 2},
      {"rectangle_in_circle", {20, 20, 30, 30, 0, 0, 10}, 0},
  };
  for (const Geo& g : geo) {
    EXPECT_EQ(CallNamed(g.name, g.args).Real(), g.want) << g.name;
  }
}

// A search that runs long lets the window answer; once the pump says the
// game is closing, the planners and the long moves give up at once, the
// planners leaving the instance where it was.
TEST_F(MotionRoomTest, LongSearchesGiveUpWhenTheGameCloses) {
  // Static, so the lambda below needs no capture and can convert to the plain function pointer.
  static int32_t pumps;
  pumps = 0;
  bool (*saved)() = g_CodeServices.MessagePump;
  // Answers true twice and false on the third call, so a count of exactly 3 shows that the search
  // stopped at the first refusal.
  g_CodeServices.MessagePump = [] { return ++pumps < 3; };
  CInstance* me = Make(0, 0, 200);
  CPath* path = Path_Get(Path_Add());
  EXPECT_FALSE(Command_MpPotentialPath(me, path, 1e7f, 200, 1, 2, TARGET_ALL, false));
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(me->x, 0);
  EXPECT_LT(path->GetCount(), 4000) << "it searched on after the close";
  // Without this reset the next search would be refused on its first pump.
  pumps = 0;
  EXPECT_FALSE(Command_MpLinearPath(me, path, 1e7f, 200, 1, TARGET_ALL, false));
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(me->x, 0);
  pumps = 0;
  Command_MoveContact(me, 0, 1e9f, false);
  EXPECT_EQ(pumps, 3);
  // Unlike the planners, the contact move is not undone; it stops partway.
  EXPECT_LT(me->x, 1e5f);
  // The hook is global, so it must be restored; the checks above are EXPECT, which never return
  // early and so always reach this line.
  g_CodeServices.MessagePump = saved;
}

}  // namespace
