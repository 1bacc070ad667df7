// The map container (ds_map_*): a chained hash table from keys (reals or
// strings) to script values. Keys hash by CRC-32 and iterate in bucket order,
// each bucket in insertion order; scripts see that order.
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"
#include "Platform/Hash.h"

struct DsMapEntry {
  ScriptValue key;
  ScriptValue value;
};

class CDS_Map : public CDS_Allocated {
 public:
  static constexpr int32_t DEFAULT_BUCKETS = 4096;
  // Upper bound on a script-given bucket count, so the bucket array's size stays in range.
  static constexpr int32_t MAX_BUCKETS = 1 << 24;

  // A count of 0 or less takes the default.
  explicit CDS_Map(int32_t buckets = DEFAULT_BUCKETS);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  DsMapEntry* Find(const ScriptValue* key) const;
  bool Add(const ScriptValue* key, const ScriptValue* value);
  bool AddNamed(const char* key, double real, const char* text = nullptr);
  void Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* previous = nullptr);
  bool Replace(const ScriptValue* key, const ScriptValue* value);
  bool Delete(const ScriptValue* key);
  void Clear();
  void Copy(const CDS_Map* source);
  // Text form "T:key:value,..." (DS_Text). A read refuses text that is not
  // of that form, leaving the map unchanged; a key named twice is held twice.
  void WriteText(ScriptValue* out) const;
  bool ReadText(const char* text);
  DsMapEntry* FindFirst() const;
  DsMapEntry* FindLast() const;
  DsMapEntry* FindNext(const ScriptValue* key) const;
  DsMapEntry* FindPrevious(const ScriptValue* key) const;
  int32_t Size() const { return m_hash->Count; }
  bool Empty() const { return m_hash->Count == 0; }
  int32_t BucketCount() const { return m_hash->Mask + 1; }

  // Visits entries in iteration order; stops when fn answers false.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (int32_t b = 0; b <= m_hash->Mask; ++b)
      for (Node* n = m_hash->Buckets[b].First; n; n = n->Next)
        if (!fn(n->Value)) return;
  }

  // True while the map is clearing itself; nested destruction leaves it alone.
  bool Busy() const { return m_busy; }

  static uint32_t HashKey(const ScriptValue* key);

 private:
  using Table = Hash<DsMapEntry>;
  using Node = Table::Node;
  Node* FindNode(const ScriptValue* key, uint32_t hash) const;
  void Append(const ScriptValue* key, const ScriptValue* value, uint32_t hash);
  void RemoveAll();

  Table* m_hash;
  bool m_busy = false;
};

// Result maps for the engine's producers.
// n triples {const char* key, double real, const char* text or null}; the first triple of a key wins.
int32_t DsMap_CreateFromArgs(int32_t n, ...);
bool DsMap_AddReal(int32_t id, const char* key, double value);
bool DsMap_AddString(int32_t id, const char* key, const char* value);
void DsMap_Destroy(int32_t id);
