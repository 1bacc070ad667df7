/*
 * Checks the UTF-8 helpers directly and the string built-ins by name, the way a script would reach
 * them. Each built-in case names a routine, its arguments and the expected answer. The call result
 * is reduced to text or a real number and compared. Error state lives outside the individual
 * calls, so tests that expect a report reset it before provoking the next one.
 */
#include "Files/Function/Function_String.h"

#include <cmath>
#include <string>

#include "Files/Base/UTF8.h"
#include "Files/Function/Function_Math.h"
#include "support/BuiltinCall.h"

namespace {

// Character positions and byte offsets part ways after the first character: character 2 starts at
// byte offset 1 and character 3 at offset 3. A routine that counts bytes instead of characters
// therefore fails the cases built on this text.
const char* kMixed = "a\xC3\xA9\xE2\x82\xAC";  // a, e-acute, euro sign: 1 + 2 + 3 bytes

TEST(UTF8, DecodeEncodeAndLength) {
  struct {
    const char* bytes;
    uint16_t codePoint;
    int32_t size;
  } cases[] = {{"A", 0x41, 1}, {"\xC3\xA9", 0xE9, 2}, {"\xE2\x82\xAC", 0x20AC, 3}, {"\xDF\xBF", 0x7FF, 2}};
  for (const auto& c : cases) {
    // Decoding moves the caller's pointer past the bytes it used, so the distance from the start
    // is the sequence length. For the euro sign that is 3.
    const char* p = c.bytes;
    EXPECT_EQ(UTF8_Decode(&p), c.codePoint);
    EXPECT_EQ(p - c.bytes, c.size);
    char out[4] = {};
    char* cursor = out;
    UTF8_Encode(&cursor, c.codePoint);
    // The length comes from how far the cursor moved, so the comparison does not rely on the
    // encoder writing a terminator.
    EXPECT_EQ(std::string(out, size_t(cursor - out)), c.bytes);
  }
  char out[4] = {};
  char* cursor = out;
  // 0x120AC masked to 16 bits is 0x20AC, hence the euro sign.
  UTF8_Encode(&cursor, 0x120AC);  // only the low 16 bits count
  EXPECT_EQ(std::string(out, size_t(cursor - out)), "\xE2\x82\xAC");
  EXPECT_EQ(UTF8_Length(kMixed), 3);
  EXPECT_EQ(UTF8_Length(nullptr), 0);
  // The third argument limits the comparison. With 1 only the equal 'a' is looked at; with 2 the
  // result is the difference of the first unequal pair. A text that ends early takes part with its
  // NUL, which gives 0 - 'b' two lines below.
  EXPECT_EQ(UTF8_CompareN("ab", "ac", 1), 0);
  EXPECT_EQ(UTF8_CompareN("ab", "ac", 2), 'b' - 'c');
  EXPECT_EQ(UTF8_CompareN("a", "ab", 2), -'b');
  EXPECT_EQ(UTF8_CompareN("x", "y", 0), 0);
}

TEST(UTF8, TruncatedSequencesStopAtTheEnd) {
  // Lead bytes whose continuation bytes are missing never step past the NUL.
  const char* texts[] = {"\xE2", "\xE2\x82", "a\xC3", "\xF0\x9F"};
  for (const char* t : texts) {
    const char* p = t;
    while (*p) UTF8_Decode(&p);
    EXPECT_EQ(p, t + std::strlen(t));
    EXPECT_LE(UTF8_Length(t), int32_t(std::strlen(t)));
    // Advancing by more characters than the text holds stops at the terminator, even when the last
    // sequence is cut short.
    EXPECT_EQ(UTF8_Advance(t, 100), t + std::strlen(t));
  }
}

class StringBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitMathFunctions();
  }
  // A null string and an empty one are different answers, so null is shown as "<null>". The kind
  // must be string in both cases.
  static std::string Text(const char* name, std::initializer_list<Arg> args) {
    Result r = Call(name, args);
    EXPECT_EQ(r.kind, uint32_t(VALUE_STRING)) << name;
    return r.isNull ? "<null>" : r.text;
  }
};

