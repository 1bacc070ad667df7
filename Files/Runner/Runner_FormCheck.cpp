/*
 * Walks a FORM image twice without changing it and stops at the first thing that does not fit,
 * leaving one line of text in the caller's buffer. The first walk checks the chunk frames and
 * tables and collects the byte range of the bytecode in each code entry. Between the walks those
 * ranges are sorted and merged, and the second walk follows the VARI and FUNC chains through them.
 * Two walks are needed because the chunks are taken in file order, and a fix-up chunk may stand
 * before CODE. Offsets count from the start of the file, and in the tables and string references 0
 * stands for an absent item and passes.
 */
#include "Runner/Runner_FormCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// Half-open range of file offsets: start belongs to it, end does not.
struct SRange {
  uint32_t start, end;
};

// Serves for one Run: the ranges and the bitmap pile up during it and go with the object. The file
// data and the reason buffer are borrowed from the caller and must outlive it.
class CChecker {
 public:
  CChecker(const uint8_t* data, uint32_t length, char* reason, size_t size)
      : data_(data), length_(length), reason_(reason), size_(size) {}
  ~CChecker() {
    if (ranges_) MEM_FREE(ranges_);
    if (visited_) MEM_FREE(visited_);
  }

  bool Run();

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void TagText(uint32_t at, char out[5]) const;
  bool Table(uint32_t payload, uint32_t n, const char* tag, uint32_t* count);
  bool String(uint32_t offset, const char* what);
  bool Header(uint32_t payload, uint32_t n);
  bool Strings(uint32_t payload, uint32_t n);
  bool Code(uint32_t payload, uint32_t n);
  bool PageEntries(uint32_t payload, uint32_t n);
  bool Textures(uint32_t payload, uint32_t n);
  bool FixupFrame(uint32_t payload, uint32_t n, const char* tag);
  bool Chains(uint32_t payload, uint32_t n, bool vari);
  bool InBytecode(uint32_t at) const;
  bool Visit(uint32_t operand);

  const uint8_t* data_;
  uint32_t length_;
  char* reason_;
  size_t size_;
  // Filled by Code in the first walk, in table order; InBytecode may search it only after Run has
  // sorted and merged it.
  SRange* ranges_ = nullptr;
  uint32_t rangeCount_ = 0, rangeCap_ = 0;
  // One bit for each byte of the file, allocated at the first chain occurrence, so a file without
  // fix-ups never pays for it.
  uint8_t* visited_ = nullptr;
};

// The result is false in every case, so a check can end with "return Fail(...)". The text is cut
// to the buffer's size, and without a buffer only the result is left.
bool CChecker::Fail(const char* format, ...) {
  if (reason_ && size_) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason_, size_, format, args);
    va_end(args);
  }
  return false;
}

// Replaces unprintable bytes with '?', because the tag of a damaged chunk can hold anything and
// ends up in the reason text.
void CChecker::TagText(uint32_t at, char out[5]) const {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = data_[at + i];
    out[i] = (c >= 32 && c < 127) ? char(c) : '?';
  }
  out[4] = 0;
}

// Checks a table made of a count word and then that many file offsets. Dividing the room by 4
// instead of multiplying the count keeps a huge count from wrapping: a 20-byte chunk has room for
// (20 - 4) / 4 = 4 entries. Only the start of each entry is tested here, so a caller that reads
// the entry must check its size itself.
bool CChecker::Table(uint32_t payload, uint32_t n, const char* tag, uint32_t* count) {
  if (n < 4) return Fail("chunk %s is too short for its entry count", tag);
  uint32_t c = Form_ReadU32(data_ + payload);
  if (c > (n - 4) / 4) return Fail("chunk %s lists %u entries but has room for %u", tag, c, (n - 4) / 4);
  for (uint32_t i = 0; i < c; ++i) {
    uint32_t off = Form_ReadU32(data_ + payload + 4 + 4 * i);
    if (off >= length_) return Fail("chunk %s entry %u points outside the file (offset %u)", tag, i, off);
  }
  *count = c;
  return true;
}

bool CChecker::String(uint32_t offset, const char* what) {
  if (offset == 0 || FormCheck_String(data_, length_, offset)) return true;
  return Fail("%s is not a valid string (offset %u)", what, offset);
}

