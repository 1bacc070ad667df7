// Finds an entry of a name table by its name in constant time. The table keeps
// its names and numbers its entries; the index keeps, per name, one entry
// number in an open-addressing array that doubles as it fills, and asks the
// table for an entry's name when it compares. So the table may move or grow
// its storage freely; it clears the index when it empties. The context is
// handed back to the name function, so one table of many (each list of its
// own) can answer for its entries.
#pragma once
#include <cstdint>

#include "Platform/StartupCode.h"

class CNameIndex {
 public:
  typedef const char* (*NameOf)(const void* context, int32_t entry);
  explicit CNameIndex(NameOf nameOf, const void* context = nullptr) : m_nameOf(nameOf), m_context(context) {}
  STARTUP_CODE ~CNameIndex() { Clear(); }
  CNameIndex(const CNameIndex&) = delete;
  CNameIndex& operator=(const CNameIndex&) = delete;

  // Records an entry under its name (a null name is not recorded). When the
  // name is already there, `newestWins` decides which entry it finds.
  void Add(int32_t entry, bool newestWins);
  // The entry recorded for the name, or -1.
  int32_t Find(const char* name) const;
  void Clear();

 private:
  struct SSlot {
    int32_t entry;  // -1: empty
    uint32_t hash;
  };
  int32_t Probe(const char* name, uint32_t hash) const;
  void Grow();

  NameOf m_nameOf;
  const void* m_context;
  SSlot* m_slots = nullptr;
  int32_t m_capacity = 0;  // a power of two, or 0
  int32_t m_used = 0;
};
