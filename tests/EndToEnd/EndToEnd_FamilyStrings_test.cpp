// The string built-ins as a running game uses them, counting characters (not
// bytes) in UTF-8 text: each row's value is printed by the game and compared.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

// "a", e acute (2 bytes), the euro sign (3 bytes).
#define AEE "a\xC3\xA9\xE2\x82\xAC"
// Kept as its own macro so that it can be spliced between other literals. A hex escape takes in
// every hex digit that follows it, so writing the byte A9 and then the digit 2 in one literal
// would read as a single escape; ending the literal first keeps them apart. The two bytes carry 3
// * 64 + 41 = 233, the code string_ord_at is expected to give, and C3 read as a signed byte is 195
// - 256 = -61, as the string_byte_at row expects.
#define E_ACUTE "\xC3\xA9"
// Its three bytes carry 2 * 4096 + 2 * 64 + 44 = 8364, the code that the chr and ord rows use.
#define EURO "\xE2\x82\xAC"

// One game evaluates the whole table, so the order of rows matters: a "reported" row looks for the
// message caused by a row above it, and the row reading s needs the Do row that builds it.
TEST(EndToEndFamily, Strings) {
  // Each pair is an expression in the game's language and the text its value prints as, so 12.5 is
  // expected as "12.50". Positions start at 1, but the calls treat the edges differently:
  // string_copy from 0 starts at the first character, while string_delete at 0 changes nothing.
  // For "hello", copying from 6, just past the end, is quietly empty, and 7 is also reported.
  // Counting lets matches overlap ("aa" is in "aaaa" 3 times), whereas replacing moves on past
  // each match, so "aaa" becomes "ba".
  std::vector<FamilyRows::SRow> rows = {
      // Lengths and positions count characters.
      {"string_length(\"" AEE "\")", "3"},
      {"string_byte_length(\"" AEE "\")", "6"},
      {"string_length(\"\")", "0"},
      {"string_pos(\"c\", \"abc\")", "3"},
      {"string_pos(\"\", \"abc\")", "0"},
      {"string_pos(\"x\", \"abc\")", "0"},
      {"string_pos(\"" EURO "\", \"" AEE "\")", "3"},
      // Cutting.
      {"string_copy(\"hello\", 2, 3)", "ell"},
      {"string_copy(\"hello\", 0, 2)", "he"},
      {"string_copy(\"hello\", 2.5, 1)", "e"},
      {"string_copy(\"hello\", 4, 10)", "lo"},
      {"string_copy(\"hello\", 6, 1)", ""},
      {"string_copy(\"hello\", 7, 1)", ""},
      {"reported(\"string_copy(hello, 7, 1): Index is out of bounds\")", "1"},
      {"string_copy(\"" AEE "\", 2, 2)", E_ACUTE EURO},
      {"string_char_at(\"hello\", 1)", "h"},
      {"string_char_at(\"hello\", 0)", "h"},
      {"string_char_at(\"hello\", 2.5)", "e"},
      {"string_char_at(\"hello\", 6)", ""},
      {"string_char_at(\"" AEE "\", 3)", EURO},
      {"string_ord_at(\"" AEE "\", 2)", "233"},
      {"string_ord_at(\"abc\", 4)", "-1"},
      {"string_ord_at(\"abc\", 0)", "97"},
      {"string_char_at(5, 1)", ""},
      {"string_delete(\"hello\", 2, 2)", "hlo"},
      {"string_delete(\"hello\", 3, 0)", "hello"},
      {"string_delete(\"hello\", 0, 1)", "hello"},
      {"string_delete(\"hello\", 4, 9)", "hel"},
      {"string_delete(\"" AEE "\", 2, 1)", "a" EURO},
      {"string_insert(\"XY\", \"abc\", 10)", "abcXY"},
      {"string_insert(\"XY\", \"abc\", 1)", "XYabc"},
      {"string_insert(\"\", \"abc\", 2)", "abc"},
      {"string_insert(\"" E_ACUTE "\", \"a" EURO "\", 2)", AEE},
      // Bytes.
      {"string_byte_at(\"" E_ACUTE "\", 1)", "-61"},
      {"string_byte_at(\"abc\", 10)", "99"},
      {"string_byte_at(\"\", 1)", "0"},
      {"string_set_byte_at(\"abc\", 2, 65)", "aAc"},
      {"string_set_byte_at(\"abc\", 5, 65)", "abc"},
      {"reported(\"string_set_byte_at : index beyond end of string\")", "1"},
      // Characters and codes.
      {"chr(65)", "A"},
      {"chr(8364)", EURO},
      {"string_byte_length(chr(8364))", "3"},
      {"ord(chr(8364))", "8364"},
      {"ord(\"A\")", "65"},
      {"ord(\"\")", "0"},
      {"ansi_char(65.4)", "A"},
      {"string_byte_length(ansi_char(200))", "1"},
      {"string_byte_at(ansi_char(200), 1)", "-56"},
      // Conversions both ways.
      {"real(\" 12.5xyz \")", "12.50"},
      {"real(\"abc\")", "0"},
      {"real(\"\")", "0"},
      {"real(\"-3\")", "-3"},
      {"real(\"1e3\")", "1000"},
      {"real(7.25)", "7.25"},
      {"real(\"1" E_ACUTE "2\")", "12"},
      {"real(\"\t5\")", "5"},
      {"string(2)", "2"},
      {"string(1.5)", "1.50"},
      {"string(-0.125)", "-0.12"},
      {"string(\"x\")", "x"},
      {"string(undefined)", "undefined"},
      {"\"[\" + string_format(3.14159, 3, 2) + \"]\"", "[ 3.14]"},
      {"\"[\" + string_format(-1.5, 4, 1) + \"]\"", "[ -1.5]"},
      {"string_format(\"s\", 3, 2)", "s"},
      {"string_format(12, 0, 0)", "12"},
      // Case, filters, repeats and replacing (the user's locale maps accents).
      {"string_upper(\"abc " E_ACUTE "!\")", "ABC \xC3\x89!"},
      {"string_lower(\"ABC \xC3\x89!\")", "abc " E_ACUTE "!"},
      {"string_upper(5)", ""},
      {"string_repeat(\"ab\", 3)", "ababab"},
      {"string_repeat(\"ab\", 0)", ""},
      {"string_repeat(\"\", 3)", ""},
      {"string_letters(\"a1b2_" E_ACUTE "Z\")", "abZ"},
      {"string_letters(5)", ""},
      {"string_digits(\"a1b2" E_ACUTE "3\")", "123"},
      {"string_lettersdigits(\"a1-b2!\")", "a1b2"},
      {"string_replace(\"a-b-c\", \"-\", \"+\")", "a+b-c"},
      {"string_replace_all(\"a-b-c\", \"-\", \"+\")", "a+b+c"},
      {"string_replace_all(\"aaa\", \"aa\", \"b\")", "ba"},
      {"string_replace_all(\"" E_ACUTE "-" E_ACUTE "\", \"" E_ACUTE "\", \"e\")", "e-e"},
      {"string_replace_all(\"abc\", \"\", \"x\")", "abc"},
      {"string_count(\"aa\", \"aaaa\")", "3"},
      {"string_count(\"\", \"abc\")", "0"},
      {"string_count(\"" E_ACUTE "\", \"" E_ACUTE "a" E_ACUTE "\")", "2"},
      // Joined and compared as a game does.
      Do("s = \"\"; for (i = 1; i <= string_length(\"" AEE "\"); i += 1) s = string_char_at(\"" AEE "\", i) + s"),
      {"s", EURO E_ACUTE "a"},
      {"\"abc\" < \"abd\"", "1"},
  };
  SRunOptions o;
  // The accented rows of string_upper and string_lower depend on the locale's case mapping, so it
  // is fixed here rather than taken from the machine running the test.
  o.environment = {{"LC_ALL", "C.UTF-8"}};
  SRunResult r = FamilyRows::Run(FamilyRows::Game(rows), o);
  // Stops here if the game did not finish, since rows it never reached would only show up as
  // misleading mismatches.
  ASSERT_TRUE(r.exited) << r.Describe();
  // Comparing the text with an empty string, rather than testing a flag, makes a failure print the
  // rows that differ.
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

// Indices and counts past the 32-bit range (and infinite or not a number)
// answer as the rounded numbers themselves would: past the end is past the
// end, before the start is before it; NaN reads as 0.
TEST(EndToEndFamily, StringIndicesPastThe32BitRange) {
  // The Do row comes first because the others read its variables. 10 to the power 400 overflows a
  // double to infinity, and 2 has no arc cosine, which gives NaN. Wrapped to 32 bits, 3000000000
  // would become -1294967296, a position before the start, and string_char_at would answer "a"
  // instead of the empty text expected.
  std::vector<FamilyRows::SRow> rows = {
      Do("big = 3000000000; inf = power(10, 400); nan = arccos(2)"),
      {"string_char_at(\"abc\", big)", ""},
      {"string_ord_at(\"abc\", big)", "-1"},
      {"string_byte_at(\"abc\", big)", "99"},
      {"string_insert(\"X\", \"abc\", big)", "abcX"},
      {"string_copy(\"abc\", 2, big)", "bc"},
      {"string_copy(\"abc\", big, 1)", ""},
      {"reported(\"string_copy(abc, 3000000000, 1): Index is out of bounds\")", "1"},
      {"string_delete(\"abcdef\", 2, big)", "a"},
      {"string_delete(\"abcdef\", big, 1)", "abcdef"},
      {"string_set_byte_at(\"abc\", big, 65)", "abc"},
      {"reported(\"string_set_byte_at : index beyond end of string\")", "1"},
      {"string_char_at(\"abc\", -big)", "a"},
      {"string_copy(\"abc\", -big, 2)", "ab"},
      {"string_copy(\"abc\", 1, -big)", ""},
      {"string_insert(\"X\", \"abc\", -big)", "Xabc"},
      {"string_delete(\"abcdef\", 2, -big)", "abcdef"},
      {"string_repeat(\"ab\", -big)", ""},
      {"string_char_at(\"abc\", inf)", ""},
      {"string_copy(\"abc\", 2, inf)", "bc"},
      {"string_insert(\"X\", \"abc\", -inf)", "Xabc"},
      {"string_char_at(\"abc\", nan)", "a"},
      {"string_copy(\"abc\", nan, nan)", ""},
      {"string_delete(\"abcdef\", 2, nan)", "abcdef"},
  };
  // No locale is set for this run: the rows hold only ASCII text and change no letter case.
  SRunResult r = FamilyRows::Run(FamilyRows::Game(rows));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

}  // namespace
