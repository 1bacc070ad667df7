// Leak check for suites: the tracked allocator's byte and block totals must be
// back where they started when the test ends.
#pragma once
#include <gtest/gtest.h>

#include "Platform/MemoryManager.h"

class AllocatorTotals {
 public:
  AllocatorTotals() : bytes_(MemoryManager::BytesInUse()), blocks_(MemoryManager::BlockCount()) {}
  int32_t ByteDelta() const { return MemoryManager::BytesInUse() - bytes_; }
  int32_t BlockDelta() const { return MemoryManager::BlockCount() - blocks_; }
  void ExpectUnchanged() const {
    EXPECT_EQ(ByteDelta(), 0) << "tracked bytes leaked";
    EXPECT_EQ(BlockDelta(), 0) << "tracked blocks leaked";
  }

 private:
  int32_t bytes_, blocks_;
};

// Fixture base: every test derived from it fails when it leaks tracked memory.
class LeakCheckedTest : public ::testing::Test {
 protected:
  void TearDown() override { totals_.ExpectUnchanged(); }
  AllocatorTotals totals_;
};
