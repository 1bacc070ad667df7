// A table of assets by index, each with the name it was made with (paths,
// backgrounds, fonts): a CPagedSlots of {asset, name} records, so deleted
// indices are never handed out again and the pages of deleted ones go. The
// table owns the assets (freed with Release) and copies of the names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/PagedSlots.h"

template <typename T>
struct SDeleteAsset {
  void operator()(T* asset) const { delete asset; }
};

template <typename T, typename Release = SDeleteAsset<T>>
class CNamedSlots {
 public:
  // Plain data with no destructor (a table may be a global): the owner calls FreeAll.
  CNamedSlots() = default;
  CNamedSlots(const CNamedSlots&) = delete;
  CNamedSlots& operator=(const CNamedSlots&) = delete;

  int32_t Count() const { return m_slots.Count(); }
  bool Exists(int32_t i) const { return m_slots.Get(i) != nullptr; }

  // The asset at i; null for an empty or deleted index or one out of range.
  T* Get(int32_t i) const {
    const SSlot* slot = m_slots.Get(i);
    return slot != nullptr ? slot->asset : nullptr;
  }

  // The name of the asset at i; null for an empty index or an asset put there unnamed.
  const char* Name(int32_t i) const {
    const SSlot* slot = m_slots.Get(i);
    return slot != nullptr ? slot->name : nullptr;
  }

  // The first index with that name, or -1.
  int32_t Find(const char* name) const {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Count(); ++i) {
      const char* n = Name(i);
      if (n != nullptr && strcmp(n, name) == 0) return i;
    }
    return -1;
  }

  // Puts the asset at i (below Count()) with a copy of `name` (or none),
  // freeing what was there.
  void Put(int32_t i, T* asset, const char* name = nullptr) {
    if (i < 0 || i >= Count()) return;
    Free(i);
    auto* slot = static_cast<SSlot*>(MemoryManager::Alloc(sizeof(SSlot), __FILE__, __LINE__, true));
    slot->asset = asset;
    slot->name = name != nullptr ? Copy(name) : nullptr;
    m_slots.Set(i, slot);
  }

  // The asset at i becomes `asset`, its name kept; an empty index takes it unnamed.
  void Replace(int32_t i, T* asset) {
    SSlot* slot = m_slots.Get(i);
    if (slot == nullptr) {
      Put(i, asset);
      return;
    }
    Release()(slot->asset);
    slot->asset = asset;
  }

  // A new index at the end holding the asset, named the prefix and the index ("__newpath3").
  int32_t Append(T* asset, const char* prefix) {
    int32_t i = m_slots.Append();
    char name[64];
    snprintf(name, sizeof name, "%s%d", prefix, i);
    Put(i, asset, name);
    return i;
  }

  // Frees the asset at i and its name; the index is not handed out again.
  void Free(int32_t i) {
    SSlot* slot = m_slots.Get(i);
    if (slot == nullptr) return;
    m_slots.Set(i, nullptr);
    Release()(slot->asset);
    MemoryManager::Free(slot->name);
    MemoryManager::Free(slot);
  }

  // Takes back the index Append made last: the next Append hands it out again.
  void DropLast() {
    int32_t last = Count() - 1;
    if (last < 0) return;
    Free(last);
    m_slots.Resize(last);
  }

  // Count() becomes n: more indices, all empty; fewer frees the rest.
  void Resize(int32_t n) {
    for (int32_t i = n < 0 ? 0 : n; i < Count(); ++i) Free(i);
    m_slots.Resize(n);
  }

  // Frees every asset and name and forgets every index.
  void FreeAll() {
    for (int32_t i = 0; i < Count(); ++i) Free(i);
    m_slots.Clear();
  }

 private:
  struct SSlot {
    T* asset;
    char* name;
  };

  static char* Copy(const char* text) {
    size_t n = strlen(text);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    memcpy(copy, text, n + 1);
    return copy;
  }

  CPagedSlots<SSlot> m_slots;
};
