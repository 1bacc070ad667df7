/*
 * Keeps the pairs in two parallel unordered arrays and, beside them, three indexes over storage
 * positions: a least-first heap, a greatest-first heap and a hash of the values. The indexes hold
 * positions, not pointers, so growing the arrays leaves them valid, but a pair that is added,
 * moved or removed must be followed in all three. Select and FindValue answer from an index when
 * the current precision allows it and walk the arrays otherwise. The indexes are kept up even
 * while unused, so they serve again once the last inexact entry is gone. Rebuild makes them anew
 * after a wholesale fill.
 */
#include "Files/Support/DS_Priority.h"

#include <cstring>

CDS_Priority::~CDS_Priority() { Clear(); }

// --- The value index

namespace {

// Values the index holds: the only kinds DsValue_Compare ever finds equal.
bool Indexable(const ScriptValue* v) { return v->kind == VALUE_REAL || (v->kind == VALUE_STRING && v->str); }

// Equal under exact comparison gives equal hashes: reals by the single the
// comparison narrows them to (one zero), strings by their bytes.
uint32_t HashOf(const ScriptValue* v) {
  uint32_t h = 2166136261u;
  if (v->kind == VALUE_REAL) {
    uint32_t bits = 0;
    float f = DsValue_ToSingle(v->real);
    // Turns negative zero into positive zero: the two compare equal but differ in their bits, and
    // would otherwise hash to different slots.
    if (f == 0) f = 0;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 16777619u;
  } else {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(v->str); *c; ++c) h = (h ^ *c) * 16777619u;
    h = (h ^ 0x5Au) * 16777619u;
  }
  // Folds the high bits into the low ones, since Slot keeps just the low bits.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

}  // namespace

// The capacity is a power of two, so the mask keeps the low bits: with 16 slots, a hash ending in
// hex 2B goes to slot 11.
uint32_t CDS_Priority::Slot(const ScriptValue* v) const { return HashOf(v) & uint32_t(m_indexCapacity - 1); }

// The index slot holding `position` (whose value is indexed), or -1.
int32_t CDS_Priority::IndexFind(int32_t position) const {
  if (m_indexCapacity == 0) return -1;
  uint32_t mask = uint32_t(m_indexCapacity - 1);
  // At most half the slots are filled, so the probe meets either the entry or an empty slot and
  // the loop ends.
  for (uint32_t k = Slot(&m_values[position]);; k = (k + 1) & mask) {
    if (m_index[k] == position) return int32_t(k);
    if (m_index[k] < 0) return -1;
  }
}

void CDS_Priority::IndexInsert(int32_t position) {
  if (!Indexable(&m_values[position])) return;
  // Keeps at least half the slots empty: the first value makes 16 slots, the ninth (9 * 2 = 18 >
  // 16) makes 32. The old table is dropped uncopied because IndexBuild refills it from storage.
  // Added calls this before counting the new pair, so the build leaves `position` out and it goes
  // in just once, below.
  if (int64_t(m_indexed + 1) * 2 > m_indexCapacity) {
    int32_t grown = m_indexCapacity < 16 ? 16 : m_indexCapacity * 2;
    MEM_FREE(m_index);
    m_index = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(grown)));
    m_indexCapacity = grown;
    IndexBuild();
  }
  uint32_t mask = uint32_t(m_indexCapacity - 1);
  uint32_t k = Slot(&m_values[position]);
  while (m_index[k] >= 0) k = (k + 1) & mask;
  m_index[k] = position;
  ++m_indexed;
}

// Removes the entry and closes the gap, so every probe run stays unbroken.
void CDS_Priority::IndexErase(int32_t position) {
  if (!Indexable(&m_values[position])) return;
  int32_t found = IndexFind(position);
  if (found < 0) return;
  uint32_t mask = uint32_t(m_indexCapacity - 1);
  uint32_t hole = uint32_t(found);
  for (uint32_t j = (hole + 1) & mask; m_index[j] >= 0; j = (j + 1) & mask) {
    uint32_t home = Slot(&m_values[m_index[j]]);
    // An entry stays if its home slot lies after the hole and up to j, going round the end;
    // otherwise a probe from its home would stop at the hole and miss it. With the hole at 3 and j
    // at 5, home 4 stays and home 2 moves into slot 3.
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    m_index[hole] = m_index[j];
    hole = j;
  }
  m_index[hole] = -1;
  --m_indexed;
}

