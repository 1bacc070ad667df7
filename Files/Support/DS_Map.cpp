#include "Files/Support/DS_Map.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "Files/Function/Function_DS.h"
#include "Files/Support/CRC32.h"

namespace {

// The held table starts at 8 buckets with the first entry and doubles while
// entries outnumber buckets, up to the full table or this many bits.
constexpr int32_t kFirstHeldBits = 3;
constexpr int32_t kMostHeldBits = 26;

int32_t BitsOf(uint32_t mask) { return mask ? 32 - __builtin_clz(mask) : 0; }

// The exact key match of find next/previous: kinds equal (marks ignored on the
// stored key), reals by their bits, strings bytewise. Bits, not ==: the map
// tells keys apart by their bits, so 0 and -0 are two keys (and == passed
// from -0 back to 0, a walk without end) and a NaN key is found again.
// Other kinds hold no text to compare, so they match as the value equality says.
bool ExactKeyMatch(const ScriptValue* stored, const ScriptValue* key) {
  if ((stored->kind & VALUE_KIND_MASK) != key->kind) return false;
  if (key->kind == VALUE_REAL) return stored->i64 == key->i64;
  if (key->kind == VALUE_STRING) {
    if (!stored->str || !key->str) return stored->str == key->str;
    return std::strcmp(stored->str, key->str) == 0;
  }
  return Value_Equal(stored, key);
}

// Key identity: the same hash (the bits of a real) and equal values. A real
// is also the same key as its very bits, which equality misses only for NaN:
// a NaN added twice was held twice, and a walk from it came back to the first.
bool SameKey(const ScriptValue* stored, const ScriptValue* key) {
  if (stored->Kind() == VALUE_REAL && key->Kind() == VALUE_REAL && stored->i64 == key->i64) return true;
  return Value_Equal(stored, key);
}

bool UnusualKey(const ScriptValue* key) { return key->kind != VALUE_REAL && key->kind != VALUE_STRING; }

uint64_t g_MapSerial = 0;
}  // namespace

CDS_Map::CDS_Map(int32_t buckets) : m_serial(++g_MapSerial) {
  if (buckets <= 0) buckets = DEFAULT_BUCKETS;
  // The bucket of a key is hash AND (count - 1) for any count, not only powers of two.
  m_mask = uint32_t(buckets) - 1;
  m_maskBits = BitsOf(m_mask);
}

CDS_Map::~CDS_Map() {
  Clear();
  m_busy = true;
}

uint32_t CDS_Map::HashKey(const ScriptValue* key) {
  if (key->kind == VALUE_STRING) return CRC32_String(key->str);
  return CRC32_Bytes(&key->i64, 8);
}

CDS_Map::Node* CDS_Map::FindNode(const ScriptValue* key, uint32_t hash) const {
  if (!m_buckets) return nullptr;
  if (m_index) {
    for (Node* n = m_index[IndexSlot(hash)]; n; n = n->indexNext)
      if (n->hash == hash && SameKey(&n->entry.key, key)) return n;
    return nullptr;
  }
  for (Node* n = m_buckets[HeldIndex(hash)].first; n; n = n->next)
    if (n->hash == hash && SameKey(&n->entry.key, key)) return n;
  return nullptr;
}

DsMapEntry* CDS_Map::Find(const ScriptValue* key) const {
  Node* n = FindNode(key, HashKey(key));
  return n ? &n->entry : nullptr;
}

// Puts a node at the end of its full-table bucket: after every node of a
// lower or equal bucket number in its held bucket.
void CDS_Map::Link(Node* n) {
  Bucket& b = m_buckets[HeldIndex(n->hash)];
  uint32_t bucket = n->hash & m_mask;
  Node* after = b.last;
  while (after && (after->hash & m_mask) > bucket) after = after->prev;
  n->prev = after;
  n->next = after ? after->next : b.first;
  if (n->next) n->next->prev = n;
  else b.last = n;
  if (after) after->next = n;
  else b.first = n;
}

// Doubles the held table. Nodes move in iteration order to the ends of their
// new buckets, so each new bucket stays sorted.
void CDS_Map::Grow() {
  Bucket* old = m_buckets;
  uint32_t oldCount = HeldBuckets();
  m_heldBits = old ? m_heldBits + 1 : (m_maskBits < kFirstHeldBits ? m_maskBits : kFirstHeldBits);
  m_buckets = MemoryManager::AllocArray<Bucket>(size_t(1) << m_heldBits);
  for (uint32_t i = 0; i < oldCount; ++i) {
    for (Node* n = old[i].first; n;) {
      Node* next = n->next;
      Bucket& b = m_buckets[HeldIndex(n->hash)];
      n->prev = b.last;
      n->next = nullptr;
      if (b.last) b.last->next = n;
      else b.first = n;
      b.last = n;
      n = next;
    }
  }
  MEM_FREE(old);
}

