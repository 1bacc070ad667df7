/*
 * Moves single bytes at the position or at a given offset, checking the type and the range before
 * data is touched. Write and Read step the position by one on success and leave it on an error;
 * Peek gives 0 and Poke does nothing when the request does not fit.
 */
#include "Files/Buffer/Buffer_Fast.h"

using namespace BufferConvert;

Buffer_Fast::~Buffer_Fast() {}

int32_t Buffer_Fast::Write(int32_t type, const void* value) {
  if (type != eBuffer_U8 || !value) return BUFFER_FAST_BAD_TYPE;
  if (position < 0 || position >= size) return BUFFER_NO_ROOM;
  data[position++] = uint8_t(StoredLowBits(PayloadReal(value)));
  return BUFFER_OK;
}

int32_t Buffer_Fast::Read(int32_t type, ScriptValue* out) {
  SetReal(out, 0);
  if (type != eBuffer_U8) return BUFFER_FAST_BAD_TYPE;
  if (position < 0 || position >= size) return BUFFER_NO_ROOM;
  SetReal(out, data[position++]);
  return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, ScriptValue* out) {
  SetReal(out, 0);
  if (type == eBuffer_U8 && offset >= 0 && offset < size) SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const void* value) {
  if (type == eBuffer_U8 && value && offset >= 0 && offset < size)
    data[offset] = uint8_t(StoredLowBits(PayloadReal(value)));
}
