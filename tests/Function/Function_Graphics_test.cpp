/*
 * Drives the drawing and action built-ins by their script names and checks what they leave behind:
 * return values, recorded draws with their vertices, render states and global variables. The
 * fixture registers both function areas before a test, and a call's result lands in one kept value
 * that the next call overwrites. Shapes are batched, so a test that looks at draws calls
 * GraphicsFlush first and then reads the HREC_DRAW records. Colour, alpha, score and the relative
 * flag are shared state, so the order of calls within a test matters.
 */
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "../Graphics/GraphicsTestSupport.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Action.h"
#include "Function/Function_Graphics.h"
#include "Instance/Instance_Class.h"
#include "Run/Run_Global.h"

namespace {

class GraphicBuiltinTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitGraphicFunctions();
    InitActionFunctions();
  }
  void TearDown() override {
    Value_Free(&result_);
    Function_FreeTable();
    // A global that the action tests set; left at 1 it would turn the next test's absolute values
    // into offsets.
    Action_RelativeFlag = 0;
    GraphicsTest::TearDown();
  }
  // Calls a built-in by name with real arguments; the result stays in result_.
  const ScriptValue& Call(const char* name, std::initializer_list<double> reals) {
    std::vector<ScriptValue> args = RealArgs(reals);
    return CallValues(name, args);
  }
  // Passed as both self and other; stays null unless a test creates an instance, and that test
  // must delete it too.
  CInstance* self_ = nullptr;
  // Takes ready-made values so that a test can pass strings; the caller still frees args. The
  // returned reference is to result_, so the next call changes what it shows.
  const ScriptValue& CallValues(const char* name, std::vector<ScriptValue>& args) {
    CallIntoKeptResult(&result_, name, args, self_, self_);
    return result_;
  }
  // Reads the real member without checking the kind, so it suits only built-ins that return a
  // number.
  double Real(const char* name, std::initializer_list<double> reals) { return Call(name, reals).real; }
  ScriptValue result_ = {};
};

TEST_F(GraphicBuiltinTest, AreasRegisterTheirNamesInTheirFixedOrder) {
  // SetUp has already filled the table, so it is emptied before counting; ids are compared as
  // offsets from the count at the start of each area.
  Function_FreeTable();
  int32_t before = g_BuiltinFunctionCount;
  InitGraphicFunctions();
  EXPECT_EQ(g_BuiltinFunctionCount - before, 277);
  EXPECT_STREQ(Function_GetName(before), "draw_set_font");
  EXPECT_STREQ(Function_GetName(before + 19), "display_get_width");
  EXPECT_STREQ(Function_GetName(before + 276), "skeleton_slot_data");
  int32_t actions = g_BuiltinFunctionCount;
  InitActionFunctions();
  EXPECT_EQ(g_BuiltinFunctionCount - actions, 136);
  EXPECT_STREQ(Function_GetName(actions), "action_path_old");
  EXPECT_STREQ(Function_GetName(actions + 135), "action_effect");
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("action_highscore_show", &id));
  EXPECT_EQ(id - actions, 86);
  EXPECT_EQ(Function_GetArgCount(id), 11);
  // Colour and color spellings share one routine.
  int32_t a, b;
  ASSERT_TRUE(Function_Find("draw_set_color", &a));
  ASSERT_TRUE(Function_Find("draw_set_colour", &b));
  EXPECT_EQ(Function_GetRoutine(a), Function_GetRoutine(b));
}

