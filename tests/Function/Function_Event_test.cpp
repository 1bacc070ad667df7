/*
 * Calls the event, instance, room and action built-ins by name on a small three-object room, then
 * checks which code routines ran and what changed in the instances. The fixtures build on each
 * other: the first registers the functions and loads the room, the next adds a sprite, the last
 * resets particle and relative-move state. World tests call LoadGame first, because Inst finds the
 * instances that it puts in the room. Routine numbers stand for event handlers, so a list such as
 * 7, 5, 1 shows both who ran and in what order. Hooks attach test code to a routine number.
 */
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Particle/Particle_Effect.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Highscore.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "support/WorldTest.h"

using namespace AssetWriter;

namespace {

// Object 0: Step -> 1, User 0 -> 2, Create -> 3, Destroy -> 4.
// Object 1 (child of 0): Step -> 5, Create -> 6.
// Object 2 (child of 1): Step -> 7.
// Room 0 holds one instance of each; rooms 0, 1, 2 in that order.
class EventBuiltinTest : public WorldTest {
 protected:
  // The function table is global, so it is emptied before the three groups are registered, and
  // again in TearDown so that nothing stays registered for the next test.
  void SetUp() override {
    WorldTest::SetUp();
    Function_FreeTable();
    InitGameFunctions();
    InitMiscFunctions();
    InitActionFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    WorldTest::TearDown();
  }

  // Builds a game file in memory, loads it and makes room 0 the current room. The last instance id
  // is set to 100010, well above the placed 100001 to 100003, so the first instance a test creates
  // is 100011 and the tests can count on that number.
  void LoadGame() {
    ASSERT_TRUE(Load(MakeFile(
        [&](CWriter& w) {
          std::vector<SObjectEntry> o(3);
          o[0].events = {Ev(EV_STEP, 0, 1), Ev(EV_OTHER, 10, 2), Ev(EV_CREATE, 0, 3), Ev(EV_DESTROY, 0, 4)};
          o[1].parent = 0;
          o[1].events = {Ev(EV_STEP, 0, 5), Ev(EV_CREATE, 0, 6)};
          o[2].parent = 1;
          o[2].events = {Ev(EV_STEP, 0, 7)};
          WriteOBJT(w, o, 14);
          std::vector<AssetWriter::SRoomEntry> r(3);
          r[0].width = 200;
          r[0].height = 100;
          SRoomInstanceRecord i0, i1, i2;
          i0.id = 100001;
          i1.id = 100002;
          i1.object = 1;
          i2.id = 100003;
          i2.object = 2;
          r[0].instances = {i0, i1, i2};
          WriteROOM(w, r);
        },
        14, {0, 1, 2})));
    Room_SetLastInstanceId(100010);
    ObjectLists_Build();
    Run_CurrentRoom = new CRoom();
    Run_CurrentRoom->CopyFromTemplate(Room_GetTemplate(0), true);
    Run_CurrentRoomIndex = 0;
  }

  static CInstance* Inst(int32_t id) { return CInstance_Hash_Find(id); }

  // Calls a built-in as the virtual machine does; the result's real, or its text.
  static ScriptValue Call(const char* name, CInstance* self, CInstance* other, std::initializer_list<ScriptValue> a) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<ScriptValue> args(a);
    ScriptValue result;
    // The result starts as real 0, so a built-in that leaves it untouched reads as 0.
    Value_SetReal(&result, 0);
    BuiltinRoutine r = Function_GetRoutine(id);
    EXPECT_NE(r, nullptr) << name;
    if (r) r(&result, self, other, int32_t(args.size()), args.data());
    // The argument copies are freed once the routine is back, while the result goes to the caller
    // unfreed; Real and the hooks free it after use.
    for (ScriptValue& v : args) Value_Free(&v);
    return result;
  }
  static ScriptValue R(double d) {
    ScriptValue v;
    Value_SetReal(&v, d);
    return v;
  }
  static ScriptValue S(const char* t) {
    ScriptValue v;
    Value_SetString(&v, t);
    return v;
  }
  // Runs the built-in without an other instance. A result that is not a real becomes -999, a value
  // no test here expects, so a wrong kind shows up as a failed comparison.
  static double Real(const char* name, CInstance* self, std::initializer_list<ScriptValue> a) {
    ScriptValue r = Call(name, self, nullptr, a);
    double d = r.Kind() == VALUE_REAL ? r.real : -999;
    Value_Free(&r);
    return d;
  }

