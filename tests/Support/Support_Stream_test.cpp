/*
 * Exercises CStream, a block of bytes with a position that reads and writes move along: typed
 * values, hex text, seeking, taking bytes from another stream, and unpacking zlib blocks. The
 * position may lie outside the block; reads there give zero or nothing. Since writing leaves the
 * position after the new bytes, the tests move it back before reading. Strings and unpacked
 * streams handed out belong to the caller.
 */
#include "Files/Support/Support_Stream.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class StreamTest : public LeakCheckedTest {};

// Gives the hex as a std::string and frees the stream's own text. An empty stream yields null,
// shown as "<null>" so that it can be compared.
std::string Hex(CStream& s) {
  char* text = nullptr;
  s.ToHexString(&text);
  std::string r = text ? text : "<null>";
  MEM_FREE(text);
  return r;
}

// A compressed block: int32 length, then the zlib stream of the bytes.
void WriteCompressed(CStream& s, const std::vector<uint8_t>& bytes, size_t cut = 0) {
  // compressBound is the worst case; compress2 then sets len to the real size. Taking cut off len
  // shortens the stored length and the data alike, so the block agrees with itself and only the
  // zlib stream lacks its end.
  uLongf len = compressBound(bytes.size());
  std::vector<uint8_t> z(len);
  ASSERT_EQ(compress2(z.data(), &len, bytes.data(), bytes.size(), 9), Z_OK);
  len -= cut;
  s.WriteInt(static_cast<int32_t>(len));
  s.Write(z.data(), static_cast<int32_t>(len));
}

TEST_F(StreamTest, TypedWritesGrowAndHex) {
  CStream s(0);
  s.WriteInt(1);
  s.WriteInt(2);
  EXPECT_EQ(s.GetPosition(), 8);
  EXPECT_EQ(s.GetSize(), 8);
  EXPECT_EQ(Hex(s), "0100000002000000");
  s.WriteInt(-2);
  // The size is the room held, not the bytes written: the third int takes the block from 8 to 16
  // while the position is 12.
  EXPECT_EQ(s.GetSize(), 16);
  EXPECT_EQ(s.GetPosition(), 12);

  CStream t(0);
  double d = -1.5;
  uint64_t bits;
  memcpy(&bits, &d, 8);
  // The double goes in as two 32-bit halves, low half first.
  t.WriteDouble(uint32_t(bits), uint32_t(bits >> 32));
  t.WriteString("hi");
  t.WriteString(nullptr);
  // A string is its int32 length and then its bytes, with no terminator. A null string is a length
  // of 0, and reads back as null below.
  EXPECT_EQ(Hex(t), "000000000000F8BF020000006869" "00000000");
  t.SetPosition(0);
  EXPECT_EQ(t.ReadDouble(), -1.5);
  char* str = nullptr;
  t.ReadString(&str);
  EXPECT_STREQ(str, "hi");
  MEM_FREE(str);
  t.ReadString(&str);
  EXPECT_EQ(str, nullptr);
  int32_t end = static_cast<int32_t>(t.Seek(0, 2));
  EXPECT_EQ(t.ReadInt(), 0);
  // A read that fails at the end leaves the position where it was.
  EXPECT_EQ(t.GetPosition(), end);
  CStream empty(0);
  EXPECT_EQ(Hex(empty), "<null>");
}

