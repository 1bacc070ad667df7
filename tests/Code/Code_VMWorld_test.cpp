// The machine against a small room: variable scopes and with-environments.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "support/ObjectWorld.h"
#include "support/LeakCheck.h"
#include "support/VMAssembler.h"

namespace {

// Filled by Record, one pair for a call, with -1 standing for a null instance. Tests clear it
// before a run whose visits they compare.
std::vector<std::pair<int32_t, int32_t>> g_visits;  // (self id, other id)
void Record(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue*) {
  g_visits.push_back({self ? self->id : -1, other ? other->id : -1});
  Value_SetReal(result, 0);
}

// Objects 0 and 1; instances A, B, C of object 0 (made in that order) and D of object 1.
class VMWorldTest : public LeakCheckedTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  // The objects must exist before instances are made of them, and the room before PlaceInstance
  // puts them in it. Capture is switched on so that a script error is kept for the test to read.
  void SetUp() override {
    g_ErrorCapture = true;
    g_ErrorPending = false;
    Sprite_Init();
    Object_InitTable();
    Object_Add();
    Object_Add();
    Runner_RegisterVariables();
    Variable_InitGlobals();
    room = new CRoom();
    Run_SetCurrentRoom(room);
    A = Make(100001, 0);
    B = Make(100002, 0);
    C = Make(100003, 0);
    D = Make(100004, 1);
    score = Variable_Lookup("score_var");
    // Function_Add returns one more than the index that a call instruction takes.
    record = Function_Add("record", Record, 0) - 1;
    g_visits.clear();
  }
  // The result is freed first because it may hold a string or other owned value, and the base
  // class comes last so that its leak check sees the state after all the other releases.
  void TearDown() override {
    Value_Free(&result);
    g_ErrorCapture = false;
    Function_FreeTable();
    VM_FreeLocalsPool();
    FreeRoomAndObjectWorld(room);
    // The globals give their lists back to the pool, which goes again after them.
    Variable_Free();
    Code_Variable_FreeAll();
    VariableList_FreePool();
    LeakCheckedTest::TearDown();
  }
  CInstance* Make(int32_t id, int32_t obj) { return PlaceInstance(room, id, obj, 0, 0); }
  // Reads past the machine, straight from the instance, so a store is checked by other means than
  // the push under test. The tests store positive numbers, so the preset -1 cannot pass for one of
  // them.
  double Read(CInstance* inst) {
    ScriptValue v;
    Value_SetReal(&v, -1);
    Variable_GetValue(inst, score, ARRAY_NO_INDEX, &v);
    return v.real;
  }
  bool Run(VMAsm& a, CInstance* self, CInstance* other) {
    Value_Free(&result);
    Value_SetUndefined(&result);
    return VM_Exec_Run(a.View(), self, other, &result);
  }
  CRoom* room;
  CInstance *A, *B, *C, *D;
  int32_t score, record;
  ScriptValue result{};
};

