/*
 * Maps a tile id to its array position through an open-addressing hash table kept in two parallel
 * arrays. Build fills the table from the whole tile array; after that Added and Removed patch it
 * one tile at a time, and a change they cannot patch clears m_valid. Find rebuilds a stale table
 * and checks each hit against the tile array before returning it.
 */
#include "Files/Room/Room_TileIndex.h"

#include "Files/Room/Room_Class.h"
#include "Platform/MemoryManager.h"

void* CTileIndex::operator new(size_t n) { return MEM_ALLOC(n); }
void CTileIndex::operator delete(void* p) { MEM_FREE(p); }

void CTileIndex::Free() {
  MEM_FREE(m_ids);
  MEM_FREE(m_slots);
  m_ids = m_slots = nullptr;
  m_mask = 0;
  m_shift = 32;
  m_capacity = m_count = 0;
  m_valid = m_duplicates = false;
}

int32_t CTileIndex::Probe(int32_t id) const {
  // The multiply scatters neighbouring ids and the shift keeps the top bits as the index. The walk
  // ends because the table is at most half full. Callers check m_valid first, since Free leaves no
  // arrays to probe.
  uint32_t at = (uint32_t(id) * 0x9E3779B1u) >> m_shift;
  while (m_slots[at] >= 0 && m_ids[at] != id) at = (at + 1) & m_mask;
  return int32_t(at);
}

void CTileIndex::Insert(int32_t id, int32_t slot) {
  int32_t at = Probe(id);
  if (m_slots[at] >= 0) {
    // The earlier tile of the id stays the one found.
    m_duplicates = true;
    return;
  }
  m_ids[at] = id;
  m_slots[at] = slot;
}

// Linear probing's deletion: later entries of the run move back into the gap.
void CTileIndex::Erase(int32_t at) {
  uint32_t gap = uint32_t(at);
  for (uint32_t i = (gap + 1) & m_mask; m_slots[i] >= 0; i = (i + 1) & m_mask) {
    // With the gap at 4, an entry at 5 whose home is 3 moves (2 >= 1); one whose home is 5 stays
    // (0 < 1).
    uint32_t home = (uint32_t(m_ids[i]) * 0x9E3779B1u) >> m_shift;
    // The entry may fill the gap when its home is not between the gap and it.
    if (((i - home) & m_mask) >= ((i - gap) & m_mask)) {
      m_ids[gap] = m_ids[i];
      m_slots[gap] = m_slots[i];
      gap = i;
    }
  }
  m_slots[gap] = -1;
}

void CTileIndex::Build(const STile* tiles, int32_t count) {
  Free();
  m_capacity = count < 8 ? 16 : count * 2;
  // Eight tiles give capacity 16, 5 bits, 32 entries and a shift of 27.
  int32_t bits = 1;
  while ((int64_t(1) << bits) < int64_t(m_capacity) * 2) ++bits;
  m_mask = (uint32_t(1) << bits) - 1;
  m_shift = 32 - bits;
  m_ids = MemoryManager::AllocArray<int32_t>(size_t(m_mask) + 1);
  m_slots = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * (size_t(m_mask) + 1)));
  for (uint32_t i = 0; i <= m_mask; ++i) m_slots[i] = -1;
  for (int32_t i = 0; i < count; ++i)
    if (!tiles[i].deleted) Insert(tiles[i].id, i);
  m_count = count;
  m_valid = true;
}

void CTileIndex::Added(const STile* tiles, int32_t count) {
  if (!m_valid) return;
  if (m_count + 1 != count || m_count == m_capacity) {
    m_valid = false;
    return;
  }
  Insert(tiles[count - 1].id, m_count);
  m_count = count;
}

void CTileIndex::Removed(int32_t position, int32_t id) {
  if (!m_valid) return;
  // With duplicates, erasing one entry would hide the other tile of that id, so the index goes
  // stale instead.
  int32_t at = m_duplicates ? -1 : Probe(id);
  int32_t slot = at >= 0 ? m_slots[at] : -1;
  if (slot != position) {
    m_valid = false;
    return;
  }
  // m_count stays as it is, because the gap still takes up a position.
  Erase(at);
}

int32_t CTileIndex::Find(const STile* tiles, int32_t count, int32_t id) {
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    if (!m_valid || m_count != count) Build(tiles, count);
    int32_t position = m_slots[Probe(id)];
    if (position < 0) return -1;
    if (position < count && tiles[position].id == id && !tiles[position].deleted) return position;
    m_valid = false;  // the array changed behind the index
  }
  for (int32_t i = 0; i < count; ++i)
    if (tiles[i].id == id && !tiles[i].deleted) return i;
  return -1;
}
