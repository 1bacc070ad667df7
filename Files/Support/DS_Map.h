// The map container (ds_map_*): a chained hash table from keys (reals or
// strings) to script values. Keys hash by CRC-32 and iterate in bucket order,
// each bucket in insertion order; scripts see that order.
#pragma once
#include <cstdint>

#include "Files/Support/DS_Common.h"

struct DsMapEntry {
  ScriptValue key;
  ScriptValue value;
};

// The order scripts see is that of a table of the map's full bucket count
// (4096 unless given): bucket = hash AND (count - 1), then insertion order.
// Memory grows with the entries instead: the table held has at most as many
// buckets as entries (none while empty), and each of its buckets holds a run
// of neighbouring full-table buckets (the top bits of the bucket number),
// kept sorted by that number and in insertion order within it. Walking the
// held table in order therefore walks the full table's order.
// Past twice as many entries as the held table can have buckets (more than
// 8192 keys in a map of 4096), its chains would grow with the map: a second
// table keyed by the whole hash, doubled as the map grows, then finds keys
// in constant time; it leaves the order alone.
class CDS_Map : public CDS_Allocated {
 public:
  static constexpr int32_t DEFAULT_BUCKETS = 4096;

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
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // The bucket count whose order scripts see.
  int32_t BucketCount() const { return int32_t(m_mask) + 1; }

  // Visits entries in iteration order; stops when fn answers false.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (uint32_t b = 0; b < HeldBuckets(); ++b)
      for (Node* n = m_buckets[b].first; n; n = n->next)
        if (!fn(&n->entry)) return;
  }

  // True while the map is clearing itself; nested destruction leaves it alone.
  bool Busy() const { return m_busy; }
  // Never the same for two maps of one run, so a holder of an id can tell its
  // own map from a later one that took the freed slot.
  uint64_t Serial() const { return m_serial; }

  static uint32_t HashKey(const ScriptValue* key);

 private:
  struct Node {
    Node* prev;
    Node* next;
    Node* indexNext;  // the lookup table's chain, oldest first
    uint32_t hash;
    DsMapEntry entry;
  };
  struct Bucket {
    Node* first;
    Node* last;
  };

  uint32_t HeldBuckets() const { return m_buckets ? uint32_t(1) << m_heldBits : 0; }
  uint32_t HeldIndex(uint32_t hash) const { return (hash & m_mask) >> (m_maskBits - m_heldBits); }
  Node* FindNode(const ScriptValue* key, uint32_t hash) const;
  // The first node in iteration order whose key matches exactly (find next/previous).
  Node* FindExact(const ScriptValue* key) const;
  Node* NextNode(const Node* n) const;
  Node* PreviousNode(const Node* n) const;
  void Append(const ScriptValue* key, const ScriptValue* value, uint32_t hash);
  void Link(Node* n);
  void Grow();
  void RemoveAll();
  uint32_t IndexSlot(uint32_t hash) const { return (hash * 0x9E3779B1u) >> (32 - m_indexBits); }
  // The lookup table: made when the held table's chains grow long, doubled
  // while entries outnumber its buckets.
  void IndexBuild(int32_t bits);
  void IndexAppend(Node* n);
  void IndexRemove(Node* n);

  Bucket* m_buckets = nullptr;  // 2^m_heldBits buckets, or none while empty
  uint32_t m_mask;              // the full table's bucket count - 1
  int32_t m_maskBits;           // bits of m_mask: the held table never needs more
  int32_t m_heldBits = 0;
  Node** m_index = nullptr;     // 2^m_indexBits chains, or none
  int32_t m_indexBits = 0;
  int32_t m_count = 0;
  int32_t m_unusualKeys = 0;    // keys whose kind word is neither a plain real nor a plain string
  bool m_busy = false;
  uint64_t m_serial;
};

// Result maps for the engine's producers.
// n triples {const char* key, double real, const char* text or null}; the first triple of a key wins.
int32_t DsMap_CreateFromArgs(int32_t n, ...);
bool DsMap_AddReal(int32_t id, const char* key, double value);
bool DsMap_AddString(int32_t id, const char* key, const char* value);
void DsMap_Destroy(int32_t id);
// The serial of the map with that id (0 when there is none), and the destroy
// that acts only while that id still holds the map of that serial: an engine
// result map the game destroyed itself may have given its slot to a game map.
uint64_t DsMap_SerialOf(int32_t id);
void DsMap_DestroyIfSame(int32_t id, uint64_t serial);