// The value at `from` is about to move to `to`: its entry follows.
void CDS_Priority::IndexMove(int32_t from, int32_t to) {
  // The hash does not depend on the position, so the entry keeps its slot and only the number in
  // it changes. The lookup reads the value at `from`, hence the call before the storage moves.
  if (!Indexable(&m_values[from])) return;
  int32_t k = IndexFind(from);
  if (k >= 0) m_index[k] = to;
}

// Fills the index (of its current capacity) from the storage.
void CDS_Priority::IndexBuild() {
  for (int32_t k = 0; k < m_indexCapacity; ++k) m_index[k] = -1;
  m_indexed = 0;
  uint32_t mask = uint32_t(m_indexCapacity - 1);
  for (int32_t i = 0; i < m_count; ++i) {
    if (!Indexable(&m_values[i])) continue;
    uint32_t k = Slot(&m_values[i]);
    while (m_index[k] >= 0) k = (k + 1) & mask;
    m_index[k] = i;
    ++m_indexed;
  }
}

void CDS_Priority::FreeIndex() {
  MEM_FREE(m_index);
  m_index = nullptr;
  m_indexCapacity = 0;
  m_indexed = 0;
  m_inexactValues = 0;
  m_inexactValuesPrecision = -1;
}

// Equality with `value` is exact against every stored value: a string, or a
// real taken exactly while every stored real is.
bool CDS_Priority::IndexUsable(const ScriptValue* value) {
  if (value->kind == VALUE_STRING) return value->str != nullptr;
  if (value->kind != VALUE_REAL || !DsValue_OrdersExactly(value)) return false;
  // A count made at another precision says nothing about this one, so a full pass makes it again.
  // While the precision holds, Added and RemoveAt keep it current.
  if (m_inexactValuesPrecision != DsValue_GetPrecision()) {
    m_inexactValues = 0;
    for (int32_t i = 0; i < m_count; ++i)
      m_inexactValues += m_values[i].kind == VALUE_REAL && !DsValue_OrdersExactly(&m_values[i]) ? 1 : 0;
    m_inexactValuesPrecision = DsValue_GetPrecision();
  }
  return m_inexactValues == 0;
}

// --- The heaps

bool CDS_Priority::Before(int32_t h, int32_t a, int32_t b) const {
  // The position breaks ties, so no two entries rank equal and the root is the one the walk in
  // Select would find. Priorities 4, 7, 4 put position 0 at the root of heap 0 and position 1 at
  // the root of heap 1.
  int32_t c = DsValue_CompareExact(&m_priorities[a], &m_priorities[b]);
  if (c != 0) return h == 0 ? c < 0 : c > 0;
  return a < b;
}

// Writes both directions together, so m_at stays the inverse of m_heap; HeapRemove and Reorder
// start from m_at and would otherwise sift the wrong node.
void CDS_Priority::Place(int32_t h, int32_t at, int32_t position) {
  m_heap[h][at] = position;
  m_at[h][position] = at;
}

void CDS_Priority::SiftUp(int32_t h, int32_t at) {
  int32_t position = m_heap[h][at];
  while (at > 0) {
    int32_t parent = (at - 1) / 2;
    if (!Before(h, position, m_heap[h][parent])) break;
    Place(h, at, m_heap[h][parent]);
    at = parent;
  }
  Place(h, at, position);
}