  // Reduces the recorded calls to their routine numbers in the order they ran, which is what most
  // tests compare.
  std::vector<int> Routines() const {
    std::vector<int> out;
    for (const auto& c : world_test::Calls()) out.push_back(c.routine);
    return out;
  }
};

TEST_F(EventBuiltinTest, PerformUserAndObjectEventsThroughTheParentChain) {
  LoadGame();
  CInstance* child = Inst(100002);
  CInstance* grandchild = Inst(100003);
  CInstance* other = Inst(100001);
  // An empty routine list means the call must run nothing. User event n is Other number 10 + n, so
  // event_user with 2147483647 checks a sum that no longer fits in 32 bits. In the
  // event_perform_object case the handler comes from object 0, but self is still the grandchild.
  struct Case {
    const char* name;
    CInstance* self;
    std::vector<double> args;
    std::vector<int> routines;
  } cases[] = {
      {"event_perform", child, {EV_STEP, 0}, {5}},
      {"event_perform", grandchild, {EV_STEP, 0}, {7}},
      {"event_perform", grandchild, {EV_CREATE, 0.4}, {6}},  // found in the parent, rounded
      {"event_user", grandchild, {0}, {2}},                  // Other 10, two levels up
      {"event_user", grandchild, {1}, {}},
      {"event_perform_object", grandchild, {0, EV_STEP, 0}, {1}},
      {"event_perform_object", grandchild, {9, EV_STEP, 0}, {}},  // no such object
      {"event_perform", child, {99, 0}, {}},                     // no such event type
      {"event_perform", child, {EV_STEP, -5}, {}},
      {"event_perform", child, {1e300, 1e300}, {}},
      {"event_user", child, {2147483647.0}, {}},
  };
  for (const Case& c : cases) {
    // The call record is shared by all cases, so each one starts from an empty list.
    world_test::Calls().clear();
    std::vector<ScriptValue> raw;
    for (double d : c.args) raw.push_back(R(d));
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id));
    ScriptValue result = R(0);
    Function_GetRoutine(id)(&result, c.self, other, int32_t(raw.size()), raw.data());
    EXPECT_EQ(Routines(), c.routines) << c.name << " " << c.args[0];
    EXPECT_EQ(result.real, 0) << c.name;
    for (const auto& call : world_test::Calls()) {
      EXPECT_EQ(call.self, c.self->id);
      EXPECT_EQ(call.other, other->id);  // the caller's other is passed on
    }
  }
}

TEST_F(EventBuiltinTest, InheritedRunsEachAncestorInTurn) {
  LoadGame();
  // Every step handler passes on to its parent, as action_inherited and event_inherited do.
  Hook(7) = [](CInstance* self, CInstance* other) { ScriptValue r = Call("event_inherited", self, other, {}); Value_Free(&r); };
  Hook(5) = [](CInstance* self, CInstance* other) { ScriptValue r = Call("action_inherited", self, other, {}); Value_Free(&r); };
  Hook(1) = [](CInstance* self, CInstance* other) { ScriptValue r = Call("event_inherited", self, other, {}); Value_Free(&r); };
  // The instance is of object 2, so its own handler, 7, runs first. The next lookup has to start
  // at the parent of the handler's owner: 7 leads to 5, 5 to 1, and object 0 has no parent, which
  // ends the chain. Starting from the instance's own object each time would find 5 again and
  // again.
  CInstance* g = Inst(100003);
  PerformEvent_Instance(g, g, EV_STEP, 0);
  ASSERT_EQ(Routines(), (std::vector<int>{7, 5, 1}));
  // Each handler runs with its owner as the event's object; the type and number stay.
  EXPECT_EQ(Calls()[0].eventObject, 2);
  EXPECT_EQ(Calls()[1].eventObject, 1);
  EXPECT_EQ(Calls()[2].eventObject, 0);
  for (const auto& c : Calls()) {
    EXPECT_EQ(c.self, g->id);
    EXPECT_EQ(c.eventType, EV_STEP);
  }
  // Outside any event there is nothing to inherit.
  Calls().clear();
  // With no event object set there is no owner whose parent could be looked up, so the call has to
  // return without running a handler.
  Run_EventObject = -1;
  Call("event_inherited", g, g, {});
  EXPECT_TRUE(Calls().empty());
}

