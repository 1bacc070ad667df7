/*
 * Checks the pass that runs on a parsed tree, folding operators on constants into values and
 * settling the scope of variables. Source text goes through Folded and the printed result is
 * compared with a table, errors included. Two tests also call Operator_Binary and
 * Operator_RoundInt32 directly, because the printed form shows too few digits to prove an exact
 * number.
 */
#include "Files/Code/Code_Phase4.h"

#include <string>

#include "Compile_TestSupport.h"
#include "Files/Code/Code_Operator.h"

namespace {

using compile_test::CompileTest;

class FoldTest : public CompileTest {
 protected:
  // The third argument of Tree switches folding on. The default here is an expression, the
  // opposite of Tree's own default, so statement tests must pass true.
  std::string Folded(const char* text, bool program = false) { return Tree(text, program, true); }
};

struct Case {
  const char* text;
  const char* result;
};

TEST_F(FoldTest, OperatorsOnConstants) {
  // div truncates its operands first: 7.9 div 2.9 is 7 / 2 = 3, and 0.4 becomes a zero divisor.
  // mod works on the reals, so 7 mod 2.5 is 2. A real is true above 0.5, which makes 0.5 and -4
  // false. Shift counts keep five bits: 33 acts as 1. Errors carry the right operand's position,
  // and a string's position lies one past its opening quote, hence 7 for 'a' - 'b'.
  const Case cases[] = {
      {"7 div 2", "3"},
      {"-7 div 2", "-3"},
      {"7.9 div 2.9", "3"},
      {"5 div 0.4", "ERROR:Division by 0.@6"},
      {"7 mod 2.5", "2"},
      {"-7 mod 3", "-1"},
      {"-7 % 3", "-1"},
      {"1 mod 0", "ERROR:Modulo by 0.@6"},
      {"1 / 0", "ERROR:Division by 0.@4"},
      {"1 / 4", "0.25"},
      {"3 * 'ab'", "'ababab'"},
      {"0 * 'ab'", "''"},
      {"-2 * 'ab'", "''"},
      {"2.5 * 'ab'", "'abab'"},
      {"'ab' * 3", "ERROR:Wrong type of arguments to *.@7"},
      {"'a' < 1", "ERROR:Cannot compare arguments.@6"},
      {"'a' + 1", "ERROR:Wrong type of arguments to +.@6"},
      {"'a' + 'b'", "'ab'"},
      {"'a' - 'b'", "ERROR:Wrong type of arguments to -.@7"},
      {"'a' / 1", "ERROR:Wrong type of arguments to /.@6"},
      {"'a' div 1", "ERROR:Wrong type of arguments to div.@8"},
      {"'a' mod 1", "ERROR:Wrong type of arguments to mod.@8"},
      {"'a' && 1", "ERROR:Wrong type of arguments for &&.@7"},
      {"'a' || 1", "ERROR:Wrong type of arguments for ||.@7"},
      {"'a' ^^ 1", "ERROR:Wrong type of arguments for ^^.@7"},
      {"'a' | 1", "ERROR:Wrong type of arguments for |.@6"},
      {"'a' & 1", "ERROR:Wrong type of arguments for &.@6"},
      {"'a' ^ 1", "ERROR:Wrong type of arguments for ^.@6"},
      {"'a' << 1", "ERROR:Wrong type of arguments for <<.@7"},
      {"'a' >> 1", "ERROR:Wrong type of arguments for >>.@7"},
      {"-'a'", "ERROR:Wrong type of arguments to unary operator.@2"},
      {"0.5 and 0.5", "0"},
      {"0.5 xor 0.6", "1"},
      {"0.49 or 0.49", "0"},
      {"1 xor 0.7", "0"},
      {"1 xor 0", "1"},
      {"not 0.5", "1"},
      {"not -4", "1"},
      {"!0.49", "1"},
      {"1 << 33", "2"},
      {"-8 >> 1", "-4"},
      {"~0", "-1"},
      {"~2.5", "-3"},
      {"5 | 2.5", "7"},
      {"3.5 | 0", "3"},
      {"6 & 3", "2"},
      {"6 ^ 3", "5"},
      {"'abc' < 'abd'", "1"},
      {"'b' > 'abc'", "1"},
      {"'\xc3\xa9' > 'z'", "1"},
      {"'x' = 'x'", "1"},
      {"'x' != 'x'", "0"},
      {"1 <> 2", "1"},
      {"2 >= 2", "1"},
      {"2 <= 1", "0"},
      // Literals are the nearest doubles; different ones closer than 1 are
      // left for the run-time epsilon.
      {"0.1 + 0.2 == 0.3", "(== 0.3 0.3)"},
      {"1 < 1.5", "(< 1 1.5)"},
      {"1 < 2", "1"},
      {"0.1 + 0.2 == 0.30000000000000004", "1"},
      {"1 + 2 * 3 - 4", "3"},
      {"-0", "-0"},
      {"1 + x", "(+ 1 x@-6)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Folded(c.text), c.result) << c.text;
}

TEST_F(FoldTest, LowestIntegerDivByMinusOne) {
  // The quotient 2147483648 does not fit a 32-bit integer, so it must be produced as a real.
  EXPECT_EQ(Folded("-2147483648 div -1"), "2.14748e+09");
  ScriptValue a, b;
  Value_SetReal(&a, -2147483648.0);
  Value_SetReal(&b, -1.0);
  // The result replaces the left operand, a.
  ASSERT_TRUE(Operator_Binary(SCodeSource{"", 2}, 0, TOKEN_DIV, &a, &b));
  EXPECT_EQ(a.real, 2147483648.0);
}

TEST_F(FoldTest, RoundingToInt32) {
  // Halves go to the even neighbour, so 0.5 gives 0 while 1.5 and 2.5 both give 2. A result
  // outside the 32-bit range becomes INT32_MIN: 2147483647.5 rounds up to 2147483648, one too
  // many.
  EXPECT_EQ(Operator_RoundInt32(0.5), 0);
  EXPECT_EQ(Operator_RoundInt32(1.5), 2);
  EXPECT_EQ(Operator_RoundInt32(2.5), 2);
  EXPECT_EQ(Operator_RoundInt32(-2.5), -2);
  EXPECT_EQ(Operator_RoundInt32(-0.6), -1);
  EXPECT_EQ(Operator_RoundInt32(2147483647.4), 2147483647);
  EXPECT_EQ(Operator_RoundInt32(2147483647.5), INT32_MIN);
  EXPECT_EQ(Operator_RoundInt32(3e9), INT32_MIN);
  // Here INT32_MIN is the true rounded value, so a caller cannot tell it from the out-of-range
  // result.
  EXPECT_EQ(Operator_RoundInt32(-2147483648.4), INT32_MIN);
}

TEST_F(FoldTest, VariablesLocalsAndCases) {
  // A name has scope -6 until its var is met and -7 from then on, even after the braces around the
  // var have closed. A constant selector is rounded half to even, so 1.5.x and 2.5.x both refer to
  // 2. Indexed variables keep the var: form with their index folded, and a case with a constant
  // label prints as case#.
  const Case cases[] = {
      {"x = 1 var x; x = 2; y = x", "(block (= x@-6 1) (var x) (= x@-7 2) (= y@-6 x@-7))"},
      {"x = 0 { var a } b = a", "(block (= x@-6 0) (block (var a)) (= b@-6 a@-7))"},
      {"self.x = other.y + global.z + noone.w", "(block (= x@-1 (+ (+ y@-2 z@-5) w@-4)))"},
      {"obj_thing.x = 1.5.x", "(block (= x@4 x@2))"},
      {"(1.5).x = 2.5.x", "(block (= x@2 x@2))"},
      {"x = a[1 + 1]", "(block (= x@-6 (var:a -6 2)))"},
      {"var a; x = a[1]", "(block (var a) (= x@-6 (var:a -7 1)))"},
      {"x = ('s').y", "ERROR:Left hand side must be a real value.@6"},
      {"x = ('s').y[1]", "(block (= x@-6 (var:y 's' 1)))"},
      {"switch x { case 1 + 1: case y: default: }", "(block (switch x@-6 (case# 2) (case y@-6) (default)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(Folded(c.text, true), c.result) << c.text;
}

TEST_F(FoldTest, LocalTableIsLimited) {
  std::string text = "var";
  // The <= gives one name more than the table holds.
  for (int i = 0; i <= FOLD_MAX_LOCALS; i++) text += " v" + std::to_string(i);
  EXPECT_EQ(Folded(text.c_str(), true).rfind("ERROR:Too many local variables.@", 0), 0u);
  // Declaring the same name again does not use up the table.
  std::string same;
  for (int i = 0; i <= FOLD_MAX_LOCALS; i++) same += "var a;";
  EXPECT_EQ(Folded(same.c_str(), true).rfind("(block (var a)", 0), 0u);
}

}  // namespace
