// Little-endian field writes and checked reads for debugger packets. Reads
// never pass the end of the bytes received: a short read marks the reader
// failed and yields zeros, so one check after a record is enough.
#pragma once
#include <cstdint>

class IBuffer;

void Debug_WriteU8(IBuffer* b, uint8_t v);
void Debug_WriteU32(IBuffer* b, uint32_t v);
inline void Debug_WriteI32(IBuffer* b, int32_t v) { Debug_WriteU32(b, uint32_t(v)); }
void Debug_WriteU64(IBuffer* b, uint64_t v);
void Debug_WriteF32(IBuffer* b, float v);
void Debug_WriteF64(IBuffer* b, double v);
// uint32 length + 1, the text and its NUL; null is written as "<null>".
void Debug_WriteString(IBuffer* b, const char* text);
// uint32 n, n bytes, zeros up to a multiple of 4.
void Debug_WriteBytes(IBuffer* b, const void* bytes, uint32_t n);
// n raw bytes; a growing buffer grows by doubling.
void Debug_WriteRaw(IBuffer* b, const void* bytes, int32_t n);
// Overwrites a uint32 at an offset already written.
void Debug_PatchU32(IBuffer* b, int32_t offset, uint32_t v);

struct DebugReader {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos;
  bool failed;

  DebugReader(const uint8_t* bytes, uint32_t length) : data(bytes), size(length), pos(0), failed(false) {}
  bool Has(uint32_t n) const { return !failed && n <= size - pos; }
  uint32_t Remaining() const { return failed ? 0 : size - pos; }
  uint8_t U8();
  uint32_t U32();
  int32_t I32() { return int32_t(U32()); }
  uint64_t U64();
  double F64();
  const uint8_t* Bytes(uint32_t n);  // null (and failed) when fewer remain
  // A new tracked text of n bytes, terminated after them; null when short.
  char* String();
};