TEST_F(EventBuiltinTest, PendingRoomChangeStopsEventsButPersistentCreate) {
  LoadGame();
  CInstance* child = Inst(100002);
  // From here a room change is waiting. Step and Create are both dropped for the ordinary
  // instance; once it is marked persistent, the same Create call runs routine 6.
  Run_PendingRoomCode = 1;
  Call("event_perform", child, child, {R(EV_STEP), R(0)});
  Call("event_perform", child, child, {R(EV_CREATE), R(0)});
  EXPECT_TRUE(Calls().empty());
  child->persistent = true;
  Call("event_perform", child, child, {R(EV_CREATE), R(0)});
  EXPECT_EQ(Routines(), (std::vector<int>{6}));
}

TEST_F(EventBuiltinTest, BadArgumentsAreReportedNotCrashed) {
  LoadGame();
  CInstance* child = Inst(100002);
  // The calls cover a string for the event type, for the user number and for the last argument,
  // then a list that is too short, then no self at all. None may reach a handler.
  Call("event_perform", child, child, {S("step"), R(0)});
  Call("event_user", child, child, {S("x")});
  Call("event_perform_object", child, child, {R(0), R(3), S("0")});
  Call("event_perform", child, child, {R(3)});  // short list
  Call("event_perform", nullptr, nullptr, {R(EV_STEP), R(0)});
  EXPECT_TRUE(Calls().empty());
  EXPECT_NE(Log().find("Incorrect argument type"), std::string::npos);
}

// --- Instance and room built-ins

uint64_t g_now = 0;
// Each reading moves the time on by 10 ticks, so a loop that waits by polling the counter comes to
// an end without real time passing.
uint64_t FakeCounter() { return g_now += 10; }
// The sleep test sets 1000000 ticks a second, so one millisecond is 1000 ticks.
void FakeSleep(uint32_t ms) { g_now += uint64_t(ms) * 1000; }

// Adds sprite 0, which the position tests need to give instances an area. Its box runs from 0 to 9
// inclusive, so an instance at (5, 5) covers 5 to 14 both ways.
class InstanceBuiltinTest : public EventBuiltinTest {
 protected:
  void SetUp() override {
    EventBuiltinTest::SetUp();
    Sprite_Init();
    CSprite* sp = Sprite_Get(Sprite_CreateEmpty());
    sp->width = sp->height = 10;
    sp->bboxLeft = sp->bboxTop = 0;
    sp->bboxRight = sp->bboxBottom = 9;
    sp->frameCount = 1;
  }
  void TearDown() override {
    Sprite_Free();
    FreeWorld();
    VariableList_FreePool();
    EventBuiltinTest::TearDown();
  }
  // Destroying marks an instance and may leave it in the room's list, so marked ones are skipped
  // here.
  std::vector<int32_t> ActiveIds() const {
    std::vector<int32_t> ids;
    for (CInstance* i = Run_CurrentRoom->active.first; i != nullptr; i = i->next)
      if (!i->deleted) ids.push_back(i->id);
    return ids;
  }
};

