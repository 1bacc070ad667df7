// The list container (ds_list_*): positions 0 .. count-1. Marked values name
// nested lists and maps that the list owns and destroys when it is cleared.
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"

class CDS_List : public CDS_Allocated {
 public:
  CDS_List() = default;
  virtual ~CDS_List();

  void Add(const ScriptValue* v);
  void Insert(int32_t pos, const ScriptValue* v);
  // Positions past the end extend the list; the previous content goes to *previous when given.
  void Set(int32_t pos, const ScriptValue* v, ScriptValue* previous = nullptr);
  void Replace(int32_t pos, const ScriptValue* v);
  void Delete(int32_t pos);
  ScriptValue* Get(int32_t pos);
  int32_t FindIndex(const ScriptValue* v) const;
  void Sort(bool ascending);
  void Shuffle();
  void Clear();
  void Copy(const CDS_List* source);

  // Text form: the hexadecimal record (DS_Text). A read refuses a foreign
  // header or a record its counts do not fit, leaving the container unchanged.
  void WriteText(ScriptValue* out) const;
  bool ReadText(const char* text, bool legacy);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }

  // True while the list is clearing itself; nested destruction leaves it alone.
  bool Busy() const { return m_busy; }

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;

 private:
  bool Reserve(int32_t needed, int32_t newCapacity);
  bool m_busy = false;
};
