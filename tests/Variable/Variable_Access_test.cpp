#include "Files/Variable/Variable_Access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "support/ObjectWorld.h"
#include "support/LeakCheck.h"

namespace {
ScriptValue Real(double d) {
  ScriptValue v;
  Value_SetReal(&v, d);
  return v;
}

// A small room: objects 0 (parent), 1 (child of 0), 2 and 3; instances
// a (object 0), b (object 1), c (object 2, deactivated) and d (object 0,
// queued to become object 3).
class VariableAccessTest : public LeakCheckedTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }

  void SetUp() override {
    Sprite_Init();
    Object_InitTable();
    for (int i = 0; i < 4; ++i) Object_Add();
    Object_Get(1)->parentIndex = 0;
    Object_LinkParents();
    Runner_RegisterVariables();
    Variable_InitGlobals();
    room = new CRoom();
    Run_SetCurrentRoom(room);
    a = Make(100001, 0, 10);
    b = Make(100002, 1, 20);
    c = Make(100003, 2, 30);
    d = Make(100004, 0, 40);
    c->deactivated = true;
    d->ChangeObject(3);
    xId = Variable_Lookup("x");
    scoreId = Variable_Lookup("my_score");
  }

  CInstance* Make(int32_t id, int32_t obj, float x) { return PlaceInstance(room, id, obj, x, 0); }

  double ReadX(int32_t target, bool* ok = nullptr) {
    ScriptValue out = Real(-1);
    bool found = Variable_GetOnTarget(target, xId, ARRAY_NO_INDEX, &out);
    if (ok) *ok = found;
    return out.real;
  }

  void TearDown() override {
    FreeRoomAndObjectWorld(room);
    // The globals give their lists back to the pool, which goes again after them.
    Variable_Free();
    Code_Variable_FreeAll();
    VariableList_FreePool();
    Instance_VariableSlotCount = 0;
    LeakCheckedTest::TearDown();
  }

  CRoom* room = nullptr;
  CInstance *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  int32_t xId = -1, scoreId = -1;
};

