/*
 * Tests the transition step count and the table that gives a transition kind its function and
 * name, through the script built-ins and through the C++ calls beneath them. The fixture swaps two
 * globals, the script lookup and the debug console, so that the script name resolves to a fixed
 * index and console text can be compared. Teardown puts both back.
 */
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Code/Code_Services.h"

#include <cstring>

#include "Files/Function/Function_Instance.h"
#include "support/BuiltinCall.h"
#include "support/DsTest.h"

namespace {

// Index 3 is why a kind defined by this script name reads back as FUNCTION_SCRIPT_BASE + 3.
int32_t FindScript(const char* name) { return strcmp(name, "scr_fade") == 0 ? 3 : -1; }

class TransitionTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Code_Services().ResourceFind[CONSTANT_RES_SCRIPT] = FindScript;
    InitGameFunctions();
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    // console_ dies with the fixture, so the global must stop pointing at it first.
    DebugConsole = saved_;
    Code_Services() = services_;
    Transition_Free();
    BuiltinTest::TearDown();
  }
  CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
  // The services as start-up connected them, put back after the test.
  const SCodeServices services_ = Code_Services();
};

TEST_F(TransitionTest, StepsNeverBelowOne) {
  const struct {
    int32_t set, read;
  } cases[] = {{0, 1}, {-5, 1}, {30, 30}, {1, 1}};
  for (const auto& c : cases) {
    Transition_SetSteps(c.set);
    EXPECT_EQ(Transition_GetSteps(), c.read) << c.set;
  }
}

TEST_F(TransitionTest, DefineRecordsUserKindsButExistsKnowsOnlyBuiltIns) {
  EXPECT_EQ(Real("transition_define", {22, "scr_fade"}), 1);
  EXPECT_EQ(Transition_GetFunction(22), FUNCTION_SCRIPT_BASE + 3);
  EXPECT_STREQ(Transition_GetName(22), "scr_fade");
  EXPECT_EQ(Transition_GetFunction(1021), -1) << "the grown slots start empty";
  EXPECT_EQ(Real("transition_exists", {22}), 0);
  EXPECT_EQ(console_.text, "TransFunctionExists()\n");
  // Drops the line that kind 22 left, so the empty check below speaks for kinds 21 and 1 alone.
  console_.text.clear();
  EXPECT_EQ(Real("transition_exists", {21}), 1);
  EXPECT_EQ(Real("transition_exists", {1}), 1);
  EXPECT_EQ(console_.text, "");

  // A built-in name is found too; an unknown one records nothing.
  EXPECT_EQ(Real("transition_define", {22, "room_goto"}), 1);
  EXPECT_STREQ(Transition_GetName(22), "room_goto");
  EXPECT_EQ(Real("transition_define", {23, "no_such_function"}), 0);
  EXPECT_EQ(Transition_GetFunction(23), -1);

  // Out of range: found, but nothing is recorded.
  EXPECT_EQ(Real("transition_define", {1000000, "scr_fade"}), 1);
  EXPECT_EQ(Transition_GetFunction(1000000), -1);
  EXPECT_EQ(Real("transition_define", {0, "scr_fade"}), 1);
  EXPECT_EQ(Transition_GetFunction(0), -1);

  // A name argument that is not a string is refused.
  EXPECT_EQ(Real("transition_define", {24, 5}), 0);
  EXPECT_TRUE(Reported("Incorrect argument type"));

  // A null name replaces the recorded "room_goto" instead of leaving it in place.
  Transition_Register(22, nullptr, 7);
  EXPECT_EQ(Transition_GetName(22), nullptr);
  EXPECT_EQ(Transition_GetFunction(22), 7);
}

}  // namespace
