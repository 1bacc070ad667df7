/*
 * Checks the MD5, SHA-1, CRC-32 and Base64 code against published vectors and against its rules
 * for short, cut and odd input. The two hex helpers take a text through a digest's whole life,
 * from reset through updates and the final step to hex, so the vector tables need only compare
 * strings. The CRC and Base64 tests call the functions directly and fill output buffers with a
 * marker byte first, so that a missing or stray write shows.
 */
#include <cstring>
#include <string>

#include "Files/Support/Base64.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "support/LeakCheck.h"

namespace {

class DigestTest : public LeakCheckedTest {};

// A chunk of 0 feeds the text in one update; another value cuts it into pieces of that size, the
// last one shorter. An empty text makes no update at all, so the digest comes from the final step
// alone.
std::string Md5Hex(const std::string& s, size_t chunk = 0) {
  MD5_CONTEXT c;
  MD5_Init(&c);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  if (chunk == 0) chunk = s.size() ? s.size() : 1;
  for (size_t i = 0; i < s.size(); i += chunk)
    MD5_Update(&c, p + i, uint32_t(std::min(chunk, s.size() - i)));
  MD5_Final(&c);
  char hex[33];
  MD5_ToHex(&c, hex);
  return hex;
}

std::string Sha1Hex(const std::string& s, size_t chunk = 0) {
  SHA1_CONTEXT c;
  SHA1_Reset(&c);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  if (chunk == 0) chunk = s.size() ? s.size() : 1;
  for (size_t i = 0; i < s.size(); i += chunk)
    SHA1_Input(&c, p + i, uint32_t(std::min(chunk, s.size() - i)));
  EXPECT_TRUE(SHA1_Result(&c));
  char hex[41];
  SHA1_ToHex(&c, hex);
  return hex;
}

const std::string kMillionA(1000000, 'a');
// At 56 bytes, the 0x80 byte and the 8-byte length no longer fit in the same 64-byte block (56 + 1
// + 8 = 65), so SHA-1's padding must spill into a second one.
const std::string k56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST_F(DigestTest, MD5StandardVectors) {
  struct Case {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Md5Hex(c.in), c.hex) << c.in.substr(0, 20);
    // 7 does not divide the 64-byte block: after nine pieces 63 bytes are held and the tenth
    // crosses the boundary, so input carried over between updates is tested too.
    EXPECT_EQ(Md5Hex(c.in, 7), c.hex) << "in pieces: " << c.in.substr(0, 20);
  }
}

TEST_F(DigestTest, SHA1StandardVectors) {
  struct Case {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {k56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha1Hex(c.in), c.hex) << c.in.substr(0, 20);
    EXPECT_EQ(Sha1Hex(c.in, 13), c.hex) << "in pieces: " << c.in.substr(0, 20);
  }
}

TEST_F(DigestTest, SHA1InputAfterResultCorruptsTheContext) {
  SHA1_CONTEXT c;
  SHA1_Reset(&c);
  SHA1_Input(&c, reinterpret_cast<const uint8_t*>("abc"), 3);
  ASSERT_TRUE(SHA1_Result(&c));
  ASSERT_TRUE(SHA1_Result(&c));  // a second call keeps the digest
  char hex[41];
  SHA1_ToHex(&c, hex);
  EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Input after the result spoils the context for good: Result now reports failure instead of a
  // digest of "abcd".
  SHA1_Input(&c, reinterpret_cast<const uint8_t*>("d"), 1);
  EXPECT_FALSE(SHA1_Result(&c));
}

TEST_F(DigestTest, CRC32WithoutFinalInversion) {
  CRC32_InitTable();
  // The functions return the running value as it stands. Inverting it gives the usual CRC-32 check
  // value 0xCBF43926, and input without bytes, a negative length included, leaves the start value
  // 0xFFFFFFFF.
  EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
  EXPECT_EQ(~CRC32_String("123456789"), 0xCBF43926u);
  EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Bytes("123456789", 9), 0x340BC6D9u);
  EXPECT_EQ(CRC32_Bytes("123456789", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Bytes("123456789", -5), 0xFFFFFFFFu);
  // Embedded NULs count in the byte form only.
  EXPECT_NE(CRC32_Bytes("ab\0c", 4), CRC32_String("ab"));
  EXPECT_EQ(CRC32_Bytes("ab\0c", 2), CRC32_String("ab"));
}

TEST_F(DigestTest, Base64EncodeVectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
               {"abc", "YWJj"},  {"ab", "YWI="},        {"a", "YQ=="}};
  for (const auto& c : cases) {
    int32_t n = int32_t(std::strlen(c.in));
    char out[32];
    std::memset(out, '#', sizeof(out));
    Base64_Encode(reinterpret_cast<const uint8_t*>(c.in), n, out);
    if (n == 0) {
      EXPECT_EQ(out[0], '#') << "a length of 0 writes nothing";
      // Not even a terminator is written here, so the marker bytes must not be read as a string.
      continue;
    }
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_EQ(int32_t(std::strlen(out)), Base64_EncodedLength(n));
    // The sizing has no slack for some lengths: n = 1 gives 4 / 3 + 4 = 5, just the four
    // characters and the terminator.
    EXPECT_LE(int32_t(std::strlen(out)) + 1, 4 * n / 3 + 4) << "fits the callers' sizing";
  }
  // These bits split into the sextets 62, 63, 62, 63, the two symbols that letters and digits
  // never reach.
  const uint8_t high[3] = {0xFB, 0xFF, 0xBF};
  char out[8];
  Base64_Encode(high, 3, out);
  EXPECT_STREQ(out, "+/+/");
}

TEST_F(DigestTest, Base64DecodeStopsAndRespectsCapacity) {
  struct Case {
    const char* in;
    int32_t capacity;
    const char* out;
  } cases[] = {
      {"Zm9vYmFy", 16, "foobar"}, {"YWI=", 16, "ab"},   {"YQ==", 16, "a"},
      {"YW*I", 16, "a"},          {"YWJj", 3, "ab"},    {"Y", 16, ""},  // single leftover: nothing
      {"YWJjZA", 16, "abcd"},     {"YWJjZGU", 16, "abcde"}, {"", 16, ""},
      {"YWJj YWJj", 16, "abc"},   {"YWJj", 1, ""},
  };
  for (const auto& c : cases) {
    // One byte more than the largest capacity, so out[16] can still be checked as untouched. The
    // capacity counts the terminator: with 3, "YWJj" yields only "ab" and a zero.
    uint8_t out[17];
    std::memset(out, 0xEE, sizeof(out));
    int32_t n = Base64_Decode(c.in, c.capacity, out, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.out) << c.in;
    EXPECT_LT(n, c.capacity) << c.in;
    EXPECT_EQ(out[n], 0) << "terminated: " << c.in;
    EXPECT_EQ(out[c.capacity], 0xEE) << "nothing past the capacity: " << c.in;
  }
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(Base64_Decode("YWJj", 8, out, false), 3);
  EXPECT_EQ(out[3], 0xEE) << "no terminator unless asked";
  EXPECT_EQ(Base64_Decode(nullptr, 8, out, true), 0);
  EXPECT_EQ(Base64_Decode("YWJj", 0, out, true), 0);
}

}  // namespace