// The format version is byte 1 of word 0, and it decides where the room order's count lies. At
// least 11 words are required even when that count is word 9, since a fixed set of words is
// expected in front. The length test must come before the room count is read, and it also keeps
// the subtraction below from wrapping. With version 14 and 140 bytes there are 35 words, the count
// is word 32, and 2 rooms fit.
bool CChecker::Header(uint32_t payload, uint32_t n) {
  if (n < 4) return Fail("the header chunk is too short");
  uint32_t version = data_[payload + 1];
  if (version > kFormMaxVersion) return Fail("header format version %u is not supported", version);
  uint32_t roomWord = FormCheck_RoomOrderWord(version);
  uint32_t words = std::max<uint32_t>(roomWord + 1, 11);
  if (n / 4 < words) return Fail("the header chunk is too short for format version %u", version);
  uint32_t rooms = Form_ReadU32(data_ + payload + 4 * roomWord);
  if (rooms > n / 4 - roomWord - 1) return Fail("the header's room order lists %u rooms but has room for %u", rooms, n / 4 - roomWord - 1);
  auto word = [&](uint32_t i) { return Form_ReadU32(data_ + payload + 4 * i); };
  // Run-time instances and tiles take the ids above these: past 2^30 a game could run out of 32-bit ids,
  // and the next id would wrap into the negative ones that mean self, other, all and noone.
  if (word(3) >= kFormMaxLastId) return Fail("the header's last instance id %u leaves too few ids for the game", word(3));
  if (word(4) >= kFormMaxLastId) return Fail("the header's last tile id %u leaves too few ids for the game", word(4));
  if (!String(word(1), "the header's file name") || !String(word(2), "the header's configuration name")) return false;
  // When the room count is word 9, word 10 is already the first room id and must not be tested as
  // a string offset.
  if (roomWord > 10 && !String(word(10), "the header's game name")) return false;
  // In versions 8 and 9 word 25 is the room count; it holds the display name only from version 10
  // on.
  if (version > 9 && !String(word(25), "the header's display name")) return false;
  return true;
}