void CDS_Map::Append(const ScriptValue* key, const ScriptValue* value, uint32_t hash) {
  if (!m_buckets || (uint32_t(m_count) >= HeldBuckets() && m_heldBits < m_maskBits && m_heldBits < kMostHeldBits))
    Grow();
  Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
  n->hash = hash;
  Value_Copy(&n->entry.key, key);
  Value_Copy(&n->entry.value, value);
  if (UnusualKey(&n->entry.key)) ++m_unusualKeys;
  Link(n);
  ++m_count;
  if (m_index) {
    IndexAppend(n);
    if (m_count > (int32_t(1) << m_indexBits) && m_indexBits < 30) IndexBuild(m_indexBits + 1);
  } else if (uint32_t(m_count) > 2 * HeldBuckets() && (m_heldBits >= m_maskBits || m_heldBits >= kMostHeldBits)) {
    IndexBuild(BitsOf(uint32_t(m_count)));
  }
}

// Nodes of one hash sit in one held bucket in insertion order; walking the
// held table in order and appending keeps that order in every lookup chain.
void CDS_Map::IndexBuild(int32_t bits) {
  MEM_FREE(m_index);
  m_indexBits = bits;
  m_index = MemoryManager::AllocArray<Node*>(size_t(1) << bits);
  for (uint32_t b = 0; b < HeldBuckets(); ++b)
    for (Node* n = m_buckets[b].first; n; n = n->next) IndexAppend(n);
}

void CDS_Map::IndexAppend(Node* n) {
  n->indexNext = nullptr;
  Node** at = &m_index[IndexSlot(n->hash)];
  while (*at) at = &(*at)->indexNext;
  *at = n;
}

void CDS_Map::IndexRemove(Node* n) {
  Node** at = &m_index[IndexSlot(n->hash)];
  while (*at && *at != n) at = &(*at)->indexNext;
  if (*at) *at = n->indexNext;
}

bool CDS_Map::Add(const ScriptValue* key, const ScriptValue* value) {
  uint32_t hash = HashKey(key);
  if (FindNode(key, hash)) return false;
  Append(key, value, hash);
  return true;
}

bool CDS_Map::AddNamed(const char* key, double real, const char* text) {
  ScriptValue k, v;
  Value_SetString(&k, key);
  if (text) Value_SetString(&v, text);
  else Value_SetReal(&v, real);
  bool added = Add(&k, &v);
  Value_Free(&k);
  Value_Free(&v);
  return added;
}

void CDS_Map::Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* previous) {
  uint32_t hash = HashKey(key);
  Node* n = FindNode(key, hash);
  if (n) {
    if (previous) {
      Value_Free(previous);
      Value_Copy(previous, &n->entry.value);
    }
    DsSlot_Store(&n->entry.value, value);
  } else {
    if (previous) {
      Value_Free(previous);
      Value_Copy(previous, value);
    }
    Append(key, value, hash);
  }
}

bool CDS_Map::Replace(const ScriptValue* key, const ScriptValue* value) {
  uint32_t hash = HashKey(key);
  Node* n = FindNode(key, hash);
  if (!n) {
    Append(key, value, hash);
    return false;
  }
  DsSlot_Store(&n->entry.value, value);
  return true;
}

bool CDS_Map::Delete(const ScriptValue* key) {
  uint32_t hash = HashKey(key);
  Node* n = FindNode(key, hash);
  if (!n) return false;
  Bucket& b = m_buckets[HeldIndex(hash)];
  if (n->prev) n->prev->next = n->next;
  else b.first = n->next;
  if (n->next) n->next->prev = n->prev;
  else b.last = n->prev;
  if (m_index) IndexRemove(n);
  --m_count;
  if (UnusualKey(&n->entry.key)) --m_unusualKeys;
  DsSlot_Reset(&n->entry.key);
  DsSlot_Reset(&n->entry.value);
  MEM_FREE(n);
  if (m_count == 0) RemoveAll();  // an emptied map holds no table
  return true;
}

// Frees every entry and the held table: an emptied map costs what a new one does.
void CDS_Map::RemoveAll() {
  for (uint32_t b = 0; b < HeldBuckets(); ++b) {
    for (Node* n = m_buckets[b].first; n;) {
      Node* next = n->next;
      DsSlot_Reset(&n->entry.key);
      DsSlot_Reset(&n->entry.value);
      MEM_FREE(n);
      n = next;
    }
  }
  MEM_FREE(m_buckets);
  m_buckets = nullptr;
  m_heldBits = 0;
  MEM_FREE(m_index);
  m_index = nullptr;
  m_indexBits = 0;
  m_count = 0;
  m_unusualKeys = 0;
}

