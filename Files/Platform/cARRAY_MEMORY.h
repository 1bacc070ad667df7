// A growable array of pointers to memory. Releasing a slot frees the block
// only when the tracked allocator made it; pointers into other memory (names
// inside the loaded asset file, literals) are left alone.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_MEMORY {
  static_assert(std::is_pointer_v<T>, "elements are pointers to memory blocks");

 public:
  cARRAY_MEMORY() : Count(0), Items(nullptr) {}
  // Only globals hold these arrays: this runs at exit, and one never filled
  // calls nothing.
  STARTUP_CODE ~cARRAY_MEMORY() {
    if (Items) setLength(0);
  }
  cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
  cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

  void setLength(int32_t n) {
    if (n < 0) return;
    if (n == 0) {
      if (Items) {
        for (int32_t i = 0; i < Count; ++i) {
          Release(Items[i]);
          Items[i] = nullptr;
        }
        MemoryManager::Free(Items);
      }
      Items = nullptr;
      Count = 0;
      return;
    }
    Items = static_cast<T*>(
        MemoryManager::ReAlloc(Items, uint32_t(n) * sizeof(T), __FILE__, __LINE__));
    Count = n;
  }

  T Get(int32_t i) const { return Items[i]; }
  void Set(int32_t i, T p) { Items[i] = p; }
  T& operator[](int32_t i) { return Items[i]; }

  // Frees a managed block at index and closes the gap; the last slot becomes
  // null and the count stays.
  void Delete(int32_t index) {
    if (!Items || index < 0 || index >= Count) return;
    Release(Items[index]);
    std::memmove(&Items[index], &Items[index + 1], size_t(Count - 1 - index) * sizeof(T));
    Items[Count - 1] = nullptr;
  }

  int32_t Count;
  T* Items;

 private:
  static void Release(T p) {
    if (p && MemoryManager::IsManaged(p)) MemoryManager::Free(const_cast<void*>(static_cast<const void*>(p)));
  }
};
