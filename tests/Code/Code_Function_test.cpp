/*
 * Exercises the function table, which maps names to numeric ids and ids back to name, routine and
 * argument count. Built-ins take ids from 0 in order of registration, while script and extension
 * hits come back as 100000 or 500000 plus the index their service returns. The table and the
 * connected services are global, so each test fills the table itself and the fixture undoes both
 * afterwards.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Services.h"

#include <cstring>
#include <string>

#include "support/LeakCheck.h"

namespace {

void RoutineA(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void RoutineB(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

int32_t FindScript(const char* name) { return std::strcmp(name, "shared") == 0 ? 7 : -1; }
int32_t FindExtension(const char* name) {
  if (std::strcmp(name, "shared") == 0) return 2;
  if (std::strcmp(name, "ext_only") == 0) return 3;
  return -1;
}
// Index 2 gets -100, the same count the table reports for an id it doesn't hold.
int32_t ExtensionArgs(int32_t index) { return index == 3 ? 4 : -100; }

class FunctionTableTest : public LeakCheckedTest {
 protected:
  // The services as start-up connected them, put back after the test.
  const SCodeServices services_ = Code_Services();
  void TearDown() override {
    // Runs even after a test has freed the table itself, so a second free must be harmless.
    Function_FreeTable();
    Code_Services() = services_;
    LeakCheckedTest::TearDown();
  }
};

TEST_F(FunctionTableTest, IdsFollowRegistrationAndFirstDuplicateWins) {
  Function_Add("abs", RoutineA, 1);
  Function_Add("sprite_replace", RoutineA, 7);
  Function_Add("sprite_replace", RoutineB, 9);
  // Starts at a value no lookup here yields, so a find that left it unwritten would show.
  int32_t id = 99;
  ASSERT_TRUE(Function_Find("sprite_replace", &id));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(Function_GetArgCount(id), 7);
  EXPECT_EQ(Function_GetArgCount(2), 9);
  EXPECT_FALSE(Function_Find("Abs", &id));  // case-sensitive
  EXPECT_EQ(id, -1);
  EXPECT_STREQ(Function_GetName(0), "abs");
  EXPECT_EQ(Function_GetName(3), nullptr);
}

TEST_F(FunctionTableTest, ScriptsShadowExtensionsShadowBuiltins) {
  Function_Add("shared", RoutineA, 0);
  Function_Add("ext_only", RoutineA, 0);
  int32_t id;
  ASSERT_TRUE(Function_Find("shared", &id));
  EXPECT_EQ(id, 0);
  Code_Services().ExtensionFind = FindExtension;
  Code_Services().ExtensionArgCount = ExtensionArgs;
  // The name now exists twice: extension index 2 gives 500000 + 2, hiding built-in 0.
  ASSERT_TRUE(Function_Find("shared", &id));
  EXPECT_EQ(id, 500002);
  ASSERT_TRUE(Function_Find("ext_only", &id));
  EXPECT_EQ(id, 500003);
  EXPECT_EQ(Function_GetArgCount(id), 4);
  EXPECT_EQ(Function_GetArgCount(500002), -100);
  Code_Services().ResourceFind[CONSTANT_RES_SCRIPT] = FindScript;
  ASSERT_TRUE(Function_Find("shared", &id));
  EXPECT_EQ(id, 100007);
  // An empty name never reaches the lookups.
  EXPECT_FALSE(Function_Find("", &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_Find(nullptr, &id));
}

TEST_F(FunctionTableTest, ArgCountRanges) {
  Function_Add("f", RoutineA, 2);
  struct Case {
    // Id 1 is one past the only entry; 100000 to 499999 is the script range, where the count is
    // -1.
    int32_t id, count;
  } cases[] = {{0, 2}, {1, -100}, {-5, -100}, {100000, -1}, {499999, -1}, {500000, -100}};
  for (const Case& c : cases) EXPECT_EQ(Function_GetArgCount(c.id), c.count) << c.id;
}

TEST_F(FunctionTableTest, GrowsByFiveHundredKeepingEntries) {
  for (int i = 0; i < 500; ++i) Function_Add(("f" + std::to_string(i)).c_str(), RoutineA, i);
  EXPECT_EQ(g_BuiltinFunctionCapacity, 500);
  // The return value is the new count, not the id: this entry's id is 500.
  EXPECT_EQ(Function_Add("f500", RoutineB, -1), 501);
  EXPECT_EQ(g_BuiltinFunctionCapacity, 1000);
  for (int i = 0; i < 501; ++i) {
    int32_t id;
    ASSERT_TRUE(Function_Find(("f" + std::to_string(i)).c_str(), &id));
    EXPECT_EQ(id, i);
  }
  EXPECT_EQ(Function_GetArgCount(499), 499);
}

TEST_F(FunctionTableTest, ReplaceReachesOldIdAndUnknownChangesNothing) {
  Function_Add("grid_set", RoutineA, 4);
  Function_Add("grid_set", RoutineA, 4);
  Function_Replace("nothing", RoutineB);
  EXPECT_EQ(Function_GetRoutine(0), RoutineA);
  // Only the first match changes, the one a lookup by name reaches; the duplicate at id 1 keeps
  // its routine.
  Function_Replace("grid_set", RoutineB);
  EXPECT_EQ(Function_GetRoutine(0), RoutineB);
  EXPECT_EQ(Function_GetRoutine(1), RoutineA);
  EXPECT_EQ(Function_GetArgCount(0), 4);
}

TEST_F(FunctionTableTest, OverlongNameIsBounded) {
  std::string longName(100, 'n');
  Function_Add(longName.c_str(), RoutineA, 0);
  // The 100 characters are cut to 63.
  EXPECT_EQ(std::strlen(Function_GetName(0)), 63u);
  Function_FreeTable();
  EXPECT_EQ(g_BuiltinFunctions, nullptr);
  EXPECT_EQ(g_BuiltinFunctionCount, 0);
}

}  // namespace
