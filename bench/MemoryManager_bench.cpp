// Cost of a tracked allocation against the C heap it sits on.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/MemoryManager.h"

// One block is live at a time here, so set against BM_HeapAllocFree at the same size the
// difference is the tracking cost.
static void BM_TrackedAllocFree(benchmark::State& state) {
  uint32_t size = uint32_t(state.range(0));
  for (auto _ : state) {
    void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    benchmark::DoNotOptimize(p);
    MemoryManager::Free(p);
  }
}
BENCHMARK(BM_TrackedAllocFree)->Arg(16)->Arg(256);

static void BM_HeapAllocFree(benchmark::State& state) {
  size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    // Without this use of the pointer the compiler may drop the malloc and free pair.
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_HeapAllocFree)->Arg(16)->Arg(256);

// Many live blocks: the ownership table at realistic sizes.
static void BM_TrackedManyLive(benchmark::State& state) {
  const int n = int(state.range(0));
  // Taken from malloc outside the timed loop, so the array itself is neither tracked nor timed.
  void** blocks = static_cast<void**>(std::malloc(sizeof(void*) * size_t(n)));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) blocks[i] = MemoryManager::Alloc(32, __FILE__, __LINE__, false);
    for (int i = 0; i < n; ++i) MemoryManager::Free(blocks[i]);
  }
  std::free(blocks);
  // An item is one Alloc plus its Free: 10 iterations at n = 100000 count 1000000.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TrackedManyLive)->Arg(100000);
