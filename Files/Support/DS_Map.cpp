#include "Files/Support/DS_Map.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "Files/Function/Function_DS.h"
#include "Files/Support/CRC32.h"

CDS_Map::CDS_Map(int32_t buckets) {
  if (buckets <= 0) buckets = DEFAULT_BUCKETS;
  if (buckets > MAX_BUCKETS) buckets = MAX_BUCKETS;
  m_hash = new (MEM_ALLOC(sizeof(Table))) Table(1);
  // The bucket of a key is hash AND (count - 1) for any count, not only powers of two.
  MEM_FREE(m_hash->Buckets);
  m_hash->Buckets = static_cast<Table::Bucket*>(MEM_ALLOC(sizeof(Table::Bucket) * size_t(buckets)));
  m_hash->Mask = buckets - 1;
}

CDS_Map::~CDS_Map() {
  Clear();
  m_busy = true;
  m_hash->~Table();
  MEM_FREE(m_hash);
}

uint32_t CDS_Map::HashKey(const ScriptValue* key) {
  if (key->kind == VALUE_STRING) return CRC32_String(key->str);
  return CRC32_Bytes(&key->i64, 8);
}

CDS_Map::Node* CDS_Map::FindNode(const ScriptValue* key, uint32_t hash) const {
  for (Node* n = m_hash->Buckets[hash & uint32_t(m_hash->Mask)].First; n; n = n->Next)
    if (uint32_t(n->Key) == hash && Value_Equal(&n->Value->key, key)) return n;
  return nullptr;
}

DsMapEntry* CDS_Map::Find(const ScriptValue* key) const {
  Node* n = FindNode(key, HashKey(key));
  return n ? n->Value : nullptr;
}

void CDS_Map::Append(const ScriptValue* key, const ScriptValue* value, uint32_t hash) {
  DsMapEntry* e = static_cast<DsMapEntry*>(MEM_ALLOC(sizeof(DsMapEntry)));
  Value_Copy(&e->key, key);
  Value_Copy(&e->value, value);
  m_hash->Insert(int32_t(hash), e);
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
      Value_Copy(previous, &n->Value->value);
    }
    DsSlot_Store(&n->Value->value, value);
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
  DsSlot_Store(&n->Value->value, value);
  return true;
}

bool CDS_Map::Delete(const ScriptValue* key) {
  uint32_t hash = HashKey(key);
  Node* n = FindNode(key, hash);
  if (!n) return false;
  Table::Bucket& b = m_hash->Buckets[hash & uint32_t(m_hash->Mask)];
  if (n->Prev) n->Prev->Next = n->Next;
  else b.First = n->Next;
  if (n->Next) n->Next->Prev = n->Prev;
  else b.Last = n->Prev;
  --m_hash->Count;
  DsSlot_Reset(&n->Value->key);
  DsSlot_Reset(&n->Value->value);
  MEM_FREE(n->Value);
  MEM_FREE(n);
  return true;
}

void CDS_Map::RemoveAll() {
  ForEach([](DsMapEntry* e) {
    DsSlot_Reset(&e->key);
    DsSlot_Reset(&e->value);
    return true;
  });
  m_hash->Clear(HASH_FREE);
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

DsMapEntry* CDS_Map::FindFirst() const {
  DsMapEntry* found = nullptr;
  ForEach([&](DsMapEntry* e) {
    found = e;
    return false;
  });
  return found;
}

DsMapEntry* CDS_Map::FindLast() const {
  for (int32_t b = m_hash->Mask; b >= 0; --b)
    if (m_hash->Buckets[b].Last) return m_hash->Buckets[b].Last->Value;
  return nullptr;
}

namespace {

// The exact key match of find next/previous: kinds equal (marks ignored on the
// stored key), reals by ==, strings bytewise. Other kinds hold no text to
// compare, so they match as the value equality says.
bool ExactKeyMatch(const ScriptValue* stored, const ScriptValue* key) {
  if ((stored->kind & VALUE_KIND_MASK) != key->kind) return false;
  if (key->kind == VALUE_REAL) return stored->real == key->real;
  if (key->kind == VALUE_STRING) {
    if (!stored->str || !key->str) return stored->str == key->str;
    return std::strcmp(stored->str, key->str) == 0;
  }
  return Value_Equal(stored, key);
}

}  // namespace

DsMapEntry* CDS_Map::FindNext(const ScriptValue* key) const {
  DsMapEntry* found = nullptr;
  bool matched = false;
  ForEach([&](DsMapEntry* e) {
    if (matched) {
      found = e;
      return false;
    }
    matched = ExactKeyMatch(&e->key, key);
    return true;
  });
  return found;
}

DsMapEntry* CDS_Map::FindPrevious(const ScriptValue* key) const {
  DsMapEntry* previous = nullptr;
  DsMapEntry* found = nullptr;
  ForEach([&](DsMapEntry* e) {
    if (ExactKeyMatch(&e->key, key)) {
      found = previous;
      return false;
    }
    previous = e;
    return true;
  });
  return found;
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

void DsMap_Destroy(int32_t id) {
  ScriptValue arg, result;
  Value_SetReal(&arg, id);
  Value_SetReal(&result, 0);
  F_DsMapDestroy(&result, nullptr, nullptr, 1, &arg);
}
