/*
 * A queue held as a window, from m_head up to m_tail, over one growing array. Enqueue writes at
 * the tail and Dequeue only advances the head, leaving the old value in its slot until a
 * compaction or a later store replaces it. The DsQueue_ functions reach queues by id, packing
 * their arguments into script values and calling the built-ins.
 */
#include "Files/Support/DS_Queue.h"

#include <cstdarg>
#include <cstring>

#include "Files/Function/Function_DS.h"

CDS_Queue::~CDS_Queue() {
  Clear();
  MEM_FREE(m_values);
}

void CDS_Queue::Enqueue(const ScriptValue* v) {
  if (m_tail >= m_capacity) {
    if (!DsStorage_Grow(&m_values, m_tail + 16, &v)) return;
    m_capacity = m_tail + 16;
  }
  DsSlot_Store(&m_values[m_tail], v);
  ++m_tail;
}

ScriptValue* CDS_Queue::Dequeue() {
  if (m_head == m_tail) return nullptr;
  ScriptValue* result = &m_values[m_head];
  ++m_head;
  // Head 17 and tail 20 leave 3 live values, which move from slots 17 to 19 down to 0 to 2, while
  // the result stays in slot 16. Requiring the head to be past half the tail keeps the live values
  // fewer than the slots below it.
  if (m_head > 16 && m_head > m_tail / 2) {
    // Move the live values down; the value handed out lies below the old head,
    // above every position written here, so it stays intact.
    int32_t live = m_tail - m_head;
    for (int32_t i = 0; i < live; ++i) {
      DsSlot_Reset(&m_values[i]);
      m_values[i] = m_values[m_head + i];
      std::memset(static_cast<void*>(&m_values[m_head + i]), 0, sizeof(ScriptValue));
    }
    m_tail = live;
    m_head = 0;
  }
  return result;
}

ScriptValue* CDS_Queue::Head() { return m_head == m_tail ? nullptr : &m_values[m_head]; }
ScriptValue* CDS_Queue::Tail() { return m_head == m_tail ? nullptr : &m_values[m_tail - 1]; }

void CDS_Queue::Clear() {
  // Covers the whole capacity because dequeued values still sit below the head. The array itself
  // is kept, so the destructor frees it separately.
  for (int32_t i = 0; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  m_tail = 0;
  m_head = 0;
  m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (source == this) return;
  if (!DsStorage_Grow(&m_values, source->m_capacity)) return;
  for (int32_t i = 0; i < source->m_capacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
  for (int32_t i = source->m_capacity; i < m_capacity; ++i) DsSlot_Reset(&m_values[i]);
  m_tail = source->m_tail;
  m_head = source->m_head;
  m_capacity = source->m_capacity;
}

// --- Queues by id for other subsystems; they go through the built-ins.

int32_t DsQueue_Create() {
  ScriptValue result;
  Value_SetReal(&result, 0);
  F_DsQueueCreate(&result, nullptr, nullptr, 0, nullptr);
  return int32_t(result.real);
}

void DsQueue_EnqueueValues(int32_t id, int32_t n, ...) {
  if (id < 0 || n < 1) return;
  va_list ap;
  va_start(ap, n);
  for (int32_t i = 0; i < n; ++i) {
    // Each pair must be passed as exactly a double and a const char*; an integer literal such as 1
    // would be misread.
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    ScriptValue args[2];
    Value_SetReal(&args[0], id);
    if (text) Value_SetString(&args[1], text);
    else Value_SetReal(&args[1], real);
    ScriptValue result;
    Value_SetReal(&result, 0);
    F_DsQueueEnqueue(&result, nullptr, nullptr, 2, args);
    Value_Free(&args[1]);
    Value_Free(&result);
  }
  va_end(ap);
}

void DsQueue_Dequeue(int32_t id, ScriptValue* out) {
  if (id < 0) return;
  ScriptValue arg;
  Value_SetReal(&arg, id);
  F_DsQueueDequeue(out, nullptr, nullptr, 1, &arg);
}

int32_t DsQueue_Size(int32_t id) {
  if (id < 0) return 0;
  ScriptValue arg, result;
  Value_SetReal(&arg, id);
  Value_SetReal(&result, 0);
  F_DsQueueSize(&result, nullptr, nullptr, 1, &arg);
  return result.Kind() == VALUE_REAL ? int32_t(result.real) : 0;
}

void DsQueue_Clear(int32_t id) {
  if (id < 0) return;
  ScriptValue arg, result;
  Value_SetReal(&arg, id);
  Value_SetReal(&result, 0);
  F_DsQueueClear(&result, nullptr, nullptr, 1, &arg);
}
