#include "Files/Support/DS_Priority.h"

#include <cstring>

CDS_Priority::~CDS_Priority() { Clear(); }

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
      ++m_count;
    }
    Value_Free(&held[0]);
    Value_Free(&held[1]);
    return;
  }
  DsSlot_Store(&m_values[m_count], value);
  DsSlot_Store(&m_priorities[m_count], priority);
  ++m_count;
}

int32_t CDS_Priority::FindValue(const ScriptValue* value) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (DsValue_Compare(&m_values[i], value) == 0) return i;
  return -1;
}

// Only a strictly smaller (larger) priority replaces the candidate, so ties go
// to the lowest storage position.
int32_t CDS_Priority::Select(int32_t sign) const {
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    int32_t c = DsValue_Compare(&m_priorities[i], &m_priorities[best]);
    if (sign < 0 ? c < 0 : c > 0) best = i;
  }
  return best;
}

void CDS_Priority::ChangePriority(const ScriptValue* value, const ScriptValue* priority) {
  int32_t i = FindValue(value);
  if (i >= 0) DsSlot_Store(&m_priorities[i], priority);
}

ScriptValue* CDS_Priority::FindPriority(const ScriptValue* value) {
  int32_t i = FindValue(value);
  return i >= 0 ? &m_priorities[i] : nullptr;
}

// The last entry moves into the freed position.
void CDS_Priority::RemoveAt(int32_t i, ScriptValue* out) {
  if (out) Value_Copy(out, &m_values[i]);
  DsSlot_Reset(&m_values[i]);
  DsSlot_Reset(&m_priorities[i]);
  int32_t last = m_count - 1;
  if (i != last) {
    m_values[i] = m_values[last];
    m_priorities[i] = m_priorities[last];
    std::memset(static_cast<void*>(&m_values[last]), 0, sizeof(ScriptValue));
    std::memset(static_cast<void*>(&m_priorities[last]), 0, sizeof(ScriptValue));
  }
  --m_count;
}

void CDS_Priority::DeleteValue(const ScriptValue* value) {
  int32_t i = FindValue(value);
  if (i >= 0) RemoveAt(i, nullptr);
}

void CDS_Priority::DeleteMin(ScriptValue* out) {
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
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (source == this) return;
  if (!DsStorage_Grow(&m_values, source->m_valueCapacity) ||
      !DsStorage_Grow(&m_priorities, source->m_priorityCapacity))
    return;
  for (int32_t i = 0; i < source->m_valueCapacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
  for (int32_t i = source->m_valueCapacity; i < m_valueCapacity; ++i) DsSlot_Reset(&m_values[i]);
  for (int32_t i = 0; i < source->m_priorityCapacity; ++i)
    DsSlot_Store(&m_priorities[i], &source->m_priorities[i]);
  for (int32_t i = source->m_priorityCapacity; i < m_priorityCapacity; ++i) DsSlot_Reset(&m_priorities[i]);
  m_count = source->m_count;
  m_valueCapacity = source->m_valueCapacity;
  m_priorityCapacity = source->m_priorityCapacity;
}
