/*
 * Writes and reads numbers with the most significant byte first, whatever the host's own order,
 * and enlarges the block when a write reaches its end. Write and Poke share EncodeNetwork, Read
 * and Peek share DecodeNetwork, and types without a byte order fall through to the common
 * order-free pair. Write and Read align the position and move it; Peek and Poke take an offset as
 * it is and leave the position alone.
 */
#include "Files/Buffer/Buffer_Network.h"

#include <cstring>

using namespace BufferConvert;

namespace {

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Low half first, each half big-endian.
void PutHalves64(uint8_t* p, uint64_t v) {
  // The 64-bit float 1.0 has the bits 0x3FF0000000000000 and is stored as 00 00 00 00 3F F0 00 00.
  PutBE32(p, uint32_t(v));
  PutBE32(p + 4, uint32_t(v >> 32));
}

uint64_t GetHalves64(const uint8_t* p) { return uint64_t(GetBE32(p)) | (uint64_t(GetBE32(p + 4)) << 32); }

bool EncodeNetwork(int32_t type, const void* value, Encoded* e) {
  switch (type) {
    case eBuffer_U16:
    case eBuffer_S16: {
      uint32_t v = uint32_t(StoredLowBits(PayloadReal(value)));
      e->tmp[0] = uint8_t(v >> 8);
      e->tmp[1] = uint8_t(v);
      e->length = 2;
      return true;
    }
    case eBuffer_U32:
      PutBE32(e->tmp, uint32_t(StoredLowBits(PayloadReal(value))));
      e->length = 4;
      return true;
    case eBuffer_S32:
      PutBE32(e->tmp, StoredSigned32(PayloadReal(value)));
      e->length = 4;
      return true;
    case eBuffer_F32: {
      float f = static_cast<float>(PayloadReal(value));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutBE32(e->tmp, bits);
      e->length = 4;
      return true;
    }
    case eBuffer_F64: {
      uint64_t bits;
      std::memcpy(&bits, value, 8);
      PutHalves64(e->tmp, bits);
      e->length = 8;
      return true;
    }
    case eBuffer_U64:  // the integer value, not the raw payload
      PutHalves64(e->tmp, uint64_t(TruncInt64(PayloadReal(value))));
      e->length = 8;
      return true;
    default:
      return EncodeOrderFree(type, value, e);
  }
}

bool DecodeNetwork(int32_t type, const uint8_t* p, ScriptValue* out) {
  switch (type) {
    case eBuffer_U16:
      SetReal(out, uint16_t((p[0] << 8) | p[1]));
      return true;
    case eBuffer_S16:
      // The cast through 16 bits brings the sign back: FF FE is 0xFFFE, which reads as -2.
      SetReal(out, int16_t(uint16_t((p[0] << 8) | p[1])));
      return true;
    case eBuffer_U32:
      SetReal(out, GetBE32(p));
      return true;
    case eBuffer_S32:
      SetReal(out, int32_t(GetBE32(p)));
      return true;
    case eBuffer_F32: {
      uint32_t bits = GetBE32(p);
      float f;
      std::memcpy(&f, &bits, 4);
      SetReal(out, f);
      return true;
    }
    case eBuffer_F64: {
      uint64_t bits = GetHalves64(p);
      double d;
      std::memcpy(&d, &bits, 8);
      SetReal(out, d);
      return true;
    }
    case eBuffer_U64:
      // A double holds every integer only up to 2^53, so larger values may come back rounded.
      SetReal(out, double(GetHalves64(p)));
      return true;
    default:
      return DecodeOrderFree(type, p, out);
  }
}

// Must stay in step with DecodeNetwork, whose result Read and Peek ignore: a code let through here
// without a decoder would come back as a plain 0.
bool IsNetworkNumberType(int32_t type) {
  return type >= eBuffer_U8 && type <= eBuffer_U64 && type != eBuffer_F16 && type != eBuffer_String;
}

}  // namespace

Buffer_Network::~Buffer_Network() {}

int32_t Buffer_Network::Write(int32_t type, const void* value) {
  AlignPosition();
  Encoded e;
  if (!value || !EncodeNetwork(type, value, &e)) return BUFFER_BAD_TYPE;
  int64_t end = int64_t(position) + e.length;
  // The buffer keeps room past the last byte: reaching the end exactly still grows it.
  if (end >= size) {
    // One byte beyond the end has to fit too, because the new size must be greater than end.
    if (end + 1 > BUFFER_MAX_SIZE) return BUFFER_NO_ROOM;
    int64_t newSize = size > 0 ? size : end;  // an empty buffer starts from what is needed
    while (end >= newSize) newSize *= 2;
    // Size 4 with end 4 doubles to 8; when doubling passes the limit, the smallest size that still
    // leaves one byte is taken.
    if (newSize > BUFFER_MAX_SIZE) newSize = end + 1;
    Resize(int32_t(newSize));
  }
  std::memcpy(data + position, e.bytes, size_t(e.length));
  position = int32_t(end);
  RaiseUsedSize(end);
  return BUFFER_OK;
}

int32_t Buffer_Network::Read(int32_t type, ScriptValue* out) {
  SetReal(out, 0);
  // Tested before aligning, so AlignPosition may still carry the position beyond the end; the
  // string branch then has avail 0 and forms no pointer past the data.
  if (position >= size) return BUFFER_NO_ROOM;
  AlignPosition();
  if (type == eBuffer_String) {
    // Up to and including the next NUL; with none before the end, up to the end.
    int32_t avail = position < size ? size - position : 0;
    const uint8_t* start = data + (avail > 0 ? position : 0);
    const void* nul = avail > 0 ? std::memchr(start, 0, size_t(avail)) : nullptr;
    int32_t textLen = nul ? int32_t(static_cast<const uint8_t*>(nul) - start) : avail;
    SetString(out, start, textLen);
    position += nul ? textLen + 1 : avail;
    return BUFFER_OK;
  }
  if (!IsNetworkNumberType(type)) return BUFFER_BAD_TYPE;
  int32_t n = Buffer_TypeSize(type);
  int64_t end = int64_t(position) + n;
  // A value cut off by the end gives the marker BUFFER_READ_PAST_END, with BUFFER_OK as the
  // status.
  if (end <= size) DecodeNetwork(type, data + position, out);
  else SetReal(out, BUFFER_READ_PAST_END);
  position = end > INT32_MAX ? INT32_MAX : int32_t(end);  // moves on even past the end
  return BUFFER_OK;
}

void Buffer_Network::Peek(int32_t offset, int32_t type, ScriptValue* out) {
  SetReal(out, 0);
  if (offset < 0 || offset >= size || !IsNetworkNumberType(type)) return;
  if (int64_t(offset) + Buffer_TypeSize(type) > size) return;
  DecodeNetwork(type, data + offset, out);
}

void Buffer_Network::Poke(int32_t offset, int32_t type, const void* value) {
  if (offset < 0 || offset >= size || !value) return;
  Encoded e;
  if (!EncodeNetwork(type, value, &e)) return;
  // The value goes in whole or not at all; unlike Write, a Poke does not grow the buffer.
  if (int64_t(offset) + e.length > size) return;
  std::memcpy(data + offset, e.bytes, size_t(e.length));
  RaiseUsedSize(int64_t(offset) + e.length);
}
