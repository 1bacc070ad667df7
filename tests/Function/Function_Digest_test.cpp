/*
 * Runs the digest and Base64 built-ins on short known inputs and compares the text they return.
 * The fixture's Call helper passes the arguments to a routine and unwraps its string result, so
 * each check is one line. Bad arguments, bad Base64 and unknown files are expected to give an
 * empty string.
 */
#include "Files/Function/Function_Digest.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "support/DsTest.h"
#include "support/GameFolders.h"

namespace {

class DigestBuiltinTest : public GameFoldersTest {
 protected:
  // Checks the result's kind before reading its text, so even a refused call must hand back a
  // string.
  std::string Call(void (*fn)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*), std::vector<Val> args) {
    Val result = CallRoutine(fn, std::move(args));
    EXPECT_EQ(result.get()->Kind(), VALUE_STRING);
    return result.Str();
  }
};

TEST_F(DigestBuiltinTest, StringDigestsMatchPublishedValues) {
  EXPECT_EQ(Call(F_Md5StringUtf8, {"abc"}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call(F_Sha1StringUtf8, {"abc"}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Call(F_Md5StringUtf8, {""}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Call(F_Sha1StringUtf8, {""}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // UTF-16 little-endian units: "abc" is 61 00 62 00 63 00, U+00E9 is E9 00.
  EXPECT_EQ(Call(F_Md5StringUnicode, {"abc"}), "ce1473cf80c6b3fda8e3dfc006adc315");
  EXPECT_EQ(Call(F_Sha1StringUnicode, {"\xC3\xA9"}), "29cb44b6fba6968e58a7088a126fedc445f76645");
  // A lead byte cut off at the end of the text is read safely.
  EXPECT_EQ(Call(F_Md5StringUnicode, {"a\xE2"}).size(), 32u);
  // Bad calls answer the empty string.
  EXPECT_EQ(Call(F_Md5StringUtf8, {1.0}), "");
  EXPECT_EQ(Call(F_Sha1StringUtf8, {"a", "b"}), "");
}

TEST_F(DigestBuiltinTest, Base64RoundTripAndZeroCut) {
  EXPECT_EQ(Call(F_Base64Encode, {"abc"}), "YWJj");
  EXPECT_EQ(Call(F_Base64Encode, {""}), "");
  EXPECT_EQ(Call(F_Base64Decode, {"YWJj"}), "abc");
  // YQBi decodes to the bytes 61 00 62; the returned text ends at the zero, which leaves "a".
  EXPECT_EQ(Call(F_Base64Decode, {"YQBi"}), "a");  // a, zero, b
  EXPECT_EQ(Call(F_Base64Decode, {"@@@"}), "");
}

TEST_F(DigestBuiltinTest, FileDigestsPreferTheSaveArea) {
  ASSERT_TRUE(LoadSave_WriteSaveFile("d.txt", "abc", 3));
  EXPECT_EQ(Call(F_Md5File, {"d.txt"}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call(F_Sha1File, {"d.txt"}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Call(F_Md5File, {"missing.txt"}), "");
  // Written by plain stdio, not through LoadSave, so the digest must look beyond the save area to
  // find it.
  FILE* f = std::fopen("bundle.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::fclose(f);
  EXPECT_EQ(Call(F_Md5File, {"bundle.txt"}), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
