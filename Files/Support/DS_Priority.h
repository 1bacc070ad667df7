// The priority queue (ds_priority_*): an unordered array of {value, priority}
// pairs; the least and the greatest are the first in storage order that a
// walk with DsValue_Compare finds (ties go to the lowest storage position).
// Two heaps of storage positions find them at once while every priority is
// one DsValue_Compare orders exactly (DsValue_OrdersExactly); otherwise the
// walk is made. A hash of the values finds the first entry equal to a value
// while that equality is exact (a string, or a real DsValue_OrdersExactly
// takes among stored reals it all takes); otherwise the walk is made.
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"

class CDS_Priority : public CDS_Allocated {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();

  void Add(const ScriptValue* value, const ScriptValue* priority);
  void ChangePriority(const ScriptValue* value, const ScriptValue* priority);
  ScriptValue* FindPriority(const ScriptValue* value);
  void DeleteValue(const ScriptValue* value);
  void DeleteMin(ScriptValue* out);
  void DeleteMax(ScriptValue* out);
  ScriptValue* FindMin();
  ScriptValue* FindMax();
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Copy(const CDS_Priority* source);

  // Text form: the hexadecimal record (DS_Text). A read refuses a foreign
  // header or a record its counts do not fit, leaving the container unchanged.
  void WriteText(ScriptValue* out) const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_valueCapacity = 0;
  ScriptValue* m_values = nullptr;
  int32_t m_priorityCapacity = 0;
  ScriptValue* m_priorities = nullptr;

 private:
  int32_t Select(int32_t sign);
  int32_t FindValue(const ScriptValue* value);
  void RemoveAt(int32_t i, ScriptValue* out);

  // The heaps: heap 0 puts the least priority first, heap 1 the greatest,
  // equal ones by storage position. m_heap[h] holds positions; m_at[h][p] is
  // position p's place in heap h.
  bool Before(int32_t h, int32_t a, int32_t b) const;
  void Place(int32_t h, int32_t at, int32_t position);
  void SiftUp(int32_t h, int32_t at);
  void SiftDown(int32_t h, int32_t at);
  void HeapPush(int32_t position);
  void HeapRemove(int32_t position);
  void Reorder(int32_t position);
  bool HeapReserve(int32_t n);
  void FreeHeaps();
  int32_t CountInexact() const;
  void Added();
  bool Counted() const;

  // The value index: open addressing over storage positions (-1 empty).
  uint32_t Slot(const ScriptValue* v) const;
  int32_t IndexFind(int32_t position) const;
  void IndexInsert(int32_t position);
  void IndexErase(int32_t position);
  void IndexMove(int32_t from, int32_t to);
  void IndexBuild();
  void FreeIndex();
  bool IndexUsable(const ScriptValue* value);

 public:
  // After the storage was filled wholesale (a read): the heaps built anew.
  void Rebuild();

 private:
  int32_t* m_heap[2] = {nullptr, nullptr};
  int32_t* m_at[2] = {nullptr, nullptr};
  int32_t m_heapCapacity = 0;
  int32_t m_inexact = 0;          // priorities DsValue_OrdersExactly refuses
  double m_inexactPrecision = -1;  // the precision m_inexact was counted at

  int32_t* m_index = nullptr;
  int32_t m_indexCapacity = 0;  // a power of two, at least twice the entries
  int32_t m_indexed = 0;
  int32_t m_inexactValues = 0;          // stored reals DsValue_OrdersExactly refuses
  double m_inexactValuesPrecision = -1;  // the precision m_inexactValues was counted at
};