TEST_F(GraphicBuiltinTest, ColourWords) {
  // Red is the low byte, then green, then blue: 255 + 128 * 256 = 33023. Parts are not clamped, so
  // a red of 300 gives 300. Getters divide and take a remainder: 263 % 256 = 7, and for -1 green
  // is -1 / 256 = 0. Merging black and white at 0.5 rounds 127.5 up to 128 per channel, 0x808080 =
  // 8421504.
  struct Case {
    const char* name;
    std::initializer_list<double> args;
    double expected;
  } cases[] = {
      {"make_colour_rgb", {255, 128, 0}, 33023},
      {"make_color", {300, 0, 0}, 300},
      {"colour_get_green", {33023}, 128},
      {"colour_get_red", {-1}, -1},  // a C remainder
      {"colour_get_green", {-1}, 0},
      {"colour_get_red", {263}, 7},
      {"colour_get_blue", {0xFF0000}, 255},
      {"merge_colour", {0, 0xFFFFFF, 0.5}, 8421504},
      {"colour_get_value", {0x0000FF}, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
}

TEST_F(GraphicBuiltinTest, RectangleUsesTheDrawColourAndAlpha) {
  Call("draw_set_colour", {0x0000FF});  // red
  Call("draw_set_alpha", {0.5});
  EXPECT_EQ(Real("draw_get_colour", {}), 0x0000FF);
  // Half of 255 is 127.5, so a stored byte of 127 or 128 reads back as about 0.498 or 0.502; the
  // tolerance admits both.
  EXPECT_NEAR(Real("draw_get_alpha", {}), 0.5, 0.01);
  Call("draw_rectangle", {10, 20, 30, 40, 0});
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  auto v = Vertices<SVertexTextured>(*draws[0]);
  ASSERT_FALSE(v.empty());
  uint32_t alpha = v[0].colour >> 24;
  EXPECT_TRUE(alpha == 127 || alpha == 128) << alpha;
  // Script colours hold red in the low byte and vertices hold it in bits 16 to 23, so 0x0000FF has
  // to arrive as 0xFF0000.
  EXPECT_EQ(v[0].colour & 0xFFFFFF, 0xFF0000u);  // ARGB red
  float minX = 1e9f, maxX = -1e9f;
  for (auto& p : v) minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
  EXPECT_FLOAT_EQ(minX, 10);
  EXPECT_GE(maxX, 30);
}

TEST_F(GraphicBuiltinTest, OutlineFlagCountsHalfButWriteEnableNeedsMore) {
  // An outline flag of exactly 0.5 already counts as set.
  Call("draw_rectangle", {0, 0, 10, 10, 0.5});
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_FALSE(draws.empty());
  for (auto* d : draws) EXPECT_NE(d->a[0], HPT_TRIANGLELIST);  // an outline is lines
  // The same 0.5 counts as off here, so bit 0 of the mask stays clear.
  Call("draw_set_colour_write_enable", {0.5, 1, 1, 1});
  int64_t mask = g_RenderStateCache.GetRenderState(RS_COLORWRITEENABLE);
  EXPECT_EQ(mask & 1, 0) << mask;  // red is off
}

TEST_F(GraphicBuiltinTest, CircleAndPrimitiveVertices) {
  Call("draw_set_circle_precision", {8});
  Call("draw_circle", {100, 100, 10, 0});
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  auto v = Vertices<SVertexTextured>(*draws[0]);
  // Only an outer bound: radius 10 plus a little rounding slack, which a vertex at the centre
  // meets as well.
  for (auto& p : v) EXPECT_LE(std::hypot(p.x - 100, p.y - 100), 10.01f);
  // Drops the circle's records so that the next count sees the primitive alone.
  device_->ClearLog();
  Call("draw_primitive_begin", {4});  // triangle list
  Call("draw_vertex", {0, 0});
  Call("draw_vertex_colour", {10, 0, 0x00FF00, 1});
  Call("draw_vertex", {0, 10});
  Call("draw_primitive_end", {});
  GraphicsFlush();
  draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  v = Vertices<SVertexTextured>(*draws[0]);
  ASSERT_EQ(v.size(), 3u);
  // Alpha 1 fills the top byte; green is the middle byte in both colour orders, so it looks
  // unchanged.
  EXPECT_EQ(v[1].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(v[2].y, 10);
}

TEST_F(GraphicBuiltinTest, BlendAndAlphaTestState) {
  Call("draw_set_blend_mode", {1});
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DESTBLEND), 2);
  Call("draw_set_blend_mode_ext", {3, 4});
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_SRCBLEND), 3);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DESTBLEND), 4);
  Call("draw_set_alpha_test", {0.7});
  // The switch reads back as 1, not as the 0.7 that was passed.
  EXPECT_EQ(Real("draw_get_alpha_test", {}), 1);
  Call("draw_set_alpha_test_ref_value", {40});
  EXPECT_EQ(Real("draw_get_alpha_test_ref_value", {}), 40);
  // The return value is -1 even though the call takes effect, so the global is checked as well.
  EXPECT_EQ(Real("shader_enable_corner_id", {1}), -1);
  EXPECT_TRUE(g_CornerIds);
}

