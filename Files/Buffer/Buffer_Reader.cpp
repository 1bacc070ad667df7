/*
 * Turns a buffer's typed reads into checked field reads with a failure that sticks. The number
 * readers go through Take, which measures the field, reads it and hands back a double to convert;
 * Text and Count add their own checks against Buffer_BytesLeft.
 */
#include "Files/Buffer/Buffer_Reader.h"

#include <cmath>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

int64_t Buffer_BytesLeft(const IBuffer* b) {
  int64_t pos = b->position;
  if (pos < 0) pos = 0;
  if (b->kind != eBuffer_Fast) {
    // Repeats the sum of AlignPosition without moving anything: position 5 with alignment 4 and
    // alignBase 0 counts from 8. Fast buffers read without aligning.
    int64_t base = b->alignBase, a = b->alignment > 0 ? b->alignment : 1;
    pos = ((pos + base + a - 1) & ~(a - 1)) - base;
  }
  int64_t left = int64_t(b->size) - pos;
  return left > 0 ? left : 0;
}

bool CBufferReader::Fail(const char* why) {
  if (ok) error = why;
  ok = false;
  return false;
}

double CBufferReader::Take(int32_t type) {
  if (!ok) return 0;
  if (Buffer_BytesLeft(buffer) < Buffer_TypeSize(type)) {
    Fail("saved data cut short");
    return 0;
  }
  ScriptValue v;
  if (buffer->Read(type, &v) != BUFFER_OK || v.kind != VALUE_REAL) {
    Fail("saved data unreadable");
    return 0;
  }
  return v.real;
}

int32_t CBufferReader::S() { return Value_TruncInt32(Take(eBuffer_S32)); }
uint32_t CBufferReader::U() { return uint32_t(Value_TruncInt64(Take(eBuffer_U32))); }
int16_t CBufferReader::S16() { return int16_t(Value_TruncInt32(Take(eBuffer_S16))); }
float CBufferReader::F() { return float(Take(eBuffer_F32)); }
double CBufferReader::D() { return Take(eBuffer_F64); }
bool CBufferReader::B() { return Take(eBuffer_S32) != 0; }

char* CBufferReader::Text() {
  if (!ok) return nullptr;
  int64_t left = Buffer_BytesLeft(buffer);
  int64_t start = int64_t(buffer->size) - left;
  if (left <= 0 || std::memchr(buffer->data + start, 0, size_t(left)) == nullptr) {
    Fail("saved text has no end");
    return nullptr;
  }
  return buffer->ReadString();
}

int32_t CBufferReader::Count(int32_t minBytes, const char* what) {
  int32_t n = S();
  if (!ok) return 0;
  // The product is taken in 64 bits so a large count cannot overflow: 1000 items of 8 bytes need
  // 8000 bytes left.
  if (n < 0 || int64_t(n) * (minBytes > 0 ? minBytes : 1) > Buffer_BytesLeft(buffer)) {
    Fail(what);
    return 0;
  }
  return n;
}
