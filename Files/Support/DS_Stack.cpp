/*
 * An array stack whose Pop only lowers the count, so the popped value stays readable in its slot
 * until a later store or Clear.
 */
#include "Files/Support/DS_Stack.h"

CDS_Stack::~CDS_Stack() {
  Clear();
  MEM_FREE(m_values);
}

void CDS_Stack::Push(const ScriptValue* v) {
  if (m_count >= m_capacity) {
    if (!DsStorage_Grow(&m_values, m_count + 16, &v)) return;
    m_capacity = m_count + 16;
  }
  DsSlot_Store(&m_values[m_count], v);
  ++m_count;
}

ScriptValue* CDS_Stack::Pop() {
  if (m_count <= 0) return nullptr;
  return &m_values[--m_count];
}

ScriptValue* CDS_Stack::Top() { return m_count > 0 ? &m_values[m_count - 1] : nullptr; }

void CDS_Stack::Clear() {
  // Runs over the capacity, not the count, since popped values still occupy slots above the top.
  // The array is kept for the destructor to free.
  for (int32_t i = 0; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  m_count = 0;
  m_capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (source == this) return;
  if (!DsStorage_Grow(&m_values, source->m_capacity)) return;
  for (int32_t i = 0; i < source->m_capacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
  for (int32_t i = source->m_capacity; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  m_count = source->m_count;
  m_capacity = source->m_capacity;
}
