// Kind 3: a byte-only buffer with the shortest read and write paths. Only the
// unsigned 8-bit type is accepted; no alignment, no growth, no used-size upkeep.
#pragma once
#include "Files/Buffer/IBuffer.h"

class Buffer_Fast : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Fast() override;
  int32_t Write(int32_t type, const void* value) override;
  int32_t Read(int32_t type, ScriptValue* out) override;
  void Peek(int32_t offset, int32_t type, ScriptValue* out) override;
  void Poke(int32_t offset, int32_t type, const void* value) override;
  void Reserved(int32_t, int32_t, int32_t) override {}
};