TEST_F(InstanceBuiltinTest, CreateRunsCreateAndRefusesBadArguments) {
  LoadGame();
  CInstance* self = Inst(100001);
  // Only the object number loses its fraction: 1.9 selects object 1, while x stays 15.5. Object 1
  // has its own Create, so routine 6 runs and the parent's 3 does not; the new instance is both
  // self and other.
  double id = Real("instance_create", self, {R(15.5), R(20), R(1.9)});  // object truncated to 1
  ASSERT_EQ(id, 100011);
  CInstance* made = Inst(100011);
  EXPECT_EQ(made->objectIndex, 1);
  EXPECT_FLOAT_EQ(made->x, 15.5f);
  EXPECT_TRUE(made->created);
  ASSERT_EQ(Routines(), (std::vector<int>{6}));
  EXPECT_EQ(Calls()[0].self, 100011);
  EXPECT_EQ(Calls()[0].other, 100011);

  Calls().clear();
  // A string coordinate, an unknown object and a short list each give -1 and run no Create event.
  EXPECT_EQ(Real("instance_create", self, {R(0), S("0"), R(0)}), -1);
  EXPECT_NE(Log().find("instance_create( ) error: Illegal type"), std::string::npos);
  EXPECT_EQ(Real("instance_create", self, {R(0), R(0), R(9)}), -1);
  EXPECT_NE(Log().find("Creating instance for non-existing object: 9"), std::string::npos);
  EXPECT_EQ(Real("instance_create", self, {R(0), R(0)}), -1);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(InstanceBuiltinTest, DestroyOnceAndChangeWithEvents) {
  LoadGame();
  CInstance* a = Inst(100001);
  // Destroying again from the Destroy event does not run it twice.
  Hook(4) = [](CInstance* self, CInstance*) { ScriptValue r = Call("instance_destroy", self, self, {}); Value_Free(&r); };
  Call("instance_destroy", a, a, {});
  // A single 4 shows that the nested destroy call did not start the event again.
  EXPECT_EQ(Routines(), (std::vector<int>{4}));
  EXPECT_TRUE(a->deleted);

  Calls().clear();
  // The change below runs routine 4 for b as well; with the hook still in place it would destroy b
  // in the middle of its change.
  Hook(4) = nullptr;
  CInstance* b = Inst(100002);  // object 1: no Destroy of its own, its parent's runs
  // The second argument asks for events: Destroy runs while b still counts as object 1, then
  // Create as object 0. The later call with 0 changes the object silently, and a change to unknown
  // object 12 leaves b as it was.
  Call("instance_change", b, b, {R(0), R(1)});
  EXPECT_EQ(Routines(), (std::vector<int>{4, 3}));
  EXPECT_EQ(b->objectIndex, 0);
  Calls().clear();
  Call("instance_change", b, b, {R(2), R(0)});
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(b->objectIndex, 2);
  Call("instance_change", b, b, {R(12), R(1)});
  EXPECT_NE(Log().find("Asking to change into non-existing object: 12"), std::string::npos);
  EXPECT_EQ(b->objectIndex, 2);
}

TEST_F(InstanceBuiltinTest, CopyKeepsFieldsWithANewIdAndRunsCreateOnlyWhenAsked) {
  LoadGame();
  CInstance* a = Inst(100001);
  a->SetPosition(40, 50);
  a->depth = -7;
  a->alarm[3] = 9;
  double first = Real("instance_copy", a, {R(0)});
  ASSERT_EQ(first, 100011);
  CInstance* c = Inst(100011);
  EXPECT_EQ(c->id, 100011);
  EXPECT_FLOAT_EQ(c->x, 40);
  EXPECT_EQ(c->depth, -7);
  EXPECT_EQ(c->alarm[3], 9);
  // The copy takes over the fields but must not take over the id, or looking up 100001 could
  // return the copy.
  EXPECT_EQ(Inst(100001), a);  // the source keeps its id in the hash
  EXPECT_TRUE(Calls().empty());
  // The count for object 0 includes its descendants: one instance each of objects 0, 1 and 2, plus
  // the copy, makes 4.
  EXPECT_EQ(Direct_InstanceNumber(nullptr, nullptr, 0), 4);  // joined its object's lists
  bool queued = false;
  // The copy's place in the queue is not part of the rule, so the whole queue is searched for it.
  for (int32_t i = 0; i < Run_DepthChangeQueue.count; ++i) queued |= Run_DepthChangeQueue.items[i] == c;
  EXPECT_TRUE(queued);

  double second = Real("instance_copy", a, {R(1)});
  ASSERT_EQ(Routines(), (std::vector<int>{3}));
  EXPECT_EQ(Calls()[0].self, int32_t(second));
  // Without a self there is nothing to copy, and the answer is -4 instead of a new id.
  EXPECT_EQ(Real("instance_copy", nullptr, {R(1)}), -4);
}

TEST_F(InstanceBuiltinTest, SpriteAndPositionCommands) {
  LoadGame();
  CInstance* a = Inst(100001);
  CInstance* b = Inst(100002);
  CInstance* c = Inst(100003);
  // With the 10 by 10 sprite, a covers 0 to 9, b covers 5 to 14 and c covers 50 to 59. So (7, 7)
  // hits a and b, and (55, 55) hits only c.
  a->SetPosition(0, 0);
  b->SetPosition(5, 5);
  c->SetPosition(50, 50);
  for (CInstance* i : {a, b, c}) Call("instance_sprite", i, i, {R(0)});
  EXPECT_EQ(a->sprite_index, 0);
  Call("instance_sprite", a, a, {R(3)});
  EXPECT_NE(Log().find("Setting instance to non-existing sprite: 3"), std::string::npos);
  EXPECT_EQ(a->sprite_index, 0);

  // (7, 7) is covered by a and b; both change into object 2 with their events.
  Call("position_change", a, a, {R(7), R(7), R(2), R(1)});
  // Destroy of 0 (also 1's, inherited), then Create of 2 (inherited from 1); c is 2 already.
  EXPECT_EQ(Routines(), (std::vector<int>{4, 6, 4, 6}));
  EXPECT_EQ(a->objectIndex, 2);
  EXPECT_EQ(b->objectIndex, 2);
  EXPECT_EQ(c->objectIndex, 2);
  Call("position_change", a, a, {R(7), R(7), R(40), R(1)});
  EXPECT_NE(Log().find("Asking to change into non-existing object: 40"), std::string::npos);

  Calls().clear();
  Call("position_destroy", a, a, {R(55), R(55)});
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002}));
  // The second call finds c already destroyed and changes nothing. Coordinates far outside the
  // integer range must not match an instance either.
  Call("position_destroy", a, a, {R(55), R(55)});
  Call("position_destroy", a, a, {R(1e30), R(-1e30)});
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002}));
}

