/*
 * Builds debugger packets in a buffer and takes received ones apart, lowest byte first whatever
 * the byte order of the machine. The field writers end in Debug_WriteRaw, which makes room before
 * it writes, and the reader's methods go through DebugReader::Bytes, which checks the length and
 * moves the position.
 */
#include "Files/Debug/Debug_Write.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

void Debug_WriteRaw(IBuffer* b, const void* bytes, int32_t n) {
  if (!bytes || n <= 0) return;
  // A growing buffer is only made as large as the write needs: replies of
  // many small fields would copy the whole reply again for each of them.
  int64_t end = int64_t(b->position < 0 ? 0 : b->position) + n;
  if (b->kind == eBuffer_Grow && end > b->size) {
    // With size 100 and position 98, 8 more bytes end at 106 and the buffer grows to 200. The end
    // itself is used when doubling falls short, as from size 0.
    int64_t room = int64_t(b->size) * 2;
    if (room < end) room = end;
    if (room > BUFFER_MAX_SIZE) room = BUFFER_MAX_SIZE;
    b->Resize(int32_t(room));
  }
  b->WriteBlock(bytes, 1, n);
}

namespace {
void PutLE(IBuffer* b, uint64_t v, int32_t n) {
  uint8_t bytes[8];
  for (int32_t k = 0; k < n; ++k) bytes[k] = uint8_t(v >> (8 * k));
  Debug_WriteRaw(b, bytes, n);
}
uint64_t GetLE(const uint8_t* p, int32_t n) {
  uint64_t v = 0;
  for (int32_t k = 0; k < n; ++k) v |= uint64_t(p[k]) << (8 * k);
  return v;
}
}  // namespace

void Debug_WriteU8(IBuffer* b, uint8_t v) { PutLE(b, v, 1); }
void Debug_WriteU32(IBuffer* b, uint32_t v) { PutLE(b, v, 4); }
void Debug_WriteU64(IBuffer* b, uint64_t v) { PutLE(b, v, 8); }
void Debug_WriteF32(IBuffer* b, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutLE(b, bits, 4);
}
void Debug_WriteF64(IBuffer* b, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutLE(b, bits, 8);
}

void Debug_WriteString(IBuffer* b, const char* text) {
  if (!text) text = "<null>";
  uint32_t n = uint32_t(std::strlen(text)) + 1;
  Debug_WriteU32(b, n);
  Debug_WriteRaw(b, text, int32_t(n));
}

void Debug_WriteBytes(IBuffer* b, const void* bytes, uint32_t n) {
  Debug_WriteU32(b, n);
  if (n > 0 && bytes) Debug_WriteRaw(b, bytes, int32_t(n));
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  // 5 bytes get 3 zeros; 8 bytes get none, because the outer mask turns 4 into 0.
  uint32_t pad = (4 - (n & 3)) & 3;
  if (pad) Debug_WriteRaw(b, zeros, int32_t(pad));
}

void Debug_PatchU32(IBuffer* b, int32_t offset, uint32_t v) {
  // An offset whose four bytes don't lie inside the buffer is ignored. The write position doesn't
  // move.
  if (offset < 0 || int64_t(offset) + 4 > b->size) return;
  for (int32_t k = 0; k < 4; ++k) b->data[offset + k] = uint8_t(v >> (8 * k));
}

uint8_t DebugReader::U8() {
  const uint8_t* p = Bytes(1);
  return p ? p[0] : 0;
}
uint32_t DebugReader::U32() {
  const uint8_t* p = Bytes(4);
  return p ? uint32_t(GetLE(p, 4)) : 0;
}
uint64_t DebugReader::U64() {
  const uint8_t* p = Bytes(8);
  return p ? GetLE(p, 8) : 0;
}
double DebugReader::F64() {
  uint64_t bits = U64();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
const uint8_t* DebugReader::Bytes(uint32_t n) {
  if (!Has(n)) {
    failed = true;
    return nullptr;
  }
  // Points into the received data, so it is valid only as long as that data is.
  const uint8_t* p = data + pos;
  pos += n;
  return p;
}
// The caller owns the result. A length of 0 gives an empty text, not null.
char* DebugReader::String() {
  uint32_t n = U32();
  const uint8_t* p = Bytes(n);
  if (!p) return nullptr;
  char* text = static_cast<char*>(MEM_ALLOC(size_t(n) + 1));
  if (n) std::memcpy(text, p, n);
  text[n] = 0;
  return text;
}