TEST_F(StringBuiltins, PositionsCopiesInsertsAndDeletes) {
  struct {
    const char* name;
    std::initializer_list<Arg> args;
    const char* expected;
  } cases[] = {
      {"string_copy", {"hello", 2, 3}, "ell"},
      {"string_copy", {"hello", 0, 2}, "he"},
      {"string_copy", {"hello", 6, 1}, ""},
      {"string_copy", {"hello", 2.5, 1}, "e"},
      {"string_copy", {"hello", 4, 100}, "lo"},
      {"string_copy", {"hello", -2147483648.0, 2147483647.0}, "hello"},
      {"string_copy", {kMixed, 2, 1}, "\xC3\xA9"},
      {"string_copy", {kMixed, 3, 5}, "\xE2\x82\xAC"},
      {"string_copy", {"hello", 2}, "<null>"},
      {"string_copy", {"hello", "2", 1}, "<null>"},
      {"string_copy", {4, 1, 1}, "<null>"},
      {"string_delete", {"hello", 2, 2}, "hlo"},
      {"string_delete", {"hello", 3, 0}, "hello"},
      {"string_delete", {"hello", 0, 1}, "hello"},
      {"string_delete", {"hello", 4, 1e9}, "hel"},
      {"string_delete", {kMixed, 2, 1}, "a\xE2\x82\xAC"},
      {"string_delete", {nullptr, 1, 1}, "<null>"},
      {"string_insert", {"XY", "abc", 10}, "abcXY"},
      {"string_insert", {"XY", "abc", 1}, "XYabc"},
      {"string_insert", {"XY", "abc", -5}, "XYabc"},
      {"string_insert", {"-", kMixed, 3}, "a\xC3\xA9-\xE2\x82\xAC"},
      {"string_insert", {"", "abc", 2}, "abc"},
      {"string_insert", {nullptr, "abc", 2}, "<null>"},
      {"string_char_at", {"abc", 0}, "a"},
      {"string_char_at", {"abc", 1}, "a"},
      {"string_char_at", {kMixed, 3}, "\xE2\x82\xAC"},
      {"string_char_at", {"abc", 4}, "<null>"},
      {"string_set_byte_at", {"abc", 2, 0x41 + 256}, "aAc"},
  };
  // Positions count characters from 1, and a fraction such as 2.5 lands on 2. Copy treats 0 as the
  // first character, while delete leaves the text alone. Insert clamps its position, so 10 appends
  // to "abc" and -5 prepends. Counts past the end stop there. The byte setter keeps the low 8
  // bits: 0x41 + 256 still writes 'A'.
  for (const auto& c : cases) EXPECT_EQ(Text(c.name, c.args), c.expected) << c.name;

  struct {
    const char* name;
    std::initializer_list<Arg> args;
    double expected;
  } numbers[] = {
      {"string_pos", {"", "abc"}, 0},        {"string_pos", {"c", "abc"}, 3},
      {"string_pos", {"\xE2\x82\xAC", kMixed}, 3}, {"string_pos", {"x", "abc"}, 0},
      {"string_pos", {"a", nullptr}, 0},     {"string_ord_at", {kMixed, 2}, 0xE9},
      {"string_ord_at", {"abc", 9}, -1},     {"string_ord_at", {"abc"}, -1},
      {"string_byte_at", {"\xC3\xA9", 1}, -61}, {"string_byte_at", {"abc", 99}, 'c'},
      {"string_byte_at", {"", 1}, 0},        {"string_length", {kMixed}, 3},
      {"string_byte_length", {kMixed}, 6},   {"string_length", {nullptr}, 0},
      {"string_length", {12}, 0},            {"ord", {"\xE2\x82\xAC"}, 8364},
      {"ord", {""}, 0},                      {"string_count", {"aa", "aaaa"}, 3},
      {"string_count", {"", "aaaa"}, 0},
  };
  // Bytes are read as signed, so 0xC3 is 195 - 256 = -61, and a byte position past the end reads
  // the last byte. string_count includes overlapping matches: "aa" starts at three places in
  // "aaaa".
  for (const auto& c : numbers) EXPECT_EQ(Call(c.name, c.args).real, c.expected) << c.name;
}

TEST_F(StringBuiltins, OutOfRangePositionsReport) {
  // Position 6, just past the five characters, is a valid empty copy in the table above; 7 is the
  // first one that must be reported.
  EXPECT_EQ(Text("string_copy", {"hello", 7, 1}), "");
  EXPECT_EQ(LastReport().find("string_copy(hello, 7, 1): Index is out of bounds") != std::string::npos, true)
      << LastReport();
  EXPECT_FALSE(Error_IsAborting());
  // Without the reset the old message could satisfy the next check. Display is switched off again
  // after each reset.
  Error_ResetState();
  Error_SetDisplay(false);
  EXPECT_EQ(Text("string_set_byte_at", {"abc", 4, 65}), "abc");
  EXPECT_TRUE(Reported("string_set_byte_at : index beyond end of string")) << LastReport();
  Error_ResetState();
  Error_SetDisplay(false);
  // Byte positions start at 1, so 0 is refused with the same message as 4 and the text comes back
  // unchanged.
  EXPECT_EQ(Text("string_set_byte_at", {"abc", 0, 65}), "abc");
  EXPECT_TRUE(Reported("string_set_byte_at : index beyond end of string"));
}

