#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "Files/Base/Console.h"

namespace {

constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr uint32_t kHeader = 16;
constexpr uint32_t kInteriorMax = 8192;
constexpr size_t kSmallClear = 1024;

struct Header {
  uint32_t size;
  uint32_t guard1;
  uint32_t guard2;
  uint32_t spare;
};
static_assert(sizeof(Header) == kHeader, "block header is 16 bytes");


// Live user addresses. Ownership is decided here, so that nothing ever reads
// the bytes in front of a pointer the engine did not hand out. The table is
// split into shards by the address's hash, each behind its own spin lock: an
// uncontended lock is one exchange, and threads allocating at once rarely meet.
class LiveSet {
 public:
  // The totals live in the shards, changed under their locks: a lone atomic
  // counter would cost a locked instruction per allocation of its own.
  void Insert(uintptr_t key, uint32_t size) {
    const uint64_t h = Hash(key);
    Shard& s = shards_[ShardOf(h)];
    Guard g(s);
    if ((s.used + 1) * 4 > s.cap * 3) s.Grow();
    size_t i = s.Slot(h);
    while (s.table[i] > kTomb) i = (i + 1) & (s.cap - 1);
    if (s.table[i] == kEmpty) ++s.used;
    s.table[i] = key;
    ++s.count;
    s.bytes.store(s.bytes.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
    Add(s.blocks, 1);
  }
  // Removes a live key; size gets the block's size from its header.
  bool Erase(uintptr_t key, uint32_t* size) {
    const uint64_t h = Hash(key);
    Shard& s = shards_[ShardOf(h)];
    Guard g(s);
    size_t i = s.Find(key, h);
    if (i == kNone) return false;
    s.table[i] = kTomb;
    --s.count;
    *size = reinterpret_cast<const uint32_t*>(key - kHeader)[0] & 0x7FFFFFFFu;
    s.bytes.store(s.bytes.load(std::memory_order_relaxed) - *size, std::memory_order_relaxed);
    Add(s.blocks, -1);
    return true;
  }
  bool Contains(uintptr_t key) {
    const uint64_t h = Hash(key);
    Shard& s = shards_[ShardOf(h)];
    Guard g(s);
    return s.Find(key, h) != kNone;
  }
  // 64 bits: a game may hold more than 4 GiB in blocks at once.
  int64_t Bytes() const {
    int64_t total = 0;
    for (const Shard& s : shards_) total += s.bytes.load(std::memory_order_relaxed);
    return total;
  }
  int32_t Blocks() const { return Sum(&Shard::blocks); }

 private:
  static constexpr uintptr_t kEmpty = 0, kTomb = 1;
  static constexpr size_t kNone = ~size_t(0);
  static constexpr int kShardBits = 6;
  static constexpr size_t kFirstCapacity = 16;
  static uint64_t Hash(uintptr_t key) { return uint64_t(key) * 0x9E3779B97F4A7C15ull; }
  static size_t ShardOf(uint64_t h) { return size_t(h >> (64 - kShardBits)); }
  // Written only under the shard's lock; read without it for statistics.
  static void Add(std::atomic<int32_t>& v, int32_t d) {
    v.store(int32_t(uint32_t(v.load(std::memory_order_relaxed)) + uint32_t(d)), std::memory_order_relaxed);
  }

  struct alignas(64) Shard {
    std::atomic<bool> busy{false};
    uintptr_t* table = nullptr;
    size_t cap = 0, used = 0, count = 0;
    std::atomic<int64_t> bytes{0};
    std::atomic<int32_t> blocks{0};

    size_t Slot(uint64_t h) const { return size_t(h >> 16) & (cap - 1); }
    size_t Find(uintptr_t key, uint64_t h) const {
      if (cap == 0) return kNone;
      size_t i = Slot(h);
      while (table[i] != kEmpty) {
        if (table[i] == key) return i;
        i = (i + 1) & (cap - 1);
      }
      return kNone;
    }
    void Grow() {
      size_t oldCap = cap;
      uintptr_t* old = table;
      // Called when live entries and tombstones fill three quarters: doubles when live
      // entries fill half, otherwise the same size, which clears tombstones. A table
      // 25 to 75% full keeps probes short at 11 to 32 bytes per live block.
      // Small at first: every shard is touched before the first line of script runs.
      cap = oldCap == 0 ? kFirstCapacity : (count * 2 > oldCap ? oldCap * 2 : oldCap);
      table = static_cast<uintptr_t*>(std::calloc(cap, sizeof(uintptr_t)));
      if (!table) {
        std::fputs("Fatal Memory Error: Out of Memory!\n", stderr);
        std::_Exit(-1);
      }
      used = 0;
      for (size_t j = 0; j < oldCap; ++j) {
        if (old[j] > kTomb) {
          size_t i = Slot(Hash(old[j]));
          while (table[i] != kEmpty) i = (i + 1) & (cap - 1);
          table[i] = old[j];
          ++used;
        }
      }
      std::free(old);
    }
  };

  class Guard {
   public:
    explicit Guard(Shard& s) : s_(s) {
      while (s_.busy.exchange(true, std::memory_order_acquire)) {
        while (s_.busy.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    ~Guard() { s_.busy.store(false, std::memory_order_release); }

   private:
    Shard& s_;
  };

  int32_t Sum(std::atomic<int32_t> Shard::*field) const {
    uint32_t total = 0;
    for (const Shard& s : shards_) total += uint32_t((s.*field).load(std::memory_order_relaxed));
    return int32_t(total);
  }

  Shard shards_[size_t(1) << kShardBits];
};

LiveSet& Live() {
  static LiveSet* set = new LiveSet();  // never destroyed: exit handlers still free
  return *set;
}

struct Region {
  uintptr_t start;
  size_t length;
};
std::mutex g_regionLock;
Region g_regions[16];
int g_regionCount = 0;

bool InRegion(uintptr_t p, uintptr_t* start) {
  std::lock_guard<std::mutex> lock(g_regionLock);
  for (int i = 0; i < g_regionCount; ++i) {
    if (p >= g_regions[i].start && p - g_regions[i].start < g_regions[i].length) {
      *start = g_regions[i].start;
      return true;
    }
  }
  return false;
}

Header* HeaderOf(const void* p) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeader);
}

[[noreturn]] void OutOfMemory() {
  std::fputs("Fatal Memory Error: Out of Memory!\n", stderr);
  std::fflush(stderr);
  std::_Exit(-1);
}

[[noreturn]] void Corrupt(const char* what, const void* p) {
  std::fprintf(stderr, "MemoryManager: %s at %p\n", what, p);
  std::fflush(stderr);
  std::abort();
}

// The interior-pointer rule, applied only inside memory we own: the word in
// front of p holds the top bit and a back-offset to a live block.
bool IsInterior(const void* p, uint32_t* word) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p), start = 0;
  if (!InRegion(a, &start) || a - start < sizeof(uint32_t)) return false;
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const char*>(p) - 4, 4);
  if (!(w & 0x80000000u) || (w & 0x7FFFFFFFu) >= kInteriorMax) return false;
  uintptr_t base = a - (w & 0x7FFFFFFFu);
  if (!Live().Contains(base)) return false;
  if (word) *word = w;
  return true;
}