TEST_F(GraphicBuiltinTest, BadNumbersAndShortArgumentListsDoNotCrash) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), huge = 1e300;
  // Converting NaN or 1e300 to an integer is undefined in C++, so these values probe the
  // conversions and loop bounds in the shape code. Nothing is expected of the output; reaching the
  // end is the check.
  for (const char* name : {"draw_rectangle", "draw_circle", "draw_ellipse", "draw_roundrect_ext", "draw_line_width",
                           "draw_healthbar", "draw_triangle", "draw_arrow", "draw_button"})
    Call(name, {nan, huge, -huge, nan, huge, nan, huge, nan, huge, nan, huge});
  Call("draw_set_circle_precision", {nan});
  Call("draw_circle", {0, 0, huge, 0});
  Call("draw_rectangle", {1});  // too few: nothing happens
  Call("draw_primitive_begin", {huge});
  for (int i = 0; i < 1100; ++i) Call("draw_vertex", {double(i), nan});
  Call("draw_primitive_end", {});
  GraphicsFlush();
  // A string where a number belongs reads as 0 rather than ending the game.
  std::vector<ScriptValue> args(2);
  Value_SetString(&args[0], "abc");
  Value_SetReal(&args[1], 1);
  CallValues("draw_point", args);
  for (auto& a : args) Value_Free(&a);
}

TEST_F(GraphicBuiltinTest, SwitchesCheckTheirArguments) {
  Run_DrawEventEnabled = true;
  std::vector<ScriptValue> args(1);
  Value_SetString(&args[0], "x");
  CallValues("draw_enable_drawevent", args);
  Value_Free(&args[0]);
  // A rejected argument leaves the switch as it was.
  EXPECT_TRUE(Run_DrawEventEnabled);
  ASSERT_NE(Error_GetLastMessage(), nullptr);
  EXPECT_NE(std::strstr(Error_GetLastMessage(), "Illegal argument type"), nullptr);
  Call("draw_enable_drawevent", {0});
  EXPECT_FALSE(Run_DrawEventEnabled);
  Run_DrawEventEnabled = true;
  Call("draw_set_swf_aa_level", {5});
  EXPECT_EQ(Real("draw_get_swf_aa_level", {}), 1);
  // Clears the earlier type error so that the message read next comes from the following call.
  Error_ResetState();
  Call("draw_get_swf_aa_level", {1});
  ASSERT_NE(Error_GetLastMessage(), nullptr);
  EXPECT_NE(std::strstr(Error_GetLastMessage(), "Illegal argument count"), nullptr);
}