bool CChecker::Strings(uint32_t payload, uint32_t n) {
  uint32_t count;
  if (!Table(payload, n, "STRG", &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Form_ReadU32(data_ + payload + 4 + 4 * i);
    // A table entry points at the string's length word, so the text starts 4 bytes later.
    // Comparing with length_ - 4 first keeps at + 4 from wrapping.
    if (at != 0 && (at > length_ - 4 || !FormCheck_String(data_, length_, at + 4)))
      return Fail("string %u of the string table is damaged (offset %u)", i, at);
  }
  return true;
}

// An entry is a name offset, a bytecode length and then the bytecode itself. An entry at 1000 with
// 24 bytes gives the range 1008 to 1032. Entries without bytecode are valid but add no range, so
// no chain can land in them.
bool CChecker::Code(uint32_t payload, uint32_t n) {
  uint32_t count;
  if (!Table(payload, n, "CODE", &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Form_ReadU32(data_ + payload + 4 + 4 * i);
    if (at == 0) continue;
    if (!FormCheck_Range(length_, at, 8)) return Fail("code entry %u lies outside the file", i);
    if (!String(Form_ReadU32(data_ + at), "a code entry's name")) return false;
    uint32_t b = Form_ReadU32(data_ + at + 4);
    // The sum is made in 64 bits; in 32 bits an offset near the top would wrap to a small one and
    // pass.
    if (!FormCheck_Range(length_, uint64_t(at) + 8, b))
      return Fail("code entry %u holds %u bytes of bytecode that run past the end of the file", i, b);
    if (b == 0) continue;
    if (rangeCount_ == rangeCap_) {
      rangeCap_ = rangeCap_ ? rangeCap_ * 2 : 64;
      ranges_ = MemoryManager::ReAllocArray(ranges_, rangeCap_);
    }
    ranges_[rangeCount_++] = SRange{at + 8, at + 8 + b};
  }
  return true;
}

bool CChecker::PageEntries(uint32_t payload, uint32_t n) {
  uint32_t count;
  if (!Table(payload, n, "TPAG", &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Form_ReadU32(data_ + payload + 4 + 4 * i);
    if (at != 0 && !FormCheck_Range(length_, at, 22)) return Fail("texture-page entry %u lies outside the file", i);
  }
  return true;
}

bool CChecker::Textures(uint32_t payload, uint32_t n) {
  uint32_t count;
  if (!Table(payload, n, "TXTR", &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Form_ReadU32(data_ + payload + 4 + 4 * i);
    if (at != 0 && !FormCheck_Range(length_, at, 8)) return Fail("texture entry %u lies outside the file", i);
    // The second word of an entry is the offset of its image, of which the start must lie inside
    // the file.
    if (at != 0 && Form_ReadU32(data_ + at + 4) >= length_) return Fail("texture entry %u's image lies outside the file", i);
  }
  return true;
}

// A record is three words: name offset, number of occurrences, offset of the first occurrence.
// Whole records and a name wherever there are occurrences are what Chains relies on when it steps
// by 12 and prints the name.
bool CChecker::FixupFrame(uint32_t payload, uint32_t n, const char* tag) {
  if (n % 12) return Fail("chunk %s is %u bytes long, not a whole number of 12-byte records", tag, n);
  for (uint32_t at = payload; at < payload + n; at += 12) {
    uint32_t name = Form_ReadU32(data_ + at);
    if (name == 0 && Form_ReadU32(data_ + at + 4) != 0) return Fail("a record of chunk %s has occurrences but no name", tag);
    if (!String(name, tag[0] == 'V' ? "a variable name" : "a function name")) return false;
  }
  return true;
}

// An occurrence needs 8 bytes, the instruction word and its operand. In a range from 1008 to 1032,
// offset 1024 is the last that passes. With no ranges at all the search ends at the beginning and
// the answer is false.
bool CChecker::InBytecode(uint32_t at) const {
  // Ranges are sorted by start and merged, so the candidate is the last one starting at or before `at`.
  SRange* end = ranges_ + rangeCount_;
  SRange* it = std::upper_bound(ranges_, end, at, [](uint32_t v, const SRange& r) { return v < r.start; });
  if (it == ranges_) return false;
  --it;
  return uint64_t(at) + 8 <= it->end;
}

// Marks the four operand bytes one by one, so an operand that overlaps an earlier one by a single
// byte is caught as well as an exact repeat. Operand 100 sets bits 4 to 7 of byte 12.
bool CChecker::Visit(uint32_t operand) {
  for (uint32_t i = operand; i < operand + 4; ++i) {
    if (visited_[i >> 3] & (1u << (i & 7))) return false;
    visited_[i >> 3] |= uint8_t(1u << (i & 7));
  }
  return true;
}

// Follows each chain without patching: every occurrence must be an
// instruction inside some bytecode, and no operand may be reached twice (a
// second visit would read an already patched word as a distance).
bool CChecker::Chains(uint32_t payload, uint32_t n, bool vari) {
  const char* tag = vari ? "VARI" : "FUNC";
  for (uint32_t rec = payload; rec < payload + n; rec += 12) {
    uint32_t count = Form_ReadU32(data_ + rec + 4);
    // Kept in 64 bits so that a VARI distance leading below 0 or past the file stays visible to
    // the range test instead of wrapping to a plausible offset.
    int64_t at = Form_ReadU32(data_ + rec + 8);
    const char* name = reinterpret_cast<const char*>(data_ + Form_ReadU32(data_ + rec));
    // The count ends the chain. The distance read at the last occurrence is computed but not
    // followed, so its value does not matter.
    for (uint32_t i = 0; i < count; ++i) {
      if (at < 0 || at > length_ || !InBytecode(uint32_t(at)))
        return Fail("%s chain of \"%s\": occurrence %u is not inside any bytecode", tag, name, i);
      if (!visited_) visited_ = static_cast<uint8_t*>(MEM_ALLOC(length_ / 8 + 1));
      if (!Visit(uint32_t(at) + 4)) return Fail("%s chain of \"%s\": occurrence %u is reached twice", tag, name, i);
      uint32_t operand = Form_ReadU32(data_ + at + 4);
      if (vari)
        at += int64_t(int32_t(operand << 3) >> 3);  // low 29 bits, signed
      else
        at = uint32_t(uint32_t(at) + operand);  // the whole word, modulo 2^32
    }
  }
  return true;
}

bool CChecker::Run() {
  if (length_ < 8 || Form_ReadU32(data_) != Form_Tag("FORM")) return Fail("the file does not start with a FORM container");
  uint32_t declared = Form_ReadU32(data_ + 4);
  // The declared length leaves out the 8 bytes of tag and length, and must match exactly: trailing
  // bytes are refused as well as missing ones.
  if (uint64_t(declared) + 8 != length_)
    return Fail("the container declares %u bytes of chunks but the file holds %u", declared, length_ - 8);

  // First pass: chunk frames and every table except the fix-up chains.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && rangeCount_) {
      std::sort(ranges_, ranges_ + rangeCount_, [](const SRange& a, const SRange& b) { return a.start < b.start; });
      uint32_t out = 0;
      for (uint32_t i = 0; i < rangeCount_; ++i) {
        // Ranges that overlap or touch become one, for example 100-200, 150-250 and 300-320 become
        // 100-250 and 300-320. Without this the last range starting before an offset could be a
        // short one inside a longer one, and InBytecode would refuse a valid occurrence.
        if (out && ranges_[i].start <= ranges_[out - 1].end)
          ranges_[out - 1].end = std::max(ranges_[out - 1].end, ranges_[i].end);
        else
          ranges_[out++] = ranges_[i];
      }
      rangeCount_ = out;
    }
    uint32_t at = 8;
    while (at < length_) {
      char tag[5];
      if (length_ - at < 8) return Fail("the last chunk's header is cut off at offset %u", at);
      TagText(at, tag);
      uint32_t word = Form_ReadU32(data_ + at);
      uint32_t n = Form_ReadU32(data_ + at + 4);
      uint32_t payload = at + 8;
      // The room left is a difference that cannot go negative after the test above, so a huge n is
      // refused without overflow and the next position never passes the end of the file.
      if (n > length_ - payload) return Fail("chunk %s at offset %u runs %u bytes past the end of the file", tag, at, n - (length_ - payload));
      at = payload + n;
      // An empty chunk is accepted whatever its tag is; the table checks would otherwise refuse it
      // for lacking a count.
      if (n == 0) continue;
      bool ok = true;
      uint32_t count;
      if (pass == 1) {
        if (word == Form_Tag("VARI") || word == Form_Tag("FUNC")) ok = Chains(payload, n, word == Form_Tag("VARI"));
      } else if (word == Form_Tag("GEN8") || word == Form_Tag("GEN7") || word == Form_Tag("GENL")) {
        ok = Header(payload, n);
      } else if (word == Form_Tag("STRG")) {
        ok = Strings(payload, n);
      } else if (word == Form_Tag("CODE")) {
        ok = Code(payload, n);
      } else if (word == Form_Tag("TPAG")) {
        ok = PageEntries(payload, n);
      } else if (word == Form_Tag("TXTR")) {
        ok = Textures(payload, n);
      } else if (word == Form_Tag("VARI") || word == Form_Tag("FUNC")) {
        ok = FixupFrame(payload, n, tag);
      } else {
        // For these chunks only the offset table is checked here, not the contents of the entries.
        // A chunk with a tag that no branch names passes once its frame fits.
        static const char* const kTables[] = {"SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT",
                                              "TMLN", "OBJT", "ROOM", "SOND", "AGRP", "EXTN"};
        for (const char* t : kTables)
          if (word == Form_Tag(t)) ok = Table(payload, n, tag, &count);
      }
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

// The room ids follow directly after this word: in version 12 the count is word 30 and the first
// room word 31.
uint32_t FormCheck_RoomOrderWord(uint32_t version) {
  if (version <= 7) return 9;
  if (version <= 9) return 25;
  if (version == 10) return 26;
  if (version == 11) return 28;
  if (version == 12) return 30;
  if (version == 13) return 31;
  return 32;
}

const char* FormCheck_TextAt(const uint8_t* data, uint32_t length, uint32_t offset) {
  if (data == nullptr || offset == 0 || offset >= length) return nullptr;
  return memchr(data + offset, 0, length - offset) ? reinterpret_cast<const char*>(data + offset) : nullptr;
}

// The length word excludes the NUL, so n must be smaller than the bytes left. For text at 104 with
// length 5, the NUL is expected at 109. Offsets below 4 leave no room for the length word.
bool FormCheck_String(const uint8_t* data, uint32_t length, uint32_t offset) {
  if (offset < 4 || offset >= length) return false;
  uint32_t n = Form_ReadU32(data + offset - 4);
  return n < length - offset && data[offset + n] == 0;
}

STARTUP_CODE bool FormCheck_File(const uint8_t* data, uint32_t length, char* reason, size_t reasonSize) {
  if (reason && reasonSize) reason[0] = 0;
  if (!data) {
    if (reason && reasonSize) std::snprintf(reason, reasonSize, "there is no file data");
    return false;
  }
  CChecker checker(data, length, reason, reasonSize);
  return checker.Run();
}

// Checks only the frames, plus one word of payload in the three chunks whose readers skip a
// leading word or count. Those chunks may also be empty.
bool FormCheck_DebugInfo(const uint8_t* data, uint32_t length, char* reason, size_t reasonSize) {
  auto fail = [&](const char* text) {
    if (reason && reasonSize) std::snprintf(reason, reasonSize, "%s", text);
    return false;
  };
  if (!data || length < 8 || Form_ReadU32(data) != Form_Tag("FORM")) return fail("the debug file does not start with a FORM container");
  if (uint64_t(Form_ReadU32(data + 4)) + 8 != length) return fail("the debug file's container length does not match its size");
  uint32_t at = 8;
  while (at < length) {
    if (length - at < 8) return fail("the debug file's last chunk header is cut off");
    uint32_t n = Form_ReadU32(data + at + 4);
    if (n > length - at - 8) return fail("a chunk of the debug file runs past its end");
    uint32_t word = Form_ReadU32(data + at);
    bool needsWord = word == Form_Tag("DBGI") || word == Form_Tag("SCPT") || word == Form_Tag("INST");
    if (n != 0 && needsWord && n < 4) return fail("a chunk of the debug file is too short");
    at += 8 + n;
  }
  return true;
}
