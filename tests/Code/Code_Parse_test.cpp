/*
 * Checks the parser by printing the tree it builds from a piece of source text and comparing that
 * with an expected string. The inherited Tree call reads a program of statements by default and a
 * single expression when its second argument is false. A failed parse comes back from the same
 * call as ERROR:, the message and @position, so good and bad input share one table form.
 * Error_GetText then gives the readable message for the last failure.
 */
#include "Files/Code/Code_Parse.h"

#include <string>

#include "Compile_TestSupport.h"

namespace {

using compile_test::CompileTest;

class ParseTest : public CompileTest {};

// A variable prints as (var:name selector indexes). The selector is a number or a nested tree: a
// bare name has -6, self.y has -1, other.x has -2, and a.b holds a inside b.
struct Case {
  const char* text;
  const char* tree;
};

TEST_F(ParseTest, StatementForms) {
  // Separators between statements are optional and a doubled ; adds nothing, but a lone ; as an if
  // branch prints as the empty node (). Braces around the whole program vanish, while {} as a loop
  // body stays (block). A trailing comma adds no entry, so a[i,] has one index.
  const Case cases[] = {
      {"", "(program)"},
      {"x = 1", "(block (= (var:x -6) 1))"},
      {"x := 1; y += 2;; z -= 3 w *= 4 v /= 5 a |= 1 b &= 2 c ^= 3",
       "(block (= (var:x -6) 1) (+= (var:y -6) 2) (-= (var:z -6) 3) (*= (var:w -6) 4) (/= (var:v -6) 5) "
       "(|= (var:a -6) 1) (&= (var:b -6) 2) (^= (var:c -6) 3))"},
      {"{ x = 1 }", "(block (= (var:x -6) 1))"},
      {"if a = b then x = 1 else x = 2", "(block (if (= (var:a -6) (var:b -6)) (= (var:x -6) 1) (= (var:x -6) 2)))"},
      {"if a x = 1", "(block (if (var:a -6) (= (var:x -6) 1)))"},
      {"if a then ; else x = 1", "(block (if (var:a -6) () (= (var:x -6) 1)))"},
      {"while a do x = 1", "(block (while (var:a -6) (= (var:x -6) 1)))"},
      {"do x += 1 until x > 3", "(block (do (+= (var:x -6) 1) (> (var:x -6) 3)))"},
      {"for (i = 0; i < 3; i += 1) s += i",
       "(block (for (= (var:i -6) 0) (< (var:i -6) 3) (+= (var:i -6) 1) (+= (var:s -6) (var:i -6))))"},
      {"for (i = 0 i < 3 i += 1) {}", "(block (for (= (var:i -6) 0) (< (var:i -6) 3) (+= (var:i -6) 1) (block)))"},
      {"repeat 3 x += 1", "(block (repeat 3 (+= (var:x -6) 1)))"},
      {"while 1 { if a break; if b continue; exit }",
       "(block (while 1 (block (if (var:a -6) (break)) (if (var:b -6) (continue)) (exit))))"},
      {"with (obj_thing) do x = 1", "(block (with 4 (= (var:x -6) 1)))"},
      {"return a + 1", "(block (return (+ (var:a -6) 1)))"},
      {"switch a { case 1: x = 1 break; default: x = 2 }",
       "(block (switch (var:a -6) (case 1) (= (var:x -6) 1) (break) (default) (= (var:x -6) 2)))"},
      {"var a, b c; globalvar g", "(block (var a b c) (globalvar g))"},
      {"a[1] = 2; a[1, 2] = 3; a[] = 4; a[i,] = 5",
       "(block (= (var:a -6 1) 2) (= (var:a -6 1 2) 3) (= (var:a -6) 4) (= (var:a -6 (var:i -6)) 5))"},
      {"other.x = self.y.z", "(block (= (var:x -2) (var:z (var:y -1))))"},
      {"a.b[2].c = 1", "(block (= (var:c (var:b (var:a -6) 2)) 1))"},
      {"f0() f2(1, 2) fany(1, 2, 3,)", "(block (f0) (f2 1 2) (fany 1 2 3))"},
      {"x = 'it' + \"s\"", "(block (= (var:x -6) (+ 'it' 's')))"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.text), c.tree) << c.text;
}

TEST_F(ParseTest, PrecedenceAndAssociativity) {
  // Alternative spellings print as one operator: xor as ^^, <> as != and % as mod. A single =
  // inside an expression compares. Equal operators group to the left, so 1 - 2 - 3 is (1 - 2) - 3.
  const Case cases[] = {
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"a | b << 1", "(| (var:a -6) (<< (var:b -6) 1))"},
      {"a and b or c", "(|| (&& (var:a -6) (var:b -6)) (var:c -6))"},
      {"1 - 2 - 3", "(- (- 1 2) 3)"},
      {"a < b == c", "(== (< (var:a -6) (var:b -6)) (var:c -6))"},
      {"a = b xor c ^^ d", "(^^ (^^ (= (var:a -6) (var:b -6)) (var:c -6)) (var:d -6))"},
      {"a & b ^ c | d", "(| (^ (& (var:a -6) (var:b -6)) (var:c -6)) (var:d -6))"},
      {"6 div 4 mod 3 % 2 / 1", "(/ (mod (mod (div 6 4) 3) 2) 1)"},
      {"-a.b * !c", "(* (u- (var:b (var:a -6))) (u! (var:c -6)))"},
      {"~(1 + 2) <> 3", "(!= (u~ (+ 1 2)) 3)"},
      {"not - + 1", "(u! (u- (u+ 1)))"},
      {"(a)", "(var:a -6)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.text, false), c.tree) << c.text;
  // The statement a = b = c assigns the comparison.
  EXPECT_EQ(Tree("a = b = c"), "(block (= (var:a -6) (= (var:b -6) (var:c -6))))");
}

TEST_F(ParseTest, Expressions) {
  EXPECT_EQ(Tree("", false), "0");
  // An expression ends at the first token that cannot continue it, so the stray ) and the text
  // after it are not reported.
  EXPECT_EQ(Tree("1 + 2 ) junk ;", false), "(+ 1 2)");
}

TEST_F(ParseTest, SyntaxErrorsWithTheirTextsAndPositions) {
  // Positions are zero-based offsets. Where the text runs out, the offset is its length plus 3:
  // the single x gives 4. A wrong argument count is noticed at the closing parenthesis, hence 10
  // for f2(1, 2, 3).
  const Case cases[] = {
      {"{ x = 1 } y = 2", "ERROR:Program ends before end of the code.@10"},
      {"{ x = 1", "ERROR:Symbol  } expected.@10"},
      {"do x = 1", "ERROR:Keyword until expected.@11"},
      {"for i = 0", "ERROR:Symbol ( expected.@4"},
      {"for (i = 0; i < 1; i += 1 x = 1", "ERROR:Symbol ) expected.@26"},
      {"switch a case 1:", "ERROR:Symbol {  expected.@9"},
      {"switch a { case 1: x = 1", "ERROR:Symbol  } expected.@27"},
      {"switch a { case 1 x = 1 }", "ERROR:Symbol : expected.@18"},
      {"switch a { default x = 1 }", "ERROR:Symbol : expected.@19"},
      {"var b_builtin", "ERROR:Cannot redeclare a builtin variable.@4"},
      {"var x = 5", "ERROR:Unexpected symbol in expression.@6"},
      {"x;", "ERROR:Assignment operator expected.@1"},
      {"x", "ERROR:Assignment operator expected.@4"},
      {"3 = x", "ERROR:Variable name expected.@2"},
      {"x = a.(b)", "ERROR:Variable name expected.@6"},
      {"if", "ERROR:Unexpected symbol in expression.@5"},
      {"if a", "ERROR:Unexpected end of code reached.@7"},
      {"f2(1 2)", "ERROR:Symbol , or ) expected.@5"},
      {"f2(1,", "ERROR:Symbol ) expected.@8"},
      {"f2(1, 2, 3)", "ERROR:Wrong number of arguments to function or script.@10"},
      {"f0(1)", "ERROR:Wrong number of arguments to function or script.@4"},
      {"fany(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)",
       "ERROR:Wrong number of arguments to function or script.@46"},
      {"a[1 2] = 1", "ERROR:Symbol , or ] expected.@4"},
      {"a[1", "ERROR:Symbol ] expected.@6"},
      {"a[1,2,3] = 1", "ERROR:Only 1- and 2-dimensional arrays are supported.@9"},
      {"x = (1 + 2", "ERROR:Symbol ) expected.@13"},
      {"x = )", "ERROR:Unexpected symbol in expression.@4"},
      {"x = nope(1)", "ERROR:Unknown function or script: nope@4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.text), c.tree) << c.text;
  // Sixteen arguments are accepted for any-count functions.
  EXPECT_EQ(Tree("fany(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)"),
            "(block (fany 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16))");
  // Without the braces the same statements are one program.
  EXPECT_EQ(Tree("x = 1 y = 2"), "(block (= (var:x -6) 1) (= (var:y -6) 2))");
}

TEST_F(ParseTest, ErrorTextCarriesLineAndColumn) {
  EXPECT_EQ(Tree("x = 1;\r\nif a\n  y z = 2"), "ERROR:Assignment operator expected.@17");
  EXPECT_STREQ(Error_GetText(), "Error in code at line 3:\n     y z = 2\n\nat position 5: Assignment operator expected.");
  EXPECT_EQ(Tree("1 +", false), "ERROR:Unexpected symbol in expression.@6");
  // The end-of-text offset 6 is shown as position 4, just past the three characters.
  EXPECT_STREQ(Error_GetText(), "Error in expression: 1 +\n position 4: Unexpected symbol in expression.");
}

TEST_F(ParseTest, NestingIsLimited) {
  // Going ten levels over the limit keeps the test independent of the levels the statement itself
  // takes up.
  std::string deep = "x = " + std::string(PARSE_MAX_NESTING + 10, '(') + "1";
  // Searching back from index 0 can match at the start alone, so this is a prefix test that leaves
  // the position open.
  EXPECT_EQ(Tree(deep.c_str()).rfind("ERROR:Code nested too deeply.@", 0), 0u);
  std::string dots = "x = a";
  for (int i = 0; i < PARSE_MAX_NESTING + 10; i++) dots += ".a";
  EXPECT_EQ(Tree(dots.c_str()).rfind("ERROR:Code nested too deeply.@", 0), 0u);
  std::string ifs;
  for (int i = 0; i < PARSE_MAX_NESTING + 10; i++) ifs += "if 1 ";
  ifs += "x = 1";
  EXPECT_EQ(Tree(ifs.c_str()).rfind("ERROR:Code nested too deeply.@", 0), 0u);
  // Ordinary long code is fine.
  std::string flat;
  // Depth has to come back down after a statement, or these parentheses would add up line by line.
  for (int i = 0; i < 3000; i++) flat += "x = 1 + 2 * (3 - y)\n";
  EXPECT_EQ(Tree(flat.c_str()).rfind("(block", 0), 0u);
}

}  // namespace
