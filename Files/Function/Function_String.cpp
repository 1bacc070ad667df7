/*
 * Implements the scripts' string functions on UTF-8 text: converting, measuring, cutting, mapping
 * case, filtering, replacing and counting. Tolerant accessors turn a missing argument into null or
 * 0, and 1-based script positions become code-point offsets and then byte addresses. New text is
 * built in its own block, whose ownership passes to the result. Operations that can make text much
 * longer ask NewText for the block or measure against the same limit; a refusal is reported once
 * and ends as the null string.
 */
#include "Files/Function/Function_String.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>

#include "Files/Base/Common.h"
#include "Files/Base/UTF8.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Math.h"
#include "Platform/MemoryManager.h"

namespace {

// A short argument list counts as "not text", so callers need not test argc first.
bool IsText(int32_t argc, const ScriptValue* args, int32_t i) {
  return i < argc && args[i].Kind() == VALUE_STRING;
}
// The text of a string argument; null for a null string and for any other kind.
const char* TextAt(int32_t argc, const ScriptValue* args, int32_t i) {
  return IsText(argc, args, i) ? args[i].str : nullptr;
}
bool IsReal(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_REAL; }
// Only a missing argument reads as 0. The kind is not looked at, so built-ins that insist on a
// number ask IsReal first.
double RealAt(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc ? args[i].real : 0.0; }
// An index or count argument rounded to the nearest integer (halves to even)
// in 64 bits, so that one past any string's length stays past it: clamped to
// +-2^53 (infinities too), where sums of two still fit; NaN reads as 0.
int64_t RoundedAt(int32_t argc, const ScriptValue* args, int32_t i) {
  // 2^53 is the bound up to which a double holds every integer exactly. The clamp has to come
  // before the cast, because casting a double outside the int64 range is undefined.
  constexpr double kLimit = 9007199254740992.0;
  const double d = RealAt(argc, args, i);
  // Only NaN differs from itself. It would pass both comparisons below unclamped and reach the
  // cast.
  if (d != d) return 0;
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return int64_t(std::nearbyint(d < -kLimit ? -kLimit : d > kLimit ? kLimit : d));
}

// The result takes ownership of the text; null makes the null string.
void SetNull(ScriptValue* result) { Result_SetOwnedString(result, nullptr); }

// A new text of `length` bytes, or null with a report when it would pass the limit.
char* NewText(uint64_t length, const char* builtin) {
  // The comparison includes equality to leave room for the terminator: the block of length + 1
  // bytes never exceeds STRING_MAX_BYTES.
  if (length >= STRING_MAX_BYTES) {
    char message[160];
    String_TooLongMessage(message, sizeof(message), builtin, length);
    Error_Report(message, false);
    return nullptr;
  }
  // Only the terminator is set here; the caller must fill all bytes before it.
  char* text = static_cast<char*>(MEM_ALLOC_RAW(length + 1));
  text[length] = 0;
  return text;
}

// The end must not lie before the start, or the cast would turn a negative length into a huge one.
char* CopyRange(const char* from, const char* to) { return String_DupRange(from, size_t(to - from)); }

// The user's default character classification, made once: switching the
// process's locale to it and back on every call cost more than the mapping.
// Null where the environment names no usable locale (then "C" maps).
locale_t UserCtype() {
  // A function-local static is built on the first call and kept for the life of the process, so
  // later changes to the environment's locale are not picked up.
  static const locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
  return user;
}

// Maps one code point to exactly one, so the number of code points stays the same while the
// encoded size may change.
wint_t MapCodePoint(wint_t c, bool upper, locale_t user) {
  if (user) return upper ? towupper_l(c, user) : towlower_l(c, user);
  return upper ? std::towupper(c) : std::towlower(c);
}

// The code-point index of the first occurrence of the needle at or after the
// cursor, with the byte address of the match; -1 when there is none.
int64_t FindByCodePoints(const char* text, const char* needle, const char** at) {
  // An empty needle counts as not found. The replace loops rely on this, since a match of no
  // length would never move them forward.
  if (!text || !needle || !*needle || !*text) return -1;
  int32_t needleLength = UTF8_Length(needle);
  int64_t index = 0;
  for (const char* p = text; *p; ++index) {
    // Compares as many code points as the needle has, at each position in turn.
    if (UTF8_CompareN(p, needle, needleLength) == 0) {
      if (at) *at = p;
      return index;
    }
    // Stepping by whole code points keeps a match from starting inside a multi-byte character, and
    // keeps the index in step with the address.
    UTF8_Decode(&p);
  }
  return -1;
}

// --- Conversions

static BUILTIN(F_Real) {
  // Here and in the other bare returns the result stays as the caller set it up.
  if (argc < 1) return;
  const ScriptValue& v = args[0];
  switch (v.Kind()) {
    case VALUE_REAL:
      Result_SetReal(result, v.real);
      return;
    case VALUE_INT32:
      Result_SetReal(result, v.i32);
      return;
    case VALUE_INT64:
      Result_SetReal(result, double(v.i64));
      return;
    case VALUE_STRING:
      break;
    default:
      return;
  }
  if (!v.str) return;
  // Only code points below 128 take part.
  char* ascii = static_cast<char*>(MEM_ALLOC_RAW(std::strlen(v.str) + 1));
  // One output byte at most is written per code point, so a block of the input's byte length plus
  // terminator is enough.
  char* out = ascii;
  for (const char* p = v.str; *p;) {
    // Characters outside ASCII are dropped and do not end the number: "1é2" is read as "12".
    uint16_t cp = UTF8_Decode(&p);
    if (cp < 128) *out++ = char(cp);
  }
  *out = 0;
  VCLText trimmed;
  VCL_Trim(&trimmed, ascii);
  MEM_FREE(ascii);
  // Text that is blank after trimming sets no number at all.
  if (trimmed.text && trimmed.text[0]) {
    Result_SetReal(result, String_ToReal(trimmed.text));
  }
  VCL_Free(&trimmed);
}

static BUILTIN(F_String) {
  if (argc < 1) return;
  Result_SetOwnedString(result, Value_ToString(&args[0]));
}

static BUILTIN(F_StringFormat) {
  if (argc < 3) return;
  // A string is passed through as a copy; the width and decimals are ignored.
  if (args[0].Kind() == VALUE_STRING) {
    Result_SetOwnedString(result, String_Dup(args[0].str));
    return;
  }
  // The field width is the sum of both counts, taken before the decimals are bounded: 3.14159 with
  // 5 and 2 is printed as %7.2f, which gives "3.14" behind three spaces.
  double number = Argument_GetReal(args, 0);
  int64_t total = Argument_GetInt(args, 1);
  int64_t decimals = Argument_GetInt(args, 2);
  // Bounded so the text stays small whatever the script asks for; a negative
  // width still left-justifies.
  int64_t width = total + decimals;
  if (width > 512) width = 512;
  if (width < -512) width = -512;
  if (decimals < 0) decimals = 0;
  if (decimals > 100) decimals = 100;
  // The first pass only measures. Even with a bounded width the length is not fixed, since a large
  // double prints hundreds of digits in this notation.
  int n = std::snprintf(nullptr, 0, "%*.*f", int(width), int(decimals), number);
  if (n < 0) return;
  char* text = NewText(uint64_t(n), "string_format");
  // The size passed counts the terminator, for which NewText has already made room.
  if (text) std::snprintf(text, size_t(n) + 1, "%*.*f", int(width), int(decimals), number);
  Result_SetOwnedString(result, text);
}

static BUILTIN(F_Chr) {
  char bytes[4] = {};
  char* cursor = bytes;
  // The number is truncated, not rounded, so 65.9 still gives "A".
  UTF8_Encode(&cursor, uint32_t(uint64_t(Value_TruncInt64(RealAt(argc, args, 0)))));
  *cursor = 0;
  Result_SetOwnedString(result, String_Dup(bytes));
}

static BUILTIN(F_AnsiChar) {
  // Keeps the low byte only: 321 gives 65, "A", and 256 gives 0, which makes an empty string.
  char bytes[2] = {char(RoundedAt(argc, args, 0) & 0xFF), 0};
  Result_SetOwnedString(result, String_Dup(bytes));
}

static BUILTIN(F_Ord) {
  const char* text = TextAt(argc, args, 0);
  // Decodes the first code point only; empty text or another kind sets no result.
  if (text && *text) Result_SetReal(result, UTF8_Decode(&text));
}

static BUILTIN(F_StringLength) { Result_SetReal(result, UTF8_Length(TextAt(argc, args, 0))); }

static BUILTIN(F_StringByteLength) {
  const char* text = TextAt(argc, args, 0);
  // Counts bytes, so "é" gives 2 here and 1 in string_length.
  Result_SetReal(result, text ? double(std::strlen(text)) : 0.0);
}

static BUILTIN(F_StringPos) {
  // Scripts pass the needle first and the text second, the reverse of the search's own order.
  int64_t index = FindByCodePoints(TextAt(argc, args, 1), TextAt(argc, args, 0), nullptr);
  // Adding 1 turns a match at the start into position 1 and the -1 of no match into 0.
  Result_SetReal(result, double(index + 1));
}

// --- Cutting

static BUILTIN(F_StringCopy) {
  const char* text = TextAt(argc, args, 0);
  // A wrong count or kind gives the null string, without a report.
  if (argc != 3 || !text || !IsReal(argc, args, 1) || !IsReal(argc, args, 2)) {
    SetNull(result);
    return;
  }
  // The type is long long because the message below prints both values with %lld.
  const long long index = RoundedAt(argc, args, 1), count = RoundedAt(argc, args, 2);
  int64_t start = int64_t(index > 1 ? index : 1) - 1;
  int64_t n = count > 0 ? count : 0;
  int64_t length = UTF8_Length(text);
  // Cuts the count to what is left: "hello" from 4 for 10 has start 3, so n becomes 2 and the
  // result is "lo".
  if (start + n > length) n = length - start;
  // The count is negative only when the start lies beyond the end: "hello" from 8 gives 5 - 7 =
  // -2. Position 6 is just past the last character and gives an empty string without a report.
  if (n < 0) {
    // Measured first, because the message quotes the whole text, whose length has no small bound.
    int size = std::snprintf(nullptr, 0, "string_copy(%s, %lld, %lld): Index is out of bounds", text, index, count);
    char* message = static_cast<char*>(MEM_ALLOC_RAW(size_t(size) + 1));
    std::snprintf(message, size_t(size) + 1, "string_copy(%s, %lld, %lld): Index is out of bounds", text, index,
                  count);
    Error_Report(message, false);
    MEM_FREE(message);
    Result_SetOwnedString(result, String_Dup(""));
    return;
  }
  const char* from = UTF8_Advance(text, start);
  Result_SetOwnedString(result, CopyRange(from, UTF8_Advance(from, n)));
}

// Position rule of the char/ord built-ins: index 0 and 1 both mean the first.
int64_t CharIndex(int32_t argc, const ScriptValue* args, int32_t i) {
  // The answer is a 0-based offset with no upper check; each caller compares it with its own
  // length, in code points or in bytes.
  int64_t k = RoundedAt(argc, args, i) - 1;
  return k > 0 ? k : 0;
}

static BUILTIN(F_StringCharAt) {
  const char* text = TextAt(argc, args, 0);
  if (argc != 2 || !text || !IsReal(argc, args, 1)) {
    SetNull(result);
    return;
  }
  int64_t k = CharIndex(argc, args, 1);
  // A position past the end gives the null string here, -1 in string_ord_at and the last byte in
  // string_byte_at.
  if (k >= UTF8_Length(text)) {
    SetNull(result);
    return;
  }
  const char* from = UTF8_Advance(text, k);
  Result_SetOwnedString(result, CopyRange(from, UTF8_Advance(from, 1)));
}

static BUILTIN(F_StringOrdAt) {
  const char* text = TextAt(argc, args, 0);
  if (argc != 2 || !text || !IsReal(argc, args, 1)) {
    Result_SetReal(result, -1);
    return;
  }
  int64_t k = CharIndex(argc, args, 1);
  if (k >= UTF8_Length(text)) {
    Result_SetReal(result, -1);
    return;
  }
  const char* at = UTF8_Advance(text, k);
  Result_SetReal(result, UTF8_Decode(&at));
}

static BUILTIN(F_StringByteAt) {
  const char* text = TextAt(argc, args, 0);
  // Empty text has to leave here, or the clamp below would produce index -1.
  if (argc != 2 || !text || !*text || !IsReal(argc, args, 1)) return;
  int64_t k = CharIndex(argc, args, 1);
  int64_t length = int64_t(std::strlen(text));
  if (k >= length) k = length - 1;
  // The byte is read as signed, so values from 128 up come out negative: 0xC3 gives -61.
  Result_SetReal(result, double(int8_t(uint8_t(text[k]))));
}

static BUILTIN(F_StringSetByteAt) {
  if (!IsText(argc, args, 0)) return;
  // The change is made on a copy; with wrong arguments or a bad index that copy is returned
  // unchanged.
  char* copy = String_Dup(args[0].str);
  if (argc == 3 && IsReal(argc, args, 1) && IsReal(argc, args, 2)) {
    // Index 0 does not mean the first byte here: it gives -1 and is reported as out of range.
    int64_t p = RoundedAt(argc, args, 1) - 1;
    int64_t length = copy ? int64_t(std::strlen(copy)) : 0;
    if (p < 0 || p >= length)
      Error_Report("string_set_byte_at : index beyond end of string", false);
    else
      copy[p] = char(uint64_t(Value_TruncInt64(args[2].real)) & 0xFF);
  }
  Result_SetOwnedString(result, copy);
}

static BUILTIN(F_StringDelete) {
  const char* text = TextAt(argc, args, 0);
  if (!text) {
    SetNull(result);
    return;
  }
  int64_t idx = RoundedAt(argc, args, 1) - 1;
  int64_t n = RoundedAt(argc, args, 2);
  int64_t length = UTF8_Length(text);
  // Position 0, a position past the end or nothing to delete returns an unchanged copy.
  if (idx < 0 || idx >= length || n <= 0) {
    Result_SetOwnedString(result, String_Dup(text));
    return;
  }
  // Deleting 10 characters from position 4 of "hello" has idx 3, so n becomes 2 and "hel" remains.
  if (n > length - idx) n = length - idx;
  const char* cut = UTF8_Advance(text, idx);
  const char* rest = UTF8_Advance(cut, n);
  size_t head = size_t(cut - text), tail = std::strlen(rest);
  // The result is never longer than the input, so no length limit is checked.
  char* out = static_cast<char*>(MEM_ALLOC_RAW(head + tail + 1));
  std::memcpy(out, text, head);
  // The extra byte brings the terminator along.
  std::memcpy(out + head, rest, tail + 1);
  Result_SetOwnedString(result, out);
}

static BUILTIN(F_StringInsert) {
  const char* needle = TextAt(argc, args, 0);
  const char* text = TextAt(argc, args, 1);
  if (!needle || !text) {
    SetNull(result);
    return;
  }
  if (!*needle) {
    Result_SetOwnedString(result, String_Dup(text));
    return;
  }
  int64_t k = RoundedAt(argc, args, 2) - 1;
  int64_t length = UTF8_Length(text);
  // Positions outside the text stick to its ends: "X" into "abc" goes in front at 0, gives "aXbc"
  // at 2 and is appended at 99.
  if (k < 0) k = 0;
  if (k > length) k = length;
  const char* at = UTF8_Advance(text, k);
  size_t head = size_t(at - text), middle = std::strlen(needle), tail = std::strlen(at);
  // NewText has already written the terminator, so the three copies need only the text bytes.
  char* out = NewText(uint64_t(head) + middle + tail, "string_insert");
  if (out) {
    std::memcpy(out, text, head);
    std::memcpy(out + head, needle, middle);
    std::memcpy(out + head + middle, at, tail);
  }
  Result_SetOwnedString(result, out);
}

// --- Case and filters

void MapCase(ScriptValue* result, int32_t argc, ScriptValue* args, bool upper) {
  const char* text = TextAt(argc, args, 0);
  if (!text) {
    SetNull(result);
    return;
  }
  const locale_t user = UserCtype();
  // The first pass adds up the mapped sizes and the second writes. Both must use the same mapping
  // and the same locale, or the second could run past the block.
  uint64_t size = 0;
  for (const char* p = text; *p;) {
    wint_t c = UTF8_Decode(&p);
    size += uint64_t(UTF8_EncodedSize(uint32_t(MapCodePoint(c, upper, user))));
  }
  char* out = NewText(size, upper ? "string_upper" : "string_lower");
  if (out) {
    char* cursor = out;
    for (const char* p = text; *p;) {
      wint_t c = UTF8_Decode(&p);
      UTF8_Encode(&cursor, uint32_t(MapCodePoint(c, upper, user)));
    }
  }
  Result_SetOwnedString(result, out);
}

static BUILTIN(F_StringLower) { MapCase(result, argc, args, false); }
static BUILTIN(F_StringUpper) { MapCase(result, argc, args, true); }

static BUILTIN(F_StringRepeat) {
  const char* text = TextAt(argc, args, 0);
  const int64_t count = RoundedAt(argc, args, 1);
  if (!text || !*text || count <= 0) {
    SetNull(result);
    return;
  }
  // The length is not 0 here thanks to the check above, which the division on the next step relies
  // on.
  const uint64_t length = std::strlen(text);
  // The size saturates rather than wrapping: it only has to show it is too long.
  const uint64_t size = uint64_t(count) > UINT64_MAX / length ? UINT64_MAX : length * uint64_t(count);
  char* out = NewText(size, "string_repeat");
  if (out)
    for (int64_t i = 0; i < count; ++i) std::memcpy(out + size_t(i) * length, text, length);
  Result_SetOwnedString(result, out);
}

// Keeps the code points the filter accepts; the kept ones are all ASCII.
template <typename Keep>
void Filter(ScriptValue* result, const char* text, Keep keep) {
  // Empty input gives the null string, while text in which nothing passes the filter gives an
  // empty string.
  if (!text || !*text) {
    SetNull(result);
    return;
  }
  char* out = static_cast<char*>(MEM_ALLOC_RAW(std::strlen(text) + 1));
  char* cursor = out;
  for (const char* p = text; *p;) {
    uint16_t c = UTF8_Decode(&p);
    // Each kept code point is stored as one byte, so a new filter must not accept anything above
    // 127.
    if (keep(c)) *cursor++ = char(c);
  }
  *cursor = 0;
  Result_SetOwnedString(result, out);
}

// Covers the plain Latin letters only; accented letters are filtered out.
bool IsLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

static BUILTIN(F_StringLetters) { Filter(result, TextAt(argc, args, 0), IsLetter); }
static BUILTIN(F_StringDigits) {
  if (argc != 1) {
    SetNull(result);
    return;
  }
  Filter(result, TextAt(argc, args, 0), IsDigit);
}
static BUILTIN(F_StringLettersDigits) {
  Filter(result, TextAt(argc, args, 0), [](uint16_t c) { return IsLetter(c) || IsDigit(c); });
}

// --- Replacing and counting

// A growing output bounded by STRING_MAX_BYTES; once refused it stays refused.
struct Output {
  // Stays null until the first bytes arrive. The used count leaves the terminator out, while the
  // capacity includes it.
  char* data = nullptr;
  uint64_t used = 0, capacity = 0;
  bool refused = false;
  void Add(const char* bytes, uint64_t n, const char* builtin) {
    // Returning on zero bytes also lets a missing replacement come in as a null pointer.
    if (refused || n == 0) return;
    if (used + n >= STRING_MAX_BYTES) {
      // The test above is the same as in NewText, so this returns null and serves only for its
      // message.
      char* probe = NewText(used + n, builtin);  // reports the refusal
      MEM_FREE(probe);
      refused = true;
      return;
    }
    if (used + n + 1 > capacity) {
      // Doubles, or takes the exact need if that is more: with capacity 10, 8 used and 5 to add,
      // the need is 14 and the block grows to 20. The cap below still fits the need, because the
      // limit test has passed.
      uint64_t grown = capacity * 2 > used + n + 1 ? capacity * 2 : used + n + 1;
      if (grown > STRING_MAX_BYTES) grown = STRING_MAX_BYTES;
      data = static_cast<char*>(MEM_REALLOC(data, grown));
      capacity = grown;
    }
    std::memcpy(data + used, bytes, n);
    used += n;
    data[used] = 0;
  }
  // Hands the block to the caller. There is no destructor, so an Output that has taken bytes must
  // end with exactly one call to this.
  char* Take() {
    if (refused) {
      MEM_FREE(data);
      return nullptr;
    }
    return data ? data : String_Dup("");
  }
};

void Replace(ScriptValue* result, int32_t argc, ScriptValue* args, bool all) {
  const char* text = TextAt(argc, args, 0);
  const char* needle = TextAt(argc, args, 1);
  const char* replacement = TextAt(argc, args, 2);
  const char* builtin = all ? "string_replace_all" : "string_replace";
  if (!text) {
    SetNull(result);
    return;
  }
  // The final size is known before anything is built, so an oversized
  // result is refused without first growing towards the limit.
  uint64_t size = std::strlen(text);
  uint64_t replacementBytes = replacement ? std::strlen(replacement) : 0;
  int32_t needleLength = UTF8_Length(needle);
  const char* at = nullptr;
  // The search resumes behind the whole match, so matches do not overlap. Replacing "-" by "++" in
  // "a-b-c" goes from 5 bytes over 6 to 7.
  for (const char* p = text; FindByCodePoints(p, needle, &at) >= 0;) {
    p = UTF8_Advance(at, needleLength);
    size = size - uint64_t(p - at) + replacementBytes;
    if (!all || size >= STRING_MAX_BYTES) break;
  }
  if (size >= STRING_MAX_BYTES) {
    MEM_FREE(NewText(size, builtin));  // reports the refusal
    SetNull(result);
    return;
  }
  Output out;
  const char* rest = text;
  // Walks the same matches as the measuring loop: the text before each match, then the
  // replacement.
  while (!out.refused && FindByCodePoints(rest, needle, &at) >= 0) {
    out.Add(rest, uint64_t(at - rest), builtin);
    out.Add(replacement, replacementBytes, builtin);
    rest = UTF8_Advance(at, needleLength);
    if (!all) break;
  }
  // Adds what follows the last match, which is the whole text when nothing matched.
  out.Add(rest, std::strlen(rest), builtin);
  Result_SetOwnedString(result, out.Take());
}

static BUILTIN(F_StringReplace) { Replace(result, argc, args, false); }
static BUILTIN(F_StringReplaceAll) { Replace(result, argc, args, true); }

static BUILTIN(F_StringCount) {
  const char* needle = TextAt(argc, args, 0);
  const char* text = TextAt(argc, args, 1);
  if (!needle || !*needle || !text || !*text) return;
  double count = 0;
  // Moves on by one byte after each hit, so overlapping matches count: "aa" occurs twice in "aaa",
  // although string_replace_all would replace it once.
  for (const char* p = std::strstr(text, needle); p; p = std::strstr(p + 1, needle)) ++count;
  Result_SetReal(result, count);
}

}  // namespace