TEST_F(VMWorldTest, PopAndPushByScope) {
  // The flags say, in order, that the scope stands in the instruction, that it is an instance
  // number to which 100,000 is added, and that there is no array index on the stack.
  uint32_t imm = VM_MakeVarRef(score, true, false, true);
  struct {
    const char* name;
    int16_t scope;
    bool instanceBit;
    CInstance* expect;
  } cases[] = {
      {"self", VM_SCOPE_SELF, false, A},
      {"other", VM_SCOPE_OTHER, false, B},
      {"instance id", 4, true, D},  // 100,000 + 4
      {"local or self without local", VM_SCOPE_LOCAL_OR_SELF, false, A},
      {"global or self, not declared", VM_SCOPE_GLOBAL_OR_SELF, false, A},
  };
  double value = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ref = VM_MakeVarRef(score, true, c.instanceBit, true);
    VMAsm a;
    // The store and the read back use the same reference, and the value left on the stack at the
    // end becomes the run's result.
    a.PushD(value).PopV(ref, VT_DOUBLE, c.scope).PushV(ref, c.scope);
    ASSERT_TRUE(Run(a, A, B)) << VM_GetLastError();
    EXPECT_EQ(Read(c.expect), value);
    EXPECT_EQ(result.real, value);
    // A new value for the next case keeps an earlier store from passing for this one.
    value += 1;
  }
  // Globals, and an object index writing every instance of it.
  VMAsm g;
  // The 0 pushed last stays on the stack below the 8 and is taken by the next store as its scope,
  // object 0.
  g.PushD(7).PopV(imm, VT_DOUBLE, VM_SCOPE_GLOBAL).PushE(0);  // scope 0 from the stack:
  g.PushI(8).PopV(VM_MakeVarRef(score, false, false, true), VT_INT, 0, VT_INT);
  g.PushV(imm, VM_SCOPE_GLOBAL);
  ASSERT_TRUE(Run(g, A, B)) << VM_GetLastError();
  EXPECT_EQ(result.real, 7);
  // D belongs to object 1 and is therefore not in the list.
  for (CInstance* inst : {A, B, C}) EXPECT_EQ(Read(inst), 8);
  // An array element through an index popped from the stack.
  VMAsm e;
  // For an indexed store the value is pushed first and the index on top of it.
  e.PushS("elt").PushI(3).PopV(VM_MakeVarRef(score, true, false, false), VT_STRING, VM_SCOPE_SELF);
  e.PushI(3).PushV(VM_MakeVarRef(score, true, false, false), VM_SCOPE_SELF);
  ASSERT_TRUE(Run(e, D, nullptr)) << VM_GetLastError();
  EXPECT_STREQ(result.str, "elt");
}

TEST_F(VMWorldTest, ReadingAMissingInstanceReports) {
  VMAsm a;
  // With the instance flag set, 99 means instance 100099, which the room does not have.
  a.PushV(VM_MakeVarRef(score, true, true, true), 99);
  EXPECT_FALSE(Run(a, A, nullptr));
  EXPECT_STREQ(VM_GetLastError(), "Unable to find any instance for object index '100099'");
  VMAsm b;
  b.PushD(1).PopV(VM_MakeVarRef(score, true, false, true), VT_DOUBLE, -9);
  EXPECT_FALSE(Run(b, A, nullptr));
  EXPECT_STREQ(VM_GetLastError(), "Pop :: Execution Error - Variable references invalid object (-9).score_var");
}

// with (target) { record() }
void BuildWith(VMAsm& a, int32_t target, int32_t record) {
  // Branch distances count 4-byte words from the branch instruction itself. The popenv jumps back
  // to the body for the next target, so its distance is negative. The pushenv is emitted with
  // distance 0 and patched once the popenv's place is known; it jumps there when there is nothing
  // to visit.
  a.PushI(target);
  int32_t env = a.Here();
  a.PushEnv(0);
  int32_t body = a.Here();
  // The call leaves its result on the stack, and dropping it keeps the body balanced from one
  // target to the next.
  a.Call(record, 0).Popz(VT_VARIABLE);
  int32_t pop = a.Here();
  a.PopEnv((body - pop) / 4);
  uint32_t w = Instr_MakeBranch(OP_PUSHENV, (pop - env) / 4);
  // The view points at the assembler's own bytes, so writing through it changes the code that will
  // run.
  std::memcpy(const_cast<uint8_t*>(a.View()->bytecode) + env, &w, 4);
  a.Call(record, 0).Popz(VT_VARIABLE);  // after the block: self and other are back
}

