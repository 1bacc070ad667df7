#include "Files/Support/DS_List.h"

#include <cstring>

#include "Files/Base/Common.h"

CDS_List::~CDS_List() {
  Clear();
  m_busy = true;
  for (int32_t i = 0; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  MEM_FREE(m_values);
}

namespace {

// Whether v points into the storage [base, base + total).
bool Within(const ScriptValue* v, const ScriptValue* base, int32_t total) { return v >= base && v < base + total; }

}  // namespace

bool CDS_List::Rearrange(int32_t total, int32_t front) {
  ScriptValue* base = m_values - m_front;
  int32_t oldTotal = m_front + m_capacity;
  if (total > oldTotal) {
    if (!DsStorage_Grow(&base, total)) return false;
    std::memset(static_cast<void*>(base + oldTotal), 0, sizeof(ScriptValue) * size_t(total - oldTotal));
  }
  if (front != m_front && m_count > 0) {
    std::memmove(static_cast<void*>(base + front), base + m_front, sizeof(ScriptValue) * size_t(m_count));
    // The slots the values left and do not occupy again go back to 0.
    int32_t from = m_front, to = m_front + m_count;
    if (front > m_front && front < to) to = front;
    if (front < m_front && front + m_count > from) from = front + m_count;
    std::memset(static_cast<void*>(base + from), 0, sizeof(ScriptValue) * size_t(to - from));
  }
  m_values = base + front;
  m_front = front;
  m_capacity = total - front;
  return true;
}

bool CDS_List::MakeRoom(bool atFront) {
  int32_t total = m_front + m_capacity;
  if (m_count >= DS_MAX_SLOTS - 1) return false;
  // Half the storage free: sliding the values is enough. Otherwise it grows
  // geometrically, so both kinds of room cost O(1) amortised.
  int32_t newTotal = total;
  if (m_count + 1 > total / 2) {
    int64_t grown = atFront ? int64_t(total) + total / 2 + 16
                            : (total < 128 ? int64_t(m_count) + 16 : int64_t(m_count) + total / 8);
    newTotal = int32_t(grown < DS_MAX_SLOTS ? grown : DS_MAX_SLOTS);
    if (newTotal < m_count + 1) return false;
  }
  int32_t spare = newTotal - m_count;
  return Rearrange(newTotal, atFront ? spare - spare / 4 : 0);
}

bool CDS_List::GrowBack(int32_t capacity) {
  if (capacity <= m_capacity) return true;
  if (int64_t(m_front) + capacity > DS_MAX_SLOTS) return Rearrange(capacity, 0);
  return Rearrange(m_front + capacity, m_front);
}

void CDS_List::Add(const ScriptValue* v) {
  if (m_count >= m_capacity) {
    // Keep a copy when the value comes from this list: the storage moves.
    ScriptValue held;
    bool inside = Within(v, m_values - m_front, m_front + m_capacity);
    if (inside) {
      std::memset(static_cast<void*>(&held), 0, sizeof held);
      Value_Copy(&held, v);
      v = &held;
    }
    bool room = MakeRoom(false);
    if (room) DsSlot_Store(&m_values[m_count++], v);
    if (inside) Value_Free(&held);
    return;
  }
  DsSlot_Store(&m_values[m_count], v);
  ++m_count;
}

// The values on the side of `pos` nearer an end move by one.
void CDS_List::Insert(int32_t pos, const ScriptValue* v) {
  if (pos < 0 || pos > m_count) return;
  // Keep a copy when the value comes from this list: the moves below shift it.
  ScriptValue held;
  bool inside = Within(v, m_values - m_front, m_front + m_capacity);
  if (inside) {
    std::memset(static_cast<void*>(&held), 0, sizeof held);
    Value_Copy(&held, v);
    v = &held;
  }
  bool front = int64_t(pos) * 2 < m_count;
  if (front ? (m_front > 0 || MakeRoom(true)) : (m_count < m_capacity || MakeRoom(false))) {
    if (front) {
      --m_values;
      --m_front;
      ++m_capacity;
      std::memmove(static_cast<void*>(&m_values[0]), &m_values[1], sizeof(ScriptValue) * size_t(pos));
    } else {
      DsSlot_Reset(&m_values[m_count]);
      std::memmove(static_cast<void*>(&m_values[pos + 1]), &m_values[pos], sizeof(ScriptValue) * size_t(m_count - pos));
    }
    std::memset(static_cast<void*>(&m_values[pos]), 0, sizeof(ScriptValue));
    Value_Copy(&m_values[pos], v);
    ++m_count;
  }
  if (inside) Value_Free(&held);
}

void CDS_List::Set(int32_t pos, const ScriptValue* v, ScriptValue* previous) {
  if (pos < 0 || pos >= DS_MAX_SLOTS - 16) return;
  if (pos >= m_count) {
    int32_t newCount = pos + 1;
    if (newCount >= m_capacity) {
      ScriptValue held;
      bool inside = Within(v, m_values - m_front, m_front + m_capacity);
      if (inside) {
        std::memset(static_cast<void*>(&held), 0, sizeof held);
        Value_Copy(&held, v);
      }
      bool grown = GrowBack(newCount + 16);
      if (grown) {
        m_count = newCount;
        if (previous) {
          Value_Free(previous);
          Value_Copy(previous, &m_values[pos]);
        }
        DsSlot_Store(&m_values[pos], inside ? &held : v);
      }
      if (inside) Value_Free(&held);
      return;
    }
    m_count = newCount;
  }
  if (previous) {
    Value_Free(previous);
    Value_Copy(previous, &m_values[pos]);
  }
  DsSlot_Store(&m_values[pos], v);
}

void CDS_List::Replace(int32_t pos, const ScriptValue* v) {
  if (pos < 0 || pos >= m_count) return;
  DsSlot_Store(&m_values[pos], v);
}

void CDS_List::Delete(int32_t pos) {
  if (pos < 0 || pos >= m_count) return;
  DsSlot_Reset(&m_values[pos]);
  if (int64_t(pos) * 2 < m_count) {
    std::memmove(static_cast<void*>(&m_values[1]), &m_values[0], sizeof(ScriptValue) * size_t(pos));
    std::memset(static_cast<void*>(&m_values[0]), 0, sizeof(ScriptValue));
    ++m_values;
    ++m_front;
    --m_capacity;
  } else {
    std::memmove(static_cast<void*>(&m_values[pos]), &m_values[pos + 1], sizeof(ScriptValue) * size_t(m_count - pos - 1));
    std::memset(static_cast<void*>(&m_values[m_count - 1]), 0, sizeof(ScriptValue));
  }
  --m_count;
  if (m_count == 0) Rearrange(m_front + m_capacity, 0);  // every slot is 0: nothing moves
}

ScriptValue* CDS_List::Get(int32_t pos) { return pos >= 0 && pos < m_count ? &m_values[pos] : nullptr; }

int32_t CDS_List::FindIndex(const ScriptValue* v) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (DsValue_Compare(&m_values[i], v) == 0) return i;
  return -1;
}

