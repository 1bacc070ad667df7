// Growing tables one entry at a time, and the free slots of a slot table.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

// How a table grows when full: by its size over `divisor` (2: by half again,
// 1: doubled), and at least `minimum` records, so a game adding entry after
// entry does not copy the whole array each time; never past `maximum` (the
// caller refuses an entry at the maximum).
struct STableGrowth {
  int32_t minimum = 10;
  int32_t divisor = 2;
  int32_t maximum = INT32_MAX;
};

// Room for one more record in an array of count records.
template <typename T>
void Table_GrowForOne(T** items, int32_t count, int32_t* capacity, STableGrowth growth = {}) {
  if (count < *capacity) return;
  *capacity += std::min(std::max(growth.minimum, *capacity / growth.divisor), growth.maximum - *capacity);
  *items = static_cast<T*>(MEM_REALLOC(*items, sizeof(T) * size_t(*capacity)));
}

// The free slots of a slot table, lowest first: a table that hands out the
// lowest free slot keeps its freed indices here instead of scanning from 0 on
// every create (which made filling a table grow with the square of its size).
// A binary min-heap of indices in a tracked block. Plain data (zero is empty),
// so it can sit in records that are cleared with memset; its owner calls
// Clear when the table goes.
//
// The slot taken last leaves the heap's root vacant until the next call: a
// game that makes and destroys one thing again and again (a map made and
// dropped every step) pushes that slot straight back into the root, with no
// sifting down and up through the whole heap each time.
struct SFreeSlots {
  // A slot just freed; each free slot is pushed once.
  void Push(int32_t index) {
    if (m_vacantRoot) {
      if ((m_count < 2 || index <= m_heap[1]) && (m_count < 3 || index <= m_heap[2])) {
        m_heap[0] = index;
        m_vacantRoot = false;
        return;
      }
      FillRoot();
    }
    if (m_count == m_capacity) {
      m_capacity = m_capacity < 16 ? 16 : m_capacity * 2;
      m_heap = static_cast<int32_t*>(MEM_REALLOC(m_heap, sizeof(int32_t) * size_t(m_capacity)));
    }
    int32_t at = m_count++;
    while (at > 0 && m_heap[(at - 1) / 2] > index) {
      m_heap[at] = m_heap[(at - 1) / 2];
      at = (at - 1) / 2;
    }
    m_heap[at] = index;
  }

  // The lowest free slot, taken; -1 when none is free.
  int32_t PopLowest() {
    if (m_vacantRoot) FillRoot();
    if (m_count == 0) return -1;
    int32_t lowest = m_heap[0];
    if (m_count == 1) m_count = 0;
    else m_vacantRoot = true;
    return lowest;
  }

  // Every slot forgotten (the table itself was emptied).
  void Clear() {
    MEM_FREE(m_heap);
    m_heap = nullptr;
    m_count = m_capacity = 0;
    m_vacantRoot = false;
  }

  int32_t Count() const { return m_vacantRoot ? m_count - 1 : m_count; }

  int32_t* m_heap;
  int32_t m_count, m_capacity;  // m_count includes a vacant root
  bool m_vacantRoot;

 private:
  // The last entry moves into the vacant root and sifts down.
  void FillRoot() {
    m_vacantRoot = false;
    int32_t last = m_heap[--m_count], at = 0;
    if (m_count == 0) return;
    for (;;) {
      int32_t child = 2 * at + 1;
      if (child >= m_count) break;
      if (child + 1 < m_count && m_heap[child + 1] < m_heap[child]) ++child;
      if (m_heap[child] >= last) break;
      m_heap[at] = m_heap[child];
      at = child;
    }
    m_heap[at] = last;
  }
};

// A slot for a new entry of a slot table whose `count` slots have been handed
// out: the lowest freed one, else the next at the end. The array grows as
// `growth` says; its new slots come zeroed from the tracked allocator, so a
// table read up to its capacity finds them empty. The caller fills the slot.
template <typename T>
int32_t Table_TakeSlot(T** items, int32_t* count, int32_t* capacity, SFreeSlots* free, STableGrowth growth = {}) {
  int32_t id = free->PopLowest();
  if (id >= 0) return id;
  Table_GrowForOne(items, *count, capacity, growth);
  return (*count)++;
}