TEST_F(InstanceBuiltinTest, RoomOrderAndNavigation) {
  LoadGame();
  // -1 means there is no such neighbour. Fractions are rounded, not cut: 1.5 is taken as room 2,
  // whose neighbours are 1 and none; room 1 would have given 0 and 2. Numbers that name no room
  // give -1 both ways.
  struct {
    double n;
    double previous, next;
  } cases[] = {{0, -1, 1}, {1, 0, 2}, {2, 1, -1}, {1.5, 1, -1}, {7, -1, -1}, {-1, -1, -1}, {1e20, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Real("room_previous", nullptr, {R(c.n)}), c.previous) << c.n;
    EXPECT_EQ(Real("room_next", nullptr, {R(c.n)}), c.next) << c.n;
  }
  Run_CurrentRoomIndex = 1;
  Call("room_goto_next", nullptr, nullptr, {});
  EXPECT_EQ(Run_PendingRoomCode, 2);
  // The calls only request a change and leave the current index at 1, so previous is still counted
  // from room 1 and replaces the pending 2 with 0.
  Call("room_goto_previous", nullptr, nullptr, {});
  EXPECT_EQ(Run_PendingRoomCode, 0);
  Run_CurrentRoomIndex = 2;
  Call("room_goto_next", nullptr, nullptr, {});
  EXPECT_EQ(Run_PendingRoomCode, -400);
  EXPECT_NE(Log().find("Moving to next room after the last room."), std::string::npos);
}