TEST_F(StreamTest, FromHexString) {
  struct Case {
    const char* text;
    std::vector<uint8_t> want;
  } cases[] = {
      {"0a0B", {0x0A, 0x0B}},
      {"abc", {0xAB}},
      {"zz0a", {0x43}},  // one valid pair: the first pair is decoded by the nibble rule
      {"FF00ff", {0xFF, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    CStream s(0);
    s.FromHexString(c.text);
    EXPECT_EQ(s.GetPosition(), 0);
    // The block may be larger than the decoded bytes, so only the first want.size() bytes are
    // compared.
    ASSERT_GE(s.GetSize(), static_cast<int32_t>(c.want.size())) << c.text;
    EXPECT_EQ(std::vector<uint8_t>(s.GetData(), s.GetData() + c.want.size()), c.want) << c.text;
  }
}

TEST_F(StreamTest, ReadsNeverLeaveTheBlock) {
  CStream s(0);
  s.FromHexString("01020304050607080900");
  EXPECT_EQ(s.Seek(-4, 2), 6);
  // Seek does not clamp, so the reads below start before the block.
  EXPECT_EQ(s.Seek(-100, 0), -100);
  uint8_t buf[16];
  EXPECT_EQ(s.ReadInt(), 0);
  EXPECT_EQ(s.ReadDouble(), 0.0);
  EXPECT_EQ(s.ReadBlock(buf, 16), 0);
  EXPECT_EQ(s.Write(buf, 4), 0) << "no write before the block";
  EXPECT_EQ(s.GetPosition(), -100);
  s.SetPosition(8);
  EXPECT_EQ(s.ReadInt(), 0) << "an int cut by the end";
  // The refused int did not move the position, so the two bytes at 8 and 9 are still there to
  // read.
  EXPECT_EQ(s.ReadBlock(buf, 16), 2);

  // A string whose stored length is a lie takes only what is there.
  CStream lie(0);
  lie.WriteInt(0x7FFFFFFF);
  lie.Write("abc", 3);
  lie.SetPosition(0);
  char* str = nullptr;
  lie.ReadString(&str);
  EXPECT_STREQ(str, "abc");
  MEM_FREE(str);
  CStream neg(0);
  neg.WriteInt(-5);
  neg.SetPosition(0);
  neg.ReadString(&str);
  EXPECT_EQ(str, nullptr);
}

TEST_F(StreamTest, ReadFromStreamByReferenceAndCopy) {
  CStream src(0);
  src.FromHexString("00112233445566");
  src.SetPosition(2);
  CStream ref(0);
  EXPECT_EQ(ref.ReadFromStream(&src, 100, true), 5) << "cut to what the source holds";
  EXPECT_TRUE(ref.IsBorrowed());
  // A borrowed block points into the source's memory, so the source must outlive it or lend
  // nothing.
  EXPECT_EQ(ref.GetData(), src.GetData() + 2);
  // The source moves on by the 100 asked for, from 2 to 102, not by the 5 bytes it gave.
  EXPECT_EQ(src.GetPosition(), 102);
  // Writing past a borrowed block copies it first, leaving the lender intact.
  ref.SetPosition(5);
  ref.WriteInt(-1);
  EXPECT_FALSE(ref.IsBorrowed());
  EXPECT_EQ(Hex(ref), "2233445566FFFFFFFF");

  src.SetPosition(1);
  CStream copy(0);
  EXPECT_EQ(copy.ReadFromStream(&src, 3, false), 3);
  EXPECT_EQ(Hex(copy), "112233");
  CStream all(0);
  // A count of 0 takes the whole source from its start, wherever its position is.
  EXPECT_EQ(all.ReadFromStream(&src, 0, false), 7);
  EXPECT_EQ(src.GetPosition(), 7);
  EXPECT_EQ(Hex(all), "00112233445566");
}

TEST_F(StreamTest, CompressedBlocks) {
  // zlib's stream of "hello".
  CStream hello(0);
  // The first four bytes are the length, 13 in little-endian order, and 13 bytes of zlib data
  // follow.
  hello.FromHexString("0D000000789CCB48CDC9C90700062C0215");
  CStream* out = hello.ReadCompressedStream();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0);
  EXPECT_EQ(memcmp(out->GetData(), "hello", 5), 0);
  CStream_Delete(out);

  // Zeros pack into a very small block, so the output has to grow far beyond the size of the
  // input.
  std::vector<uint8_t> zeros(100000, 0);
  CStream s(0);
  WriteCompressed(s, zeros);
  s.SetPosition(0);
  out = s.ReadCompressedStream();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0);
  ASSERT_GE(out->GetSize(), 100000);
  EXPECT_EQ(std::vector<uint8_t>(out->GetData(), out->GetData() + 100000), zeros);
  CStream_Delete(out);

  std::vector<uint8_t> mixed(70000);
  // i * 7 alone would repeat every 256 bytes; adding i >> 8 shifts each run, so the data packs
  // less easily.
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = uint8_t(i * 7 + (i >> 8));
  struct Bad {
    const char* what;
    size_t cut;
  } bad[] = {{"truncated", 6}, {"missing its checksum", 4}};
  // A zlib stream ends in a 4-byte checksum. Cutting 4 leaves the data complete but unchecked, and
  // cutting 6 reaches into the data; both must give null.
  for (const Bad& b : bad) {
    CStream t(0);
    WriteCompressed(t, mixed, b.cut);
    t.SetPosition(0);
    EXPECT_EQ(t.ReadCompressedStream(), nullptr) << b.what;
  }
  CStream garbage(0);
  // The length of 4 is true here, but the bytes are not a zlib stream.
  garbage.FromHexString("04000000DEADBEEF");
  EXPECT_EQ(garbage.ReadCompressedStream(), nullptr);
  CStream negative(0);
  negative.FromHexString("FFFFFFFF789C");
  EXPECT_EQ(negative.ReadCompressedStream(), nullptr);
}

}  // namespace