void CDS_Priority::SiftDown(int32_t h, int32_t at) {
  int32_t position = m_heap[h][at];
  for (;;) {
    int32_t child = 2 * at + 1;
    if (child >= m_count) break;
    if (child + 1 < m_count && Before(h, m_heap[h][child + 1], m_heap[h][child])) ++child;
    if (!Before(h, m_heap[h][child], position)) break;
    Place(h, at, m_heap[h][child]);
    at = child;
  }
  Place(h, at, position);
}

bool CDS_Priority::HeapReserve(int32_t n) {
  if (n <= m_heapCapacity) return true;
  // Doubles from 16, so 17 positions take 32. Above 2^29 it takes n itself, because doubling could
  // pass the int32 range.
  int32_t grown = m_heapCapacity < 16 ? 16 : m_heapCapacity;
  while (grown < n) grown = grown > (1 << 29) ? n : grown * 2;
  for (int32_t h = 0; h < 2; ++h) {
    m_heap[h] = static_cast<int32_t*>(MEM_REALLOC(m_heap[h], sizeof(int32_t) * size_t(grown)));
    m_at[h] = static_cast<int32_t*>(MEM_REALLOC(m_at[h], sizeof(int32_t) * size_t(grown)));
  }
  m_heapCapacity = grown;
  return true;
}

void CDS_Priority::FreeHeaps() {
  for (int32_t h = 0; h < 2; ++h) {
    MEM_FREE(m_heap[h]);
    MEM_FREE(m_at[h]);
    m_heap[h] = nullptr;
    m_at[h] = nullptr;
  }
  m_heapCapacity = 0;
}

// The newest position (m_count - 1) joins both heaps.
void CDS_Priority::HeapPush(int32_t position) {
  for (int32_t h = 0; h < 2; ++h) {
    Place(h, position, position);
    SiftUp(h, position);
  }
}

// Called before the storage shrinks: m_count still counts the position.
void CDS_Priority::HeapRemove(int32_t position) {
  int32_t last = m_count - 1;
  for (int32_t h = 0; h < 2; ++h) {
    int32_t at = m_at[h][position];
    int32_t moved = m_heap[h][last];
    --m_count;  // the heaps' length while sifting
    if (at != last) {
      // The heap's last leaf fills the gap. It may come from another branch and so rank before its
      // new parent as well as after its new children: both sifts are tried, and at most one moves
      // it.
      Place(h, at, moved);
      SiftDown(h, at);
      SiftUp(h, m_at[h][moved]);
    }
    ++m_count;
  }
}

// The priority at `position` changed: it moves up or down in both heaps.
void CDS_Priority::Reorder(int32_t position) {
  for (int32_t h = 0; h < 2; ++h) {
    // The place is read from m_at again for the second sift, since the first may have changed it.
    SiftUp(h, m_at[h][position]);
    SiftDown(h, m_at[h][position]);
  }
}

int32_t CDS_Priority::CountInexact() const {
  int32_t n = 0;
  for (int32_t i = 0; i < m_count; ++i) n += DsValue_OrdersExactly(&m_priorities[i]) ? 0 : 1;
  return n;
}

void CDS_Priority::Rebuild() {
  if (!HeapReserve(m_count)) return;
  int32_t count = m_count;
  m_count = 0;
  while (m_count < count) HeapPush(m_count++);
  // No precision matches the mark, so the next Select counts the inexact priorities of the new
  // contents.
  m_inexactPrecision = -1;
  // Room for twice the pairs plus 2, as a power of two: 20 pairs ask for 42 slots and get 64.
  int32_t size = 16;
  while (size < int64_t(m_count) * 2 + 2) size *= 2;
  MEM_FREE(m_index);
  m_index = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(size)));
  m_indexCapacity = size;
  IndexBuild();
  m_inexactValuesPrecision = -1;
}

// --- The queue

