/*
 * Feeds short script texts to the lexer and compares the resulting token stream, written out as
 * one string, with the expected string. The fixture's Lex builds that string from either the
 * tokens or the error message and its position, so good and bad input are checked the same way.
 * The later tests call the number reader directly and compare its results with C++ literals, once
 * under a locale with a decimal comma.
 */
#include "Files/Code/Code_Lexer.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Compile_TestSupport.h"
#include "support/Command.h"
#include "support/TempFolder.h"

namespace {

using compile_test::CompileTest;

class LexerTest : public CompileTest {
 protected:
  // "kind:text@pos" per token, blank-separated.
  std::string Lex(const char* text) {
    STokenList list{};
    SCodeSource code{text, 1};
    std::string out;
    if (!Compile_Lex(code, &list)) {
      out = "ERROR:" + std::string(Compile_LastErrorMessage()) + "@" + std::to_string(Compile_LastErrorPosition());
    } else {
      for (int32_t i = 0; i < list.count; i++) {
        const SToken& t = list.tokens[i];
        if (!out.empty()) out += " ";
        out += std::to_string(t.kind);
        // The end token, kind -2, passes the kind test too; it prints bare because it carries no
        // text.
        if (t.text && t.kind <= TOKEN_STRING) out += ":" + std::string(t.text);
        out += "@" + std::to_string(t.position);
      }
    }
    // Reached after a failed lex as well, so tokens gathered before the bad symbol are released.
    // The texts were already copied into out.
    TokenList_Free(&list);
    return out;
  }
};

TEST_F(LexerTest, TokensKindsTextsAndPositions) {
  // Positions are byte offsets: the two-byte é in the "ab", "cd" row puts cd at 4. A string's
  // position is that of its first character after the quote. The end token stands at the text's
  // length plus 3, so "a=b" ends at 6 and empty text at 3.
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", "-2@3"},
      {"  // comment\n /* block */ \t", "-2@30"},
      {"a=b", "0:a@0 101@1 0:b@2 -2@6"},
      {"a := b", "0:a@0 101@2 0:b@5 -2@9"},
      {"1.2.3", "1:1.2@0 1:.3@3 -2@8"},
      {"1.", "1:1.@0 -2@5"},
      {"$1F $", "1:$1F@0 1:$@4 -2@8"},
      {"a<>b", "0:a@0 207@1 0:b@3 -2@7"},
      {"a< >b", "0:a@0 204@1 209@3 0:b@4 -2@8"},
      {"ab\xc3\xa9" "cd", "0:ab@0 0:cd@4 -2@9"},
      {"x /* never closed", "0:x@0 -2@20"},
      {"If if", "0:If@0 13@3 -2@8"},
      {"'a\nb\"' \"q'\"", "2:a\nb\"@1 2:q'@8 -2@14"},
      {"'open", "2:open@1 -2@8"},
      {"{ } begin end", "11@0 12@2 11@4 12@10 -2@16"},
      {"+= -= *= /= |= &= ^= ( ) ; , [ ] . :", "102@0 103@3 104@6 105@9 114@12 115@15 116@18 106@21 107@23 108@25 "
                                              "109@27 110@29 111@31 112@33 113@35 -2@39"},
      {"and && or || not ! < <= == != >= > + - * / div mod % xor ^^ | & ^ ~ << >>",
       "201@0 201@4 202@7 202@10 203@13 203@17 204@19 205@21 206@24 207@27 208@30 209@33 210@35 211@37 212@39 "
       "213@41 214@43 215@47 215@51 216@53 216@57 217@60 218@62 219@64 220@66 221@68 222@71 -2@76"},
      {"then else while do for until repeat exit break continue with return switch case default var globalvar",
       "14@0 15@5 16@10 17@16 18@19 19@23 20@29 21@36 22@41 23@47 24@56 25@61 26@68 27@75 28@80 29@88 30@92 -2@104"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, UnexpectedSymbolStopsAtItsPosition) {
  EXPECT_EQ(Lex("a = 1;\n b = #3"), "ERROR:Unexpected symbol.@12");
  EXPECT_STREQ(Error_GetText(), "Error in code at line 2:\n    b = #3\n\nat position 6: Unexpected symbol.");
  EXPECT_EQ(Lex("x ? y"), "ERROR:Unexpected symbol.@2");
  EXPECT_EQ(Lex("`"), "ERROR:Unexpected symbol.@0");
}

TEST_F(LexerTest, NamesOfAnyLength) {
  std::string longName(5000, 'n');
  longName += "_9";
  std::string text = longName + "=1";
  // The name is 5000 + 2 characters long, which puts = at 5002, the digit at 5003 and the end at
  // 5004 + 3.
  EXPECT_EQ(Lex(text.c_str()), "0:" + longName + "@0 101@5002 1:1@5003 -2@5007");
}

TEST_F(LexerTest, CodeWithoutTextIsJustTheEnd) {
  STokenList list{};
  ASSERT_TRUE(Compile_Lex(SCodeSource{nullptr, 1}, &list));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.tokens[0].kind, TOKEN_END);
  TokenList_Free(&list);
}

TEST_F(LexerTest, NumberValuesAreTheNearestDoubles) {
  // The right-hand sides are C++ literals, as the compiled game's code holds
  // them: a literal means the same number in scripts and in compiled code.
  struct Row {
    const char* text;
    double value;
  } rows[] = {
      {"$", 0.0},
      {"$ff", 255.0},
      {"$1A", 26.0},
      {"12.5", 12.5},
      {".25", 0.25},
      {"3.", 3.0},
      {"0.1", 0.1},
      // Read digit by digit these came out one or more steps off.
      {"0.3", 0.3},
      {"0.7", 0.7},
      {"0.30000000000000004", 0.30000000000000004},
      {"1.7976931348623157", 1.7976931348623157},
      {"12345678901234567890", 12345678901234567890.0},
      {"$200000000000011", double(0x200000000000011ULL)},  // rounded twice past 53 bits
      {"00012.50", 12.5},
      {"0.000000000000000000000000000000000000000001", 1e-42},
  };
  // The comparison is exact, so a result one step off fails. $200000000000011 needs 58 bits and
  // neighbouring doubles there lie 32 apart, so its last 0x11 (17) rounds up to 0x20; rounding
  // after each digit would lose the low bits early and end at 0x200000000000000.
  for (const Row& r : rows) EXPECT_EQ(Compile_NumberValue(r.text), r.value) << r.text;
  // Past the largest double: infinity, as the literal would be.
  EXPECT_EQ(Compile_NumberValue(("1" + std::string(400, '0')).c_str()), HUGE_VAL);
}

// A locale whose decimal mark is a comma, made for the test (no locale need
// be installed): a reader that followed the process locale would stop at the
// point.
TEST_F(LexerTest, NumberValuesIgnoreTheProcessLocale) {
  TempFolder locales;
  int code = -1;
  std::string made =
      RunCommand("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8") + "' 2>&1", &code);
  const char* before = getenv("LOCPATH");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string kept = before ? before : "";
  setenv("LOCPATH", locales.Path().c_str(), 1);
  const char* set = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  std::string mark = localeconv()->decimal_point;
  // The values are taken while the comma locale is active but checked only after it is undone,
  // since a failing ASSERT returns at once and would leave the locale set for later tests.
  double values[] = {Compile_NumberValue("12.5"), Compile_NumberValue("0.3"), Compile_NumberValue(".25")};
  setlocale(LC_NUMERIC, "C");
  if (before) setenv("LOCPATH", kept.c_str(), 1);
  else unsetenv("LOCPATH");
  // Without these two checks the test could pass in a plain point locale and prove nothing.
  ASSERT_NE(set, nullptr) << "localedef exit " << code << ": " << made;
  ASSERT_EQ(mark, ",");
  EXPECT_EQ(values[0], 12.5);
  EXPECT_EQ(values[1], 0.3);
  EXPECT_EQ(values[2], 0.25);
}

}  // namespace
