// Growing tables one entry at a time.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

// Room for one more record in an array of count records: grown by half again
// (at least 10), so a game adding entry after entry does not copy the whole
// array each time.
template <typename T>
void Table_GrowForOne(T** items, int32_t count, int32_t* capacity) {
  if (count < *capacity) return;
  *capacity += std::max(10, *capacity / 2);
  *items = static_cast<T*>(MEM_REALLOC(*items, sizeof(T) * size_t(*capacity)));
}
