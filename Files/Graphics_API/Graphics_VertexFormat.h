// Vertex formats that scripts describe element by element; each becomes a
// device vertex declaration. Ids carry bit 0x1000000 so the batcher can take
// them wherever it takes a fixed vertex size.
#pragma once
#include <cstdint>

struct HostVertexDeclaration;

struct SVertexElement {
  int32_t offset;
  int32_t type;   // 1-6
  int32_t usage;  // 1-14
  uint32_t bit;
};

class CVertexFormat {
 public:
  int32_t id;
  int32_t count;
  SVertexElement* elements;
  HostVertexDeclaration* declaration;
  uint32_t mask;
  int32_t stride;

  int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
  void CreateDeclaration();
  // Reverses the bytes of every 4-byte unit of the given vertices; only big-endian hosts need it.
  void SwapByteOrder(uint8_t* data, int32_t vertices, uint32_t start, uint32_t size, bool wrap) const;
};

// Bytes of an element data type (0 outside 1..6).
int32_t VertexFormat_TypeSize(int32_t type);
CVertexFormat* VertexFormat_Get(int32_t id);
void VertexFormat_FreeAll();
// The device declarations go with the device; the formats stay.
void VertexFormat_ReleaseDeclarations();
void InitVertexFormatFunctions();
