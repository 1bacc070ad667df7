// A growable array of pointers it does not own: clearing only nulls them.
#pragma once
#include <cstdint>
#include <cstring>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_CLASS_NO_DELETE {
 public:
  cARRAY_CLASS_NO_DELETE() : Count(0), Items(nullptr) {}
  ~cARRAY_CLASS_NO_DELETE() { setLength(0); }
  cARRAY_CLASS_NO_DELETE(const cARRAY_CLASS_NO_DELETE&) = delete;
  cARRAY_CLASS_NO_DELETE& operator=(const cARRAY_CLASS_NO_DELETE&) = delete;

  void setLength(int32_t n) {
    if (n < 0) return;
    if (n == 0) {
      if (Items) {
        for (int32_t i = 0; i < Count; ++i) Items[i] = nullptr;
        MemoryManager::Free(Items);
      }
      Items = nullptr;
      Count = 0;
      return;
    }
    Items = static_cast<T**>(
        MemoryManager::ReAlloc(Items, uint32_t(n) * sizeof(T*), __FILE__, __LINE__));
    Count = n;
  }

  T* Get(int32_t i) const { return Items[i]; }
  void Set(int32_t i, T* p) { Items[i] = p; }
  T*& operator[](int32_t i) { return Items[i]; }

  // Closes the gap at index; the last slot becomes null and the count stays.
  void Delete(int32_t index) {
    if (!Items || index < 0 || index >= Count) return;
    std::memmove(&Items[index], &Items[index + 1], size_t(Count - 1 - index) * sizeof(T*));
    Items[Count - 1] = nullptr;
  }

  int32_t Count;
  T** Items;
};