TEST_F(VMWorldTest, WithVisitsLastFoundFirstAndRestores) {
  // The run starts with self B and other D. Inside the block self is the target and other is B,
  // the self outside, so object 0 gives C, B and A, each paired with B. The last pair in a row,
  // (B, D), comes from the call after the block and shows that both were put back.
  struct {
    const char* name;
    int32_t target;
    std::vector<std::pair<int32_t, int32_t>> visits;
  } cases[] = {
      {"object: C, B, A", 0, {{100003, 100002}, {100002, 100002}, {100001, 100002}, {100002, 100004}}},
      {"one instance", 1, {{100004, 100002}, {100002, 100004}}},
      {"instance id", 100001, {{100001, 100002}, {100002, 100004}}},
      {"self", VM_SCOPE_SELF, {{100002, 100002}, {100002, 100004}}},
      {"other swaps", VM_SCOPE_OTHER, {{100004, 100002}, {100002, 100004}}},
      {"noone skips", VM_SCOPE_NOONE, {{100002, 100004}}},
      {"object without instances", 7, {{100002, 100004}}},
      {"missing instance", 100099, {{100002, 100004}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_visits.clear();
    VMAsm a;
    BuildWith(a, c.target, record);
    ASSERT_TRUE(Run(a, B, D)) << VM_GetLastError();
    EXPECT_EQ(g_visits, c.visits);
  }
  // Every instance of the room, the last one first.
  g_visits.clear();
  VMAsm all;
  BuildWith(all, -3, record);
  ASSERT_TRUE(Run(all, B, D));
  // Four instances in the room and the one call after the block.
  ASSERT_EQ(g_visits.size(), 5u);
}

TEST_F(VMWorldTest, LeavingAWithEarlyFreesItsState) {
  // with (object 0) { break }: popenv leave right at the start of the body.
  VMAsm a;
  // The distance 2 leads past the popenv to the call. With three targets waiting, the leaving
  // popenv must drop them together and restore B and D, or the single visit would show another
  // self.
  a.PushI(0).PushEnv(2).PopEnv(0, true).Call(record, 0).Popz(VT_VARIABLE);
  ASSERT_TRUE(Run(a, B, D)) << VM_GetLastError();
  ASSERT_EQ(g_visits.size(), 1u);
  EXPECT_EQ(g_visits[0], std::make_pair(100002, 100004));
}

// with (object 0) { read a missing instance }: the error stops the run inside
// the with; its three targets' list goes with the run.
TEST_F(VMWorldTest, AnErrorInsideAWithFreesItsTargets) {
  VMAsm a;
  a.PushI(0);
  int32_t env = a.Here();
  a.PushEnv(0);
  int32_t body = a.Here();
  a.PushV(VM_MakeVarRef(score, true, true, true), 99).Popz(VT_VARIABLE);
  int32_t pop = a.Here();
  a.PopEnv((body - pop) / 4);
  uint32_t w = Instr_MakeBranch(OP_PUSHENV, (pop - env) / 4);
  std::memcpy(const_cast<uint8_t*>(a.View()->bytecode) + env, &w, 4);
  EXPECT_FALSE(Run(a, B, D));  // the first run keeps the stack block for the next
  // The snapshot is taken after the first run, so the stack block kept by that run is already
  // counted and a difference can come from the second run alone.
  AllocatorTotals totals;
  EXPECT_FALSE(Run(a, B, D));
  EXPECT_STREQ(VM_GetLastError(), "Unable to find any instance for object index '100099'");
  totals.ExpectUnchanged();
}

TEST_F(VMWorldTest, WithOverGlobalOrLocalReports) {
  // These two scopes name no set of instances to visit, so the block is refused before its body
  // runs.
  for (int32_t target : {VM_SCOPE_GLOBAL, VM_SCOPE_LOCAL}) {
    VMAsm a;
    BuildWith(a, target, record);
    EXPECT_FALSE(Run(a, B, D));
    EXPECT_STREQ(VM_GetLastError(), target == VM_SCOPE_GLOBAL ? "Cannot use global in with statement"
                                                              : "Cannot use local in with statement");
  }
}

}  // namespace