void CDS_Map::Clear() {
  bool wasBusy = m_busy;
  m_busy = true;
  ForEach([](DsMapEntry* e) {
    DsValue_DestroyOwned(&e->value);
    return true;
  });
  RemoveAll();
  m_busy = wasBusy;
}

void CDS_Map::Copy(const CDS_Map* source) {
  if (source == this) return;
  RemoveAll();
  source->ForEach([this](DsMapEntry* e) {
    ScriptValue value = e->value;
    // The source stays the one owner of its nested containers: a second owner
    // would destroy them again, or whatever took their ids since.
    value.kind &= VALUE_KIND_MASK;
    Append(&e->key, &value, HashKey(&e->key));
    return true;
  });
}

CDS_Map::Node* CDS_Map::NextNode(const Node* n) const {
  if (n->next) return n->next;
  for (uint32_t b = HeldIndex(n->hash) + 1; b < HeldBuckets(); ++b)
    if (m_buckets[b].first) return m_buckets[b].first;
  return nullptr;
}

CDS_Map::Node* CDS_Map::PreviousNode(const Node* n) const {
  if (n->prev) return n->prev;
  for (uint32_t b = HeldIndex(n->hash); b-- > 0;)
    if (m_buckets[b].last) return m_buckets[b].last;
  return nullptr;
}

CDS_Map::Node* CDS_Map::FindExact(const ScriptValue* key) const {
  if (!m_buckets) return nullptr;
  // While every stored key is a plain real or string, an exact match of a
  // string or of a real has the key's very bits, hence its hash, and the
  // first in its bucket's chain is the first in iteration order.
  bool plainText = key->kind == VALUE_STRING && key->str;
  bool plainReal = key->kind == VALUE_REAL;
  bool hashed = m_unusualKeys == 0 && (plainText || plainReal);
  if (hashed) {
    uint32_t hash = HashKey(key);
    if (m_index) {
      for (Node* n = m_index[IndexSlot(hash)]; n; n = n->indexNext)
        if (n->hash == hash && ExactKeyMatch(&n->entry.key, key)) return n;
      return nullptr;
    }
    for (Node* n = m_buckets[HeldIndex(hash)].first; n; n = n->next)
      if (n->hash == hash && ExactKeyMatch(&n->entry.key, key)) return n;
    return nullptr;
  }
  for (uint32_t b = 0; b < HeldBuckets(); ++b)
    for (Node* n = m_buckets[b].first; n; n = n->next)
      if (ExactKeyMatch(&n->entry.key, key)) return n;
  return nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const {
  for (uint32_t b = 0; b < HeldBuckets(); ++b)
    if (m_buckets[b].first) return &m_buckets[b].first->entry;
  return nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
  for (uint32_t b = HeldBuckets(); b-- > 0;)
    if (m_buckets[b].last) return &m_buckets[b].last->entry;
  return nullptr;
}

DsMapEntry* CDS_Map::FindNext(const ScriptValue* key) const {
  Node* n = FindExact(key);
  Node* next = n ? NextNode(n) : nullptr;
  return next ? &next->entry : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const ScriptValue* key) const {
  Node* n = FindExact(key);
  Node* previous = n ? PreviousNode(n) : nullptr;
  return previous ? &previous->entry : nullptr;
}

// --- Entry points for the engine's producers

int32_t DsMap_CreateFromArgs(int32_t n, ...) {
  CDS_Map* map = new CDS_Map();
  va_list ap;
  va_start(ap, n);
  for (int32_t i = 0; i < n; ++i) {
    const char* key = va_arg(ap, const char*);
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    map->AddNamed(key, real, text);
  }
  va_end(ap);
  int32_t id = DsMap_NewIndex();
  DsMap_Store(id, map);
  return id;
}

bool DsMap_AddReal(int32_t id, const char* key, double value) {
  CDS_Map* map = DsMap_Get(id);
  return map ? map->AddNamed(key, value) : false;
}

bool DsMap_AddString(int32_t id, const char* key, const char* value) {
  CDS_Map* map = DsMap_Get(id);
  return map ? map->AddNamed(key, 0, value) : false;
}

uint64_t DsMap_SerialOf(int32_t id) {
  const CDS_Map* map = DsMap_Get(id);
  return map ? map->Serial() : 0;
}

void DsMap_DestroyIfSame(int32_t id, uint64_t serial) {
  if (serial != 0 && DsMap_SerialOf(id) == serial) DsMap_DestroyById(id);
}

void DsMap_Destroy(int32_t id) {
  ScriptValue arg, result;
  Value_SetReal(&arg, id);
  Value_SetReal(&result, 0);
  F_DsMapDestroy(&result, nullptr, nullptr, 1, &arg);
}
