/*
 * Pins down the exact numbers of the seeded random generator and the ownership rules of the text
 * helpers. The generator's state is shared by the whole process, so the random tests seed it
 * before they draw, and compare draws after seeding it again. The text tests hand blocks back and
 * forth with String_ConcatMany and release them with MemoryManager::Free.
 */
#include "Files/Base/Common.h"

#include <cstring>

#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class RandomTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    // The generator outlives a test, so seed 0 is put back for whichever test runs next.
    Random_SetSeed(0);
    LeakCheckedTest::TearDown();
  }
};

TEST_F(RandomTest, GoldenSequences) {
  struct Case {
    uint32_t seed;
    uint32_t first[5];
  } cases[] = {
      {0, {667285549u, 363950863u, 3029101428u, 1843928084u, 2799978701u}},
      {12345, {3527472578u, 1874148488u, 3885052726u, 1091570812u, 4129870459u}},
  };
  for (const Case& c : cases) {
    Random_SetSeed(c.seed);
    EXPECT_EQ(Random_GetSeed(), c.seed);
    for (uint32_t expected : c.first) EXPECT_EQ(Random_Next(), expected) << "seed " << c.seed;
  }
}

TEST_F(RandomTest, SameSeedSameSequenceAndSeedReportedBack) {
  Random_SetSeed(0xDEADBEEFu);
  uint32_t a[8];
  for (uint32_t& v : a) v = Random_Next();
  Random_SetSeed(0xDEADBEEFu);
  for (uint32_t v : a) EXPECT_EQ(Random_Next(), v);
  EXPECT_EQ(Random_GetSeed(), 0xDEADBEEFu);
}

TEST_F(RandomTest, IntRangeIgnoresSignAndZeroIsSafe) {
  Random_SetSeed(7);
  uint32_t pos[64];
  for (uint32_t& v : pos) v = Random_Int(6);
  Random_SetSeed(7);
  for (uint32_t v : pos) {
    EXPECT_LT(v, 6u);
    EXPECT_EQ(Random_Int(-6), v);
  }
  // No valid range: answers 0 and still advances the generator.
  Random_SetSeed(0);
  EXPECT_EQ(Random_Int(0), 0u);
  // The second number of seed 0's sequence: the call with range 0 used up the first.
  EXPECT_EQ(Random_Next(), 363950863u);
  // The magnitude of INT32_MIN is 2^31, which does not fit an int32_t, so the bound is unsigned.
  EXPECT_LT(Random_Int(INT32_MIN), 0x80000000u);
}

TEST_F(RandomTest, RealScalesTheSameDraw) {
  Random_SetSeed(0);
  double one = Random_Real(1);
  EXPECT_DOUBLE_EQ(one, 667285549.0 / 4294967296.0);
  Random_SetSeed(0);
  // Doubling a double is exact, so plain equality holds.
  EXPECT_EQ(Random_Real(2), one * 2);
  for (int i = 0; i < 1000; ++i) {
    double u = Random_Real(1);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

class ConcatTest : public LeakCheckedTest {};

TEST_F(ConcatTest, SkipsEmptyTextsAndAnswersNullForNothing) {
  char* s = String_ConcatMany(nullptr, nullptr, "", "ab", "c");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "abc");
  MemoryManager::Free(s);
  EXPECT_EQ(String_ConcatMany(nullptr, "", nullptr, ""), nullptr);
  char* block = String_ConcatMany(nullptr, "keep");
  EXPECT_EQ(String_ConcatMany(block, nullptr, ""), nullptr);
  // The null answer left the block alone, so the caller still owns it and frees it.
  EXPECT_STREQ(block, "keep");
  MemoryManager::Free(block);
}

TEST_F(ConcatTest, AppendsToTextHeldInTheBlock) {
  char* s = String_ConcatMany(nullptr, "hello");
  for (int i = 0; i < 50; ++i) s = String_ConcatMany(s, s, ", more");  // grows and moves
  EXPECT_EQ(std::strlen(s), 5u + 50u * 6u);
  EXPECT_EQ(std::strncmp(s, "hello, more, more", 17), 0);
  // The block's text used later than first must not be overwritten first.
  s = String_ConcatMany(s, "X", s + 5 * 0, "Y");
  EXPECT_EQ(s[0], 'X');
  EXPECT_EQ(std::strncmp(s + 1, "hello, more", 11), 0);
  EXPECT_EQ(s[std::strlen(s) - 1], 'Y');
  MemoryManager::Free(s);
}

TEST_F(ConcatTest, WideToNarrowKeepsLowBytes) {
  const uint16_t wide[] = {'a', 0x00E9, 0x4142, 'z', 0};
  char* s = String_WideToNarrow(wide);
  // 0x4142 keeps 0x42, 'B'; the literal is split so that B is not read as part of the hex escape.
  EXPECT_STREQ(s, "a\xE9" "Bz");
  MemoryManager::Free(s);
  EXPECT_EQ(String_WideToNarrow(nullptr), nullptr);
}

}  // namespace
