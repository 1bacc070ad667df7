/*
 * Checks the buffer operations that work on a byte range: filling, copying, block access, Base64,
 * digests, and saving and loading files. A typical test builds a small buffer with known bytes,
 * runs one operation and compares the whole content, so a byte written outside the range shows up
 * as well. The buffer kind decides what happens at the edges: a fixed buffer that is not empty
 * cuts the range, a grow buffer is enlarged when copied into, and a wrap buffer carries on at its
 * start. A size or length of -1 means up to the end.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "support/GameFolders.h"
#include "support/LeakCheck.h"

namespace {

class BufferRangeTest : public LeakCheckedTest {};

struct BufferDeleter {
  void operator()(IBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<IBuffer, BufferDeleter>;

BufferPtr Make(int32_t size, int32_t kind, int32_t alignment = 1) {
  if (kind == eBuffer_Fast) return BufferPtr(new Buffer_Fast(size, kind, alignment));
  return BufferPtr(new Buffer_Standard(size, kind, alignment));
}

// A buffer holding exactly these bytes.
BufferPtr MakeWith(const std::vector<uint8_t>& bytes, int32_t kind, int32_t alignment = 1) {
  BufferPtr b = Make(int32_t(bytes.size()), kind, alignment);
  // An empty vector may give a null pointer, which memcpy must not get.
  if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
  return b;
}

std::vector<uint8_t> All(const IBuffer* b) { return std::vector<uint8_t>(b->data, b->data + b->size); }

// Byte i holds the value i, so an expected list names the source offsets it was copied from.
std::vector<uint8_t> Count(int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(uint8_t(i));
  return v;
}

// Marks bytes that Fill must leave alone, as opposed to gaps that it sets to zero.
const uint8_t A = 0xAA;

// An owned value for the out parameters.
struct Out {
  ScriptValue v;
  // Starts as the real -1, so a call that leaves the value untouched can be told from one that
  // stores a string.
  Out() { Value_SetReal(&v, -1); }
  ~Out() { Value_Free(&v); }
  std::string Str() const { return v.kind == VALUE_STRING ? v.str : "<not a string>"; }
};

TEST_F(BufferRangeTest, FillTable) {
  // A stride of 0 or -1 puts a value at the next aligned offset after the one before; a larger
  // stride sets the distance itself, so stride 8 over 20 bytes writes at 0, 8 and 16. Alignment
  // counts from the buffer's start, not the range's: offset 1, length 8 at alignment 4 covers
  // bytes 1 to 8 and writes at 4 and 8. A wrapped range of 6 bytes from offset 6 in 8 covers 6, 7
  // and 0 to 3, and offset -2 means the same.
  struct Case {
    const char* name;
    int32_t size, kind, alignment, offset, length, type;
    double value;
    int32_t stride;
    bool zeroGaps;
    std::vector<uint8_t> expect;
  } cases[] = {
      {"u32 over 10 bytes, rest a gap", 12, eBuffer_Fixed, 1, 0, 10, eBuffer_U32, 0x01020304, -1, true,
       {4, 3, 2, 1, 4, 3, 2, 1, 0, 0, A, A}},
      {"stride 8 of u16 over 20 bytes", 20, eBuffer_Fixed, 1, 0, 20, eBuffer_U16, 0x0102, 8, true,
       {2, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0}},
      {"u8 at alignment 4", 12, eBuffer_Fixed, 4, 0, -1, eBuffer_U8, 7, 0, true, {7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0}},
      {"gaps left alone", 8, eBuffer_Fixed, 4, 0, -1, eBuffer_U8, 7, 0, false, {7, A, A, A, 7, A, A, A}},
      {"unaligned start begins with a gap", 12, eBuffer_Fixed, 4, 1, 8, eBuffer_U8, 7, 0, true,
       {A, 0, 0, 0, 7, 0, 0, 0, 7, A, A, A}},
      {"u32 at alignment 2 takes the next aligned offset", 10, eBuffer_Fixed, 2, 0, -1, eBuffer_U32, 0x01020304, 0,
       true, {4, 3, 2, 1, 4, 3, 2, 1, 0, 0}},
      {"stride shorter than the value cuts it", 6, eBuffer_Fixed, 1, 0, -1, eBuffer_U32, 0x01020304, 2, true,
       {4, 3, 4, 3, 4, 3}},
      {"range cut at the end", 6, eBuffer_Fixed, 1, 4, 100, eBuffer_U8, 9, -1, true, {A, A, A, A, 9, 9}},
      {"wrap runs round", 8, eBuffer_Wrap, 1, 6, 6, eBuffer_U16, 0x0102, -1, true, {2, 1, 2, 1, A, A, 2, 1}},
      {"wrap negative offset", 8, eBuffer_Wrap, 1, -2, 6, eBuffer_U16, 0x0102, -1, true, {2, 1, 2, 1, A, A, 2, 1}},
      {"wrap more than one lap", 4, eBuffer_Wrap, 1, 0, 10, eBuffer_U8, 5, -1, true, {5, 5, 5, 5}},
      {"offset past the end", 6, eBuffer_Fixed, 1, 6, -1, eBuffer_U8, 9, -1, true, {A, A, A, A, A, A}},
      {"negative offset", 6, eBuffer_Fixed, 1, -1, -1, eBuffer_U8, 9, -1, true, {A, A, A, A, A, A}},
      {"16-bit float refused", 4, eBuffer_Fixed, 1, 0, -1, eBuffer_F16, 1, -1, true, {A, A, A, A}},
      {"unsigned 64-bit refused", 8, eBuffer_Fixed, 1, 0, -1, eBuffer_U64, 1, -1, true, {A, A, A, A, A, A, A, A}},
      {"unknown type refused", 4, eBuffer_Fixed, 1, 0, -1, 13, 1, -1, true, {A, A, A, A}},
      {"range shorter than a value", 4, eBuffer_Fixed, 1, 0, 3, eBuffer_F64, 1, -1, true, {0, 0, 0, A}},
      {"fast buffers fill as fixed", 4, eBuffer_Fast, 1, 0, -1, eBuffer_S16, -2, -1, true, {0xFE, 0xFF, 0xFE, 0xFF}},
  };
  for (const Case& c : cases) {
    BufferPtr b = Make(c.size, c.kind, c.alignment);
    std::memset(b->data, A, size_t(c.size));
    // The value goes in by address because what it points to depends on the type: a double for
    // numbers, a char pointer for eBuffer_String.
    b->Fill(c.offset, c.length, c.type, &c.value, c.stride, c.zeroGaps);
    EXPECT_EQ(All(b.get()), c.expect) << c.name;
  }
}

TEST_F(BufferRangeTest, FillWithText) {
  BufferPtr b = Make(8, eBuffer_Fixed);
  std::memset(b->data, A, 8);
  const char* text = "ab";
  b->Fill(0, 7, eBuffer_String, &text, 0, true);
  // A text takes its terminator along, 3 bytes here: two copies fill 6 of the 7 bytes, byte 6 is a
  // zeroed gap and byte 7 lies outside the range.
  EXPECT_EQ(All(b.get()), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b', 0, 0, A}));
  BufferPtr empty = Make(0, eBuffer_Grow);
  double one = 1;
  empty->Fill(0, -1, eBuffer_U8, &one, 0, true);  // nothing to fill, nothing grows
  EXPECT_EQ(empty->size, 0);
}

TEST_F(BufferRangeTest, FillRaisesTheUsedSize) {
  BufferPtr b = Make(8, eBuffer_Fixed);
  // Shrinking to 0 pulls the used size down, and growing again does not raise it, which leaves 8
  // bytes of which none count as used.
  b->Resize(0);
  b->Resize(8);  // used size now 0
  ASSERT_EQ(b->usedSize, 0);
  double v = 3;
  b->Fill(0, 5, eBuffer_U8, &v, 0, false);
  EXPECT_EQ(b->usedSize, 5);
}

TEST_F(BufferRangeTest, CopyToTable) {
  // The source holds bytes 0 to 9 and the destination starts zeroed. Copying 6 bytes to offset 2
  // of a 4-byte wrap buffer writes 0 and 1 at 2 and 3, 2 and 3 at 0 and 1, then 4 and 5 over the
  // first two. A fixed destination keeps its size unless it is empty: 2 bytes at offset 1 then
  // make it 3 bytes long.
  struct Case {
    const char* name;
    int32_t srcKind;
    int32_t destKind, destSize;
    int32_t srcOffset, size, destOffset;
    std::vector<uint8_t> expect;
  } cases[] = {
      {"grow destination resized to fit", eBuffer_Fixed, eBuffer_Grow, 4, 0, -1, 2,
       {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"fixed destination takes what fits", eBuffer_Fixed, eBuffer_Fixed, 4, 0, -1, 2, {0, 0, 0, 1}},
      {"empty destination grows", eBuffer_Fixed, eBuffer_Fixed, 0, 3, 2, 1, {0, 3, 4}},
      {"negative destination offset counts as 0", eBuffer_Fixed, eBuffer_Fixed, 4, 5, 2, -3, {5, 6, 0, 0}},
      {"destination offset past the end", eBuffer_Fixed, eBuffer_Fixed, 4, 0, 2, 4, {0, 0, 0, 0}},
      {"wrap destination runs round", eBuffer_Fixed, eBuffer_Wrap, 4, 0, 6, 2, {2, 3, 4, 5}},
      {"wrap destination offset reduced", eBuffer_Fixed, eBuffer_Wrap, 4, 0, 1, -1, {0, 0, 0, 0}},
      {"wrap source runs round", eBuffer_Wrap, eBuffer_Fixed, 6, 8, 4, 0, {8, 9, 0, 1, 0, 0}},
      {"wrap source negative offset", eBuffer_Wrap, eBuffer_Fixed, 6, -2, 4, 1, {0, 8, 9, 0, 1, 0}},
      {"wrap source longer than itself", eBuffer_Wrap, eBuffer_Grow, 0, 9, 12, 0, {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
      {"source offset past the end clamps to the last byte", eBuffer_Fixed, eBuffer_Fixed, 4, 20, 5, 0, {9, 0, 0, 0}},
      {"negative source offset counts as 0", eBuffer_Fixed, eBuffer_Fixed, 3, -7, -1, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    BufferPtr src = MakeWith(Count(10), c.srcKind);
    BufferPtr dest = Make(c.destSize, c.destKind);
    src->CopyTo(c.srcOffset, c.size, dest.get(), c.destOffset);
    EXPECT_EQ(All(dest.get()), c.expect) << c.name;
  }
}

TEST_F(BufferRangeTest, CopyFromMemoryResults) {
  const std::vector<uint8_t> mem = Count(6);
  BufferPtr fixed = Make(4, eBuffer_Fixed);
  EXPECT_EQ(Buffer_CopyFromMemory(nullptr, mem.data(), 6, 0, -1, 0, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), nullptr, 6, 0, -1, 0, false, false, false), -1);
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), mem.data(), 0, 0, -1, 0, false, false, false), -1);
  // The result is the offset just after the last byte written: 1 + 2 = 3.
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), mem.data(), 6, 0, 2, 1, false, false, false), 3);
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), mem.data(), 6, 0, -1, 1, false, false, false), 4);
  // Wrapped, 5 bytes from offset 3 go to 3, 0, 1, 2 and 3. The last one fills the final byte, and
  // the answer is 4, not 0; a sixth byte makes it 1.
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), mem.data(), 6, 0, 5, 3, false, true, false), 4);
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), mem.data(), 6, 0, 6, 3, false, true, false), 1);
  BufferPtr empty = Make(0, eBuffer_Fixed);
  EXPECT_EQ(Buffer_CopyFromMemory(empty.get(), mem.data(), 6, 0, -1, 0, false, true, false), -1);
  // Growth past the largest buffer is refused and leaves the buffer alone.
  EXPECT_EQ(Buffer_CopyFromMemory(fixed.get(), mem.data(), 6, 0, -1, BUFFER_MAX_SIZE, true, false, false), -1);
  EXPECT_EQ(fixed->size, 4);

  uint8_t raw[4] = {0, 0, 0, 0};
  // Both sides wrap: source bytes 4, 5, 0 and 1 go to offsets 3, 0, 1 and 2.
  EXPECT_EQ(Buffer_CopyRawWrapped(raw, 4, mem.data(), 6, 4, 4, 3, true, true), 3);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 4), (std::vector<uint8_t>{5, 0, 1, 4}));
  EXPECT_EQ(Buffer_CopyRawWrapped(raw, 4, mem.data(), 6, 0, -1, 4, false, false), -1);
  EXPECT_EQ(Buffer_CopyRawWrapped(raw, 0, mem.data(), 6, 0, -1, 0, true, false), -1);
}

TEST_F(BufferRangeTest, CopyIntoItselfWhileGrowing) {
  BufferPtr b = MakeWith({1, 2, 3, 4}, eBuffer_Grow);
  // Source and destination are one buffer, and the copy needs 6 bytes where there are 4. Growing
  // may move the data, so a source address taken before it would be stale.
  b->CopyTo(0, -1, b.get(), 2);
  EXPECT_EQ(All(b.get()), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
  b->CopyTo(1, 3, b.get(), 0);  // overlapping, no growth
  EXPECT_EQ(All(b.get()), (std::vector<uint8_t>{2, 1, 2, 2, 3, 4}));
}

TEST_F(BufferRangeTest, GetBlockClips) {
  // Offsets are clamped into the buffer before the size is cut: -5 becomes 0 and keeps its size of
  // 3, while 20 becomes 9, where one byte is left.
  struct Case {
    int32_t offset, size;
    std::vector<uint8_t> expect;
  } cases[] = {{-5, 3, {0, 1, 2}}, {20, 5, {9}}, {2, -1, {2, 3, 4, 5, 6, 7, 8, 9}}, {8, 100, {8, 9}}, {3, 0, {}}};
  BufferPtr b = MakeWith(Count(10), eBuffer_Fixed);
  for (const Case& c : cases) {
    uint8_t* block = nullptr;
    int32_t n = -1;
    ASSERT_TRUE(b->GetBlock(&block, &n, c.offset, c.size));
    EXPECT_EQ(std::vector<uint8_t>(block, block + n), c.expect) << c.offset << "," << c.size;
    MEM_FREE(block);
  }
  int32_t n;
  EXPECT_FALSE(b->GetBlock(nullptr, &n, 0, 1));
  // An empty buffer gives an empty range, never the byte before its data.
  BufferPtr empty = Make(0, eBuffer_Grow);
  uint8_t* block = nullptr;
  ASSERT_TRUE(empty->GetBlock(&block, &n, 5, -1));
  EXPECT_EQ(n, 0);
  MEM_FREE(block);
  EXPECT_FALSE(b->PutBlock(nullptr, 4, 0, -1, 0));
}

TEST_F(BufferRangeTest, Base64) {
  BufferPtr b = MakeWith({'x', 'a', 'b', 'c'}, eBuffer_Fixed);
  Out out;
  b->Base64Encode(&out.v, 1, 3);
  EXPECT_EQ(out.Str(), "YWJj");
  b->Base64Encode(&out.v, 0, -1);
  EXPECT_EQ(out.Str(), "eGFiYw==");
  BufferPtr empty = Make(0, eBuffer_Grow);
  empty->Base64Encode(&out.v, 0, -1);
  EXPECT_EQ(out.Str(), "");

  // The whole decoding scratch is copied: three bytes and four zeros.
  BufferPtr g = Make(0, eBuffer_Grow);
  EXPECT_TRUE(g->Base64Decode("YWJj", 0, -1));
  EXPECT_EQ(All(g.get()), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0}));
  BufferPtr f = MakeWith({1, 1, 1, 1, 1}, eBuffer_Fixed);
  EXPECT_TRUE(f->Base64Decode("YWJj", 1, 2));
  EXPECT_EQ(All(f.get()), (std::vector<uint8_t>{1, 'a', 'b', 1, 1}));
  // Y alone carries 6 bits, less than a byte, so two zeros of the scratch are stored and the call
  // still succeeds.
  EXPECT_TRUE(f->Base64Decode("Y!Jj", 0, 2));  // stops at the first stranger
  EXPECT_EQ(All(f.get()), (std::vector<uint8_t>{0, 0, 'b', 1, 1}));
  EXPECT_FALSE(f->Base64Decode(nullptr, 0, -1));
}

TEST_F(BufferRangeTest, Digests) {
  // A null digest skips that check for the row. The wrapped rows hash the bytes in the order they
  // are reached: offset 1, size 3 of abc is bca, and offset 4, size 6 starts at 4 - 3 = 1 and
  // gives bcabca.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t kind, offset, size;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {"abc", {'a', 'b', 'c'}, eBuffer_Fixed, 0, -1, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"clamped range", {'x', 'a', 'b', 'c'}, eBuffer_Fixed, 1, 99, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"negative offset clamps", {'a', 'b', 'c'}, eBuffer_Grow, -4, 3, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"wrap runs round", {'a', 'b', 'c'}, eBuffer_Wrap, 1, 3, "b64eab8ce39e013604e243089c687e4f", nullptr},
      {"wrap longer than the buffer", {'a', 'b', 'c'}, eBuffer_Wrap, 4, 6, nullptr,
       "36c1a0efe371ff289a09eb6a33b6ddc56aaccde4"},
  };
  for (const Case& c : cases) {
    BufferPtr b = MakeWith(c.bytes, c.kind);
    Out md5, sha1;
    b->MD5(&md5.v, c.offset, c.size);
    b->SHA1(&sha1.v, c.offset, c.size);
    if (c.md5) {
      EXPECT_EQ(md5.Str(), c.md5) << c.name;
    }
    if (c.sha1) {
      EXPECT_EQ(sha1.Str(), c.sha1) << c.name;
    }
  }
  BufferPtr empty = Make(0, eBuffer_Grow);
  Out md5, sha1;
  empty->MD5(&md5.v, 0, -1);
  // On an empty buffer the two digests differ: MD5 stores nothing, SHA1 stores the digest of empty
  // input.
  EXPECT_EQ(md5.v.kind, uint32_t(VALUE_REAL));  // untouched
  EXPECT_EQ(md5.v.real, -1);
  empty->SHA1(&sha1.v, 0, -1);
  EXPECT_EQ(sha1.Str(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

class BufferFileTest : public GameFoldersTest {};

TEST_F(BufferFileTest, SaveWritesTheRawRange) {
  BufferPtr b = MakeWith(Count(10), eBuffer_Fixed);
  EXPECT_TRUE(b->Save("whole.bin", 0, -1));
  EXPECT_TRUE(b->Save("sub/part.bin", 7, 10));
  // \10 and \11 are octal for 8 and 9. The length is given because the first byte is zero and
  // would end the string.
  EXPECT_EQ(TempFolder::ReadFile(save_ + "/whole.bin"), std::string("\0\1\2\3\4\5\6\7\10\11", 10));
  EXPECT_EQ(TempFolder::ReadFile(save_ + "/sub/part.bin"), std::string("\7\10\11", 3));
  EXPECT_FALSE(b->Save("../outside.bin", 0, -1));
  EXPECT_FALSE(b->Save(nullptr, 0, -1));
}

TEST_F(BufferFileTest, LoadPrefersTheSaveArea) {
  TempFolder::WriteFile(game_ + "/both.bin", "game");
  TempFolder::WriteFile(game_ + "/game.bin", "GAME!");
  BufferPtr b = MakeWith({1, 2, 3}, eBuffer_Fixed);
  // Save goes to the save area, so both.bin now exists in both folders with different bytes.
  ASSERT_TRUE(b->Save("both.bin", 0, -1));

  BufferPtr g = Make(0, eBuffer_Grow);
  EXPECT_TRUE(g->Load("both.bin", 0, -1, 0));
  EXPECT_EQ(All(g.get()), (std::vector<uint8_t>{1, 2, 3}));
  // AME, bytes 1 to 3 of GAME!, lands at offset 2, after the 1 and 2 kept from before.
  EXPECT_TRUE(g->Load("game.bin", 1, 3, 2));
  EXPECT_EQ(All(g.get()), (std::vector<uint8_t>{1, 2, 'A', 'M', 'E'}));

  // A fixed buffer keeps its size: the file is cut to fit.
  BufferPtr f = Make(2, eBuffer_Fixed);
  EXPECT_TRUE(f->Load("game.bin", 0, -1, 1));
  EXPECT_EQ(All(f.get()), (std::vector<uint8_t>{0, 'G'}));
  // The result tells whether the file was read, not whether bytes were stored.
  EXPECT_TRUE(f->Load("game.bin", 0, -1, 5));  // read, but nothing fits
  EXPECT_EQ(All(f.get()), (std::vector<uint8_t>{0, 'G'}));
}

TEST_F(BufferFileTest, LoadRefusals) {
  BufferPtr b = MakeWith({9, 9}, eBuffer_Grow);
  for (const char* name : {"https://example.org/x.bin", "http://example.org/x.bin", "missing.bin", "../x.bin"}) {
    EXPECT_FALSE(b->Load(name, 0, -1, 0)) << name;
    EXPECT_EQ(All(b.get()), (std::vector<uint8_t>{9, 9})) << name;
  }
  // An empty file yields no data: refused as a missing one is.
  TempFolder::WriteFile(game_ + "/empty.bin", "");
  EXPECT_FALSE(b->Load("empty.bin", 0, -1, 0));
  EXPECT_EQ(All(b.get()), (std::vector<uint8_t>{9, 9}));
}

}  // namespace
