/*
 * Builds the line list in order by appending at Last, and frees its nodes together with the text
 * buffer they point into.
 */
#include "Files/Base/TStringList.h"

#include "Platform/MemoryManager.h"

void TStringList::Clear() {
  Node* n = First;
  while (n) {
    Node* next = n->Next;
    MemoryManager::Free(n);
    n = next;
  }
  First = Last = nullptr;
  Count = 0;
  MemoryManager::Free(Buffer);
  Buffer = nullptr;
}

TStringList::Node* TStringList::Append(const uint16_t* text) {
  Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
  n->Text = text;
  if (Last) Last->Next = n; else First = n;
  Last = n;
  ++Count;
  return n;
}

void TStringList::SetBuffer(uint16_t* buffer) {
  // Setting the same buffer again must not free it.
  if (buffer == Buffer) return;
  MemoryManager::Free(Buffer);
  Buffer = buffer;
}
