// A table of pointers by index whose indices are never handed out again
// (run-time paths and sprites): pages of 1,024 slots under a directory, a
// page going as soon as every index it covers has been handed out and
// emptied. A game that makes and deletes assets for ever keeps a directory
// entry per 1,024 indices and nothing else, where one slot per index ever
// made grew for as long as it ran.
#pragma once
#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename T>
class CPagedSlots {
 public:
  static constexpr int32_t PAGE_BITS = 10;
  static constexpr int32_t PAGE_SIZE = int32_t(1) << PAGE_BITS;

  // Plain data with no destructor (a table may be a global): the owner calls Clear.
  CPagedSlots() = default;
  CPagedSlots(const CPagedSlots&) = delete;
  CPagedSlots& operator=(const CPagedSlots&) = delete;

  int32_t Count() const { return m_count; }

  // The pointer at i; null for an empty or deleted index or one out of range.
  T* Get(int32_t i) const {
    if (i < 0 || i >= m_count) return nullptr;
    const SPage* p = m_pages[i >> PAGE_BITS];
    return p ? p->items[i & (PAGE_SIZE - 1)] : nullptr;
  }

  // Stores v at i (below Count()); the owner frees what was there.
  void Set(int32_t i, T* v) {
    if (i < 0 || i >= m_count) return;
    SPage*& p = m_pages[i >> PAGE_BITS];
    if (p == nullptr) {
      if (v == nullptr) return;
      p = static_cast<SPage*>(MemoryManager::Alloc(sizeof(SPage), __FILE__, __LINE__, true));
    }
    T*& slot = p->items[i & (PAGE_SIZE - 1)];
    p->live += (v != nullptr ? 1 : 0) - (slot != nullptr ? 1 : 0);
    slot = v;
    DropIfSpent(i >> PAGE_BITS);
  }

  // Count() becomes n (more indices, all empty; fewer forgets the rest, whose
  // pointers the owner has freed).
  void Resize(int32_t n) {
    int32_t pages = n > 0 ? int32_t((int64_t(n) + PAGE_SIZE - 1) >> PAGE_BITS) : 0;
    if (pages > m_pageCapacity) {
      int32_t capacity = m_pageCapacity < 4 ? 8 : m_pageCapacity;
      while (capacity < pages) capacity *= 2;
      m_pages = static_cast<SPage**>(MemoryManager::ReAlloc(m_pages, sizeof(SPage*) * size_t(capacity), __FILE__, __LINE__));
      for (int32_t k = m_pageCapacity; k < capacity; ++k) m_pages[k] = nullptr;
      m_pageCapacity = capacity;
    }
    for (int32_t k = pages; k < m_pageCount; ++k) {
      MemoryManager::Free(m_pages[k]);
      m_pages[k] = nullptr;
    }
    int32_t old = m_pageCount;
    m_pageCount = pages;
    m_count = n;
    // The page that was last may now be whole and empty.
    if (old > 0 && old <= pages) DropIfSpent(old - 1);
  }

  // The next index, empty.
  int32_t Append() {
    Resize(m_count + 1);
    return m_count - 1;
  }

  // Forgets every index (the owner has freed the pointers).
  void Clear() {
    for (int32_t k = 0; k < m_pageCount; ++k) MemoryManager::Free(m_pages[k]);
    MemoryManager::Free(m_pages);
    m_pages = nullptr;
    m_pageCount = m_pageCapacity = m_count = 0;
  }

 private:
  struct SPage {
    int32_t live;
    T* items[PAGE_SIZE];
  };

  // A page all of whose indices are handed out and empty goes.
  void DropIfSpent(int32_t k) {
    SPage* p = m_pages[k];
    if (p != nullptr && p->live == 0 && (int64_t(k) + 1) * PAGE_SIZE <= m_count) {
      MemoryManager::Free(p);
      m_pages[k] = nullptr;
    }
  }

  SPage** m_pages = nullptr;
  int32_t m_pageCount = 0;
  int32_t m_pageCapacity = 0;
  int32_t m_count = 0;
};