TEST_F(InstanceBuiltinTest, SleepWaitsAtMostThreeSeconds) {
  // Counter and sleeper are replaced before Timing_Init, and the end of the test takes them out
  // and initialises again, so that later tests do not run on fake time.
  Timing_SetCounter(FakeCounter, 1000000);
  Timing_SetSleeper(FakeSleep);
  Timing_Init();
  struct {
    double ms;
    // The bounds are in ticks. 5000 ms is cut to 3000 ms, which is 3000000 ticks; the 100 on top
    // leaves room for ten counter readings at 10 ticks each. Zero and negative times return almost
    // at once.
    uint64_t low, high;
  } cases[] = {{0, 0, 100}, {-5, 0, 100}, {20, 20000, 20100}, {5000, 3000000, 3000100}};
  for (const auto& c : cases) {
    g_now = 1000000;
    Call("sleep", nullptr, nullptr, {R(c.ms)});
    uint64_t waited = g_now - 1000000;
    EXPECT_GE(waited, c.low) << c.ms;
    EXPECT_LE(waited, c.high) << c.ms;
  }
  Timing_SetCounter(nullptr, 0);
  Timing_SetSleeper(nullptr);
  Timing_Init();
}

// --- Action built-ins on the same room

class ActionBuiltinTest : public InstanceBuiltinTest {
 protected:
  // The particle slots and the relative flag are global, so they are cleared before and after each
  // test; a flag left on would shift the coordinates in later tests.
  void SetUp() override {
    InstanceBuiltinTest::SetUp();
    Particle_Free();
    Action_RelativeFlag = 0;
  }
  void TearDown() override {
    Particle_Free();
    Effect_Reset();
    Action_RelativeFlag = 0;
    InstanceBuiltinTest::TearDown();
  }
};

TEST_F(ActionBuiltinTest, CreateRelativeWithMotionBeforeTheCreateEvent) {
  LoadGame();
  CInstance* self = Inst(100001);
  self->SetPosition(100, 10);
  float seenSpeed = -1, seenDirection = -1;
  // The hook reads speed and direction during the Create event itself, which proves that the
  // motion was set before the event and not after it.
  Hook(6) = [&](CInstance* s, CInstance*) {
    seenSpeed = s->speed;
    seenDirection = s->direction;
  };
  // The flag holds for later actions until it is turned off: 100 + 5 gives x 105 and 10 + 6 gives
  // y 16. With the flag at 0 the next instance lands at exactly 5.
  Call("action_set_relative", self, self, {R(1)});
  Call("action_create_object_motion", self, self, {R(1.7), R(5), R(6), R(3), R(90)});
  CInstance* made = Inst(100011);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->objectIndex, 1);  // object truncated
  EXPECT_FLOAT_EQ(made->x, 105);
  EXPECT_FLOAT_EQ(made->y, 16);
  EXPECT_FLOAT_EQ(seenSpeed, 3);
  EXPECT_FLOAT_EQ(seenDirection, 90);
  EXPECT_TRUE(made->created);

  Call("action_set_relative", self, self, {R(0)});
  Call("action_create_object", self, self, {R(0), R(5), R(6)});
  EXPECT_FLOAT_EQ(Inst(100012)->x, 5);
  Call("action_create_object", self, self, {R(8), R(5), R(6)});
  EXPECT_NE(Log().find("Creating instance for non-existing object: 8"), std::string::npos);
  // Only existing objects are picked at random.
  for (int i = 0; i < 8; ++i) Call("action_create_object_random", self, self, {R(9), R(2), R(-1), R(9), R(0), R(0)});
  // Of the candidates 9, 2, -1 and 9 only object 2 exists, so all eight picks must be object 2.
  // The ids start at 100013 because the failed creation above used none up. When no candidate
  // exists, nothing is made.
  for (int32_t id = 100013; id <= 100020; ++id) EXPECT_EQ(Inst(id)->objectIndex, 2) << id;
  Call("action_create_object_random", self, self, {R(9), R(8), R(-1), R(9), R(0), R(0)});
  EXPECT_EQ(Inst(100021), nullptr);
}

