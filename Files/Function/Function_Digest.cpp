/*
 * Gives scripts MD5 and SHA-1 digests as lowercase hex, and Base64 in both directions. Every
 * routine first sets its result to an empty string and then asks TextArg for its single string, so
 * each early return already has its answer. The three digest helpers differ only in where the
 * bytes come from: the text as stored, the text as 16-bit units, or a file. They hand them to a
 * Digest, which must be constructed, fed and then answered in that order.
 */
#include "Files/Function/Function_Digest.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/UTF8.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Base64.h"
#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr size_t kPathSize = 2048;
constexpr size_t kPiece = 2048;

// The one string argument, or null for a bad call (answered with "").
const char* TextArg(int32_t argc, const ScriptValue* args) {
  // A string value whose pointer is null ends up as a bad call too, since callers test only the
  // returned pointer.
  if (argc != 1 || args[0].Kind() != VALUE_STRING) return nullptr;
  return args[0].str;
}

// Feeds one digest or the other.
struct Digest {
  // Chooses which context is in use. The other one is never initialised, so each method must
  // branch on this flag before touching either.
  bool sha1;
  MD5_CONTEXT md5;
  SHA1_CONTEXT sha;
  explicit Digest(bool useSha1) : sha1(useSha1) {
    if (sha1) SHA1_Reset(&sha);
    else MD5_Init(&md5);
  }
  void Feed(const uint8_t* bytes, uint32_t n) {
    if (sha1) SHA1_Input(&sha, bytes, n);
    else MD5_Update(&md5, bytes, n);
  }
  // Finishes the running digest, so it is called once, after the last Feed.
  void Answer(ScriptValue* result) {
    // Room for the longer digest: SHA-1 has 5 words of 8 digits, 40 in all, plus the terminator.
    // MD5 needs 33.
    char hex[41];
    if (sha1) {
      SHA1_Result(&sha);
      // Size 9 is eight digits and a terminator, which the next word overwrites; the last one ends
      // the string. The zero padding keeps every word at full width.
      for (int i = 0; i < 5; ++i) std::snprintf(hex + i * 8, 9, "%08x", sha.hash[i]);
    } else {
      MD5_Final(&md5);
      for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", md5.digest[i]);
    }
    Result_SetString(result, hex);
  }
};

void DigestUtf8(ScriptValue* result, int32_t argc, const ScriptValue* args, bool sha1) {
  Result_SetString(result, "");
  const char* text = TextArg(argc, args);
  if (!text) return;
  Digest d(sha1);
  d.Feed(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
  d.Answer(result);
}

void DigestUnicode(ScriptValue* result, int32_t argc, const ScriptValue* args, bool sha1) {
  Result_SetString(result, "");
  const char* text = TextArg(argc, args);
  if (!text) return;
  size_t length = std::strlen(text);
  // Two bytes for each byte of text is enough as long as every decoded unit consumes at least one;
  // the extra 2 keep the request above zero for empty text.
  uint8_t* units = static_cast<uint8_t*>(MEM_ALLOC(length * 2 + 2));
  // A lead byte cut off at the end must not make the decoder read past the text.
  char* padded = static_cast<char*>(MEM_ALLOC(length + 4));
  std::memcpy(padded, text, length);
  uint32_t n = 0;
  const char* cursor = padded;
  const char* end = padded + length;
  while (cursor < end && *cursor) {
    uint16_t c = UTF8_Decode(&cursor);
    // Low byte first: "A" is fed as 41 00, so even plain ASCII text gets a different digest here
    // than from DigestUtf8.
    units[n++] = uint8_t(c);
    units[n++] = uint8_t(c >> 8);
  }
  MEM_FREE(padded);
  Digest d(sha1);
  d.Feed(units, n);
  MEM_FREE(units);
  d.Answer(result);
}

void DigestFile(ScriptValue* result, int32_t argc, const ScriptValue* args, bool sha1) {
  Result_SetString(result, "");
  const char* name = TextArg(argc, args);
  if (!name) return;
  char path[kPathSize];
  // A file that cannot be found or opened answers an empty string, while an empty file answers the
  // digest of no bytes.
  if (!LoadSave_FindFile(path, sizeof path, name)) return;
  FILE* f = std::fopen(path, "rb");
  if (!f) return;
  // Reading in pieces keeps memory use fixed whatever the file size; the last piece may be
  // shorter, so the count read is what gets fed.
  Digest d(sha1);
  uint8_t piece[kPiece];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) d.Feed(piece, uint32_t(got));
  std::fclose(f);
  d.Answer(result);
}
}  // namespace

void F_Base64Encode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetString(result, "");
  const char* text = TextArg(argc, args);
  if (!text) return;
  size_t n = std::strlen(text);
  // Every 3 bytes become 4 characters. The 8 spare cover a padded last group and the terminator: 5
  // bytes need 9 and get 12.
  char* out = static_cast<char*>(MEM_ALLOC(n / 3 * 4 + 8));
  Base64_Encode(reinterpret_cast<const uint8_t*>(text), int32_t(n), out);
  Result_SetString(result, out);
  MEM_FREE(out);
}

void F_Base64Decode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetString(result, "");
  const char* text = TextArg(argc, args);
  if (!text) return;
  size_t n = std::strlen(text);
  // Four characters hold at most 3 bytes, and the 4 spare cover an incomplete last group: 7
  // characters carry at most 5 bytes and get 7.
  int32_t capacity = int32_t(n / 4 * 3 + 4);
  uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity) + 1));
  Base64_Decode(text, capacity, out, true);
  // Uses the one byte allocated beyond capacity, so the string ends inside the buffer even if the
  // decoder fills all it was offered.
  out[capacity] = 0;
  Result_SetString(result, reinterpret_cast<const char*>(out));
  MEM_FREE(out);
}

void F_Md5StringUnicode(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* a) {
  DigestUnicode(r, argc, a, false);
}
void F_Md5StringUtf8(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* a) {
  DigestUtf8(r, argc, a, false);
}
void F_Md5File(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* a) { DigestFile(r, argc, a, false); }
void F_Sha1StringUnicode(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* a) {
  DigestUnicode(r, argc, a, true);
}
void F_Sha1StringUtf8(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* a) {
  DigestUtf8(r, argc, a, true);
}
void F_Sha1File(ScriptValue* r, CInstance*, CInstance*, int32_t argc, ScriptValue* a) { DigestFile(r, argc, a, true); }

STARTUP_CODE void InitDigestFunctions() {
  static const SBuiltinEntry kEntries[] = {
      {"base64_encode", F_Base64Encode, 1},
      {"base64_decode", F_Base64Decode, 1},
      {"md5_string_unicode", F_Md5StringUnicode, 1},
      {"md5_string_utf8", F_Md5StringUtf8, 1},
      {"md5_file", F_Md5File, 1},
      {"sha1_string_unicode", F_Sha1StringUnicode, 1},
      {"sha1_string_utf8", F_Sha1StringUtf8, 1},
      {"sha1_file", F_Sha1File, 1},
  };
  // The array is passed without a count, so a new routine needs only its row here.
  Builtin_AddAll(kEntries);
}
