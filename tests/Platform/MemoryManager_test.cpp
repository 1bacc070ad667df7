#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class MemoryManagerTest : public LeakCheckedTest {};

TEST_F(MemoryManagerTest, ZeroByteRequestsAndNull) {
  AllocatorTotals t;
  EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, __FILE__, __LINE__), nullptr);
  MemoryManager::Free(nullptr);
  EXPECT_EQ(MemoryManager::GetSize(nullptr), 0);
  EXPECT_FALSE(MemoryManager::IsManaged(nullptr));
  t.ExpectUnchanged();
}

TEST_F(MemoryManagerTest, ClearedBlockTotalsAndSize) {
  AllocatorTotals t;
  auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(100, __FILE__, __LINE__, true));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(t.ByteDelta(), 100);
  EXPECT_EQ(t.BlockDelta(), 1);
  EXPECT_EQ(MemoryManager::GetSize(p), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_TRUE(MemoryManager::IsManaged(p));
  MemoryManager::Free(p);
  t.ExpectUnchanged();
}

// A cleared block is zero even where the heap hands back a block just freed
// dirty, for sizes on both sides of the small-block path.
TEST_F(MemoryManagerTest, ClearedBlocksAreZeroWhenTheHeapReusesADirtyOne) {
  AllocatorTotals t;
  for (size_t size : {size_t(1), size_t(40), size_t(1008), size_t(1024), size_t(1025), size_t(5000)}) {
    for (int round = 0; round < 3; ++round) {
      auto* dirty = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
      std::memset(dirty, 0xA5, size);
      MemoryManager::Free(dirty);
      auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(MemoryManager::GetSize(p), int32_t(size));
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "size " << size << " byte " << i;
      MemoryManager::Free(p);
    }
  }
  t.ExpectUnchanged();
}

TEST_F(MemoryManagerTest, ReAllocNeverShrinksAndZeroFillsGrowth) {
  AllocatorTotals t;
  auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(100, __FILE__, __LINE__, false));
  std::memset(p, 0xAB, 100);
  EXPECT_EQ(MemoryManager::ReAlloc(p, 50, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager::GetSize(p), 100);
  EXPECT_EQ(MemoryManager::ReAlloc(p, 0, __FILE__, __LINE__), p);

  // Grown in place or moved: either way the old bytes followed by a zeroed tail.
  auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, 200, __FILE__, __LINE__));
  EXPECT_EQ(MemoryManager::GetSize(q), 200);
  EXPECT_TRUE(MemoryManager::IsManaged(q));
  if (q != p) {
    EXPECT_FALSE(MemoryManager::IsManaged(p));
  }
  EXPECT_EQ(t.ByteDelta(), 200);
  EXPECT_EQ(t.BlockDelta(), 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0xAB) << i;
  for (int i = 100; i < 200; ++i) ASSERT_EQ(q[i], 0) << i;
  MemoryManager::Free(q);

  auto* r = static_cast<unsigned char*>(MemoryManager::ReAlloc(nullptr, 8, __FILE__, __LINE__));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], 0);
  int* var = nullptr;
  MemoryManager::ReAllocRef(var, 16, __FILE__, __LINE__);
  EXPECT_NE(var, nullptr);
  MemoryManager::Free(var);
  MemoryManager::Free(r);
}

TEST_F(MemoryManagerTest, ForeignPointersAreNeverProbed) {
  static const char literal[] = "a literal";
  void* heap = std::malloc(32);
  EXPECT_FALSE(MemoryManager::IsManaged(literal));
  EXPECT_FALSE(MemoryManager::IsManaged(heap));
  AllocatorTotals t;
  MemoryManager::Free(heap);  // released by the C heap, totals untouched
  t.ExpectUnchanged();
}

TEST_F(MemoryManagerTest, InteriorPointersInARegisteredRegion) {
  // A loaded image is itself a tracked block whose first 16 bytes are zero.
  char* image = static_cast<char*>(MemoryManager::Alloc(128, __FILE__, __LINE__, true));
  MemoryManager::RegisterRegion(image, 128);
  uint32_t word = 0x80000000u | 32;  // back-offset 32 to the image's own address
  std::memcpy(image + 28, &word, 4);
  EXPECT_TRUE(MemoryManager::IsManaged(image + 32));
  EXPECT_FALSE(MemoryManager::IsManaged(image + 16));  // zero word: plain data
  word = 0x80000000u | 8192;                            // back-offset out of range
  std::memcpy(image + 28, &word, 4);
  EXPECT_FALSE(MemoryManager::IsManaged(image + 32));

  word = 0x80000000u | 32;
  std::memcpy(image + 28, &word, 4);
  // An interior pointer always counts as large enough.
  EXPECT_EQ(MemoryManager::ReAlloc(image + 32, 4096, __FILE__, __LINE__), image + 32);
  AllocatorTotals t;
  MemoryManager::Free(image + 32);  // only the block's own address releases it
  MemoryManager::Free(image + 40);  // plain data inside the image: left alone
  t.ExpectUnchanged();
  MemoryManager::UnregisterRegion(image);
  MemoryManager::Free(image);
}

TEST_F(MemoryManagerTest, TypedConveniences) {
  int* a = MemoryManager::AllocArray<int>(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], 0);
  a[9] = 7;
  a = MemoryManager::ReAllocArray(a, 20);
  EXPECT_EQ(a[9], 7);
  EXPECT_EQ(a[19], 0);
  EXPECT_EQ(MemoryManager::GetSize(a), int32_t(20 * sizeof(int)));
  MemoryManager::Free(a);
  void* c = Code_AllocBlock(12);
  EXPECT_TRUE(MemoryManager::IsManaged(c));
  Code_Free(c);
}

// The non-fatal form answers null where Alloc would end the process, and
// otherwise hands out the same tracked, cleared block.
TEST_F(MemoryManagerTest, TryAllocAnswersNullForWhatAllocRefuses) {
  AllocatorTotals t;
  EXPECT_EQ(MEM_TRY_ALLOC(0), nullptr);
  EXPECT_EQ(MEM_TRY_ALLOC(MemoryManager::MAX_BLOCK + 1), nullptr);
  EXPECT_EQ(MEM_TRY_ALLOC(SIZE_MAX), nullptr);
  t.ExpectUnchanged();
  auto* p = static_cast<unsigned char*>(MEM_TRY_ALLOC(100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(t.BlockDelta(), 1);
  EXPECT_EQ(MemoryManager::GetSize(p), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  MEM_FREE(p);
  t.ExpectUnchanged();
}

using MemoryManagerDeathTest = MemoryManagerTest;

TEST_F(MemoryManagerDeathTest, AllocPastTheBlockLimitEndsTheProcess) {
  EXPECT_EXIT(MEM_ALLOC(MemoryManager::MAX_BLOCK + 1), testing::ExitedWithCode(255), "Out of Memory!");
}

TEST_F(MemoryManagerDeathTest, ReAllocOfAForeignPointerStops) {
  static char buffer[32];
  EXPECT_DEATH(MemoryManager::ReAlloc(buffer + 16, 64, __FILE__, __LINE__), "does not own");
}

}  // namespace
