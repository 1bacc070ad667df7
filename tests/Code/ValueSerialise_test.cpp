/*
 * Checks how script values are turned into bytes in a buffer and read back. One test pins the
 * exact bytes, others write a value, seek to the start, read it into a zeroed value and compare
 * the two with DeepEqual, and the rest feed in cut or malformed bytes that must be refused. Values
 * from New() are freed by the fixture before the leak check, while values on the stack that hold
 * text or arrays must be freed by the test itself.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Network.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueSerialise.h"
#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

struct BufferDeleter {
  void operator()(IBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<IBuffer, BufferDeleter>;

// Values freed at the end of each test.
class ValueSerialiseTest : public LeakCheckedTest {
 protected:
  // Each value has its own heap allocation, so its address stays the same while values_ grows.
  // Zeroed bytes make it a real 0.
  ScriptValue* New() {
    values_.push_back(std::make_unique<ScriptValue>());
    ScriptValue* v = values_.back().get();
    std::memset(v, 0, sizeof(*v));
    return v;
  }
  void TearDown() override {
    for (auto& v : values_) Value_Free(v.get());
    values_.clear();
    LeakCheckedTest::TearDown();
  }
  std::vector<std::unique_ptr<ScriptValue>> values_;
};

// Copies only up to the write position, since the buffer's storage may be larger than what was
// written.
std::vector<uint8_t> Written(const ScriptValue* v, IBuffer* b) {
  EXPECT_TRUE(Value_Serialise(v, b));
  return std::vector<uint8_t>(b->data, b->data + b->position);
}

// Turns row and column into the single index that Value_SetElement takes, so col must stay below
// ARRAY_ROW_STRIDE. The caller still owns src and frees it where it holds text or an array.
void Put(ScriptValue* arr, int32_t row, int32_t col, ScriptValue* src) {
  Value_SetElement(arr, src, row * ARRAY_ROW_STRIDE + col);
}

// Structural equality that looks inside arrays and compares whole kind words.
bool DeepEqual(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind != b->kind) return false;
  // Switches on the whole kind word, so a list-marked or map-marked real lands in the default
  // branch and its number is not compared.
  switch (a->kind) {
    case VALUE_REAL:
      // Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, which == would not do.
      return std::memcmp(&a->real, &b->real, 8) == 0;
    case VALUE_STRING:
      // A null text equals only another null text, not an empty one.
      if (!a->str || !b->str) return a->str == b->str;
      return std::strcmp(a->str, b->str) == 0;
    case VALUE_ARRAY: {
      // An array without a block counts as zero rows and so equals an array with an empty block.
      int32_t ra = a->arr ? a->arr->rowCount : 0, rb = b->arr ? b->arr->rowCount : 0;
      if (ra != rb) return false;
      for (int32_t r = 0; r < ra; ++r) {
        const ScriptArrayRow &x = a->arr->rows[r], &y = b->arr->rows[r];
        if (x.length != y.length) return false;
        for (int32_t c = 0; c < x.length; ++c)
          if (!DeepEqual(&x.elements[c], &y.elements[c])) return false;
      }
      return true;
    }
    default:
      return true;  // no payload travels
  }
}

// Each value starts with its kind as four bytes, lowest first, followed by any payload. -2.5 is
// 0xC004000000000000 as a double, so its bytes end in 4, 0xC0. An array adds a row count, then for
// each row a length and its elements, each with a kind of its own: [[1]] takes 4 + 4 + 4 + 4 + 8 =
// 24 bytes.
TEST_F(ValueSerialiseTest, ByteVectors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  ScriptValue* ab = New();
  Value_SetString(ab, "ab");
  ScriptValue* real = New();
  Value_SetReal(real, -2.5);
  // A null text is written as a one-character text holding the byte 4, which keeps it distinct
  // from an empty text.
  ScriptValue* nullText = New();
  nullText->kind = VALUE_STRING;
  ScriptValue* undef = New();
  Value_SetUndefined(undef);
  ScriptValue* listMark = New();
  // The marks sit in the top bits of the kind word, and a marked real is written as that word
  // alone, so the 3 does not appear in the expected bytes.
  listMark->kind = VALUE_MARK_LIST | VALUE_REAL;
  listMark->real = 3;
  ScriptValue* mapMark = New();
  mapMark->kind = VALUE_MARK_MAP | VALUE_REAL;
  mapMark->real = 4;
  ScriptValue* i64 = New();
  i64->kind = VALUE_INT64;
  i64->i64 = 77;
  ScriptValue* oneRow = New();
  ScriptValue one;
  Value_SetReal(&one, 1);
  Put(oneRow, 0, 0, &one);
  // New() zeroed the value, so its array pointer is null. It is written like an array with a row
  // count of 0.
  ScriptValue* noArray = New();
  noArray->kind = VALUE_ARRAY;

  const std::pair<const ScriptValue*, Case> cases[] = {
      {ab, {"string ab", {1, 0, 0, 0, 'a', 'b', 0}}},
      {real, {"real", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0xC0}}},
      {nullText, {"null string", {1, 0, 0, 0, 4, 0}}},
      {undef, {"undefined", {5, 0, 0, 0}}},
      {listMark, {"list-marked real", {0, 0, 0, 0x40}}},
      {mapMark, {"map-marked real", {0, 0, 0, 0x80}}},
      {i64, {"int64 loses its payload", {3, 0, 0, 0}}},
      {oneRow, {"array [[1]]", {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}},
      {noArray, {"array without rows block", {2, 0, 0, 0, 0, 0, 0, 0}}},
  };
  // Alignment 1 adds no padding, and a new buffer per case starts at position 0, so the bytes can
  // be compared directly.
  for (const auto& [v, c] : cases) {
    BufferPtr b(new Buffer_Standard(0, eBuffer_Grow, 1));
    EXPECT_EQ(Written(v, b.get()), c.bytes) << c.name;
  }
}

TEST_F(ValueSerialiseTest, RoundTripEveryKind) {
  // A nested array holding every kind, with an empty row, an empty nested array and a third level.
  ScriptValue* root = New();
  ScriptValue e;
  Value_SetReal(&e, 3.25);
  Put(root, 0, 0, &e);
  Value_SetString(&e, "text");
  Put(root, 0, 1, &e);
  Value_Free(&e);
  Value_SetString(&e, "");
  Put(root, 0, 2, &e);
  Value_Free(&e);
  // Builds the null text by hand, next to the empty text in the cell before it, to check that
  // reading keeps the two apart.
  e.kind = VALUE_STRING;
  e.str = nullptr;
  Put(root, 0, 3, &e);
  ScriptValue inner = {};
  Value_SetReal(&e, 1);
  Put(&inner, 0, 0, &e);
  ScriptValue deepest = {};
  Value_SetString(&e, "deep");
  // Writing to row 1, column 2 first leaves row 0 and the cells before it to be filled in, so gaps
  // are tested at the third level too.
  Put(&deepest, 1, 2, &e);
  Value_Free(&e);
  Put(&inner, 2, 0, &deepest);
  Value_Free(&deepest);
  Put(root, 2, 0, &inner);  // row 1 stays empty
  Value_Free(&inner);
  ScriptValue emptyArr = {};
  emptyArr.kind = VALUE_ARRAY;
  emptyArr.arr = Array_Create(&emptyArr);
  Put(root, 2, 1, &emptyArr);
  Value_Free(&emptyArr);
  // The low byte of the kind serves as the column, so each kind gets its own cell in row 3:
  // undefined goes to column 5, and the map-marked real, whose low byte is 0, to column 0.
  for (uint32_t k : {uint32_t(VALUE_UNDEFINED), uint32_t(VALUE_INT32), uint32_t(VALUE_PTR), uint32_t(VALUE_VEC3),
                     uint32_t(VALUE_MATRIX), uint32_t(VALUE_INT64), VALUE_MARK_MAP | VALUE_REAL}) {
    ScriptValue p = {};
    p.kind = k;
    Put(root, 3, int32_t(k & 0xFF), &p);
  }

  // The fields are in a different order from the constructors' size, kind, alignment. Sizes 0, 3
  // and 1 are smaller than the stream, so those buffers have to grow during the write, and
  // alignments 8 and 4 check that reading skips the same padding that writing added.
  struct Layout {
    int32_t kind, alignment, size;
  } layouts[] = {{eBuffer_Grow, 1, 0}, {eBuffer_Grow, 8, 3}, {eBuffer_Fixed, 4, 4096}, {eBuffer_Network, 1, 1}};
  for (const auto& l : layouts) {
    BufferPtr b(l.kind == eBuffer_Network ? static_cast<IBuffer*>(new Buffer_Network(l.size, l.kind, l.alignment))
                                          : new Buffer_Standard(l.size, l.kind, l.alignment));
    ASSERT_TRUE(Value_Serialise(root, b.get())) << l.kind;
    int32_t end = b->position;
    // Writing left the position at the end, so reading must first go back to the start.
    b->Seek(0, 0);
    ScriptValue back = {};
    ASSERT_TRUE(Value_Deserialise(&back, b.get())) << Value_DeserialiseError();
    EXPECT_EQ(b->position, end) << "reads exactly what was written";
    EXPECT_TRUE(DeepEqual(root, &back)) << "kind " << l.kind << " alignment " << l.alignment;
    // The read arrays are owned by the values holding them.
    ASSERT_EQ(back.kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(back.arr->refCount, 1);
    EXPECT_EQ(back.arr->owner, &back);
    // Row 2, column 0 is where inner was put, so this checks ownership one level down: the owner
    // is the element itself, not the outer value.
    ScriptValue* nested = &back.arr->rows[2].elements[0];
    EXPECT_EQ(nested->arr->owner, nested);
    Value_Free(&back);
  }

  // Scalars alone.
  ScriptValue* s = New();
  Value_SetString(s, "solo");
  BufferPtr b(new Buffer_Standard(0, eBuffer_Grow, 1));
  Value_Serialise(s, b.get());
  b->Seek(0, 0);
  ScriptValue back = {};
  ASSERT_TRUE(Value_Deserialise(&back, b.get()));
  EXPECT_TRUE(DeepEqual(s, &back));
  Value_Free(&back);
}

// The target starts with a recognisable number. Reading an undefined value must change the kind
// and leave that number alone, since the stream carries no payload for it.
TEST_F(ValueSerialiseTest, PayloadLessKindsKeepTheDestination) {
  BufferPtr b(new Buffer_Standard(0, eBuffer_Grow, 1));
  ScriptValue u = {};
  Value_SetUndefined(&u);
  Value_Serialise(&u, b.get());
  b->Seek(0, 0);
  ScriptValue dst = {};
  dst.i64 = 0x1234;
  ASSERT_TRUE(Value_Deserialise(&dst, b.get()));
  EXPECT_EQ(dst.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(dst.i64, 0x1234);
}

// The kind takes 4 of the 8 bytes, and the text needs 13 with its final NUL, so the write must
// fail partway and set the error text.
TEST_F(ValueSerialiseTest, AFullFixedBufferIsReported) {
  ScriptValue* s = New();
  Value_SetString(s, "does not fit");
  BufferPtr b(new Buffer_Standard(8, eBuffer_Fixed, 1));
  EXPECT_FALSE(Value_Serialise(s, b.get()));
  EXPECT_STREQ(Value_SerialiseError(), "the buffer took no more bytes");
}

// Writing a cycle stops at the depth limit and returns false, yet the bytes already written must
// still form a complete stream that reads back without error.
TEST_F(ValueSerialiseTest, CyclesAreCutAndStayReadable) {
  ScriptValue* v = New();
  ScriptValue one;
  Value_SetReal(&one, 1);
  Put(v, 0, 0, &one);
  // Element 0 holds the very array it sits in.
  ScriptValue* slot = &v->arr->rows[0].elements[0];
  slot->kind = VALUE_ARRAY;
  slot->arr = v->arr;
  // The slot is now a second holder of the array, so the count has to include it.
  v->arr->refCount++;
  BufferPtr b(new Buffer_Standard(0, eBuffer_Grow, 1));
  EXPECT_FALSE(Value_Serialise(v, b.get()));
  EXPECT_STREQ(Value_SerialiseError(), "arrays nested deeper than 128 levels");
  b->Seek(0, 0);
  ScriptValue back = {};
  EXPECT_TRUE(Value_Deserialise(&back, b.get())) << Value_DeserialiseError();
  Value_Free(&back);
  // Freeing the value while the slot still pointed at its own array would follow the cycle, so the
  // slot becomes a plain real again and its reference is taken back.
  slot->kind = VALUE_REAL;  // break the cycle before freeing
  v->arr->refCount--;
}

// Every truncation of a valid stream is refused, leaves nothing behind and reads no further.
TEST_F(ValueSerialiseTest, TruncatedInputIsRefused) {
  ScriptValue* root = New();
  ScriptValue e = {};
  Value_SetString(&e, "abc");
  Put(root, 0, 0, &e);
  Value_Free(&e);
  Value_SetReal(&e, 2);
  Put(root, 1, 1, &e);
  ScriptValue inner = {};
  Put(&inner, 0, 0, &e);
  Put(root, 1, 2, &inner);
  Value_Free(&inner);
  BufferPtr full(new Buffer_Standard(0, eBuffer_Grow, 1));
  ASSERT_TRUE(Value_Serialise(root, full.get()));
  int32_t length = full->position;
  // Stops before the full length, because the uncut stream is valid.
  for (int32_t cut = 0; cut < length; ++cut) {
    // A cut of 0 still allocates one byte, so there is a real block to hand over. The test does
    // not free it, because the buffer takes it over.
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(cut > 0 ? cut : 1));
    std::memcpy(copy, full->data, size_t(cut));
    BufferPtr b(new Buffer_Standard(copy, cut, eBuffer_Fixed, 1, true));
    ScriptValue back = {};
    EXPECT_FALSE(Value_Deserialise(&back, b.get())) << "cut at " << cut;
    EXPECT_NE(std::strlen(Value_DeserialiseError()), 0u);
    // The value starts zeroed, which is a real, so finding it undefined shows that the failed read
    // reset it. Nothing is left in it to free.
    EXPECT_EQ(back.kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_LE(b->position, cut);
  }
}

TEST_F(ValueSerialiseTest, HostileInputIsRefused) {
  // Gives a number as four bytes, lowest first, like the kinds and counts in the stream:
  // 0x40000001 becomes 01 00 00 40, and -1 becomes four FF bytes.
  auto le = [](int32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<uint8_t> deep;
  // Each pass adds an array of one row with one element, VALUE_SERIAL_MAX_DEPTH + 1 arrays in all,
  // and le(5) then puts an undefined value in the innermost. DepthAtTheLimitIsAccepted nests as
  // many arrays but leaves the innermost empty, so that one element makes the difference.
  for (int i = 0; i <= VALUE_SERIAL_MAX_DEPTH; ++i) deep = cat({deep, le(2), le(1), le(1)});
  deep = cat({deep, le(5)});
  // Counts must be checked against the bytes that are left: a row count of 0x7FFFFFFF is followed
  // by only four. The marks are accepted on reals alone, so a marked text or array is refused
  // although its payload is well formed.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative row count", cat({le(2), le(-1)})},
      {"row count past the data", cat({le(2), le(0x7FFFFFFF), le(0)})},
      {"negative row length", cat({le(2), le(1), le(-5)})},
      {"row length past the data", cat({le(2), le(1), le(1000), le(5)})},
      {"text without NUL", cat({le(1), {'a', 'b', 'c'}})},
      {"marked string kind", cat({le(0x40000001), {'a', 0}})},
      {"marked array kind", cat({le(int32_t(0x80000002)), le(0)})},
      {"unknown kind", le(9)},
      {"unknown wide kind", le(0x00FFFFFF)},
      {"real cut short", cat({le(0), {0, 0, 0, 0}})},
      {"nesting too deep", deep},
  };
  for (const auto& c : cases) {
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(c.bytes.size()));
    std::memcpy(copy, c.bytes.data(), c.bytes.size());
    BufferPtr b(new Buffer_Standard(copy, int32_t(c.bytes.size()), eBuffer_Fixed, 1, true));
    ScriptValue back = {};
    EXPECT_FALSE(Value_Deserialise(&back, b.get())) << c.name;
    EXPECT_EQ(back.kind, uint32_t(VALUE_UNDEFINED)) << c.name;
  }
  // A fast buffer has no 32-bit reads at all.
  BufferPtr fast(new Buffer_Fast(16, eBuffer_Fast, 1));
  ScriptValue back = {};
  EXPECT_FALSE(Value_Deserialise(&back, fast.get()));
  // A missing value or a missing buffer must give false rather than be dereferenced.
  EXPECT_FALSE(Value_Deserialise(nullptr, fast.get()));
  EXPECT_FALSE(Value_Deserialise(&back, nullptr));
}

TEST_F(ValueSerialiseTest, DepthAtTheLimitIsAccepted) {
  // Arrays nested right up to the limit: the innermost one written empty.
  ScriptValue* root = New();
  ScriptValue* cur = root;
  // Each step makes cur an array and moves into its first element, so after the loop cur sits at
  // the deepest level allowed.
  for (int i = 0; i < VALUE_SERIAL_MAX_DEPTH; ++i) cur = Value_ArraySlotForWrite(cur, 0);
  cur->kind = VALUE_ARRAY;
  cur->arr = Array_Create(cur);
  BufferPtr b(new Buffer_Standard(0, eBuffer_Grow, 1));
  ASSERT_TRUE(Value_Serialise(root, b.get()));
  b->Seek(0, 0);
  ScriptValue back = {};
  EXPECT_TRUE(Value_Deserialise(&back, b.get())) << Value_DeserialiseError();
  EXPECT_TRUE(DeepEqual(root, &back));
  Value_Free(&back);
}

}  // namespace