TEST_F(GraphicBuiltinTest, TextureHandlesAndUVs) {
  int32_t slot = GR_Texture_Create(64, 32, false);
  EXPECT_EQ(Real("texture_exists", {double(slot)}), 1);
  EXPECT_EQ(Real("texture_exists", {double(slot + 50)}), 0);
  // A handle far outside the integer range gives a width of 1 instead of being looked up.
  EXPECT_EQ(Real("texture_get_width", {1e300}), 1);
  TPAGE_ENTRY entry;
  std::memset(&entry, 0, sizeof entry);
  int32_t page = GR_Texture_Create(256, 256, false);
  // The entry is a 32 by 16 area at (64, 32) on a 256 by 256 page, so its corners are 64/256 =
  // 0.25, 32/256 = 0.125, 96/256 = 0.375 and 48/256 = 0.1875.
  entry.Set(TPAGE_ENTRY::X, 64);
  entry.Set(TPAGE_ENTRY::Y, 32);
  entry.Set(TPAGE_ENTRY::CROPW, 32);
  entry.Set(TPAGE_ENTRY::CROPH, 16);
  entry.Set(TPAGE_ENTRY::PAGE, int16_t(page));
  float uv[4];
  GR_Handle_GetUVs(GR_PageEntry_Handle(&entry), uv);
  EXPECT_FLOAT_EQ(uv[0], 0.25f);
  EXPECT_FLOAT_EQ(uv[1], 0.125f);
  EXPECT_FLOAT_EQ(uv[2], 0.375f);
  EXPECT_FLOAT_EQ(uv[3], 0.1875f);
  // A plain texture slot goes through the same function but spans the whole texture, so its right
  // edge is 1.
  GR_Handle_GetUVs(slot, uv);
  EXPECT_FLOAT_EQ(uv[2], 1);
  EXPECT_EQ(Real("texture_get_width", {double(GR_PageEntry_Handle(&entry))}), 1);
  const double pair[2] = {1.5, 2.5};
  // Stored in result_ so that TearDown releases the array.
  Result_SetRealArray(&result_, pair, 2);
  ASSERT_EQ(result_.Kind(), VALUE_ARRAY);
  ASSERT_EQ(result_.arr->rows[0].length, 2);
  EXPECT_EQ(result_.arr->rows[0].elements[1].real, 2.5);
}

TEST_F(GraphicBuiltinTest, ActionsDrawRelativeToSelfAndKeepScores) {
  Run_Score = 10;
  // With the flag on, the score action adds, 10 + 5 = 15; with it off, the same action replaces
  // the score.
  Call("action_set_relative", {1});
  Call("action_set_score", {5});
  EXPECT_EQ(Run_Score, 15);
  EXPECT_EQ(Real("action_if_score", {14, 2}), 1);
  Call("action_set_relative", {0});
  Call("action_set_score", {3});
  EXPECT_EQ(Run_Score, 3);
  Call("action_draw_gradient_hor", {0, 0, 10, 10, 0x0000FF, 0xFF0000});
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  auto v = Vertices<SVertexTextured>(*draws[0]);
  // The left colour is red, so at least one vertex on x = 0 must carry red in vertex order.
  bool leftRed = false;
  for (auto& p : v)
    if (p.x == 0) leftRed = leftRed || (p.colour & 0xFFFFFF) == 0xFF0000u;
  EXPECT_TRUE(leftRed);
  Run_Score = 0;
}

TEST_F(GraphicBuiltinTest, ActionsOnSelf) {
  self_ = new CInstance(10, 20, 100001, -1, false);
  self_->SetHSpeed(3);
  Call("action_set_relative", {1});
  Call("action_set_hspeed", {2});
  EXPECT_FLOAT_EQ(self_->hspeed, 5);
  self_->alarm[2] = 4;
  // The value comes first and the alarm number second; relative mode adds to the running alarm, 4
  // + 10 = 14.
  Call("action_set_alarm", {10, 2});
  EXPECT_EQ(self_->alarm[2], 14);
  Call("action_set_alarm", {10, 99});  // no such alarm: nothing
  Call("action_draw_line", {0, 0, 5, 5});
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_FALSE(draws.empty());
  auto v = Vertices<SVertexTextured>(*draws[0]);
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(v[0].x, 10, 1.01);  // offset by self
  Call("action_set_relative", {0});
  // The position is rounded, 7.6 to 8, and the third argument of 1 keeps the timeline from
  // running.
  Call("action_timeline_set", {3, 7.6, 1, 0});
  EXPECT_EQ(self_->timeline_index, 3);
  EXPECT_FLOAT_EQ(self_->timeline_position, 8);
  EXPECT_FALSE(self_->timeline_running);  // set without starting
  self_->x = 32;
  // Slightly off 3 * 16 = 48, so the alignment test has to allow a small tolerance.
  self_->y = 48.0004f;
  EXPECT_EQ(Real("action_if_aligned", {16, 16}), 1);
  // A snap of 0 must not lead to a division by zero; 48 is no multiple of 5 either.
  EXPECT_EQ(Real("action_if_aligned", {0, 5}), 0);
  EXPECT_EQ(Real("action_if_dice", {1}), 1);
  delete self_;
  self_ = nullptr;
}

}  // namespace
