#include "Files/Support/DS_List.h"

#include <cstring>

#include "Files/Base/Common.h"

CDS_List::~CDS_List() {
  Clear();
  m_busy = true;
  for (int32_t i = 0; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  MEM_FREE(m_values);
}

bool CDS_List::Reserve(int32_t needed, int32_t newCapacity) {
  if (needed < m_capacity) return true;
  if (!DsStorage_Grow(&m_values, newCapacity)) return false;
  m_capacity = newCapacity;
  return true;
}

void CDS_List::Add(const ScriptValue* v) {
  if (m_count >= m_capacity) {
    int32_t grown = m_capacity < 128 ? m_count + 16 : m_count + m_capacity / 8;
    if (!DsStorage_Grow(&m_values, grown, &v)) return;
    m_capacity = grown;
  }
  DsSlot_Store(&m_values[m_count], v);
  ++m_count;
}

void CDS_List::Insert(int32_t pos, const ScriptValue* v) {
  if (pos < 0 || pos > m_count) return;
  if (m_count >= m_capacity) {
    if (!DsStorage_Grow(&m_values, m_count + 16, &v)) return;
    m_capacity = m_count + 16;
  }
  // Keep a copy when the value comes from this list: the move below shifts it.
  ScriptValue held;
  bool inside = v >= m_values && v < m_values + m_capacity;
  if (inside) {
    std::memset(static_cast<void*>(&held), 0, sizeof held);
    Value_Copy(&held, v);
    v = &held;
  }
  DsSlot_Reset(&m_values[m_count]);
  std::memmove(static_cast<void*>(&m_values[pos + 1]), &m_values[pos], sizeof(ScriptValue) * size_t(m_count - pos));
  std::memset(static_cast<void*>(&m_values[pos]), 0, sizeof(ScriptValue));
  Value_Copy(&m_values[pos], v);
  ++m_count;
  if (inside) Value_Free(&held);
}

void CDS_List::Set(int32_t pos, const ScriptValue* v, ScriptValue* previous) {
  if (pos < 0 || pos >= DS_MAX_SLOTS - 16) return;
  if (pos >= m_count) {
    int32_t newCount = pos + 1;
    if (newCount >= m_capacity) {
      if (!DsStorage_Grow(&m_values, newCount + 16, &v)) return;
      m_capacity = newCount + 16;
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
  std::memmove(static_cast<void*>(&m_values[pos]), &m_values[pos + 1], sizeof(ScriptValue) * size_t(m_count - pos - 1));
  std::memset(static_cast<void*>(&m_values[m_count - 1]), 0, sizeof(ScriptValue));
  --m_count;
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
  m_busy = wasBusy;
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == this) return;
  if (!DsStorage_Grow(&m_values, source->m_capacity)) return;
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