// The caller owns the returned block. The text is first written to a growing buffer, whose start
// and cursor are read only afterwards, since growing may move them.
char* Value_ToString(const ScriptValue* value) {
  TextBuffer tb;
  tb.start = static_cast<char*>(MEM_ALLOC_RAW(256));
  tb.start[0] = 0;
  tb.cursor = tb.start;
  tb.capacity = 256;
  Value_ToText(&tb, value);
  // A growing block keeps its size, so the text moves into one of its own.
  char* text = String_DupRange(tb.start, size_t(tb.cursor - tb.start));
  TextBuffer_Free(&tb);
  return text;
}

// The numbers in the table are the declared argument counts; the routines still cope with fewer,
// because they test argc or read through the accessors.
STARTUP_CODE void InitStringFunctions() {
  static const SBuiltinEntry kEntries[] = {
      {"real", F_Real, 1},
      {"string", F_String, 1},
      {"string_format", F_StringFormat, 3},
      {"chr", F_Chr, 1},
      {"ansi_char", F_AnsiChar, 1},
      {"ord", F_Ord, 1},
      {"string_length", F_StringLength, 1},
      {"string_pos", F_StringPos, 2},
      {"string_copy", F_StringCopy, 3},
      {"string_char_at", F_StringCharAt, 2},
      {"string_ord_at", F_StringOrdAt, 2},
      {"string_byte_length", F_StringByteLength, 1},
      {"string_byte_at", F_StringByteAt, 2},
      {"string_set_byte_at", F_StringSetByteAt, 3},
      {"string_delete", F_StringDelete, 3},
      {"string_insert", F_StringInsert, 3},
      {"string_lower", F_StringLower, 1},
      {"string_upper", F_StringUpper, 1},
      {"string_repeat", F_StringRepeat, 2},
      {"string_letters", F_StringLetters, 1},
      {"string_digits", F_StringDigits, 1},
      {"string_lettersdigits", F_StringLettersDigits, 1},
      {"string_replace", F_StringReplace, 3},
      {"string_replace_all", F_StringReplaceAll, 3},
      {"string_count", F_StringCount, 2},
  };
  Builtin_AddAll(kEntries);
}