// Insertion sort: it stays in bounds and ends whatever the comparison answers,
// which matters because the comparison is not a strict order (reals equal
// within the precision are not transitive, and some pairs are each greater
// than the other).
void CDS_List::Sort(bool ascending) {
  for (int32_t i = 1; i < m_count; ++i) {
    for (int32_t j = i; j >= 1; --j) {
      int32_t c = DsValue_Compare(&m_values[j - 1], &m_values[j]);
      if ((c > 0) != ascending) break;
      ScriptValue t = m_values[j - 1];
      m_values[j - 1] = m_values[j];
      m_values[j] = t;
    }
  }
}

void CDS_List::Shuffle() {
  if (m_count <= 0) return;
  int64_t rounds = int64_t(m_count) * 8;
  for (int64_t k = 0; k < rounds; ++k) {
    uint32_t i = Random_Int(m_count);
    uint32_t j = Random_Int(m_count);
    ScriptValue t = m_values[i];
    m_values[i] = m_values[j];
    m_values[j] = t;
  }
}

void CDS_List::Clear() {
  bool wasBusy = m_busy;
  m_busy = true;
  for (int32_t i = 0; i < m_count; ++i) {
    DsValue_DestroyOwned(&m_values[i]);
    DsSlot_Reset(&m_values[i]);
  }
  m_count = 0;
  Rearrange(m_front + m_capacity, 0);  // every slot is 0: nothing moves
  m_busy = wasBusy;
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == this) return;
  ScriptValue* base = m_values - m_front;
  if (!DsStorage_Grow(&base, source->m_capacity)) return;
  // The old values go wherever they sit; the copy starts at the storage's start.
  int32_t total = m_front + m_capacity;
  for (int32_t i = 0; i < total; ++i) DsSlot_Reset(&base[i]);
  m_values = base;
  m_front = 0;
  m_capacity = total;
  for (int32_t i = 0; i < source->m_capacity; ++i) {
    DsSlot_Store(&m_values[i], &source->m_values[i]);
    // The source stays the one owner of its nested containers: a second owner
    // would destroy them again, or whatever took their ids since.
    m_values[i].kind &= VALUE_KIND_MASK;
  }
  for (int32_t i = source->m_capacity; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  m_count = source->m_count;
  m_capacity = source->m_capacity;
}
