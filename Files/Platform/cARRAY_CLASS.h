// A growable array of engine objects that it owns: releasing a slot deletes
// the object. The storage grows to exactly the length asked for and never
// shrinks; slots past a smaller length keep their pointers.
#pragma once
#include <cstdint>
#include <cstring>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_CLASS {
 public:
  cARRAY_CLASS() : Count(0), Items(nullptr) {}
  // Only globals hold these arrays: this runs at exit, and one never filled
  // calls nothing.
  STARTUP_CODE ~cARRAY_CLASS() {
    if (Items) setLength(0);
  }
  cARRAY_CLASS(const cARRAY_CLASS&) = delete;
  cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

  void setLength(int32_t n) {
    if (n == Count || n < 0) return;
    if (n == 0) {
      if (!Items) return;
      for (int32_t i = 0; i < Count; ++i) {
        T* obj = Items[i];
        Items[i] = nullptr;
        delete obj;
      }
      MemoryManager::Free(Items);
      Items = nullptr;
      Count = 0;
      return;
    }
    Items = static_cast<T**>(
        MemoryManager::ReAlloc(Items, uint32_t(n) * sizeof(T*), __FILE__, __LINE__));
    Count = n;
  }

  T* Get(int32_t i) const { return Items[i]; }
  void Set(int32_t i, T* obj) { Items[i] = obj; }
  T*& operator[](int32_t i) { return Items[i]; }

  // Opens a slot at index (0..count) and stores the object there.
  bool Insert(int32_t index, T* obj) {
    if (index < 0 || index > Count) return false;
    int32_t old = Count;
    setLength(old + 1);
    std::memmove(&Items[index + 1], &Items[index], size_t(old - index) * sizeof(T*));
    Items[index] = obj;
    return true;
  }

  // Deletes the object at index and closes the gap; the last slot becomes
  // null and the count stays.
  void Delete(int32_t index) {
    if (!Items || index < 0 || index >= Count) return;
    delete Items[index];
    std::memmove(&Items[index], &Items[index + 1], size_t(Count - 1 - index) * sizeof(T*));
    Items[Count - 1] = nullptr;
  }

  int32_t Count;
  T** Items;
};