struct InstallHandler {
  InstallHandler() { std::set_new_handler([] { OutOfMemory(); }); }
} g_installHandler;

}  // namespace

namespace MemoryManager {

void* TryAlloc(size_t size, const char*, int, bool clear) {
  if (size == 0 || size > MAX_BLOCK) return nullptr;
  // Small blocks are cleared here: the C heap's calloc skips its per-thread
  // cache of freed blocks, which malloc serves most small requests from.
  const bool small = size <= kSmallClear;
  void* raw = clear && !small ? std::calloc(1, size_t(size) + kHeader) : std::malloc(size_t(size) + kHeader);
  if (!raw) return nullptr;
  if (clear && small) std::memset(static_cast<char*>(raw) + kHeader, 0, size);
  Header* h = static_cast<Header*>(raw);
  h->size = uint32_t(size);
  h->guard1 = kGuard1;
  h->guard2 = kGuard2;
  h->spare = 0;
  void* user = static_cast<char*>(raw) + kHeader;
  Live().Insert(reinterpret_cast<uintptr_t>(user), uint32_t(size));
  return user;
}

void* Alloc(size_t size, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  void* user = TryAlloc(size, file, line, clear);
  if (!user) OutOfMemory();
  return user;
}

void Free(void* p) {
  if (!p) return;
  uint32_t size;
  if (Live().Erase(reinterpret_cast<uintptr_t>(p), &size)) {
    Header* h = HeaderOf(p);
    if (h->guard1 != kGuard1 || h->guard2 != kGuard2) Corrupt("block header overwritten", p);
    // Cleared guards make a stale copy of this pointer recognisable.
    h->guard1 = 0;
    h->guard2 = 0;
    std::free(h);
    return;
  }
  uintptr_t start;
  if (InRegion(reinterpret_cast<uintptr_t>(p), &start)) return;  // owned by its region
  // Memory from the C heap directly.
  std::free(p);
}

void* ReAlloc(void* p, size_t newSize, const char* file, int line) {
  if (!p) return newSize == 0 ? nullptr : Alloc(newSize, file, line, true);
  uint32_t old;
  if (Live().Contains(reinterpret_cast<uintptr_t>(p))) {
    Header* h = HeaderOf(p);
    if (h->guard1 != kGuard1 || h->guard2 != kGuard2) Corrupt("block header overwritten", p);
    old = h->size;
    if (old >= newSize) return p;
    if (newSize > MAX_BLOCK) OutOfMemory();
    // Grown by the C heap, in place where the block allows; only the new bytes are cleared.
    uint32_t size = 0;
    Live().Erase(reinterpret_cast<uintptr_t>(p), &size);
    void* raw = std::realloc(h, size_t(newSize) + kHeader);
    if (!raw) OutOfMemory();
    h = static_cast<Header*>(raw);
    h->size = uint32_t(newSize);
    char* user = static_cast<char*>(raw) + kHeader;
    std::memset(user + old, 0, newSize - old);
    Live().Insert(reinterpret_cast<uintptr_t>(user), uint32_t(newSize));
    return user;
  }
  if (!IsInterior(p, &old)) Corrupt("ReAlloc of a pointer the allocator does not own", p);
  // An interior pointer's word has the top bit set: it is large enough for any block.
  if (old >= newSize) return p;
  void* n = Alloc(newSize, file, line, true);
  std::memcpy(n, p, old & 0x7FFFFFFFu);
  Free(p);
  return n;
}

int32_t GetSize(const void* p) {
  if (!p) return 0;
  return int32_t(HeaderOf(p)->size & 0x7FFFFFFFu);
}

bool IsBlock(const void* p) { return p && Live().Contains(reinterpret_cast<uintptr_t>(p)); }

uint32_t GetTag(const void* p) { return HeaderOf(p)->spare; }

void SetTag(void* p, uint32_t tag) { HeaderOf(p)->spare = tag; }

bool IsManaged(const void* p) {
  if (!p) return false;
  if (Live().Contains(reinterpret_cast<uintptr_t>(p))) return true;
  return IsInterior(p, nullptr);
}

STARTUP_CODE void PrintTotal() {
  const int64_t total = Live().Bytes();
  DebugConsole->Output("Total memory used = %lld(0x%08llx) bytes\n", (long long)total, (unsigned long long)total);
}

// The statistic keeps its 32-bit form; the printed total is the full one.
int32_t BytesInUse() { return int32_t(uint32_t(Live().Bytes())); }
int32_t BlockCount() { return Live().Blocks(); }

STARTUP_CODE void RegisterRegion(const void* start, size_t length) {
  std::lock_guard<std::mutex> lock(g_regionLock);
  if (g_regionCount < int(sizeof(g_regions) / sizeof(g_regions[0])))
    g_regions[g_regionCount++] = Region{reinterpret_cast<uintptr_t>(start), length};
}

STARTUP_CODE void UnregisterRegion(const void* start) {
  std::lock_guard<std::mutex> lock(g_regionLock);
  for (int i = 0; i < g_regionCount; ++i) {
    if (g_regions[i].start == reinterpret_cast<uintptr_t>(start)) {
      g_regions[i] = g_regions[--g_regionCount];
      return;
    }
  }
}

}  // namespace MemoryManager

void* Code_AllocBlock(uint32_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void Code_Free(void* p) { MemoryManager::Free(p); }