TEST_F(ActionBuiltinTest, KillChangeAndCountInstances) {
  LoadGame();
  CInstance* a = Inst(100001);
  CInstance* b = Inst(100002);
  struct {
    // Operation 0 tests equal, 1 less and 2 greater. Counts include descendants, so object 0 has 3
    // instances and object 1 has 2: 3 < 4 holds, 3 < 3 does not, 2 > 1 does. Unknown object 7
    // counts as 0.
    double object, number, op, expected;
  } counts[] = {{0, 3, 0, 1}, {0, 3, 1, 0}, {0, 4, 1, 1}, {1, 1, 2, 1}, {2, 1, 0, 1}, {7, 0, 0, 1}};
  for (const auto& c : counts)
    EXPECT_EQ(Real("action_if_number", a, {R(c.object), R(c.number), R(c.op)}), c.expected) << c.object << " " << c.op;
  Call("action_kill_object", a, a, {});
  EXPECT_TRUE(a->deleted);
  EXPECT_EQ(Routines(), (std::vector<int>{4}));
  Calls().clear();
  // The two arguments are read differently: 0.9 is cut to object 0, while 0.5 is enough to switch
  // the events on.
  Call("action_change_object", b, b, {R(0.9), R(0.5)});  // object 0 (truncated), with events
  EXPECT_EQ(b->objectIndex, 0);
  EXPECT_EQ(Routines(), (std::vector<int>{4, 3}));
}

