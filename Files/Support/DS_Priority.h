// The priority queue (ds_priority_*): an unordered array of {value, priority}
// pairs searched linearly; ties go to the lowest storage position.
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
  int32_t Select(int32_t sign) const;
  int32_t FindValue(const ScriptValue* value) const;
  void RemoveAt(int32_t i, ScriptValue* out);
};
