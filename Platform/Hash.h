// Chained hash map from a signed 32-bit key to a value pointer. The bucket
// count is a power of two that doubles when the map holds twice as many
// entries as buckets (a fixed count made every chain, and each insertion and
// look-up, grow with the map); the bucket of a key is its low bits. Duplicate
// keys coexist and the oldest is found first.
#pragma once
#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

// How a value is released when its node goes.
enum HashReleaseMode {
  HASH_KEEP = 0,    // the value belongs to someone else
  HASH_DELETE = 1,  // an engine object: destroy and delete it
  HASH_FREE = 2,    // a tracked block: MemoryManager::Free
};

template <typename T>
inline void Container_ReleaseValue(T* value, int mode) {
  if (value == nullptr) return;
  if (mode == HASH_DELETE) {
    if constexpr (!std::is_void_v<T>) delete value;
  } else if (mode == HASH_FREE) {
    MemoryManager::Free(const_cast<std::remove_cv_t<T>*>(value));
  }
}

template <typename T>
class Hash {
 public:
  struct Node {
    Node* Prev;
    Node* Next;
    int32_t Key;
    T* Value;
  };
  struct Bucket {
    Node* First;
    Node* Last;
  };
  struct Iterator {
    int32_t BucketIndex;
    Node* Current;
    Hash* Map;
  };

  // mode: how the destructor releases the values still held.
  explicit Hash(int32_t bucketCount, int mode = HASH_KEEP) : ReleaseMode(mode) {
    // The mask only works for a power of two; round anything else up.
    int32_t n = 1;
    while (n < bucketCount && n < (1 << 30)) n <<= 1;
    Buckets = static_cast<Bucket*>(
        MemoryManager::Alloc(uint32_t(n) * sizeof(Bucket), __FILE__, __LINE__, true));
    Mask = n - 1;
    Count = 0;
  }
  ~Hash() {
    Clear(ReleaseMode);
    MemoryManager::Free(Buckets);
    Buckets = nullptr;
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  Node* Insert(int32_t key, T* value) {
    Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
    n->Key = key;
    n->Value = value;
    Bucket& b = Buckets[key & Mask];
    n->Prev = b.Last;
    if (b.Last) b.Last->Next = n; else b.First = n;
    b.Last = n;
    ++Count;
    if (Count / 2 > Mask && Mask < (1 << 29)) Grow();
    return n;
  }

  Node* FindNode(int32_t key) const {
    for (Node* n = Buckets[key & Mask].First; n; n = n->Next)
      if (n->Key == key) return n;
    return nullptr;
  }

  T* Find(int32_t key) const {
    Node* n = FindNode(key);
    return n ? n->Value : nullptr;
  }

  bool Delete(int32_t key, int mode) {
    Node* n = FindNode(key);
    if (!n) return false;
    Bucket& b = Buckets[key & Mask];
    if (n->Prev) n->Prev->Next = n->Next; else b.First = n->Next;
    if (n->Next) n->Next->Prev = n->Prev; else b.Last = n->Prev;
    --Count;
    T* value = n->Value;
    MemoryManager::Free(n);
    // Released last: a value's destructor may look in this map again.
    Container_ReleaseValue(value, mode);
    return true;
  }

  void Clear(int mode) {
    for (int32_t i = Mask; i >= 0; --i) {
      Node* n = Buckets[i].First;
      Buckets[i].First = Buckets[i].Last = nullptr;
      while (n) {
        Node* next = n->Next;
        T* value = n->Value;
        MemoryManager::Free(n);
        --Count;
        Container_ReleaseValue(value, mode);
        n = next;
      }
    }
  }

  // Iteration in bucket order, each chain in insertion order.
  T* First(Iterator* it) {
    it->Map = this;
    it->BucketIndex = 0;
    it->Current = nullptr;
    return Advance(it);
  }
  T* Next(Iterator* it) {
    if (!it->Current) return nullptr;
    it->Current = it->Current->Next;
    if (it->Current) return it->Current->Value;
    ++it->BucketIndex;
    return Advance(it);
  }

  Bucket* Buckets;
  int32_t Mask;
  int32_t Count;
  int ReleaseMode;

 private:
  // Twice the buckets; each chain keeps its order, so duplicates keep theirs.
  void Grow() {
    int32_t oldMask = Mask;
    Bucket* old = Buckets;
    int32_t n = (oldMask + 1) * 2;
    Buckets = static_cast<Bucket*>(MemoryManager::Alloc(uint32_t(n) * sizeof(Bucket), __FILE__, __LINE__, true));
    Mask = n - 1;
    for (int32_t i = 0; i <= oldMask; ++i) {
      for (Node* node = old[i].First; node != nullptr;) {
        Node* next = node->Next;
        Bucket& b = Buckets[node->Key & Mask];
        node->Prev = b.Last;
        node->Next = nullptr;
        if (b.Last) b.Last->Next = node; else b.First = node;
        b.Last = node;
        node = next;
      }
    }
    MemoryManager::Free(old);
  }

  T* Advance(Iterator* it) {
    for (; it->BucketIndex <= Mask; ++it->BucketIndex) {
      if (Buckets[it->BucketIndex].First) {
        it->Current = Buckets[it->BucketIndex].First;
        return it->Current->Value;
      }
    }
    it->BucketIndex = -1;
    it->Current = nullptr;
    return nullptr;
  }
};
