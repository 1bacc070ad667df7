// A growable array of plain records; nothing in it is ever destroyed.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_STRUCTURE {
  static_assert(std::is_trivially_copyable_v<T>, "records are moved bytewise");

 public:
  cARRAY_STRUCTURE() : Count(0), Items(nullptr) {}
  // Only globals hold these arrays: this runs at exit, and one never filled
  // calls nothing.
  STARTUP_CODE ~cARRAY_STRUCTURE() {
    if (Items) setLength(0);
  }
  cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
  cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

  void setLength(int32_t n) {
    if (n < 0) return;
    if (n == 0) {
      MemoryManager::Free(Items);
      Items = nullptr;
      Count = 0;
      return;
    }
    Items = static_cast<T*>(
        MemoryManager::ReAlloc(Items, uint32_t(n) * sizeof(T), __FILE__, __LINE__));
    Count = n;
  }

  T& Get(int32_t i) { return Items[i]; }
  void Set(int32_t i, const T& v) { Items[i] = v; }
  T& operator[](int32_t i) { return Items[i]; }

  // Closes the gap at index; the last record is zeroed and the count stays.
  void Delete(int32_t index) {
    if (!Items || index < 0 || index >= Count) return;
    std::memmove(&Items[index], &Items[index + 1], size_t(Count - 1 - index) * sizeof(T));
    std::memset(static_cast<void*>(&Items[Count - 1]), 0, sizeof(T));
  }

  int32_t Count;
  T* Items;
};
