// Kind 5: multi-byte values big-endian for peers, and the buffer grows as it is
// written. 64-bit values travel as two big-endian 32-bit halves, low half first.
#pragma once
#include "Files/Buffer/IBuffer.h"

class Buffer_Network : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Network() override;
  int32_t Write(int32_t type, const void* value) override;
  int32_t Read(int32_t type, ScriptValue* out) override;
  void Peek(int32_t offset, int32_t type, ScriptValue* out) override;
  void Poke(int32_t offset, int32_t type, const void* value) override;
  void Reserved(int32_t, int32_t, int32_t) override {}
};
