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

  // m_values is the first live slot; m_capacity counts the slots from there to
  // the end of the storage. m_front free slots lie before it (storage open at
  // both ends, so that inserting or deleting at the front costs no shift).
  // Every slot outside the live ones holds the real 0.
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;

 private:
  // Room for one more slot at the front (atFront) or at the end: the values
  // slide within the storage when it has room enough, else it grows by half.
  bool MakeRoom(bool atFront);
  // Moves the live values so that `front` free slots precede them in a storage
  // of `total` slots (grown when larger).
  bool Rearrange(int32_t total, int32_t front);
  // Grows the storage so that m_capacity reaches at least `capacity`.
  bool GrowBack(int32_t capacity);
  int32_t m_front = 0;
  bool m_busy = false;
};
