// A doubly linked list of value pointers, appended at the end.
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
    return n;
  }

  bool Remove(T* value) {
    for (Node* n = First; n; n = n->Next) {
      if (n->Value != value) continue;
      if (n->Prev) n->Prev->Next = n->Next; else First = n->Next;
      if (n->Next) n->Next->Prev = n->Prev; else Last = n->Prev;
      MemoryManager::Free(n);
      --Count;
      return true;
    }
    return false;
  }

  // mode as for Hash: 0 keep, 1 delete the object, 2 free the tracked block.
  void Clear(int mode) {
    Node* n = First;
    First = Last = nullptr;
    Count = 0;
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
};
