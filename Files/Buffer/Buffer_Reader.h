// Checked field reads for saved data. A saved block is outside input: each
// field is measured against the bytes that remain before it is read, so a cut
// or damaged block fails with a reason instead of taking the buffer's
// past-the-end marker for data. After the first failure every read gives 0.
#pragma once
#include <cstdint>

class IBuffer;

// Bytes from the position, as the next typed read will align it, to the end
// of the data (never negative).
int64_t Buffer_BytesLeft(const IBuffer* buffer);

class CBufferReader {
 public:
  explicit CBufferReader(IBuffer* buffer) : buffer(buffer) {}

  int32_t S();   // signed 32-bit
  uint32_t U();  // unsigned 32-bit
  int16_t S16();
  float F();     // 32-bit float
  double D();    // 64-bit float
  bool B();      // signed 32-bit, non-zero is true
  // A text up to its NUL as a new tracked block owned by the caller; the null
  // marker gives null. A text with no NUL before the end fails.
  char* Text();
  // A count of items that each take at least minBytes: fails when it is
  // negative or the items cannot fit in what is left.
  int32_t Count(int32_t minBytes, const char* what);

  // Marks the read failed (the first reason is kept); returns false.
  bool Fail(const char* why);

  IBuffer* buffer;
  bool ok = true;
  const char* error = "";

 private:
  double Take(int32_t type);
};
