// A list of text lines in 16-bit characters. The lines point into one text
// buffer that the list owns; the line breaker of text drawing fills it.
#pragma once
#include <cstdint>

class TStringList {
 public:
  struct Node {
    Node* Next;
    const uint16_t* Text;  // NUL-terminated, inside Buffer
  };

  TStringList() : First(nullptr), Last(nullptr), Count(0), Buffer(nullptr) {}
  ~TStringList() { Clear(); }
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Frees every node and the text buffer.
  void Clear();
  // Links a new line after the last one.
  Node* Append(const uint16_t* text);
  // Hands the list a tracked block that its lines point into.
  void SetBuffer(uint16_t* buffer);

  Node* First;
  Node* Last;
  int32_t Count;
  uint16_t* Buffer;
};