TEST_F(StringBuiltins, ConversionsAndFormat) {
  struct {
    const char* name;
    std::initializer_list<Arg> args;
    const char* expected;
  } cases[] = {
      {"string_format", {3.14159, 3, 2}, " 3.14"},
      {"string_format", {-2.5, 1, 0}, "-2"},  // halves to even, like printf
      {"string_format", {7, 0, 3}, "7.000"},
      {"string_format", {1.5, -8, 2}, "1.50  "},  // negative width left-justifies
      {"string_format", {"kept", 9, 9}, "kept"},
      {"string_format", {nullptr, 9, 9}, "<null>"},
      {"string", {2}, "2"},
      {"string", {1.5}, "1.50"},
      {"string", {"text"}, "text"},
      {"chr", {8364}, "\xE2\x82\xAC"},
      {"chr", {65.9}, "A"},
      {"chr", {0x10041}, "A"},
      {"ansi_char", {233}, "\xE9"},
      {"ansi_char", {65.5}, "B"},
      {"ansi_char", {321}, "A"},
      {"string_lower", {"MiXeD 12"}, "mixed 12"},
      {"string_upper", {"MiXeD 12"}, "MIXED 12"},
      {"string_upper", {3}, "<null>"},
      {"string_repeat", {"ab", 3}, "ababab"},
      {"string_repeat", {"ab", 0}, "<null>"},
      {"string_repeat", {"", 3}, "<null>"},
      {"string_letters", {"a1-B\xC3\xA9z"}, "aBz"},
      {"string_letters", {"123"}, ""},
      {"string_letters", {5}, "<null>"},
      {"string_digits", {"a1-B2"}, "12"},
      {"string_lettersdigits", {"a1-B2!"}, "a1B2"},
      {"string_replace", {"a.b.c", ".", "--"}, "a--b.c"},
      {"string_replace_all", {"a.b.c", ".", "--"}, "a--b--c"},
      {"string_replace_all", {"aaa", "aa", "b"}, "ba"},
      {"string_replace_all", {"abc", "", "x"}, "abc"},
      {"string_replace_all", {"x\xC3\xA9y", "\xC3\xA9", "e"}, "xey"},
      {"string_replace_all", {"aXa", "a", "aa"}, "aaXaa"},  // never rescans replaced text
      {"string_replace_all", {nullptr, "a", "b"}, "<null>"},
  };
  // The field width of string_format is the sum of its two numbers: 3 and 2 give five columns, "
  // 3.14", and -8 and 2 give six, left-justified. chr truncates 65.9 to 65, but ansi_char rounds
  // 65.5 to 66. Replacement scans left to right without overlap, so "aaa" becomes "ba".
  for (const auto& c : cases) EXPECT_EQ(Text(c.name, c.args), c.expected) << c.name;

  struct {
    Arg value;
    double expected;
  } reals[] = {{" 12.5xyz ", 12.5}, {"abc", 0}, {"", 0}, {"\xC3\xA9-3", -3}, {"1e3", 1000}, {7.25, 7.25}};
  // Parsing skips leading characters that cannot start a number and stops at the first that cannot
  // continue it; with no number at all the answer is 0.
  for (const auto& c : reals) EXPECT_EQ(Call("real", {c.value}).real, c.expected);
  EXPECT_EQ(Call("real", {nullptr}).real, 0);
}

TEST_F(StringBuiltins, HugeResultsAreRefusedNotAllocated) {
  // Four bytes repeated 1e9 times is 4,000,000,000 bytes, more than a signed 32-bit size can hold.
  Result r = Call("string_repeat", {"abcd", 1e9});
  EXPECT_TRUE(r.isNull);
  EXPECT_TRUE(Reported("string_repeat")) << LastReport();
  Error_ResetState();
  Error_SetDisplay(false);
  // 400 matches of 1 MiB each make 419,430,400 bytes. That fits in 32 bits, so an overflow check
  // alone would let it through; a size limit has to refuse it.
  std::string big(1 << 20, 'x');
  std::string many(400, 'a');
  r = Call("string_replace_all", {many.c_str(), "a", big.c_str()});
  EXPECT_TRUE(r.isNull);
  EXPECT_TRUE(Reported("string_replace_all")) << LastReport();
  // The format's width and precision are bounded too.
  EXPECT_LE(Call("string_format", {1.0, 2000000000, 2000000000}).text.size(), 1024u);
}

TEST_F(StringBuiltins, ValueToStringIsTrimmedToItsText) {
  ScriptValue v = {};
  Value_SetReal(&v, 42);
  char* text = Value_ToString(&v);
  EXPECT_STREQ(text, "42");
  // Two digits and the terminator make 3 bytes, so the block holds no spare room. The caller owns
  // it and must free it.
  EXPECT_EQ(MemoryManager::GetSize(text), 3);
  MEM_FREE(text);
}

}  // namespace
