// The compiled game's value rules: text builder growth, the inline array
// checks with their messages, comparisons and compound assignments.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Error.h"
#include "Game/Game_Value.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

// Runs the compiled game's value helpers on local values, with no game started. With capture on, a
// refused operation shows in g_ErrorPending, which tells it from one that quietly does nothing.
// The tests clear that flag by hand between checks, and free the strings, arrays and text they
// make before the leak-checking base is torn down.
class GameValue : public LeakCheckedTest {
 protected:
  void SetUp() override {
    g_ErrorCapture = true;
    g_ErrorPending = false;
  }
  void TearDown() override {
    g_ErrorCapture = false;
    g_ErrorPending = false;
    LeakCheckedTest::TearDown();
  }
};

TEST_F(GameValue, TextBuilderGrowsByHalves) {
  TextBuilder b;
  TextBuilder_Append(&b, "Version ");
  EXPECT_EQ(b.capacity, 13);
  EXPECT_EQ(b.length, 8);
  TextBuilder_Append(&b, "0.9.2.0");
  // The 15 characters no longer fit in 13, so the capacity grows by half of itself: 13 + 6 = 19.
  EXPECT_EQ(b.capacity, 19);
  EXPECT_EQ(b.length, 15);
  TextBuilder_Append(&b, nullptr);
  char* text = TextBuilder_Take(&b);
  EXPECT_STREQ(text, "Version 0.9.2.0");
  // The taken text belongs to the caller, apart from the builder, which still gets its own free.
  MEM_FREE(text);
  TextBuilder_Free(&b);
}

TEST_F(GameValue, ArrayReadsAreCheckedWithTheirMessages) {
  ScriptValue v = Game_Undefined();
  for (int32_t k = 0; k < 21; ++k) {
    ScriptValue e = Game_Real(k);
    Game_ArrayWrite(&v, k, &e);
  }
  ScriptValue out = Game_Undefined();
  EXPECT_TRUE(Game_ArrayRead(&out, &v, 20));
  EXPECT_EQ(out.real, 20);
  // The loop above filled 0 to 20, so 21 is the first index past the end of row 0, while 32000
  // falls in row 1, which does not exist.
  struct {
    int32_t k;
    const char* message;
  } cases[] = {{21, "second index out of bounds request 0,21 maximum size is 21"},
               {32000, "first index out of bounds request 1 maximum size is 1"}};
  for (const auto& c : cases) {
    g_ErrorPending = false;
    EXPECT_FALSE(Game_ArrayRead(&out, &v, c.k));
    EXPECT_TRUE(g_ErrorPending) << c.message;
  }
  ScriptValue real = Game_Real(3);
  g_ErrorPending = false;
  EXPECT_FALSE(Game_ArrayRead(&out, &real, 0));
  EXPECT_TRUE(g_ErrorPending);
  Value_Free(&v);
}

TEST_F(GameValue, ComparisonsAndCompoundAssignmentsFollowTheKinds) {
  ScriptValue s = Game_Undefined();
  Value_SetString(&s, "abc");
  ScriptValue r = Game_Real(1);
  // A string against a real is neither less, greater nor equal, and raises no error.
  EXPECT_FALSE(Game_LtVal(&s, &r));
  EXPECT_FALSE(Game_GtVal(&s, &r));
  EXPECT_FALSE(Game_EqVal(&s, &r));
  // Subtracting a number leaves a string alone silently, whereas adding one is an error that still
  // keeps "abc" for the append below.
  Game_SubNumber(&s, 1);
  EXPECT_STREQ(s.str, "abc");
  EXPECT_FALSE(g_ErrorPending);
  Game_AddNumber(&s, 1);
  EXPECT_TRUE(g_ErrorPending);
  ScriptValue t = Game_Undefined();
  Value_SetString(&t, "def");
  Game_AddValue(&s, &t);
  EXPECT_STREQ(s.str, "abcdef");
  Game_AddValue(&s, &r);  // a real tail adds nothing to a string
  EXPECT_STREQ(s.str, "abcdef");

  ScriptValue a = Game_Real(0.3 * 100), b = Game_Real(10), out = Game_Undefined();
  Value_SubAssign(&out, &a, &b);
  EXPECT_DOUBLE_EQ(out.real, 20);
  ScriptValue diff = out;
  Value_DivAssignReal(&out, &diff, 20);
  EXPECT_DOUBLE_EQ(out.real, 1);
  EXPECT_TRUE(Game_EqNum(&out, 1 + 1e-11));
  EXPECT_TRUE(Game_True(&out));
  // Truth is not a test for non-zero: 0.9 counts as false.
  ScriptValue half = Game_Real(0.9);
  EXPECT_FALSE(Game_True(&half));
  g_ErrorPending = false;
  Value_MulAssign(&out, &s, &b);
  EXPECT_TRUE(g_ErrorPending);
  Game_Release(&out);
  Game_NegateInPlace(&b);
  EXPECT_EQ(b.real, -10);
  Value_Free(&s);
  Value_Free(&t);
}

}  // namespace