TEST_F(ActionBuiltinTest, CompareValuesAndMoveByKeypad) {
  LoadGame();
  struct {
    ScriptValue a, b;
    // The kinds are 0 equal, 1 less, 2 greater, 3 less or equal, 4 greater or equal. Strings
    // compare in text order. A string against a real is not converted: it gives 0 and a log
    // message.
    double kind, expected;
  } cases[] = {
      {S("abc"), S("abd"), 1, 1}, {S("abd"), S("abc"), 2, 1}, {S("abc"), S("abc"), 0, 1}, {R(2), R(3), 3, 1},
      {R(3), R(3), 4, 1},         {R(4), R(3), 1, 0},         {S("1"), R(1), 0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(Real("action_if_variable", nullptr, {c.a, c.b, R(c.kind)}), c.expected) << c.kind;
  EXPECT_NE(Log().find("Cannot compare arguments."), std::string::npos);

  CInstance* self = Inst(100001);
  // The text holds nine flags, one for each keypad direction. The fifth is the middle and stops
  // the instance; the eighth is up, direction 90. With no flag set nothing changes, so speed stays
  // 4 and does not become 9. A short text or a real is reported and also changes nothing.
  Call("action_move", self, self, {S("000010000"), R(4)});  // only the middle: stops
  EXPECT_FLOAT_EQ(self->speed, 0);
  Call("action_move", self, self, {S("000000010"), R(4)});  // only up
  EXPECT_FLOAT_EQ(self->speed, 4);
  EXPECT_FLOAT_EQ(self->direction, 90);
  Call("action_move", self, self, {S("000000000"), R(9)});
  EXPECT_FLOAT_EQ(self->speed, 4);
  Call("action_move", self, self, {S("111"), R(9)});
  Call("action_move", self, self, {R(1), R(9)});
  EXPECT_NE(Log().find("Wrong argument to action_move()."), std::string::npos);
  EXPECT_FLOAT_EQ(self->speed, 4);

  // The sprite is what gives the instance an area, so it has to be set before the kill at (7, 7)
  // can hit an instance placed at (5, 5).
  Call("action_set_sprite", self, self, {R(0), R(2)});
  EXPECT_EQ(self->sprite_index, 0);
  EXPECT_FLOAT_EQ(self->image_xscale, 2);
  self->SetPosition(5, 5);
  Call("action_kill_position", self, self, {R(7), R(7)});
  EXPECT_TRUE(self->deleted);
}

TEST_F(ActionBuiltinTest, ParticleActionsMakeTheirSystemOnDemand) {
  LoadGame();
  // An emitter slot that was never made is reported, and the system is there afterwards.
  Call("action_partemit_burst", nullptr, nullptr, {R(3), R(0), R(10)});
  EXPECT_NE(Log().find("The particle emitter must first be created."), std::string::npos);
  ASSERT_TRUE(ParticleSystem_Exists(Action_ParticleSystem));

  Call("action_parttype_life", nullptr, nullptr, {R(2), R(50), R(60)});
  ASSERT_GE(Action_ParticleTypes[2], 0);
  // Emitter slot 3 and type slot 2 must both be filled before a burst makes particles; the burst
  // then adds exactly the 10 asked for.
  Call("action_partemit_create", nullptr, nullptr, {R(3), R(0), R(0), R(10), R(0), R(10)});
  ASSERT_GE(Action_Emitters[3], 0);
  Call("action_partemit_burst", nullptr, nullptr, {R(3), R(2), R(10)});
  EXPECT_EQ(ParticleSystem_ParticleCount(Action_ParticleSystem), 10);
  Call("action_partsyst_clear", nullptr, nullptr, {});
  EXPECT_EQ(ParticleSystem_ParticleCount(Action_ParticleSystem), 0);

  // Slots outside 0 .. 15 do nothing.
  Call("action_parttype_life", nullptr, nullptr, {R(16), R(1), R(2)});
  Call("action_partemit_create", nullptr, nullptr, {R(-1), R(0), R(0), R(1), R(0), R(1)});
  Call("action_partemit_burst", nullptr, nullptr, {R(3), R(40), R(5)});
  EXPECT_EQ(ParticleSystem_ParticleCount(Action_ParticleSystem), 0);

  // Making the system anew empties the type and emitter slots back to -1, so old slot numbers stop
  // working. The final emitter call checks that destroying one after the system is gone does no
  // harm.
  Call("action_partsyst_create", nullptr, nullptr, {R(-5)});
  EXPECT_EQ(Action_ParticleTypes[2], -1);
  EXPECT_EQ(Action_Emitters[3], -1);
  Call("action_partsyst_destroy", nullptr, nullptr, {});
  EXPECT_EQ(Action_ParticleSystem, -1);
  Call("action_partemit_destroy", nullptr, nullptr, {R(3)});
}

TEST_F(ActionBuiltinTest, ShortListsAndMissingSelfDoNothing) {
  LoadGame();
  // Walks the whole function table, so newly registered actions are covered without a change here.
  // Each routine gets no arguments, no self and a null list, and has to return without reading
  // them.
  for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
    const char* name = g_BuiltinFunctions[id].name;
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    if (std::string(name).rfind("action_", 0) != 0 || !g_BuiltinFunctions[id].routine) continue;
    if (std::string(name) == "action_sleep" || std::string(name) == "action_message" ||
        std::string(name) == "action_if_question" || std::string(name) == "action_webpage")
      continue;  // these wait or open windows
    ScriptValue result;
    Value_SetReal(&result, 0);
    g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, 0, nullptr);
    Value_Free(&result);
  }
  Score_Free();  // action_highscore_clear filled the table
  // Some of the actions request a room change, so the pending code is put back to -1.
  Run_PendingRoomCode = -1;
  GR_Text_Shutdown();  // action_highscore_show drew with the default font
}

}  // namespace