void CDS_Priority::Add(const ScriptValue* value, const ScriptValue* priority) {
  if (m_count >= m_valueCapacity) {
    // Hold copies while growing: either argument may point into this queue's storage.
    ScriptValue held[2];
    std::memset(static_cast<void*>(held), 0, sizeof held);
    Value_Copy(&held[0], value);
    Value_Copy(&held[1], priority);
    int32_t grown = m_count + 16;
    if (DsStorage_Grow(&m_values, grown) && DsStorage_Grow(&m_priorities, grown)) {
      m_valueCapacity = grown;
      m_priorityCapacity = grown;
      DsSlot_Store(&m_values[m_count], &held[0]);
      DsSlot_Store(&m_priorities[m_count], &held[1]);
      Added();
    }
    Value_Free(&held[0]);
    Value_Free(&held[1]);
    return;
  }
  DsSlot_Store(&m_values[m_count], value);
  DsSlot_Store(&m_priorities[m_count], priority);
  Added();
}

// The pair just stored at m_count joins the heaps.
void CDS_Priority::Added() {
  if (!HeapReserve(m_count + 1)) return;
  // Both inexact counts are raised only while they belong to the current precision; a stale one is
  // remade before its next use.
  if (Counted() && !DsValue_OrdersExactly(&m_priorities[m_count])) ++m_inexact;
  if (m_inexactValuesPrecision == DsValue_GetPrecision() && m_values[m_count].kind == VALUE_REAL &&
      !DsValue_OrdersExactly(&m_values[m_count]))
    ++m_inexactValues;
  IndexInsert(m_count);
  HeapPush(m_count++);
}

bool CDS_Priority::Counted() const { return m_inexactPrecision == DsValue_GetPrecision(); }

// The first equal value in storage order, as the walk finds it.
int32_t CDS_Priority::FindValue(const ScriptValue* value) {
  if (m_indexCapacity > 0 && IndexUsable(value)) {
    int32_t first = -1;
    uint32_t mask = uint32_t(m_indexCapacity - 1);
    // Equal values share a home slot, so all of them lie in this one run, but removals leave them
    // in no order of position. The whole run is read and the lowest position kept.
    for (uint32_t k = Slot(value); m_index[k] >= 0; k = (k + 1) & mask) {
      int32_t i = m_index[k];
      if ((first < 0 || i < first) && DsValue_Compare(&m_values[i], value) == 0) first = i;
    }
    return first;
  }
  for (int32_t i = 0; i < m_count; ++i)
    if (DsValue_Compare(&m_values[i], value) == 0) return i;
  return -1;
}

// Only a strictly smaller (larger) priority replaces the candidate, so ties go
// to the lowest storage position.
int32_t CDS_Priority::Select(int32_t sign) {
  // The callers make sure the queue is not empty, as the heap root is read unchecked.
  if (!Counted()) {
    m_inexact = CountInexact();
    m_inexactPrecision = DsValue_GetPrecision();
  }
  if (m_inexact == 0) return m_heap[sign < 0 ? 0 : 1][0];
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    int32_t c = DsValue_Compare(&m_priorities[i], &m_priorities[best]);
    if (sign < 0 ? c < 0 : c > 0) best = i;
  }
  return best;
}

void CDS_Priority::ChangePriority(const ScriptValue* value, const ScriptValue* priority) {
  int32_t i = FindValue(value);
  if (i < 0) return;
  // Both tests read the slot, so the old priority is taken out of the count before the store and
  // the new one added after it.
  if (Counted()) m_inexact -= DsValue_OrdersExactly(&m_priorities[i]) ? 0 : 1;
  DsSlot_Store(&m_priorities[i], priority);
  if (Counted()) m_inexact += DsValue_OrdersExactly(&m_priorities[i]) ? 0 : 1;
  Reorder(i);
}

// The pointer leads into the storage. A change written through it would bypass the heaps and
// m_inexact; ChangePriority keeps them in step.
ScriptValue* CDS_Priority::FindPriority(const ScriptValue* value) {
  int32_t i = FindValue(value);
  return i >= 0 ? &m_priorities[i] : nullptr;
}

