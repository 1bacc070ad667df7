// The kind tests, arrays, random numbers and maths built-ins as a running game
// uses them: each row's value is printed by the game and compared here.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

// Runs one game that evaluates a long list of expressions and compares the printed text of each
// with the text stored beside it. The rows go through kind tests, arrays, random numbers,
// rounding, logarithms, trigonometry, geometry and the tolerance used by ==. They share the game's
// variables and settings, so statement rows prepare values that later rows read, and order
// matters. Results are compared as text, which makes the number format part of every expectation.
TEST(EndToEndFamily, Maths) {
  // Keep the order when adding rows. Array a reads { 5,9,8 } only after three writes, and
  // array_set_post returns the 1 it replaced while array_set_pre returns the new 8. A
  // reported(...) row belongs right after the call that raises the message. The 600 draws continue
  // from seed 42, ahead of randomize, so they repeat from run to run. Plain rows show fractions
  // with two decimals; fmt16 exposes single precision, as in 0.1000000014901161 for 0.1. The
  // tolerance set by math_set_epsilon stays in force until the next call, so 1 equals 1.05 only
  // while it is 0.1.
  std::vector<FamilyRows::SRow> rows = {
      // Kind tests.
      {"is_real(1.5)", "1"},
      {"is_real(\"1\")", "0"},
      {"is_string(\"a\")", "1"},
      {"is_string(1)", "0"},
      {"is_undefined(undefined)", "1"},
      {"is_undefined(0)", "0"},
      {"is_ptr(pointer_null)", "1"},
      {"is_real(pointer_null)", "0"},
      {"is_int32(1)", "0"},
      {"is_int64(1)", "0"},
      {"is_vec3(1)", "0"},
      {"is_vec4(1)", "0"},
      {"is_matrix(1)", "0"},
      // Arrays.
      Do("a[0] = 1; a[1] = 2; a[2] = 3; b[1, 2] = 7"),
      {"is_array(a)", "1"},
      {"is_array(1)", "0"},
      {"array_length_1d(a)", "3"},
      {"array_length_1d(5)", "0"},
      {"array_height_2d(b)", "2"},
      {"array_length_2d(b, 1)", "3"},
      {"array_length_2d(b, 0)", "0"},
      {"array_length_2d(b, 5)", "0"},
      {"array_get(a, 1)", "2"},
      {"array_get_2D(b, 1, 2)", "7"},
      Do("array_set(a, 1, 9)"),
      {"a[1]", "9"},
      {"array_set_pre(a, 2, 8)", "8"},
      {"array_set_post(a, 0, 5)", "1"},
      {"a", "{ 5,9,8 }"},
      Do("array_set_2D(b, 1, 0, 4)"),
      {"b[1, 0]", "4"},
      {"array_set_2D_pre(b, 1, 1, 6)", "6"},
      {"array_set_2D_post(b, 1, 1, 3)", "6"},
      {"b[1, 1]", "3"},
      // Random numbers: a seed repeats its sequence, results stay in range.
      Do("random_set_seed(42); r1 = random(10); r2 = irandom(1000); random_set_seed(42)"),
      {"random_get_seed()", "42"},
      {"random(10) == r1 && irandom(1000) == r2", "1"},
      {"r1 >= 0 && r1 < 10", "1"},
      Do("lo = 99; hi = -99; rlo = 99; rhi = -99; neg = 0; cz = 0;"
         "for (i = 0; i < 600; i += 1) {"
         "  v = irandom_range(1, 6); lo = min(lo, v); hi = max(hi, v);"
         "  w = random_range(5, 3); rlo = min(rlo, w); rhi = max(rhi, w);"
         "  u = irandom(-3); if (u < -3 || u > 0 || frac(u) != 0) neg += 1;"
         "  cz += irandom(0); }"),
      {"string(lo) + \" \" + string(hi)", "1 6"},
      {"rlo >= 3 && rhi < 5 && rhi > 4.5", "1"},
      {"neg", "0"},
      {"cz", "0"},
      // Ranges beyond 64-bit integers still give values inside them.
      Do("out = 0; for (i = 0; i < 50; i += 1) {"
         "  if (irandom(power(10, 30)) < 0) out += 1;"
         "  if (irandom_range(0, power(10, 19)) < 0) out += 1;"
         "  if (irandom_range(-power(10, 30), -power(10, 29)) > -power(10, 29)) out += 1; }"),
      {"out", "0"},
      {"choose(7, 7, 7)", "7"},
      {"choose()", "0"},
      Do("s = randomize()"),
      {"(s + 4294967296) mod 4294967296 == random_get_seed()", "1"},
      // Arithmetic.
      {"abs(-2.5)", "2.50"},
      {"fmt16(abs(-0.1))", "0.1000000014901161"},
      {"round(2.5)", "2"},
      {"round(3.5)", "4"},
      {"round(-2.5)", "-2"},
      // Past 32 bits too, never wrapped.
      {"round(3000000000.5)", "3000000000"},
      {"round(-3000000001.5)", "-3000000002"},
      {"floor(-1.5)", "-2"},
      {"ceil(1.2)", "2"},
      {"sign(-3)", "-1"},
      {"sign(0)", "0"},
      {"sign(0.1)", "1"},
      {"sign(power(-1, 0.5))", "-1"},
      {"round(0.5)", "0"},
      {"round(1.5)", "2"},
      {"floor(-0.5)", "-1"},
      {"frac(2.75)", "0.75"},
      {"frac(-1.25)", "-0.25"},
      {"sqrt(16)", "4"},
      {"sqrt(-1)", "0"},
      {"reported(\"Cannot apply sqrt to negative number.\")", "1"},
      {"sqr(3)", "9"},
      {"power(2, 10)", "1024"},
      {"exp(0)", "1"},
      {"fmt16(exp(1))", "2.7182818284590451"},
      {"ln(1)", "0"},
      {"fmt16(ln(10))", "2.3025850929940459"},
      {"log2(8)", "3"},
      {"log10(1000)", "3"},
      {"logn(2, 32)", "5"},
      // Trigonometry in single precision, snapped near 0.
      {"sin(pi)", "0"},
      {"fmt16(sin(1))", "0.8414709568023682"},
      {"cos(0)", "1"},
      {"fmt16(tan(1))", "1.5574077367782593"},
      {"fmt16(arcsin(0.5))", "0.5235987901687622"},
      {"fmt16(arccos(0))", "1.5707963705062866"},
      {"arcsin(2)", "0"},
      {"reported(\"Error in function arcsin().\")", "1"},
      {"arccos(-2)", "0"},
      {"reported(\"Error in function arccos().\")", "1"},
      {"fmt16(arctan(1))", "0.7853981852531433"},
      {"fmt16(arctan2(1, 1))", "0.7853981852531433"},
      {"dsin(30)", "0.50"},
      {"dcos(90)", "0"},
      {"fmt16(dcos(60))", "0.4999999701976776"},
      {"dtan(45)", "1"},
      {"darcsin(0.5)", "30"},
      {"darccos(0)", "90"},
      {"darctan(1)", "45"},
      {"darctan2(1, -1)", "135"},
      {"fmt16(degtorad(180))", "3.1415927410125732"},
      {"radtodeg(pi)", "180"},
      // Several values.
      {"min(2, 1, 1)", "1"},
      {"max(1, 5, 3)", "5"},
      {"min()", "0"},
      {"min(1, \"a\")", "0"},
      {"reported(\"Error min(): illegal argument; strings not permitted\")", "1"},
      {"max(\"a\")", "0"},
      {"reported(\"Error max(): illegal argument; strings not permitted\")", "1"},
      {"min3(4, -2, 9)", "-2"},
      {"max3(4, -2, 9)", "9"},
      {"mean(1, 2, 3, 4)", "2.50"},
      {"mean()", "0"},
      {"median(5, 1, 3, 2)", "3"},
      {"median(9, 1, 5)", "5"},
      {"clamp(5, 0, 3)", "3"},
      {"clamp(-1, 0, 3)", "0"},
      {"clamp(4, 5, 3)", "3"},
      {"lerp(10, 20, 0.25)", "12.50"},
      // Geometry.
      {"point_distance(0, 0, 3, 4)", "5"},
      {"fmt16(point_distance(0, 0, 1, 1))", "1.4142135381698608"},
      {"point_distance_3d(0, 0, 0, 1, 2, 2)", "3"},
      {"point_direction(0, 0, 1, 1)", "315"},
      {"point_direction(0, 0, 0, -5)", "90"},
      {"point_direction(0, 0, 0, 5)", "270"},
      {"point_direction(0, 0, 0, 0)", "0"},
      {"point_direction(0, 0, -1, 0)", "180"},
      {"fmt16(point_direction(0, 0, 3, -4))", "53.1301002502441406"},
      {"lengthdir_x(10, 90)", "0"},
      {"lengthdir_y(10, 90)", "-10"},
      {"lengthdir_y(10, 30)", "-5"},
      {"fmt16(lengthdir_x(10, 60))", "4.9999995231628418"},
      {"dot_product(1, 2, 3, 4)", "11"},
      {"dot_product_3d(1, 2, 3, 4, 5, 6)", "32"},
      {"fmt16(dot_product_normalised(1, 1, 1, 0))", "0.7071067932881648"},
      {"dot_product_normalised(3, 4, 4, 3)", "0.96"},
      {"dot_product_3d_normalised(1, 0, 0, 2, 0, 0)", "1"},
      {"angle_difference(10, 350)", "20"},
      {"angle_difference(350, 10)", "-20"},
      {"angle_difference(0, 180)", "-180"},
      {"angle_difference(45.5, 0)", "45.50"},
      // The comparison epsilon of equality.
      Do("e1 = 1; e2 = 1.05; e3 = 1 + 0.00000000001"),
      {"e1 == e2", "0"},
      {"e1 == e3", "1"},
      Do("math_set_epsilon(0.1)"),
      {"e1 == e2", "1"},
      Do("math_set_epsilon(0)"),
      {"e1 == e3", "0"},
      Do("math_set_epsilon(0.0000000001)"),
  };
  // Some expected values hide a rule. Halves round to the even neighbour, so 2.5 gives 2 and 3.5
  // gives 4. The median of an even count is the upper middle value: 5, 1, 3, 2 sorts to 1, 2, 3, 5
  // and gives 3. With crossed limits the upper one wins, so clamp(4, 5, 3) is 3. The y axis points
  // down, so the direction to (1, 1) is 315. Angle differences wrap to at least -180 and below
  // 180: 10 minus 350 is -340, plus 360 is 20.
  SRunResult r = FamilyRows::Run(FamilyRows::Game(rows));
  // Checked first and fatal, because a game that stopped early would leave later rows without a
  // value and bury the real cause under a long list of differences.
  ASSERT_TRUE(r.exited) << r.Describe();
  // The list that built the game is also the one compared, so a new row needs no change here. All
  // differences come back as one text, so a single failure can show several wrong rows together
  // with the description of the run.
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

}  // namespace
