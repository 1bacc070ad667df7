// A doubly linked list of value pointers, appended at the end.
//
// A removal past the front of a list longer than a few entries chains the
// nodes in buckets by value, kept from then on, so it finds its node without
// walking the list: taking each of many values out in an order other than
// the list's stays linear. Lists only appended to, or emptied from the
// front, never pay for the buckets.
#pragma once
#include <cstdint>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

template <typename T>
class SLinkedList {
 public:
  struct Node {
    Node* Next;
    Node* Prev;
    T* Value;
    Node* Same;  // the next node in the value's bucket (later nodes first)
  };

  SLinkedList() : First(nullptr), Last(nullptr), Count(0) {}
  // The nodes go; the values belong to the owner unless it cleared them itself.
  ~SLinkedList() { Clear(HASH_KEEP); }
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;

  Node* Append(T* value) {
    Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
    n->Value = value;
    n->Prev = Last;
    if (Last) Last->Next = n; else First = n;
    Last = n;
    ++Count;
    if (m_buckets != nullptr) {
      if (Count > 2 * m_bucketCount) Rebucket(m_bucketCount * 4);
      else Chain(n);
    }
    return n;
  }

  // Takes out the value's first node (the list only appends, so the earliest
  // appended of a value's nodes is its first).
  bool Remove(T* value) {
    // The front goes without a look-up (the earliest of a value's nodes).
    Node* n = First != nullptr && First->Value == value ? First : nullptr;
    if (n == nullptr && m_buckets == nullptr && Count > kWalkLimit) Rebucket(BucketsFor(Count));
    if (m_buckets != nullptr) {
      // Within a bucket later nodes come first: the last match is the first node.
      Node** at = nullptr;
      for (Node** link = &m_buckets[Slot(value)]; *link != nullptr; link = &(*link)->Same)
        if ((*link)->Value == value) at = link;
      if (at != nullptr) {
        n = *at;
        *at = n->Same;
      }
    } else if (n == nullptr) {
      for (n = First; n != nullptr && n->Value != value; n = n->Next) {}
    }
    if (n == nullptr) return false;
    if (n->Prev) n->Prev->Next = n->Next; else First = n->Next;
    if (n->Next) n->Next->Prev = n->Prev; else Last = n->Prev;
    MemoryManager::Free(n);
    --Count;
    // A list that shrank far gives its buckets back; the next removal past
    // the front builds them again at its size.
    if (m_buckets != nullptr && Count * 4 < m_bucketCount) FreeBuckets();
    return true;
  }

  // mode as for Hash: 0 keep, 1 delete the object, 2 free the tracked block.
  void Clear(int mode) {
    Node* n = First;
    First = Last = nullptr;
    Count = 0;
    FreeBuckets();
    while (n) {
      Node* next = n->Next;
      T* value = n->Value;
      MemoryManager::Free(n);
      Container_ReleaseValue(value, mode);
      n = next;
    }
  }

  Node* First;
  Node* Last;
  int32_t Count;

 private:
  static constexpr int32_t kWalkLimit = 16;

  // At most two nodes a bucket, and at least 64 buckets.
  static int32_t BucketsFor(int32_t count) {
    int32_t b = 64;
    while (2 * b < count) b *= 2;
    return b;
  }

  uint32_t Slot(const T* value) const {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(value)) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32) & uint32_t(m_bucketCount - 1);
  }
  void Chain(Node* n) {
    Node*& head = m_buckets[Slot(n->Value)];
    n->Same = head;
    head = n;
  }
  void FreeBuckets() {
    if (m_buckets != nullptr) MemoryManager::Free(m_buckets);
    m_buckets = nullptr;
    m_bucketCount = 0;
  }
  // count 0 drops the buckets; otherwise every node is chained again, in list
  // order so that later nodes come first.
  void Rebucket(int32_t count) {
    FreeBuckets();
    if (count <= 0) return;
    m_bucketCount = count;
    m_buckets = static_cast<Node**>(MemoryManager::Alloc(sizeof(Node*) * size_t(count), __FILE__, __LINE__, true));
    for (Node* n = First; n != nullptr; n = n->Next) Chain(n);
  }

  Node** m_buckets = nullptr;
  int32_t m_bucketCount = 0;  // a power of two
};