// The last entry moves into the freed position.
void CDS_Priority::RemoveAt(int32_t i, ScriptValue* out) {
  if (out) Value_Copy(out, &m_values[i]);
  // The order matters: the heaps compare the priority and the index hashes the value, so position
  // i leaves both, and the last entry's index slot is renumbered, before either array slot is
  // reset.
  HeapRemove(i);
  if (Counted()) m_inexact -= DsValue_OrdersExactly(&m_priorities[i]) ? 0 : 1;
  if (m_inexactValuesPrecision == DsValue_GetPrecision() && m_values[i].kind == VALUE_REAL &&
      !DsValue_OrdersExactly(&m_values[i]))
    --m_inexactValues;
  IndexErase(i);
  int32_t last = m_count - 1;
  if (i != last) IndexMove(last, i);
  DsSlot_Reset(&m_values[i]);
  DsSlot_Reset(&m_priorities[i]);
  // With priorities 5, 2, 9, deleting the least frees position 1 and the pair of 9 moves there
  // from 2. The old slot is zeroed, not reset, because its payload now belongs to position i.
  if (i != last) {
    m_values[i] = m_values[last];
    m_priorities[i] = m_priorities[last];
    std::memset(static_cast<void*>(&m_values[last]), 0, sizeof(ScriptValue));
    std::memset(static_cast<void*>(&m_priorities[last]), 0, sizeof(ScriptValue));
    // The last pair now sits at i: a lower position, so it can only move up.
    for (int32_t h = 0; h < 2; ++h) {
      int32_t at = m_at[h][last];
      Place(h, at, i);
      SiftUp(h, at);
    }
  }
  --m_count;
}

void CDS_Priority::DeleteValue(const ScriptValue* value) {
  int32_t i = FindValue(value);
  if (i >= 0) RemoveAt(i, nullptr);
}

void CDS_Priority::DeleteMin(ScriptValue* out) {
  // The old result is released first, so `out` must hold a valid value; an empty queue answers
  // real 0.
  Value_Free(out);
  Value_SetReal(out, 0);
  if (m_count > 0) RemoveAt(Select(-1), out);
}

void CDS_Priority::DeleteMax(ScriptValue* out) {
  Value_Free(out);
  Value_SetReal(out, 0);
  if (m_count > 0) RemoveAt(Select(1), out);
}

ScriptValue* CDS_Priority::FindMin() { return m_count > 0 ? &m_values[Select(-1)] : nullptr; }
ScriptValue* CDS_Priority::FindMax() { return m_count > 0 ? &m_values[Select(1)] : nullptr; }

void CDS_Priority::Clear() {
  for (int32_t i = 0; i < m_valueCapacity; ++i) DsSlot_Reset(&m_values[i]);
  for (int32_t i = 0; i < m_priorityCapacity; ++i) DsSlot_Reset(&m_priorities[i]);
  MEM_FREE(m_values);
  MEM_FREE(m_priorities);
  m_values = nullptr;
  m_priorities = nullptr;
  m_count = 0;
  m_valueCapacity = 0;
  m_priorityCapacity = 0;
  FreeHeaps();
  FreeIndex();
  m_inexact = 0;
  m_inexactPrecision = -1;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (source == this) return;
  if (!DsStorage_Grow(&m_values, source->m_valueCapacity) ||
      !DsStorage_Grow(&m_priorities, source->m_priorityCapacity))
    return;
  for (int32_t i = 0; i < source->m_valueCapacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
  // The capacity may be about to drop below these slots, and Clear would then no longer reach what
  // they hold.
  for (int32_t i = source->m_valueCapacity; i < m_valueCapacity; ++i) DsSlot_Reset(&m_values[i]);
  for (int32_t i = 0; i < source->m_priorityCapacity; ++i)
    DsSlot_Store(&m_priorities[i], &source->m_priorities[i]);
  for (int32_t i = source->m_priorityCapacity; i < m_priorityCapacity; ++i) DsSlot_Reset(&m_priorities[i]);
  m_count = source->m_count;
  m_valueCapacity = source->m_valueCapacity;
  m_priorityCapacity = source->m_priorityCapacity;
  Rebuild();
}
