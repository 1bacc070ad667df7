#include "Platform/NameIndex.h"

#include <cstring>

#include "Files/Support/CRC32.h"
#include "Platform/MemoryManager.h"

// The slot holding the name, or the empty slot where it belongs.
int32_t CNameIndex::Probe(const char* name, uint32_t hash) const {
  const uint32_t mask = uint32_t(m_capacity - 1);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const SSlot& s = m_slots[i];
    if (s.entry < 0 || (s.hash == hash && strcmp(m_nameOf(m_context, s.entry), name) == 0)) return int32_t(i);
  }
}

void CNameIndex::Grow() {
  SSlot* old = m_slots;
  const int32_t oldCapacity = m_capacity;
  m_capacity = m_capacity == 0 ? 64 : m_capacity * 2;
  m_slots = static_cast<SSlot*>(MEM_ALLOC_RAW(sizeof(SSlot) * size_t(m_capacity)));
  for (int32_t i = 0; i < m_capacity; ++i) m_slots[i].entry = -1;
  // Names are unique in the old array, so each one only needs a free slot.
  const uint32_t mask = uint32_t(m_capacity - 1);
  for (int32_t k = 0; k < oldCapacity; ++k) {
    if (old[k].entry < 0) continue;
    uint32_t i = old[k].hash & mask;
    while (m_slots[i].entry >= 0) i = (i + 1) & mask;
    m_slots[i] = old[k];
  }
  MEM_FREE(old);
}

void CNameIndex::Add(int32_t entry, bool newestWins) {
  const char* name = m_nameOf(m_context, entry);
  if (name == nullptr || entry < 0) return;
  // At most half full, so probes stay short.
  if (2 * (m_used + 1) > m_capacity) Grow();
  const uint32_t hash = CRC32_String(name);
  SSlot& s = m_slots[Probe(name, hash)];
  if (s.entry < 0) {
    ++m_used;
  } else if (!newestWins) {
    return;
  }
  s = SSlot{entry, hash};
}

int32_t CNameIndex::Find(const char* name) const {
  if (name == nullptr || m_used == 0) return -1;
  return m_slots[Probe(name, CRC32_String(name))].entry;
}

void CNameIndex::Clear() {
  MEM_FREE(m_slots);
  m_slots = nullptr;
  m_capacity = m_used = 0;
}
