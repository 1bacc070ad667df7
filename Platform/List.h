// A growable list of pointers that holds each pointer once. Capacity starts
// at 32 and doubles when full; adding is linear because duplicates are refused.
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename T>
class List {
 public:
  List() : Capacity(32), Count(0) {
    Items = static_cast<T**>(
        MemoryManager::Alloc(uint32_t(Capacity) * sizeof(T*), __FILE__, __LINE__, true));
  }
  ~List() {
    MemoryManager::Free(Items);
    Items = nullptr;
    Capacity = 0;
    Count = 0;
  }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Returns the pointer's index, the old one when it is already held.
  int32_t Add(T* item) {
    if (Count == Capacity) {
      Capacity *= 2;
      Items = static_cast<T**>(
          MemoryManager::ReAlloc(Items, uint32_t(Capacity) * sizeof(T*), __FILE__, __LINE__));
    }
    for (int32_t i = 0; i < Count; ++i)
      if (Items[i] == item) return i;
    Items[Count] = item;
    return Count++;
  }

  T* Get(int32_t index) const {
    return (index < 0 || index >= Count) ? nullptr : Items[index];
  }

  // Empties the list and keeps the storage.
  void Reset() { Count = 0; }

  T** Items;
  int32_t Capacity;
  int32_t Count;
};
