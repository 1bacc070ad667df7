/*
 * Runs the built-ins that reach variables by name, and show_debug_message, against a live
 * instance. The fixture first builds the tables, then makes self_, which Do passes along as the
 * calling instance; teardown deletes self_ before it frees those tables. What a setter stores is
 * read back through the matching getter or from the engine's own state.
 */
#include "Files/Function/Function_Misc.h"

#include <string>
#include <vector>

#include "Files/Code/Code_Variable.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Runner/Runner_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "support/DsTest.h"

namespace {

class MiscBuiltinTest : public DsTest {
 protected:
  // Runs once for the whole suite, while the tables in SetUp are built anew for each test.
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  void SetUp() override {
    DsTest::SetUp();
    Function_FreeTable();
    InitMiscFunctions();
    Sprite_Init();
    Object_InitTable();
    Object_Add();
    Runner_RegisterVariables();
    Variable_InitGlobals();
    self_ = new CInstance(12, 34, 100001, 0, true);
  }
  void TearDown() override {
    delete self_;
    Object_FreeAll();
    Sprite_Free();
    Run_FreeQueues();
    Variable_Free();
    Code_Variable_FreeAll();
    VariableList_FreePool();
    Function_FreeTable();
    DsTest::TearDown();
  }
  Val Do(const char* name, std::initializer_list<Val> args) { return CallNamed(name, args, self_); }
  CInstance* self_ = nullptr;
};

TEST_F(MiscBuiltinTest, GlobalsByName) {
  EXPECT_EQ(Do("variable_global_exists", {"fresh"}).Real(), 1);  // never set: reads as 0
  EXPECT_GE(Variable_Lookup("fresh"), 100000);
  Do("variable_global_set", {"hp", 7.5});
  EXPECT_EQ(Do("variable_global_get", {"hp"}).Real(), 7.5);
  Do("variable_global_array2_set", {"grid", 1, 2, "v"});
  EXPECT_EQ(Do("variable_global_array2_get", {"grid", 1, 2}).Str(), "v");
  Do("variable_global_array_set", {"list", 3, 9});
  EXPECT_EQ(Do("variable_global_array_get", {"list", 3}).Real(), 9);
}

// Each row must give exactly one report and return 0, whichever of the two indices is too large.
// 1e300 fits no integer type and is still caught.
TEST_F(MiscBuiltinTest, IndicesOf32000AndMoreAreReported) {
  struct Case {
    const char* name;
    std::vector<Val> args;
  };
  const Case cases[] = {
      {"variable_global_array2_get", {"a", 0, 32000}},
      {"variable_global_array2_get", {"a", 32000, 0}},
      {"variable_global_array_set", {"a", 32000, 1}},
      {"variable_local_array2_set", {"a", 1, 40000, 1}},
      {"variable_local_array_get", {"a", 1e300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CallNamed is used directly because the arguments sit in a vector, while Do takes an
    // initializer list.
    Val result = CallNamed(c.name, c.args, self_);
    EXPECT_EQ(TakeReports("Array index >= 32000"), 1);
    EXPECT_EQ(result.Real(), 0);
  }
  EXPECT_EQ(Do("variable_global_exists", {"a"}).Real(), 1);
  ScriptValue v = {};
  // ARRAY_NO_INDEX fetches the variable as a whole. Had a refused write gone through, it would
  // hold an array and not a real.
  EXPECT_TRUE(Variable_GetGlobal(Variable_Lookup("a"), ARRAY_NO_INDEX, &v));
  EXPECT_EQ(v.Kind(), VALUE_REAL);  // nothing was written
  Value_Free(&v);
}

TEST_F(MiscBuiltinTest, LocalsOfSelfIncludingBuiltIns) {
  EXPECT_EQ(Do("variable_local_exists", {"x"}).Real(), 1);
  EXPECT_EQ(Do("variable_local_get", {"x"}).Real(), 12);
  // x is a built-in, so the write lands in the instance's own field, while mine comes into being
  // with its first write.
  Do("variable_local_set", {"x", 50});
  EXPECT_EQ(self_->x, 50);
  Do("variable_local_set", {"mine", "text"});
  EXPECT_EQ(Do("variable_local_get", {"mine"}).Str(), "text");
  Do("variable_local_array_set", {"arr", 2, 5});
  EXPECT_EQ(Do("variable_local_array_get", {"arr", 2}).Real(), 5);
  // Not a string name: nothing happens.
  EXPECT_EQ(Do("variable_local_get", {3}).Real(), 0);
}

// Fractions are printed with two decimals, whole numbers without a point, and a null string as a
// bare line break.
TEST_F(MiscBuiltinTest, DebugMessages) {
  struct Case {
    Val value;
    const char* text;
  } cases[] = {{Val(1.5), "1.50\n"}, {Val(2), "2\n"}, {Val("hello"), "hello\n"}, {Val(nullptr), "\n"}};
  for (const Case& c : cases) {
    ConsoleText().clear();
    Do("show_debug_message", {c.value});
    EXPECT_EQ(ConsoleText(), c.text);
  }
}

}  // namespace
