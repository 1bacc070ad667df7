// The first-in first-out queue container (ds_queue_*).
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"

class CDS_Queue : public CDS_Allocated {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();

  void Enqueue(const ScriptValue* v);
  // The oldest value, handed out intact even when the dequeue compacts; null when empty.
  ScriptValue* Dequeue();
  ScriptValue* Head();
  ScriptValue* Tail();
  int32_t Size() const { return m_tail - m_head; }
  bool Empty() const { return m_tail == m_head; }
  void Clear();
  void Copy(const CDS_Queue* source);

  // Text form: the hexadecimal record (DS_Text). A read refuses a foreign
  // header or a record its counts do not fit, leaving the container unchanged.
  void WriteText(ScriptValue* out) const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_tail = 0;  // position of the next enqueue
  int32_t m_head = 0;  // position of the next dequeue
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
};

// Queues kept by id for other subsystems; a negative id does nothing.
int32_t DsQueue_Create();
void DsQueue_EnqueueValues(int32_t id, int32_t n, ...);  // n pairs {double, const char* or null}
void DsQueue_Dequeue(int32_t id, ScriptValue* out);
int32_t DsQueue_Size(int32_t id);
void DsQueue_Clear(int32_t id);
