// The stack container (ds_stack_*): copies of script values, bottom to top.
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"

class CDS_Stack : public CDS_Allocated {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();

  void Push(const ScriptValue* v);
  // The value taken off the top, still held by the storage until overwritten; null when empty.
  ScriptValue* Pop();
  ScriptValue* Top();
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Copy(const CDS_Stack* source);

  // Text form: the hexadecimal record (DS_Text). A read refuses a foreign
  // header or a record its counts do not fit, leaving the container unchanged.
  void WriteText(ScriptValue* out) const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
};