TEST_F(VariableAccessTest, SelfOtherGlobalAndLocalScopes) {
  EXPECT_EQ(xId, 0);
  EXPECT_EQ(scoreId, 100000);
  EXPECT_EQ(Variable_Lookup("other_name"), 100001);
  EXPECT_EQ(Variable_Lookup("my_score"), 100000);
  EXPECT_STREQ(Variable_GetName(0), "x");
  EXPECT_STREQ(Variable_GetName(99999), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_GetName(100002), "<unknown variable>");

  // self and other are instances handed to the same two calls.
  ScriptValue v = Real(7), out = Real(0);
  EXPECT_TRUE(Variable_SetValue(a, xId, ARRAY_NO_INDEX, &v));
  EXPECT_EQ(a->x, 7);
  EXPECT_TRUE(Variable_SetValue(b, scoreId, 3, &v));  // an element makes it an array
  EXPECT_TRUE(Variable_GetValue(b, scoreId, 3, &out));
  EXPECT_EQ(out.real, 7);
  EXPECT_TRUE(Variable_GetValue(a, scoreId, ARRAY_NO_INDEX, &out));  // never set: real 0
  EXPECT_EQ(out.real, 0);
  // Read-only built-ins and unknown built-in ids refuse writes.
  EXPECT_FALSE(Variable_SetValue(a, Variable_Lookup("id"), ARRAY_NO_INDEX, &v));
  EXPECT_FALSE(Variable_SetValue(a, 5000, ARRAY_NO_INDEX, &v));
  EXPECT_FALSE(Variable_GetValue(a, 5000, ARRAY_NO_INDEX, &out));

  // Globals, and the ids a globalvar declared.
  Variable_SetGlobal(scoreId, ARRAY_NO_INDEX, &v);
  EXPECT_TRUE(Variable_GetGlobal(scoreId, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 7);
  EXPECT_FALSE(Variable_GlobalDefined(scoreId));
  EXPECT_NE(Variable_DefineGlobal(112345), nullptr);
  EXPECT_EQ(Variable_GlobalDefinedLength(), 13000);
  EXPECT_TRUE(Variable_GlobalDefined(112345));
  EXPECT_FALSE(Variable_GlobalDefined(200000));
  EXPECT_EQ(Variable_DefineGlobal(5), nullptr);

  // Locals are a list of their own with the same ids.
  CVariableList locals;
  locals.Set(scoreId, ARRAY_NO_INDEX, &v);
  EXPECT_TRUE(locals.Get(scoreId, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 7);
  Value_Free(&out);
}

TEST_F(VariableAccessTest, TargetsReachObjectsDescendantsQueuesAndIds) {
  bool ok = false;
  EXPECT_EQ(ReadX(0), 10);    // the parent's first instance
  EXPECT_EQ(ReadX(1), 20);    // the child
  EXPECT_EQ(ReadX(3), 40);    // only through the object-change queue
  EXPECT_EQ(ReadX(2, &ok), -1);  // its one instance is deactivated
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadX(100003), 30);  // still reachable by id
  EXPECT_EQ(ReadX(-3), 10);      // first usable instance of the room
  ReadX(-4, &ok);
  EXPECT_FALSE(ok);
  ReadX(100099, &ok);
  EXPECT_FALSE(ok);

  // A write to an object reaches it and every descendant, queued ones included.
  ScriptValue v = Real(99);
  EXPECT_TRUE(Variable_SetOnTarget(0, xId, ARRAY_NO_INDEX, &v));
  EXPECT_EQ(a->x, 99);
  EXPECT_EQ(b->x, 99);
  EXPECT_EQ(d->x, 99);
  EXPECT_EQ(c->x, 30);
  ScriptValue w = Real(5);
  EXPECT_TRUE(Variable_SetOnTarget(100003, xId, ARRAY_NO_INDEX, &w));
  EXPECT_EQ(c->x, 5);
  EXPECT_TRUE(Variable_SetOnTarget(-3, scoreId, ARRAY_NO_INDEX, &w));
  ScriptValue out = Real(0);
  EXPECT_TRUE(Variable_GetValue(b, scoreId, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 5);
  EXPECT_FALSE(Variable_SetOnTarget(-5, xId, ARRAY_NO_INDEX, &w));

  // An instance waiting to be activated is found for reading only.
  CInstance* e = new CInstance(77, 0, 100005, 2, false);
  CInstance_Hash_Add(e->id, e);
  Run_ActivationChangeQueue.AddUnique(e);
  EXPECT_EQ(ReadX(2), 77);
}

TEST_F(VariableAccessTest, CompiledSlotsThroughTargets) {
  Instance_VariableSlotCount = 3;
  CInstance* s = Make(100010, 2, 0);
  ScriptValue v = Real(4), out = Real(0);
  EXPECT_TRUE(Variable_SetSlotOnTarget(2, 1, 5, &v));
  EXPECT_TRUE(Variable_GetSlotOnTarget(100010, 1, 5, &out));
  EXPECT_EQ(out.real, 4);
  EXPECT_EQ(s->variableSlots[1].Kind(), VALUE_ARRAY);
  // Slots beyond the declared count and instances without slots are passed over.
  EXPECT_FALSE(Variable_GetSlotOnTarget(100010, 3, ARRAY_NO_INDEX, &out));
  EXPECT_FALSE(Variable_GetSlotOnTarget(100001, 0, ARRAY_NO_INDEX, &out));
  EXPECT_TRUE(Variable_SetSlotOnTarget(3, 0, ARRAY_NO_INDEX, &v));
  EXPECT_TRUE(Variable_SetSlotOnTarget(100099, 0, ARRAY_NO_INDEX, &v));
  EXPECT_FALSE(Variable_SetSlotOnTarget(-2, 0, ARRAY_NO_INDEX, &v));
  // A user variable on an instance without a list reads as missing and ignores writes.
  EXPECT_TRUE(Variable_SetValue(s, scoreId, ARRAY_NO_INDEX, &v));
  EXPECT_TRUE(Variable_GetValue(s, scoreId, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 0);
  Value_Free(&out);
}

TEST_F(VariableAccessTest, GlobalsSaveAndLoad) {
  ScriptValue v = Real(3);
  Variable_SetGlobal(scoreId, ARRAY_NO_INDEX, &v);
  Variable_DefineGlobal(100000);
  Buffer_Standard* buffer = new Buffer_Standard(16, eBuffer_Grow, 1);
  Variable_SaveGlobals(buffer);
  Variable_InitGlobals();
  buffer->Seek(0, 0);
  ASSERT_TRUE(Variable_LoadGlobals(buffer));
  ScriptValue out = Real(0);
  EXPECT_TRUE(Variable_GetGlobal(scoreId, ARRAY_NO_INDEX, &out));
  EXPECT_EQ(out.real, 3);
  EXPECT_EQ(Variable_GlobalDefinedLength(), 10000);
  EXPECT_TRUE(Variable_GlobalDefined(100000));
  // A block cut short is refused.
  Buffer_Standard part(buffer->data, buffer->usedSize - 8, eBuffer_Fixed, 1, false);
  EXPECT_FALSE(Variable_LoadGlobals(&part));
  delete buffer;
}

TEST_F(VariableAccessTest, InstanceBuiltInsKeepTheirRules) {
  auto set = [&](const char* name, double value, int32_t index = ARRAY_NO_INDEX) {
    ScriptValue v = Real(value);
    return Variable_SetValue(a, Variable_Lookup(name), index, &v);
  };
  auto get = [&](const char* name, int32_t index = ARRAY_NO_INDEX) {
    ScriptValue out = Real(-12345);
    EXPECT_TRUE(Variable_GetValue(a, Variable_Lookup(name), index, &out)) << name;
    return out.real;
  };
  EXPECT_TRUE(set("alarm", 5, 12));
  EXPECT_EQ(a->alarm[0], 5);
  EXPECT_EQ(get("alarm"), 5);
  EXPECT_TRUE(set("visible", -1));
  EXPECT_TRUE(a->visible);
  EXPECT_TRUE(set("solid", 0.5));
  EXPECT_FALSE(a->solid);
  EXPECT_TRUE(set("timeline_running", 1.5));
  EXPECT_TRUE(a->timeline_running);
  EXPECT_TRUE(set("timeline_running", 0.5));
  EXPECT_FALSE(a->timeline_running);
  EXPECT_TRUE(set("direction", -90));
  EXPECT_EQ(get("direction"), 270);
  EXPECT_TRUE(set("direction", 720));
  EXPECT_EQ(get("direction"), 0);
  EXPECT_TRUE(set("image_single", 3));
  EXPECT_EQ(a->image_index, 3);
  EXPECT_EQ(a->image_speed, 0);
  EXPECT_TRUE(set("image_single", -1));
  EXPECT_EQ(a->image_speed, 1);
  EXPECT_EQ(a->image_index, 3);

  Run_ClearQueues();
  EXPECT_TRUE(set("depth", a->depth));
  EXPECT_EQ(Run_DepthChangeQueue.count, 0);
  EXPECT_TRUE(set("depth", a->depth + 1));
  EXPECT_TRUE(set("depth", a->depth + 1));
  EXPECT_EQ(Run_DepthChangeQueue.count, 1);
  EXPECT_FALSE(set("image_number", 2));  // read-only
  EXPECT_EQ(get("id"), 100001);
  EXPECT_EQ(get("object_index"), 0);
  // Physics and other subsystems this build lacks answer as unavailable.
  ScriptValue out = Real(0);
  EXPECT_FALSE(Variable_GetValue(a, Variable_Lookup("phy_mass"), ARRAY_NO_INDEX, &out));
}

using VariableAccessDeathTest = VariableAccessTest;

TEST_F(VariableAccessDeathTest, WritingWhereNoInstanceIsFoundIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScriptValue v = Real(1);
  for (CInstance* inst = room->active.first; inst; inst = inst->next) inst->deactivated = true;
  ScriptValue out = Real(0);
  EXPECT_FALSE(Variable_GetOnTarget(-3, xId, ARRAY_NO_INDEX, &out));
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the report goes to the output console
        Variable_SetOnTarget(-3, xId, ARRAY_NO_INDEX, &v);
      },
      testing::ExitedWithCode(255), "Unable to find any instance for object index '-3'");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Variable_SetOnTarget(2, xId, ARRAY_NO_INDEX, &v);
      },
      testing::ExitedWithCode(255), "Unable to find any instance for object index '2'");
}
}  // namespace
