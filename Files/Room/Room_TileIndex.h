// Where a room's tile of a given id sits in its draw-ordered tile array, in
// constant time (a look-up by id used to scan the array from the start).
// A deleted tile stays in the array as a gap until the array is closed up,
// so positions hold until then. Closing up, sorting or removing many tiles at
// once only marks the index stale: the next look-up builds it again.
#pragma once
#include <cstddef>
#include <cstdint>

struct STile;

class CTileIndex {
 public:
  CTileIndex() = default;
  ~CTileIndex() { Free(); }
  CTileIndex(const CTileIndex&) = delete;
  CTileIndex& operator=(const CTileIndex&) = delete;

  static void* operator new(size_t n);
  static void operator delete(void* p);

  // The position of the first tile (not a gap) with that id, or -1.
  int32_t Find(const STile* tiles, int32_t count, int32_t id);
  // The tile at count - 1 was just appended.
  void Added(const STile* tiles, int32_t count);
  // The tile at `position` (of that id) is about to become a gap.
  void Removed(int32_t position, int32_t id);
  // The tiles moved: built again at the next look-up.
  void Stale() { m_valid = false; }
  void Free();

 private:
  void Build(const STile* tiles, int32_t count);
  int32_t Probe(int32_t id) const;  // the table entry holding id, or the empty one where it would go
  void Insert(int32_t id, int32_t slot);
  void Erase(int32_t at);

  int32_t* m_ids = nullptr;    // open addressing by id; m_slots -1 is empty
  int32_t* m_slots = nullptr;
  uint32_t m_mask = 0;
  int32_t m_shift = 32;
  int32_t m_capacity = 0;      // positions the table has room for
  int32_t m_count = 0;         // positions (tiles and gaps) the index knows
  bool m_valid = false;
  bool m_duplicates = false;   // two tiles share an id: removals rebuild
};
