/*
 * Checks the script buffers byte by byte: the standard kinds (fixed, grow and wrap), the byte-only
 * fast kind and the network kind, which stores numbers high byte first. Tests mostly build a
 * buffer with Make, drive it through the IBuffer calls, then compare the raw block, position, size
 * and used size with worked values. Reads and writes share one position, so a test seeks back
 * before reading what it wrote. Kinds differ in how they report the end of the data: sometimes
 * through the value read, sometimes through the return code, so both are checked. Strings that a
 * read hands out belong to the caller and go back through MEM_FREE.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Network.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class BufferTest : public LeakCheckedTest {};

// Deletes through the interface pointer, which C++ allows for derived objects only when the base
// destructor is virtual.
struct BufferDeleter {
  void operator()(IBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<IBuffer, BufferDeleter>;

// Any kind other than fast and network goes to Buffer_Standard, including made-up numbers such as
// 77; the test of unknown kinds depends on that fall-through.
BufferPtr Make(int32_t size, int32_t kind, int32_t alignment = 1) {
  if (kind == eBuffer_Fast) return BufferPtr(new Buffer_Fast(size, kind, alignment));
  if (kind == eBuffer_Network) return BufferPtr(new Buffer_Network(size, kind, alignment));
  return BufferPtr(new Buffer_Standard(size, kind, alignment));
}

// Write takes the address of the value, so numbers must arrive as a double whatever the target
// type is. Raw 64-bit integers bypass this helper and call Write directly.
int32_t WriteReal(IBuffer* b, int32_t type, double d) { return b->Write(type, &d); }

// Reads a number; strings are freed and reported as NaN.
double ReadReal(IBuffer* b, int32_t type, int32_t* code = nullptr) {
  ScriptValue v;
  int32_t rc = b->Read(type, &v);
  // The return code is handed out apart from the value because a read past the end can give code 0
  // and put the marker in the value.
  if (code) *code = rc;
  // NaN compares unequal to everything, itself included, so an unexpected string fails an equality
  // check instead of passing as a number.
  if (v.kind == VALUE_STRING) {
    MEM_FREE(v.str);
    return NAN;
  }
  return v.real;
}

// Refused peeks are read through here too, so the kind check also demands that a refusal yields a
// real, not just a zero payload.
double PeekReal(IBuffer* b, int32_t offset, int32_t type) {
  ScriptValue v;
  b->Peek(offset, type, &v);
  EXPECT_EQ(v.kind, uint32_t(VALUE_REAL));
  return v.real;
}

// Copies straight from the block, past position and alignment. There is no bounds check: from +
// count must stay inside the block.
std::vector<uint8_t> Bytes(const IBuffer* b, int32_t from, int32_t count) {
  return std::vector<uint8_t>(b->data + from, b->data + from + count);
}

TEST_F(BufferTest, AlignmentIsNormalised) {
  // The expected values fit rounding the low nine bits up to a power of two, with 0 giving 1: 600
  // & 511 = 88 becomes 128, 512 & 511 = 0 becomes 1, and 511 becomes 512. Negative input is the
  // exception and gives 1.
  struct Case {
    int32_t in, out;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {256, 256}, {511, 512},
               {512, 1}, {1024, 1}, {600, 128}, {-4, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Buffer_NormaliseAlignment(c.in), c.out) << c.in;
    // The raw value goes to the constructor, which has to normalise it itself and align the block
    // to the result.
    auto b = Make(8, eBuffer_Fixed, c.in);
    EXPECT_EQ(b->alignment, c.out);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % uintptr_t(c.out), 0u) << "data is aligned";
  }
}

TEST_F(BufferTest, TypeSizes) {
  // Indexed by type number, so the order of the entries matters. Numbers without a fixed size give
  // 0, as does one outside the table.
  const int32_t expected[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
  for (int32_t t = 0; t <= 13; ++t) EXPECT_EQ(Buffer_TypeSize(t), expected[t]) << t;
  EXPECT_EQ(Buffer_TypeSize(-1), 0);
}

// Little-endian bytes each type stores, and the value read back.
TEST_F(BufferTest, StandardTypeTable) {
  // Integers drop the fraction and keep the low bytes: 300 is 0x12C, so U8 stores 0x2C = 44, and
  // -7.9 becomes -7. A signed read reinterprets the byte, so 200 comes back as 200 - 256 = -56.
  // S32 differs for huge input, which is held at the limit. Bool is true only above 0.5.
  struct Case {
    int32_t type;
    double in;
    std::vector<uint8_t> bytes;
    double back;
  } cases[] = {
      {eBuffer_U8, 300, {44}, 44},
      {eBuffer_U8, -1, {255}, 255},
      {eBuffer_U8, 7.9, {7}, 7},
      {eBuffer_S8, -1, {0xFF}, -1},
      {eBuffer_S8, 200, {200}, -56},
      {eBuffer_U16, 65537, {1, 0}, 1},
      {eBuffer_U16, 258, {2, 1}, 258},
      {eBuffer_S16, -2, {0xFE, 0xFF}, -2},
      {eBuffer_U32, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {eBuffer_U32, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {eBuffer_U32, 4294967297.0, {1, 0, 0, 0}, 1},
      {eBuffer_S32, -2147483648.0, {0, 0, 0, 0x80}, -2147483648.0},
      {eBuffer_S32, -7.9, {0xF9, 0xFF, 0xFF, 0xFF}, -7},
      {eBuffer_S32, 1e300, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0},  // held at the 32-bit limit
      {eBuffer_S32, NAN, {0, 0, 0, 0x80}, -2147483648.0},
      {eBuffer_F32, 1.0, {0, 0, 0x80, 0x3F}, 1.0},
      {eBuffer_F32, 0.1, {0xCD, 0xCC, 0xCC, 0x3D}, double(0.1f)},
      {eBuffer_F64, 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 1.0},
      {eBuffer_Bool, 0.6, {1}, 1},
      {eBuffer_Bool, 0.5, {0}, 0},
      {eBuffer_Bool, -3, {0}, 0},
      {eBuffer_U64, 1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},  // the real's bits round-trip
  };
  for (const auto& c : cases) {
    auto b = Make(16, eBuffer_Fixed);
    ASSERT_EQ(WriteReal(b.get(), c.type, c.in), 0) << c.type << " " << c.in;
    // With alignment 1 no padding is added, so the position equals the bytes stored.
    EXPECT_EQ(b->position, int32_t(c.bytes.size()));
    EXPECT_EQ(Bytes(b.get(), 0, int32_t(c.bytes.size())), c.bytes) << c.type << " " << c.in;
    b->Seek(0, 0);
    // Starts at a value that success does not produce, so the check for 0 proves that the read set
    // it.
    int32_t code = 99;
    EXPECT_EQ(ReadReal(b.get(), c.type, &code), c.back) << c.type << " " << c.in;
    EXPECT_EQ(code, 0);
    // A standard buffer refuses to peek U64, so that type is checked through Read alone.
    if (c.type != eBuffer_U64) {
      EXPECT_EQ(PeekReal(b.get(), 0, c.type), c.back) << "peek " << c.type;
    }
  }
}

TEST_F(BufferTest, UnsignedSixtyFourCarriesThePayloadUnchanged) {
  auto b = Make(8, eBuffer_Fixed);
  // Eight different bytes expose any swap, and the number needs more than the 53 bits a double
  // holds exactly, so a numeric conversion on the way would change it.
  int64_t raw = 0x0123456789ABCDEFll;
  ASSERT_EQ(b->Write(eBuffer_U64, &raw), 0);
  EXPECT_EQ(Bytes(b.get(), 0, 8), (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
  b->Seek(0, 0);
  ScriptValue v;
  ASSERT_EQ(b->Read(eBuffer_U64, &v), 0);
  // The kind says real although the payload is an integer, so the bits are compared through i64.
  EXPECT_EQ(v.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(v.i64, raw);
  // Peek and Poke refuse type 12.
  EXPECT_EQ(PeekReal(b.get(), 0, eBuffer_U64), 0);
  int64_t other = 5;
  b->Poke(0, eBuffer_U64, &other);
  // The low byte would be 5 if the poke had been stored.
  EXPECT_EQ(b->data[0], 0xEF);
}

TEST_F(BufferTest, UnsupportedTypesAreRefused) {
  for (int32_t type : {int32_t(eBuffer_F16), 0, 13, -1}) {
    // A growing buffer with free space rules out lack of room as the reason for the refusal.
    auto b = Make(8, eBuffer_Grow);
    EXPECT_EQ(WriteReal(b.get(), type, 1), BUFFER_BAD_TYPE) << type;
    EXPECT_EQ(b->position, 0);
    EXPECT_EQ(Bytes(b.get(), 0, 8), std::vector<uint8_t>(8, 0));
    int32_t code = 0;
    // For a bad type the error is in the code and the value is 0, the reverse of a standard read
    // past the end.
    EXPECT_EQ(ReadReal(b.get(), type, &code), 0) << type;
    EXPECT_EQ(code, BUFFER_BAD_TYPE);
    // The 16-bit float still moves the read position by its size.
    EXPECT_EQ(b->position, type == eBuffer_F16 ? 2 : 0);
  }
}

// kind x operation at the end of the block.
TEST_F(BufferTest, KindsAtTheEndOfTheBlock) {
  {  // grow doubling; the used size starts at the size
    auto b = Make(4, eBuffer_Grow);
    // The fifth byte needs 5 > 4, so the block doubles to 8 and the new tail is zero.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(WriteReal(b.get(), eBuffer_U8, i + 1), 0);
    EXPECT_EQ(b->size, 8);
    EXPECT_EQ(b->position, 5);
    EXPECT_EQ(b->usedSize, 5);
    EXPECT_EQ(Bytes(b.get(), 0, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    ASSERT_EQ(WriteReal(b.get(), eBuffer_F64, 2), 0);  // 5 + 8 = 13: doubles twice
    EXPECT_EQ(b->size, 16);
  }
  {  // fixed refusal writes nothing
    auto b = Make(3, eBuffer_Fixed);
    // Four bytes do not fit in three, and the refusal must come before the first byte is stored,
    // or the block would hold half a value.
    EXPECT_EQ(WriteReal(b.get(), eBuffer_U32, 0x01020304), BUFFER_NO_ROOM);
    EXPECT_EQ(b->position, 0);
    EXPECT_EQ(Bytes(b.get(), 0, 3), std::vector<uint8_t>(3, 0));
    b->Seek(0, 3);
    EXPECT_EQ(WriteReal(b.get(), eBuffer_U8, 1), BUFFER_NO_ROOM);
  }
  for (int32_t kind : {4, 77, -1}) {  // unknown kinds act as fixed
    auto b = Make(2, kind);
    EXPECT_EQ(WriteReal(b.get(), eBuffer_U32, 1), BUFFER_NO_ROOM) << kind;
    EXPECT_EQ(b->size, 2);
  }
  {  // wrap: bytes run round, the alignment base follows the laps
    auto b = Make(10, eBuffer_Wrap, 4);
    // Twelve bytes go into ten: the third value fills offsets 8 and 9, then 0 and 1, leaving the
    // position at 2.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(WriteReal(b.get(), eBuffer_U32, 0x11111111 * (i + 1)), 0);
    EXPECT_EQ(b->position, 2);
    // One lap is 10 bytes and 10 mod 4 = 2. Position 2 plus base 2 is 4, already aligned, so the
    // next value starts at 2 without padding; aligning the bare position would have moved it to 4.
    EXPECT_EQ(b->alignBase, 2);
    ASSERT_EQ(WriteReal(b.get(), eBuffer_U32, 0x44444444), 0);  // logical offset 12
    EXPECT_EQ(Bytes(b.get(), 0, 10),
              (std::vector<uint8_t>{0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x22, 0x22, 0x33, 0x33}));
    EXPECT_EQ(b->position, 6);
  }
}

TEST_F(BufferTest, AlignedWritesAndReads) {
  auto b = Make(8, eBuffer_Fixed, 4);
  b->Seek(0, 1);
  // Position 1 is rounded up to 4 before two bytes are stored, which ends at 6. A read pads in the
  // same way, so seeking to 1 again finds the value.
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U16, 0x0102), 0);
  EXPECT_EQ(b->position, 6);
  EXPECT_EQ(Bytes(b.get(), 0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 2, 1, 0, 0}));
  b->Seek(0, 1);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U16), 0x0102);
  // Alignment can push the position past the end.
  b->Seek(0, 5);
  EXPECT_EQ(WriteReal(b.get(), eBuffer_U8, 1), BUFFER_NO_ROOM);
  // Padding from 5 to 8 is kept although the write is refused; without padding a refused write
  // leaves the position alone.
  EXPECT_EQ(b->position, 8);
  // Peek and Poke ignore the alignment.
  double v = 9;
  b->Poke(1, eBuffer_U8, &v);
  EXPECT_EQ(b->data[1], 9);
}

TEST_F(BufferTest, ReadPastTheEnd) {
  auto b = Make(6, eBuffer_Fixed);
  b->Seek(0, 4);
  int32_t code = 99;
  // The marker is the value itself while the code stays 0, so the code alone does not reveal the
  // end of a standard buffer.
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U32, &code), BUFFER_READ_PAST_END);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(b->position, 4) << "a value that does not fit leaves the position";
  b->Seek(0, 6);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U8, &code), BUFFER_READ_PAST_END);
  EXPECT_EQ(code, 0);
  // Seek has no upper bound; reading there gives -3.
  EXPECT_EQ(b->Seek(0, 1000), 1000);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U8), BUFFER_READ_PAST_END);
}

TEST_F(BufferTest, SeekTable) {
  // Base 0 is absolute, 1 is relative to the position and 2 counts back from the end, so offset 3
  // gives 10 - 3 = 7. Results below 0 become 0. Base 2 also stops at the size, while bases 0 and 1
  // may go beyond it.
  struct Case {
    int32_t kind, size, alignment, start, base, offset, position, alignBase;
  } cases[] = {
      {eBuffer_Fixed, 10, 1, 5, 0, -3, 0, 0},
      {eBuffer_Fixed, 10, 1, 5, 0, 1000, 1000, 0},
      {eBuffer_Fixed, 10, 1, 5, 1, 3, 8, 0},
      {eBuffer_Fixed, 10, 1, 5, 1, -9, 0, 0},
      {eBuffer_Fixed, 10, 1, 5, 1, 100, 105, 0},
      {eBuffer_Fixed, 10, 1, 5, 2, 3, 7, 0},
      {eBuffer_Fixed, 10, 1, 5, 2, 20, 0, 0},
      {eBuffer_Fixed, 10, 1, 5, 2, -4, 10, 0},
      {eBuffer_Fixed, 10, 1, 5, 3, 1, 5, 0},  // unknown base
      {eBuffer_Grow, 10, 1, 5, 1, 100, 105, 0},
      {eBuffer_Network, 10, 1, 5, 1, 100, 105, 0},  // network seeks as fixed
      {eBuffer_Wrap, 10, 4, 0, 1, 12, 2, 2},
      {eBuffer_Wrap, 10, 4, 0, 1, -3, 7, 2},
      {eBuffer_Wrap, 10, 4, 0, 1, -13, 7, 0},
      {eBuffer_Wrap, 10, 4, 0, 1, 35, 5, 2},
      {eBuffer_Wrap, 10, 4, 0, 1, 2000000005, 5, 0},
  };
  for (const auto& c : cases) {
    auto b = Make(c.size, c.kind, c.alignment);
    // Set directly so that the alignment base is still untouched when the seek under test runs.
    b->position = c.start;
    EXPECT_EQ(b->Seek(c.base, c.offset), c.position) << c.kind << " base " << c.base << " offset " << c.offset;
    // For wrap, the base is the bytes in whole laps, modulo the alignment. Offset 35 is three laps
    // plus 5, and 30 mod 4 = 2. Offset -13 is two laps back plus 7, and -20 mod 4 = 0.
    EXPECT_EQ(b->alignBase, c.alignBase) << c.kind << " base " << c.base << " offset " << c.offset;
  }
}

TEST_F(BufferTest, StringsAndNull) {
  auto b = Make(1, eBuffer_Grow);
  ASSERT_EQ(b->WriteString(nullptr), 0);
  ASSERT_EQ(b->WriteString(""), 0);
  ASSERT_EQ(b->WriteString("hello"), 0);
  // Null is stored as byte 4 and a terminator, which keeps it apart from the empty string's lone
  // terminator. The total is 2 + 1 + 6 = 9 bytes.
  EXPECT_EQ(Bytes(b.get(), 0, 9), (std::vector<uint8_t>{4, 0, 0, 'h', 'e', 'l', 'l', 'o', 0}));
  b->Seek(0, 0);
  EXPECT_EQ(b->ReadString(), nullptr);
  char* empty = b->ReadString();
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  MEM_FREE(empty);
  char* hello = b->ReadString();
  ASSERT_NE(hello, nullptr);
  EXPECT_STREQ(hello, "hello");
  MEM_FREE(hello);
  EXPECT_EQ(b->position, 9);
}

TEST_F(BufferTest, StringWithoutNulStopsAtTheEnd) {
  for (int32_t kind : {int32_t(eBuffer_Fixed), int32_t(eBuffer_Wrap), int32_t(eBuffer_Network)}) {
    auto b = Make(4, kind);
    std::memcpy(b->data, "abcd", 4);
    ScriptValue v;
    ASSERT_EQ(b->Read(eBuffer_String, &v), 0) << kind;
    ASSERT_EQ(v.kind, uint32_t(VALUE_STRING));
    EXPECT_STREQ(v.str, "abcd");
    MEM_FREE(v.str);
    // The position rests at the size even for wrap; the read neither goes round for a terminator
    // nor folds 4 back to 0.
    EXPECT_EQ(b->position, 4) << kind;
  }
}

TEST_F(BufferTest, WrapStringsRunRoundTheBlock) {
  auto b = Make(4, eBuffer_Wrap);
  ASSERT_EQ(b->WriteString("abcdef"), 0);  // 7 bytes into 4
  // The first lap stores abcd, then e, f and the terminator overwrite offsets 0 to 2, so only d
  // survives. The position is 7 - 4 = 3, and the used size stops at the block size.
  EXPECT_EQ(Bytes(b.get(), 0, 4), (std::vector<uint8_t>{'e', 'f', 0, 'd'}));
  EXPECT_EQ(b->position, 3);
  EXPECT_EQ(b->usedSize, 4);
}

TEST_F(BufferTest, EmptyBuffersGrowToWhatIsNeeded) {
  BufferPtr b(new Buffer_Standard());  // default: grow kind, no block
  EXPECT_EQ(b->size, 0);
  EXPECT_EQ(b->kind, eBuffer_Grow);
  // Doubling 0 would stay at 0, so an empty block first takes the size needed, here 4; the next
  // byte then doubles it to 8.
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U32, 7), 0);
  EXPECT_EQ(b->size, 4);
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U8, 8), 0);
  EXPECT_EQ(b->size, 8);
  auto g = Make(0, eBuffer_Grow);
  ASSERT_EQ(g->WriteString("abc"), 0);
  EXPECT_EQ(g->size, 4);
  // Empty fixed and wrap buffers refuse without looping.
  for (int32_t kind : {int32_t(eBuffer_Fixed), int32_t(eBuffer_Wrap)}) {
    auto e = Make(0, kind);
    EXPECT_EQ(WriteReal(e.get(), eBuffer_U8, 1), BUFFER_NO_ROOM) << kind;
    EXPECT_EQ(ReadReal(e.get(), eBuffer_U8), BUFFER_READ_PAST_END) << kind;
    // Folding by a size of 0 would be a division by zero, so an empty wrap buffer needs its own
    // path to position 0.
    EXPECT_EQ(e->Seek(1, -5), 0);
    EXPECT_EQ(PeekReal(e.get(), 0, eBuffer_U8), 0);
    double v = 1;
    e->Poke(0, eBuffer_U8, &v);
    char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(e->WriteBlock(bytes, 1, 4), 0);
    EXPECT_EQ(e->ReadBlock(bytes, 1, 4), 0);
  }
}

TEST_F(BufferTest, ResizeKeepsBytesAndRefusesNegative) {
  auto b = Make(8, eBuffer_Fixed, 8);
  // Filling the block directly leaves position and used size alone. The used size is still the
  // constructed 8, which is why shrinking has to cut it to 4.
  for (int i = 0; i < 8; ++i) b->data[i] = uint8_t(i + 1);
  b->position = 6;
  b->Resize(-1);
  EXPECT_EQ(b->size, 8);
  EXPECT_EQ(b->data[7], 8);
  b->Resize(4);
  EXPECT_EQ(b->size, 4);
  EXPECT_EQ(b->position, 0) << "a position past the new end resets";
  EXPECT_EQ(b->usedSize, 4);
  EXPECT_EQ(Bytes(b.get(), 0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 8, 0u);
  b->Resize(6);
  // Growing again gives zeros, not the old 5 and 6, and does not raise the used size.
  EXPECT_EQ(Bytes(b.get(), 0, 6), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(b->usedSize, 4);
  b->Resize(0);
  EXPECT_EQ(b->size, 0);
}

TEST_F(BufferTest, BorrowedMemoryIsNotFreed) {
  uint8_t mem[4] = {1, 2, 3, 4};
  {
    // The last argument says whether the buffer owns the block. This one is a stack array, so
    // freeing it would be undefined behaviour.
    BufferPtr b(new Buffer_Standard(mem, 4, eBuffer_Fixed, 1, false));
    EXPECT_EQ(ReadReal(b.get(), eBuffer_U32), 0x04030201);
    b->Resize(8);  // takes a block of its own
    EXPECT_TRUE(b->ownsBlock);
    EXPECT_EQ(b->data[3], 4);
  }
  EXPECT_EQ(mem[0], 1);
  // Ownership passes to the buffer, so the block comes from MEM_ALLOC and the test does not free
  // it.
  auto* owned = static_cast<uint8_t*>(MEM_ALLOC(4));
  BufferPtr b(new Buffer_Standard(owned, 4, eBuffer_Fixed, 1, true));
  EXPECT_EQ(b->data, owned);
}

TEST_F(BufferTest, PeekAndPokeBounds) {
  auto b = Make(8, eBuffer_Fixed);
  double v = 0x01020304;
  b->Poke(4, eBuffer_U32, &v);
  EXPECT_EQ(PeekReal(b.get(), 4, eBuffer_U32), 0x01020304);
  EXPECT_EQ(b->position, 0);
  b->Poke(5, eBuffer_U32, &v);  // would pass the end
  b->Poke(-1, eBuffer_U8, &v);
  // Offset plus four would overflow 32 bits, so a bounds check that simply added them could let
  // this through.
  b->Poke(INT32_MAX, eBuffer_U32, &v);
  EXPECT_EQ(Bytes(b.get(), 0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(PeekReal(b.get(), 5, eBuffer_U32), 0);
  EXPECT_EQ(PeekReal(b.get(), -1, eBuffer_U8), 0);
  EXPECT_EQ(PeekReal(b.get(), INT32_MAX, eBuffer_U32), 0);
  EXPECT_EQ(PeekReal(b.get(), 0, eBuffer_String), 0);
  const char* s = "xy";
  // A string poke takes the address of the pointer, not the pointer, and stores the terminator as
  // well.
  b->Poke(0, eBuffer_String, &s);
  EXPECT_EQ(Bytes(b.get(), 0, 3), (std::vector<uint8_t>{'x', 'y', 0}));
  // A wrap buffer folds the offset and runs round.
  auto w = Make(4, eBuffer_Wrap);
  double u = 0x0A0B0C0D;
  // Offset 7 folds to 3: the low byte 0x0D lands there and the other three run on at 0, 1 and 2.
  w->Poke(7, eBuffer_U32, &u);
  EXPECT_EQ(Bytes(w.get(), 0, 4), (std::vector<uint8_t>{0x0C, 0x0B, 0x0A, 0x0D}));
  EXPECT_EQ(PeekReal(w.get(), 3, eBuffer_U32), 0x0A0B0C0D);
}

TEST_F(BufferTest, UsedSizeFollowsWrites) {
  BufferPtr b(new Buffer_Standard());
  b->Resize(8);
  // A default buffer that is resized starts with nothing used, unlike one constructed with a size,
  // so the writes below show up in the count.
  EXPECT_EQ(b->usedSize, 0);
  WriteReal(b.get(), eBuffer_U16, 1);
  EXPECT_EQ(b->usedSize, 2);
  double v = 1;
  b->Poke(5, eBuffer_U8, &v);
  // A poke counts as use up to its own end, 5 + 1 = 6, even across a gap.
  EXPECT_EQ(b->usedSize, 6);
}

TEST_F(BufferTest, BlocksByKind) {
  const char src[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  {
    auto b = Make(4, eBuffer_Grow, 4);
    b->position = 2;
    // Block writes ignore the alignment of 4: six bytes from 2 end at 8, where padding to 4 would
    // have ended at 10.
    EXPECT_EQ(b->WriteBlock(src, 3, 2), 6);
    EXPECT_EQ(b->size, 8) << "exactly what is needed";
    EXPECT_EQ(b->position, 8);
  }
  {
    auto b = Make(4, eBuffer_Fixed);
    b->position = 1;
    EXPECT_EQ(b->WriteBlock(src, 1, 6), 3);
    EXPECT_EQ(Bytes(b.get(), 0, 4), (std::vector<uint8_t>{0, 'a', 'b', 'c'}));
    EXPECT_EQ(b->WriteBlock(src, 1, 1), 0);
    b->position = 0;
    char out[8] = {};
    // Eight bytes are asked for and four exist. The result counts bytes, not items.
    EXPECT_EQ(b->ReadBlock(out, 2, 4), 4);
    // The explicit length is needed because the leading zero byte would end a C string at once.
    EXPECT_EQ(std::string(out, 4), std::string("\0abc", 4));
  }
  {
    auto b = Make(4, eBuffer_Wrap);
    b->position = 6;
    EXPECT_EQ(b->WriteBlock(src, 1, 6), 6);
    // Position 6 folds to 2, so a and b land at 2 and 3, and the remaining four overwrite the
    // whole block. The end, 2 + 6 = 8, folds to 0.
    EXPECT_EQ(Bytes(b.get(), 0, 4), (std::vector<uint8_t>{'c', 'd', 'e', 'f'}));
    EXPECT_EQ(b->position, 0);
    char out[5] = {};
    b->position = 2;
    EXPECT_EQ(b->ReadBlock(out, 1, 5), 5);
    EXPECT_EQ(std::string(out, 5), "efcde");
  }
  auto b = Make(4, eBuffer_Grow);
  EXPECT_EQ(b->WriteBlock(nullptr, 1, 4), 0);
  EXPECT_EQ(b->WriteBlock(src, -1, 4), 0);
  // The product is 2^32, which would become 0 if it were cut to 32 bits.
  EXPECT_EQ(b->WriteBlock(src, 0x10000, 0x10000), 0) << "a total that overflows is refused";
}

TEST_F(BufferTest, ManySmallAppendsGrowTheBlockGeometrically) {
  auto b = Make(0, eBuffer_Grow, 8);
  int32_t regrowths = 0, capacity = b->Capacity();
  for (int32_t i = 0; i < 100000; ++i) {
    uint8_t byte = uint8_t(i * 7);
    ASSERT_EQ(b->WriteBlock(&byte, 1, 1), 1);
    ASSERT_EQ(b->size, i + 1) << "the size stays the bytes written";
    if (b->Capacity() != capacity) {
      ++regrowths;
      capacity = b->Capacity();
    }
  }
  // Doubling needs about 17 steps to hold 100000 bytes, so 40 leaves room for a gentler factor yet
  // fails if each append regrows.
  EXPECT_LT(regrowths, 40) << "an append regrows only when the room is used up";
  EXPECT_EQ(b->data[99999], uint8_t(99999 * 7));
}

TEST_F(BufferTest, HugePositionsDoNotOverflow) {
  auto b = Make(4, eBuffer_Grow, 8);
  EXPECT_EQ(b->Seek(0, INT32_MAX), INT32_MAX);
  EXPECT_EQ(b->Seek(1, INT32_MAX), INT32_MAX);
  // Rounding this position up to 8, or adding four to it, would pass INT32_MAX, so the size check
  // must not be done in plain 32-bit sums.
  EXPECT_EQ(WriteReal(b.get(), eBuffer_U32, 1), BUFFER_NO_ROOM);
  EXPECT_EQ(b->size, 4);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U32), BUFFER_READ_PAST_END);
  auto n = Make(4, eBuffer_Network, 8);
  n->position = INT32_MAX - 2;
  EXPECT_EQ(WriteReal(n.get(), eBuffer_U32, 1), BUFFER_NO_ROOM);
  n->position = 2;
  n->size = 4;
  ScriptValue v;
  // Alignment moves the position from 2 to 8, beyond the size of 4, so the bytes left come out
  // negative. The read must still return, with code 0.
  EXPECT_EQ(n->Read(eBuffer_U64, &v), 0);
}

// --- fast buffers

TEST_F(BufferTest, FastBufferBytesOnly) {
  auto b = Make(2, eBuffer_Fast, 4);
  EXPECT_EQ(WriteReal(b.get(), eBuffer_U16, 1), BUFFER_FAST_BAD_TYPE);
  EXPECT_EQ(b->position, 0);
  EXPECT_EQ(WriteReal(b.get(), eBuffer_U8, 300), 0);
  EXPECT_EQ(WriteReal(b.get(), eBuffer_U8, -1), 0);
  EXPECT_EQ(Bytes(b.get(), 0, 2), (std::vector<uint8_t>{44, 255}));
  EXPECT_EQ(b->position, 2) << "no alignment";
  EXPECT_EQ(WriteReal(b.get(), eBuffer_U8, 1), BUFFER_NO_ROOM);
  EXPECT_EQ(b->size, 2) << "never grows";
  int32_t code = 0;
  // Here the end shows in the code and the value is plain 0, the opposite of a standard buffer.
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U8, &code), 0);
  EXPECT_EQ(code, BUFFER_NO_ROOM);
  b->Seek(0, 0);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_S8, &code), 0);
  EXPECT_EQ(code, BUFFER_FAST_BAD_TYPE);
  // Getting 44, the first byte, shows that the refused S8 read did not move the position.
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U8, &code), 44);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(PeekReal(b.get(), 1, eBuffer_U8), 255);
  EXPECT_EQ(PeekReal(b.get(), 2, eBuffer_U8), 0);
  EXPECT_EQ(PeekReal(b.get(), 0, eBuffer_S8), 0);
  double v = 7;
  b->Poke(1, eBuffer_U8, &v);
  b->Poke(2, eBuffer_U8, &v);
  b->Poke(-1, eBuffer_U8, &v);
  EXPECT_EQ(Bytes(b.get(), 0, 2), (std::vector<uint8_t>{44, 7}));
}

// --- network buffers

TEST_F(BufferTest, NetworkByteOrderTable) {
  // Eight-byte values are two big-endian words, low word first: 1.0 is 0x3FF00000 then 0x00000000,
  // so its high word comes second. For U64 the 1.5 case shows the order, since 4294967297 has two
  // equal words.
  struct Case {
    int32_t type;
    double in;
    std::vector<uint8_t> bytes;
    double back;
  } cases[] = {
      {eBuffer_U8, 300, {44}, 44},
      {eBuffer_S8, -2, {0xFE}, -2},
      {eBuffer_Bool, 0.7, {1}, 1},
      {eBuffer_U16, 258, {1, 2}, 258},
      {eBuffer_S16, -2, {0xFF, 0xFE}, -2},
      {eBuffer_U32, 0x01020304, {1, 2, 3, 4}, 0x01020304},
      {eBuffer_U32, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {eBuffer_S32, -2, {0xFF, 0xFF, 0xFF, 0xFE}, -2},
      {eBuffer_F32, 1.0, {0x3F, 0x80, 0, 0}, 1.0},
      {eBuffer_F64, 1.0, {0, 0, 0, 0, 0x3F, 0xF0, 0, 0}, 1.0},
      {eBuffer_F64, -0.1, {0x99, 0x99, 0x99, 0x9A, 0xBF, 0xB9, 0x99, 0x99}, -0.1},
      {eBuffer_U64, 4294967297.0, {0, 0, 0, 1, 0, 0, 0, 1}, 4294967297.0},
      {eBuffer_U64, 1.5, {0, 0, 0, 1, 0, 0, 0, 0}, 1},  // the integer, not the bits
  };
  for (const auto& c : cases) {
    auto b = Make(16, eBuffer_Network);
    ASSERT_EQ(WriteReal(b.get(), c.type, c.in), 0) << c.type;
    EXPECT_EQ(Bytes(b.get(), 0, int32_t(c.bytes.size())), c.bytes) << c.type << " " << c.in;
    // U64 needs no exception here, because a network buffer can peek it.
    EXPECT_EQ(PeekReal(b.get(), 0, c.type), c.back) << "peek " << c.type;
    b->Seek(0, 0);
    int32_t code = 99;
    EXPECT_EQ(ReadReal(b.get(), c.type, &code), c.back) << c.type << " " << c.in;
    EXPECT_EQ(code, 0);
    // Poke stores the same layout.
    auto p = Make(16, eBuffer_Network);
    p->Poke(0, c.type, &c.in);
    EXPECT_EQ(Bytes(p.get(), 0, int32_t(c.bytes.size())), c.bytes) << "poke " << c.type;
  }
}

TEST_F(BufferTest, NetworkGrowsPastTheLastByte) {
  auto b = Make(4, eBuffer_Network);
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U32, 1), 0);
  // Growth starts when the end reaches the size, not only when it passes it: 0 + 4 = 4 already
  // doubles the block.
  EXPECT_EQ(b->size, 8) << "reaching the end exactly doubles";
  EXPECT_EQ(b->usedSize, 4);
  auto e = Make(0, eBuffer_Network);
  ASSERT_EQ(WriteReal(e.get(), eBuffer_U32, 1), 0);
  EXPECT_EQ(e->size, 8) << "an empty buffer grows from what is needed";
  ASSERT_EQ(e->WriteString("hello world"), 0);
  // The text takes 11 + 1 bytes from offset 4 and ends at 16. The block goes from 8 to 16, which
  // is reached exactly, and so on to 32.
  EXPECT_EQ(e->size, 32);
  e->Seek(0, 4);
  char* s = e->ReadString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hello world");
  MEM_FREE(s);
  EXPECT_EQ(WriteReal(e.get(), eBuffer_F16, 1), BUFFER_BAD_TYPE);
  EXPECT_EQ(WriteReal(e.get(), 13, 1), BUFFER_BAD_TYPE);
}

TEST_F(BufferTest, NetworkEndOfData) {
  auto b = Make(8, eBuffer_Network);
  b->Seek(0, 6);
  int32_t code = 99;
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U32, &code), BUFFER_READ_PAST_END);
  EXPECT_EQ(code, 0);
  // A read that starts inside the data and runs over gives the marker and still advances, 6 + 4 =
  // 10. The next one starts outside, so it gives 0 and a code instead.
  EXPECT_EQ(b->position, 10) << "moves on past the end";
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U8, &code), 0);
  EXPECT_EQ(code, BUFFER_NO_ROOM);
  b->Seek(0, 0);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_F16, &code), 0);
  EXPECT_EQ(code, BUFFER_BAD_TYPE);
  // The refused 16-bit float does not move the position here, while a standard read skips its two
  // bytes.
  EXPECT_EQ(b->position, 0);
  // Peek and Poke refuse offsets outside the data.
  EXPECT_EQ(PeekReal(b.get(), 6, eBuffer_U32), 0);
  EXPECT_EQ(PeekReal(b.get(), 8, eBuffer_U8), 0);
  EXPECT_EQ(PeekReal(b.get(), -1, eBuffer_U8), 0);
  double v = 0x01020304;
  b->Poke(6, eBuffer_U32, &v);
  b->Poke(-1, eBuffer_U8, &v);
  b->Poke(0, eBuffer_F16, &v);
  EXPECT_EQ(Bytes(b.get(), 0, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(BufferTest, NetworkAlignment) {
  auto b = Make(4, eBuffer_Network, 4);
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U8, 1), 0);
  ASSERT_EQ(WriteReal(b.get(), eBuffer_U16, 0x0203), 0);
  // The second value is padded from 1 to 4 and ends at 6, so the block also had to grow from 4.
  EXPECT_EQ(b->position, 6);
  EXPECT_EQ(Bytes(b.get(), 0, 6), (std::vector<uint8_t>{1, 0, 0, 0, 2, 3}));
  b->Seek(0, 1);
  EXPECT_EQ(ReadReal(b.get(), eBuffer_U16), 0x0203);
}

TEST_F(BufferTest, DeletedThroughTheBase) {
  for (int32_t kind : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_Fast, eBuffer_Network}) {
    // release() gives up the smart pointer's ownership, so the delete below is the only one.
    IBuffer* b = Make(16, kind, 8).release();
    b->Reserved(1, 2, 3);
    delete b;
  }
}

}  // namespace
