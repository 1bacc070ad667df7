#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Files/Debug/Debug_Console.h"

namespace {

constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr uint32_t kHeader = 16;
constexpr uint32_t kInteriorMax = 8192;

struct Header {
  uint32_t size;
  uint32_t guard1;
  uint32_t guard2;
  uint32_t spare;
};
static_assert(sizeof(Header) == kHeader, "block header is 16 bytes");

std::atomic<int32_t> g_bytes{0};
std::atomic<int32_t> g_blocks{0};

// Live user addresses. Ownership is decided here, so that nothing ever reads
// the bytes in front of a pointer the engine did not hand out.
class LiveSet {
 public:
  void Insert(uintptr_t key) {
    std::lock_guard<std::mutex> lock(m_);
    if ((used_ + 1) * 2 > cap_) Grow();
    size_t i = Slot(key);
    while (table_[i] > kTomb) i = (i + 1) & (cap_ - 1);
    if (table_[i] == kEmpty) ++used_;
    table_[i] = key;
    ++count_;
  }
  bool Erase(uintptr_t key) {
    std::lock_guard<std::mutex> lock(m_);
    size_t i = Find(key);
    if (i == kNone) return false;
    table_[i] = kTomb;
    --count_;
    return true;
  }
  bool Contains(uintptr_t key) {
    std::lock_guard<std::mutex> lock(m_);
    return Find(key) != kNone;
  }

 private:
  static constexpr uintptr_t kEmpty = 0, kTomb = 1;
  static constexpr size_t kNone = ~size_t(0);
  size_t Slot(uintptr_t key) const {
    uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 20) & (cap_ - 1);
  }
  size_t Find(uintptr_t key) const {
    if (cap_ == 0) return kNone;
    size_t i = Slot(key);
    while (table_[i] != kEmpty) {
      if (table_[i] == key) return i;
      i = (i + 1) & (cap_ - 1);
    }
    return kNone;
  }
  void Grow() {
    size_t oldCap = cap_;
    uintptr_t* old = table_;
    cap_ = oldCap == 0 ? 1024 : (count_ * 4 > oldCap ? oldCap * 2 : oldCap);
    table_ = static_cast<uintptr_t*>(std::calloc(cap_, sizeof(uintptr_t)));
    if (!table_) {
      std::fputs("Fatal Memory Error: Out of Memory!\n", stderr);
      std::_Exit(-1);
    }
    used_ = 0;
    for (size_t j = 0; j < oldCap; ++j) {
      if (old[j] > kTomb) {
        size_t i = Slot(old[j]);
        while (table_[i] != kEmpty) i = (i + 1) & (cap_ - 1);
        table_[i] = old[j];
        ++used_;
      }
    }
    std::free(old);
  }
  std::mutex m_;
  uintptr_t* table_ = nullptr;
  size_t cap_ = 0, used_ = 0, count_ = 0;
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

void* Alloc(uint32_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  void* raw = clear ? std::calloc(1, size_t(size) + kHeader) : std::malloc(size_t(size) + kHeader);
  if (!raw) OutOfMemory();
  Header* h = static_cast<Header*>(raw);
  h->size = size;
  h->guard1 = kGuard1;
  h->guard2 = kGuard2;
  h->spare = 0;
  g_bytes.fetch_add(int32_t(size), std::memory_order_relaxed);
  g_blocks.fetch_add(1, std::memory_order_relaxed);
  void* user = static_cast<char*>(raw) + kHeader;
  Live().Insert(reinterpret_cast<uintptr_t>(user));
  return user;
}

void Free(void* p) {
  if (!p) return;
  if (Live().Erase(reinterpret_cast<uintptr_t>(p))) {
    Header* h = HeaderOf(p);
    if (h->guard1 != kGuard1 || h->guard2 != kGuard2) Corrupt("block header overwritten", p);
    g_bytes.fetch_sub(int32_t(h->size & 0x7FFFFFFFu), std::memory_order_relaxed);
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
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

void* ReAlloc(void* p, uint32_t newSize, const char* file, int line) {
  if (!p) return newSize == 0 ? nullptr : Alloc(newSize, file, line, true);
  uint32_t old;
  if (Live().Contains(reinterpret_cast<uintptr_t>(p))) {
    Header* h = HeaderOf(p);
    if (h->guard1 != kGuard1 || h->guard2 != kGuard2) Corrupt("block header overwritten", p);
    old = h->size;
  } else if (!IsInterior(p, &old)) {
    Corrupt("ReAlloc of a pointer the allocator does not own", p);
  }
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

bool IsManaged(const void* p) {
  if (!p) return false;
  if (Live().Contains(reinterpret_cast<uintptr_t>(p))) return true;
  return IsInterior(p, nullptr);
}

void PrintTotal() {
  int32_t total = g_bytes.load();
  DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", total, (unsigned long)(uint32_t)total);
}

int32_t BytesInUse() { return g_bytes.load(); }
int32_t BlockCount() { return g_blocks.load(); }

void RegisterRegion(const void* start, size_t length) {
  std::lock_guard<std::mutex> lock(g_regionLock);
  if (g_regionCount < int(sizeof(g_regions) / sizeof(g_regions[0])))
    g_regions[g_regionCount++] = Region{reinterpret_cast<uintptr_t>(start), length};
}

void UnregisterRegion(const void* start) {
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
