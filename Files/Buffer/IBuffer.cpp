/*
 * Holds a byte block with one position for reading and writing, and gives typed, string, raw,
 * fill, copy, file and digest access to it. A typed write aligns the position, encodes the value
 * into an Encoded and copies its bytes in, growing, wrapping or refusing by kind; a read takes the
 * reverse path through the matching decoder. Range copies go through Buffer_CopyFromMemory, which
 * plans both ends first. The methods share size, position, alignBase and usedSize. Resize may
 * replace data, so no pointer into it may be kept across a call that can grow.
 */
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Base64.h"
#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "Platform/MemoryManager.h"

using namespace BufferConvert;

// --- conversions

double BufferConvert::PayloadReal(const void* value) {
  double d;
  // The value pointer is untyped, so the double is copied out of it bytewise; this needs no
  // alignment and breaks no aliasing rule.
  std::memcpy(&d, value, sizeof(d));
  return d;
}

// Overwrites the slot without freeing a text it may hold, so an owner of such a text has to
// release it first.
void BufferConvert::SetReal(ScriptValue* out, double d) {
  out->real = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

// The slot gets its own tracked copy with a NUL added; length does not count that NUL.
void BufferConvert::SetString(ScriptValue* out, const uint8_t* bytes, int32_t length) {
  if (length < 0) length = 0;
  char* s = static_cast<char*>(MEM_ALLOC_RAW(length + 1));
  if (length > 0) std::memcpy(s, bytes, size_t(length));
  s[length] = '\0';
  out->str = s;
  out->flags = 0;
  out->kind = VALUE_STRING;
}

namespace {
// Stands in the data for a null text. ReadString turns it back into null, so a text made of the
// single byte 4 is reserved for this.
const uint8_t kNullString[2] = {4, 0};
}  // namespace

// Both byte orders end here for the types that have none. A code that reaches the default is
// refused, which is how a 16-bit float becomes BUFFER_BAD_TYPE in Write.
bool BufferConvert::EncodeOrderFree(int32_t type, const void* value, Encoded* e) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
      e->tmp[0] = uint8_t(StoredLowBits(PayloadReal(value)));
      e->length = 1;
      return true;
    case eBuffer_Bool:
      e->tmp[0] = PayloadReal(value) > 0.5 ? 1 : 0;
      e->length = 1;
      return true;
    case eBuffer_String: {
      const char* s;
      // For a string, value is the address of a char pointer. The text is borrowed, not copied, so
      // it must stay valid until the caller has taken e->bytes; the length includes the NUL.
      std::memcpy(&s, value, sizeof(s));
      if (!s) s = reinterpret_cast<const char*>(kNullString);
      e->bytes = reinterpret_cast<const uint8_t*>(s);
      e->length = int64_t(std::strlen(s)) + 1;
      return true;
    }
    default:
      return false;
  }
}

bool BufferConvert::DecodeOrderFree(int32_t type, const uint8_t* p, ScriptValue* out) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool:
      SetReal(out, p[0]);
      return true;
    case eBuffer_S8:
      SetReal(out, int8_t(p[0]));
      return true;
    default:
      return false;
  }
}

namespace {

// Shifts give the same bytes on any host: 0x1234 with n 2 is stored as 34 12.
void PutLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  // Each byte is widened before the shift, since shifting an int by 32 or more is undefined.
  for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// Little-endian form of Write, Poke and Fill; false for the 16-bit float and unknown codes.
bool EncodeStandard(int32_t type, const void* value, Encoded* e) {
  switch (type) {
    case eBuffer_U16:
    case eBuffer_S16:
      PutLE(e->tmp, StoredLowBits(PayloadReal(value)), 2);
      e->length = 2;
      return true;
    case eBuffer_U32:
      PutLE(e->tmp, StoredLowBits(PayloadReal(value)), 4);
      e->length = 4;
      return true;
    case eBuffer_S32:
      PutLE(e->tmp, StoredSigned32(PayloadReal(value)), 4);
      e->length = 4;
      return true;
    case eBuffer_F32: {
      float f = static_cast<float>(PayloadReal(value));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutLE(e->tmp, bits, 4);
      e->length = 4;
      return true;
    }
    case eBuffer_F64:
    case eBuffer_U64: {  // a real's bits, or the payload unchanged: the same 8 bytes
      uint64_t bits;
      std::memcpy(&bits, value, 8);
      PutLE(e->tmp, bits, 8);
      e->length = 8;
      return true;
    }
    default:
      return EncodeOrderFree(type, value, e);
  }
}

// Little-endian decoding of the number types and bool; false for any other code.
bool DecodeStandard(int32_t type, const uint8_t* p, ScriptValue* out) {
  switch (type) {
    case eBuffer_U16:
      SetReal(out, uint16_t(GetLE(p, 2)));
      return true;
    case eBuffer_S16:
      // Narrowing to 16 bits first lets the sign come back: FE FF is 0xFFFE, which reads as -2.
      SetReal(out, int16_t(uint16_t(GetLE(p, 2))));
      return true;
    case eBuffer_U32:
      SetReal(out, uint32_t(GetLE(p, 4)));
      return true;
    case eBuffer_S32:
      SetReal(out, int32_t(uint32_t(GetLE(p, 4))));
      return true;
    case eBuffer_F32: {
      uint32_t bits = uint32_t(GetLE(p, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      SetReal(out, f);
      return true;
    }
    case eBuffer_F64:
    case eBuffer_U64: {  // type 12 hands the bit pattern back as a real's payload
      uint64_t bits = GetLE(p, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      SetReal(out, d);
      return true;
    }
    default:
      return DecodeOrderFree(type, p, out);
  }
}

// Works only for a power of two: 0x1003 with alignment 16 becomes 0x1010. The pointer moves by at
// most alignment - 1 bytes, which the allocations below add as slack.
uint8_t* AlignUp(uint8_t* p, int32_t alignment) {
  uintptr_t a = uintptr_t(alignment);
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

// Strings and unknown codes have size 0, which Peek takes as a refusal and Read leaves for the
// decoder to turn down.
int32_t Buffer_TypeSize(int32_t type) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool:
      return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16:
      return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32:
      return 4;
    case eBuffer_F64:
    case eBuffer_U64:
      return 8;
    default:
      return 0;
  }
}

// Gives a power of two from 1 to 512, as the masks in AlignUp and AlignPosition need. 6 becomes 8
// and 300 becomes 512, while 512 itself has remainder 0 and becomes 1, as do zero and negative
// values.
int32_t Buffer_NormaliseAlignment(int32_t alignment) {
  int32_t a = alignment % 512;
  if (a <= 0) return 1;
  int32_t p = 1;
  while (p < a) p <<= 1;
  return p;
}

// --- construction

void* IBuffer::operator new(size_t bytes) { return MEM_ALLOC(bytes); }
// The buffer object itself is a tracked block, so it must go back to the same memory manager that
// operator new took it from.
void IBuffer::operator delete(void* p) { MEM_FREE(p); }

IBuffer::IBuffer()
    : block(nullptr),
      blockSize(0),
      data(nullptr),
      size(0),
      alignment(1),
      kind(eBuffer_Grow),
      position(0),
      usedSize(0),
      alignBase(0),
      useCount(0),
      ownsBlock(true) {
  // The destructor looks at the kind of scratch to decide whether to free a text, so it needs a
  // known kind from the start.
  SetReal(&scratch, 0);
}

IBuffer::IBuffer(int32_t newSize, int32_t newKind, int32_t newAlignment) : IBuffer() {
  if (newSize < 0) newSize = 0;
  if (newSize > BUFFER_MAX_SIZE) newSize = BUFFER_MAX_SIZE;
  alignment = Buffer_NormaliseAlignment(newAlignment);
  kind = newKind;
  // The extra alignment bytes let data start on a boundary inside the block: size 10 with
  // alignment 4 takes 14 bytes, of which at most 3 are skipped.
  blockSize = newSize + alignment;
  block = static_cast<uint8_t*>(MEM_ALLOC(blockSize));
  data = AlignUp(block, alignment);
  size = newSize;
  // A new buffer counts as fully used, although nothing has been written yet.
  usedSize = newSize;
}

// Works directly on the given memory without copying or aligning it. When owns is false the
// destructor leaves the memory alone, and the first Resize moves the contents to a block of the
// buffer's own. Null memory gives size 0.
IBuffer::IBuffer(uint8_t* memory, int32_t newSize, int32_t newKind, int32_t newAlignment, bool owns)
    : IBuffer() {
  if (!memory || newSize < 0) newSize = 0;
  alignment = Buffer_NormaliseAlignment(newAlignment);
  kind = newKind;
  block = memory;
  data = memory;
  blockSize = newSize;
  size = newSize;
  usedSize = newSize;
  ownsBlock = owns;
}

IBuffer::~IBuffer() {
  // Only block is freed; data points into it and is not an allocation of its own.
  if (ownsBlock && block) MEM_FREE(block);
  if (scratch.kind == VALUE_STRING && scratch.str) MEM_FREE(scratch.str);
  block = data = nullptr;
}

Buffer_Standard::~Buffer_Standard() {}

// --- helpers

void IBuffer::AlignPosition() {
  // alignBase carries what earlier laps add to the alignment, so a wrap buffer aligns as if its
  // laps lay end to end. With size 10, alignment 4, alignBase 0 and position 9, p becomes 12; one
  // lap is taken off, leaving position 2 and alignBase 2, and 2 + 2 is again a multiple of 4.
  int64_t base = alignBase;
  int64_t p = ((int64_t(position) + base + alignment - 1) & ~int64_t(alignment - 1)) - base;
  if (kind == eBuffer_Wrap && size > 0 && p >= size) {
    int64_t laps = p / size;
    // Taking laps modulo the alignment first keeps the product small without changing the
    // remainder.
    alignBase = int32_t((base + laps % alignment * size) % alignment);
    p -= laps * size;
  }
  position = ClampToInt32(p);
}

// Moves usedSize up to the furthest byte written, but not beyond size; a smaller end leaves it as
// it is.
void IBuffer::RaiseUsedSize(int64_t end) {
  if (end > usedSize) usedSize = ClampToInt32(end);
  if (usedSize > size) usedSize = size;
}

// --- typed access

int32_t IBuffer::Write(int32_t type, const void* value) {
  // Aligned before the room check, because padding alone can use up the space. The position stays
  // aligned even when the write is then refused.
  AlignPosition();
  // Only a grow buffer may start a write at or past its end. This also turns away an empty wrap
  // buffer, whose byte loop below would have nowhere to write.
  if (position >= size && kind != eBuffer_Grow) return BUFFER_NO_ROOM;
  Encoded e;
  if (!value || !EncodeStandard(type, value, &e)) return BUFFER_BAD_TYPE;
  int64_t end = int64_t(position) + e.length;
  if (end > size) {
    if (kind == eBuffer_Grow) {
      if (end > BUFFER_MAX_SIZE) return BUFFER_NO_ROOM;
      // Doubling an empty buffer goes nowhere: it grows straight to what is needed.
      int64_t newSize = size > 0 ? size : end;
      while (newSize < end) newSize *= 2;
      // Size 4 with end 11 doubles to 8 and then 16. When doubling passes the limit, the exact end
      // is used, which was checked above.
      if (newSize > BUFFER_MAX_SIZE) newSize = end;
      Resize(int32_t(newSize));
    } else if (kind != eBuffer_Wrap) {
      return BUFFER_NO_ROOM;
    }
  }
  if (kind == eBuffer_Wrap) {
    // Goes byte by byte since a value may cross the end; a string longer than the buffer
    // overwrites its own beginning.
    for (int64_t i = 0; i < e.length; ++i) {
      data[position++] = e.bytes[i];
      if (position >= size) {
        position = 0;
        // Each pass round the end adds the size to the alignment base, kept modulo the alignment:
        // 10 bytes with alignment 4 add 2.
        alignBase = (alignBase + size % alignment) % alignment;
      }
    }
  } else {
    std::memcpy(data + position, e.bytes, size_t(e.length));
    position += int32_t(e.length);
  }
  RaiseUsedSize(position);
  return BUFFER_OK;
}

int32_t IBuffer::Read(int32_t type, ScriptValue* out) {
  SetReal(out, 0);
  AlignPosition();
  // Running out is reported through the value, not the status: out gets the marker, and the
  // position stays where aligning put it.
  if (position >= size) {
    SetReal(out, BUFFER_READ_PAST_END);
    return BUFFER_OK;
  }
  if (type == eBuffer_String) {
    // Up to and including the next NUL; a string is never wrapped. With no NUL
    // before the end the text stops at the end of the data.
    int32_t avail = size - position;
    const uint8_t* start = data + position;
    const void* nul = std::memchr(start, 0, size_t(avail));
    int32_t textLen = nul ? int32_t(static_cast<const uint8_t*>(nul) - start) : avail;
    SetString(out, start, textLen);
    // Steps over the NUL so the next read starts after it; without one the position stops at the
    // end of the data.
    position += nul ? textLen + 1 : avail;
    return BUFFER_OK;
  }
  int32_t n = Buffer_TypeSize(type);
  // A value that only partly fits is not read at all, unless the buffer wraps and the rest comes
  // from its start.
  if (int64_t(position) + n > size && kind != eBuffer_Wrap) {
    SetReal(out, BUFFER_READ_PAST_END);
    return BUFFER_OK;
  }
  // Eight bytes hold the largest number type; a value that wraps is gathered here so the decoder
  // sees it in one piece.
  uint8_t tmp[8];
  if (kind == eBuffer_Wrap) {
    for (int32_t i = 0; i < n; ++i) {
      tmp[i] = data[position++];
      if (position >= size) {
        position = 0;
        alignBase = (alignBase + size % alignment) % alignment;
      }
    }
  } else {
    std::memcpy(tmp, data + position, size_t(n));
    position += n;
  }
  if (!DecodeStandard(type, tmp, out)) return BUFFER_BAD_TYPE;
  return BUFFER_OK;
}

// Base 0 counts from the start, 1 from the current position and 2 back from the end; any other
// base leaves the position alone. The new position is returned.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case 0:
      // There is no upper limit here, so the position may lie past the end; a later grow fills the
      // gap with zeros.
      position = offset > 0 ? offset : 0;
      // A position counted from the start belongs to the first lap, which has no alignment carried
      // over.
      alignBase = 0;
      break;
    case 1: {
      int64_t p = int64_t(position) + offset;
      if (kind == eBuffer_Wrap && size > 0) {
        int64_t sz = size, al = alignment, ab = alignBase;
        if (p < 0) {
          // Rounds the laps up so p ends at 0 or above: p -3 with size 10 takes one lap and
          // becomes 7. Each lap back removes the size from the alignment base, done by adding its
          // complement: with alignment 4, base 2 goes to (2 + 2) % 4 = 0.
          int64_t laps = (-p + sz - 1) / sz;
          ab = (ab + laps % al * (al - sz % al)) % al;
          p += laps * sz;
        }
        if (p >= sz) {
          // Going forward is the mirror case: p 25 with size 10 takes off two laps and leaves 5,
          // with 20 added to the base before the modulo.
          int64_t laps = p / sz;
          ab = (ab + laps % al * sz) % al;
          p -= laps * sz;
        }
        alignBase = int32_t(ab);
      } else if (p < 0) {
        p = 0;
      }
      position = ClampToInt32(p);
      break;
    }
    case 2: {
      // The offset is held between 0 and size: with size 10, offset 3 gives position 7, a negative
      // one the end and a large one the start.
      int32_t o = offset < 0 ? 0 : (offset > size ? size : offset);
      position = size - o;
      alignBase = 0;
      break;
    }
    default:
      break;
  }
  return position;
}

void IBuffer::Peek(int32_t offset, int32_t type, ScriptValue* out) {
  SetReal(out, 0);
  if (offset < 0) return;
  int32_t n = Buffer_TypeSize(type);
  // Strings and unknown codes have size 0; like the two types named here they give the 0 set
  // above.
  if (type == eBuffer_F16 || type == eBuffer_U64 || n == 0) return;
  uint8_t tmp[8];
  if (kind == eBuffer_Wrap) {
    if (size <= 0) return;
    int32_t at = offset % size;
    for (int32_t i = 0; i < n; ++i) {
      tmp[i] = data[at];
      if (++at >= size) at = 0;
    }
  } else {
    // Without wrapping the whole value must lie inside the buffer, else the result stays 0.
    if (int64_t(offset) + n > size) return;
    std::memcpy(tmp, data + offset, size_t(n));
  }
  DecodeStandard(type, tmp, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const void* value) {
  if (offset < 0 || !value) return;
  // Unlike Peek, strings are accepted here and are stored with their NUL.
  if (type == eBuffer_F16 || type == eBuffer_U64 || type < 1 || type > eBuffer_String) return;
  Encoded e;
  if (!EncodeStandard(type, value, &e)) return;
  if (kind == eBuffer_Wrap) {
    if (size <= 0) return;
    int32_t at = offset % size;
    for (int64_t i = 0; i < e.length; ++i) {
      data[at] = e.bytes[i];
      if (++at >= size) at = 0;
    }
    // A value that ran round the end gives a sum above size, which RaiseUsedSize cuts back to
    // size.
    RaiseUsedSize(int64_t(offset % size) + e.length);
  } else {
    // All or nothing, and no growth even for a grow buffer.
    if (int64_t(offset) + e.length > size) return;
    std::memcpy(data + offset, e.bytes, size_t(e.length));
    RaiseUsedSize(int64_t(offset) + e.length);
  }
}

// Takes over the memory as the new contents and frees the old block. The memory must be a tracked
// block, as it is later freed with MEM_FREE; on false it still belongs to the caller.
bool IBuffer::Adopt(uint8_t* memory, int32_t newSize) {
  if (!memory || newSize < 0 || newSize > BUFFER_MAX_SIZE) return false;
  // The alignment is a power of two, so the mask gives the remainder. The memory is used as it
  // stands, without moving data up to a boundary.
  if ((reinterpret_cast<uintptr_t>(memory) & uintptr_t(alignment - 1)) != 0) return false;
  if (ownsBlock && block) MEM_FREE(block);
  block = data = memory;
  blockSize = newSize;
  size = usedSize = newSize;
  ownsBlock = true;
  if (position > newSize) position = 0;
  return true;
}

bool IBuffer::Resize(int32_t newSize) {
  if (newSize < 0) return false;
  if (newSize > BUFFER_MAX_SIZE) newSize = BUFFER_MAX_SIZE;  // as a new buffer is made
  int32_t capacity = Capacity();
  // Shrinking keeps the block down to a quarter of its capacity: with capacity 1000, size 250
  // stays in place and 249 moves to a smaller block. Memory that is not owned is replaced at any
  // size.
  if (ownsBlock && block && newSize <= capacity && newSize >= capacity / 4) {
    // Within the block's room nothing moves; the bytes gained read as zero
    // (a shrink may have left old ones there).
    if (newSize > size) std::memset(data + size, 0, size_t(newSize - size));
  } else {
    // A new block, with room to spare when growing (half as much again), so
    // a size raised a little at a time copies each byte only a few times; a
    // shrink that would leave most of the block unused gives it back.
    int64_t room = newSize;
    // Going from 100 to 101 bytes makes room for 150; a very small buffer gets at least 64.
    if (newSize > size) room = std::max<int64_t>({room, int64_t(size) + size / 2, 64});
    if (room > BUFFER_MAX_SIZE) room = BUFFER_MAX_SIZE;
    uint8_t* newBlock = static_cast<uint8_t*>(MEM_TRY_ALLOC(room + alignment));  // zero-filled
    // The spare room is optional: if the larger block cannot be had, one for just the asked size
    // is requested.
    if (!newBlock) {
      room = newSize;
      newBlock = static_cast<uint8_t*>(MEM_ALLOC(room + alignment));
    }
    uint8_t* newData = AlignUp(newBlock, alignment);
    int32_t keep = size < newSize ? size : newSize;
    if (keep > 0 && data) std::memcpy(newData, data, size_t(keep));
    // Freed only after the contents are copied. Memory owned by someone else is left to its owner,
    // and from here on the buffer owns its block.
    if (ownsBlock && block) MEM_FREE(block);
    block = newBlock;
    blockSize = int32_t(room) + alignment;
    data = newData;
    ownsBlock = true;
  }
  size = newSize;
  // A position at or past the new end goes back to the start. A write that grows asks for an end
  // beyond its own position, so its position survives.
  if (position >= newSize) {
    position = 0;
    alignBase = 0;
  }
  // Everything before the position counts as used, and the result is then limited to the new size.
  if (position > usedSize) usedSize = position;
  if (usedSize > newSize) usedSize = newSize;
  return true;
}

// A seek may have left the position past the size: the gap reads as zero.
void IBuffer::GrowForAppend(int64_t end) { Resize(int32_t(end)); }

// --- strings and raw blocks

int32_t IBuffer::WriteString(const char* text) {
  if (!text) text = reinterpret_cast<const char*>(kNullString);
  // The address of the pointer is passed, since the encoder copies a char pointer out of value.
  return Write(eBuffer_String, &text);
}

char* IBuffer::ReadString() {
  SetReal(&scratch, 0);
  Read(eBuffer_String, &scratch);
  // A read that found no text leaves a number in scratch, so null can mean either a stored null or
  // nothing to read.
  if (scratch.kind != VALUE_STRING) {
    SetReal(&scratch, 0);
    return nullptr;
  }
  char* s = scratch.str;
  // The text now belongs to the caller; without this reset the destructor would free it a second
  // time.
  SetReal(&scratch, 0);
  if (s && s[0] == 4 && s[1] == 0) {
    MEM_FREE(s);
    return nullptr;
  }
  return s;
}

// Copies raw bytes at the position without aligning it and returns how many were written, 0 when
// refused.
int32_t IBuffer::WriteBlock(const void* memory, int32_t elementSize, int32_t count) {
  // Multiplied in 64 bits, so the limit check sees the true total and not an overflowed one.
  int64_t total = int64_t(elementSize) * count;
  if (!memory || total <= 0 || total > BUFFER_MAX_SIZE) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(memory);
  if (kind == eBuffer_Grow) {
    if (position < 0) position = 0;
    int64_t end = int64_t(position) + total;
    if (end > BUFFER_MAX_SIZE) return 0;
    // The block has to grow before the copy, because data may then point to new memory.
    if (end > size) GrowForAppend(end);
    std::memcpy(data + position, src, size_t(total));
    position = int32_t(end);
    RaiseUsedSize(end);
    return int32_t(total);
  }
  if (size <= 0) return 0;
  if (kind == eBuffer_Wrap) {
    int32_t at = position % size;
    if (at < 0) at += size;
    int64_t done = 0;
    // Copies in runs that stop at the end: size 10, position 8 and 5 bytes make a run of 2, then 3
    // from the start, leaving position 3.
    while (done < total) {
      int64_t run = total - done;
      if (run > size - at) run = size - at;
      std::memcpy(data + at, src + done, size_t(run));
      RaiseUsedSize(int64_t(at) + run);
      done += run;
      at = int32_t((at + run) % size);
    }
    position = at;
    return int32_t(total);
  }
  if (position < 0 || position >= size) return 0;
  // Here a block is cut to what fits, where a typed Write would be refused: with size 10 and
  // position 8, 2 of 5 bytes are written and 2 is returned.
  if (total > size - position) total = size - position;
  std::memcpy(data + position, src, size_t(total));
  position += int32_t(total);
  RaiseUsedSize(position);
  return int32_t(total);
}

int32_t IBuffer::ReadBlock(void* memory, int32_t elementSize, int32_t count) {
  int64_t total = int64_t(elementSize) * count;
  if (!memory || total <= 0 || total > BUFFER_MAX_SIZE || size <= 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(memory);
  if (kind == eBuffer_Wrap) {
    int32_t at = position % size;
    if (at < 0) at += size;
    int64_t done = 0;
    // A wrap buffer supplies the full total, repeating its contents when more is asked for than it
    // holds.
    while (done < total) {
      int64_t run = total - done;
      if (run > size - at) run = size - at;
      std::memcpy(dst + done, data + at, size_t(run));
      done += run;
      at = int32_t((at + run) % size);
    }
    position = at;
    return int32_t(total);
  }
  if (position < 0 || position >= size) return 0;
  // A short read leaves the rest of the caller's memory untouched; the returned count tells how
  // much was filled.
  if (total > size - position) total = size - position;
  std::memcpy(dst, data + position, size_t(total));
  position += int32_t(total);
  return int32_t(total);
}

// --- byte ranges

namespace {

int32_t Mod(int64_t v, int32_t m) {
  // The remainder takes the sign of v, so a negative one is moved up: -3 with m 10 gives 7. m must
  // be above zero.
  int64_t r = v % m;
  return int32_t(r < 0 ? r + m : r);
}

// Copies size bytes in runs; each side runs round its end when it wraps. The
// offsets are already inside their blocks, and a side that does not wrap has
// room for the whole copy. onPiece sees the destination end of every run.
template <typename OnPiece>
int32_t CopyPieces(uint8_t* dst, int32_t dstSize, int32_t dstOff, const uint8_t* src, int32_t srcSize,
                   int32_t srcOff, int64_t size, OnPiece onPiece) {
  // Each run stops at whichever end comes first. Destination size 10 at 8, source size 6 at 4 and
  // 5 bytes to copy: a run of 2 reaches both ends, then 3 go from offset 0 to offset 0, and the
  // result is 3.
  while (size > 0) {
    int64_t run = size;
    if (run > dstSize - dstOff) run = dstSize - dstOff;
    if (run > srcSize - srcOff) run = srcSize - srcOff;
    std::memmove(dst + dstOff, src + srcOff, size_t(run));
    onPiece(int64_t(dstOff) + run);
    size -= run;
    dstOff = int32_t(dstOff + run);
    srcOff = int32_t(srcOff + run);
    // Round the ends only when more follows: the result is the offset after the last byte.
    if (size > 0 && dstOff >= dstSize) dstOff = 0;
    if (srcOff >= srcSize) srcOff = 0;
  }
  return dstOff;
}

// The shared part of both copies after the destination rules: source clipping
// and the copy itself. dstOff is inside the destination, or 0 for an empty one.
struct CopyPlan {
  int32_t srcOff;
  int64_t size;
  // Stays set only if the range really passes the source's end; otherwise a single move can do the
  // copy.
  bool srcWrap;
};

bool PlanSource(int32_t memorySize, int32_t srcOffset, int32_t size, bool srcWrap, CopyPlan* plan) {
  // A negative size asks for the whole source. From offset 4 of 10 bytes that is all 10 when
  // wrapping, but only the last 6 when not.
  int64_t n = size < 0 ? memorySize : size;
  if (srcWrap) {
    int32_t off = Mod(srcOffset, memorySize);
    if (off + n <= memorySize) srcWrap = false;
    *plan = {off, n, srcWrap};
    return true;
  }
  // An offset past the end is pulled back to the last byte: 12 in 10 bytes becomes 9, leaving one
  // byte to copy. The callers have made sure that memorySize is above 0.
  int32_t off = srcOffset < 0 ? 0 : (srcOffset >= memorySize ? memorySize - 1 : srcOffset);
  if (n > memorySize - off) n = memorySize - off;
  *plan = {off, n, false};
  return true;
}

// Destination rules for a block that cannot grow; false gives -1.
bool PlanDestination(int32_t destSize, int32_t* destOffset, bool destWrap, int64_t* size) {
  if (destSize <= 0) return false;
  if (destWrap) {
    *destOffset = Mod(*destOffset, destSize);
    return true;
  }
  if (*destOffset < 0) *destOffset = 0;
  if (*destOffset >= destSize) return false;
  // Only a destination that does not wrap shortens the copy; a wrapping one takes the full size,
  // running over its own start if need be.
  if (*size > destSize - *destOffset) *size = destSize - *destOffset;
  return true;
}

}  // namespace

// Returns the offset just after the last byte written, or -1 when nothing can be copied. The
// source range is settled first, since its length decides how far the destination has to grow.
int32_t Buffer_CopyFromMemory(IBuffer* dest, const void* memory, int32_t memorySize, int32_t srcOffset,
                              int32_t size, int32_t destOffset, bool grow, bool destWrap, bool srcWrap) {
  if (!dest || !memory || memorySize <= 0) return -1;
  CopyPlan plan;
  PlanSource(memorySize, srcOffset, size, srcWrap, &plan);
  const uint8_t* src = static_cast<const uint8_t*>(memory);
  uint8_t* keep = nullptr;
  if (grow) {
    if (destOffset < 0) destOffset = 0;
    int64_t end = int64_t(destOffset) + plan.size;
    if (end > BUFFER_MAX_SIZE) return -1;  // no buffer can hold it
    if (end > dest->size) {
      // The source may lie in the destination's own block: keep it across the resize.
      if (dest->block && src >= dest->block && src < dest->block + dest->blockSize) {
        // The whole source is kept, not just the range, so that plan.srcOff still counts from its
        // beginning.
        keep = static_cast<uint8_t*>(MEM_ALLOC_RAW(memorySize));
        std::memcpy(keep, src, size_t(memorySize));
        src = keep;
      }
      dest->Resize(int32_t(end));
      if (dest->size != end) {
        if (keep) MEM_FREE(keep);
        return -1;
      }
    }
    // The range now fits in one piece, so there is no end to run round.
    destWrap = false;
  } else if (!PlanDestination(dest->size, &destOffset, destWrap, &plan.size)) {
    return -1;
  }
  int32_t end;
  if (!destWrap && !plan.srcWrap) {
    // Source and destination may overlap inside one buffer, hence a move and not a plain copy.
    if (plan.size > 0) std::memmove(dest->data + destOffset, src + plan.srcOff, size_t(plan.size));
    dest->RaiseUsedSize(int64_t(destOffset) + plan.size);
    end = int32_t(destOffset + plan.size);
  } else {
    end = CopyPieces(dest->data, dest->size, destOffset, src, memorySize, plan.srcOff, plan.size,
                     [dest](int64_t pieceEnd) { dest->RaiseUsedSize(pieceEnd); });
  }
  if (keep) MEM_FREE(keep);
  return end;
}

// Follows the same planning rules between two plain memory blocks, so nothing grows and there is
// no used size to raise.
int32_t Buffer_CopyRawWrapped(void* dest, int32_t destSize, const void* src, int32_t srcSize, int32_t srcOffset,
                              int32_t size, int32_t destOffset, bool destWrap, bool srcWrap) {
  if (!dest || !src || srcSize <= 0) return -1;
  CopyPlan plan;
  PlanSource(srcSize, srcOffset, size, srcWrap, &plan);
  if (!PlanDestination(destSize, &destOffset, destWrap, &plan.size)) return -1;
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (!destWrap && !plan.srcWrap) {
    if (plan.size > 0) std::memmove(d + destOffset, s + plan.srcOff, size_t(plan.size));
    return int32_t(destOffset + plan.size);
  }
  return CopyPieces(d, destSize, destOffset, s, srcSize, plan.srcOff, plan.size, [](int64_t) {});
}

bool IBuffer::GetBlock(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t length) {
  if (!outBlock || !outSize) return false;
  // An empty buffer has no last byte to clip to: its range is empty.
  if (size <= 0) {
    offset = 0;
    length = 0;
  } else {
    // With size 10, offset 8 and length 5 the range is cut to 2 bytes; an offset past the end
    // falls back to the last byte, and a negative length means up to the end.
    if (offset < 0) offset = 0;
    if (offset >= size) offset = size - 1;
    if (length < 0 || length > size - offset) length = size - offset;
  }
  // At least one byte is allocated so an empty range still has a block. The caller owns it and
  // frees it with MEM_FREE.
  uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC_RAW(length > 0 ? length : 1));
  if (length > 0) std::memcpy(copy, data + offset, size_t(length));
  *outBlock = copy;
  *outSize = length;
  return true;
}

bool IBuffer::PutBlock(const void* memory, int32_t memorySize, int32_t srcOffset, int32_t length,
                       int32_t destOffset) {
  if (!memory) return false;
  // An empty buffer may grow whatever its kind, as PlanDestination refuses a destination without
  // bytes.
  Buffer_CopyFromMemory(this, memory, memorySize, srcOffset, length, destOffset, kind == eBuffer_Grow || size == 0,
                        kind == eBuffer_Wrap, false);
  return true;
}

void IBuffer::CopyTo(int32_t srcOffset, int32_t length, IBuffer* dest, int32_t destOffset) {
  if (!dest) return;
  // Each side wraps by its own buffer's kind, and growing depends on the destination alone. An
  // empty source copies nothing, since a memory size of 0 is refused.
  Buffer_CopyFromMemory(dest, data, size, srcOffset, length, destOffset, dest->kind == eBuffer_Grow || dest->size == 0,
                        dest->kind == eBuffer_Wrap, kind == eBuffer_Wrap);
}

void IBuffer::Fill(int32_t offset, int32_t length, int32_t type, const void* value, int32_t stride, bool zeroGaps) {
  if (size <= 0 || !value || type < eBuffer_U8 || type > eBuffer_String || type == eBuffer_F16) return;
  Encoded e;
  if (!EncodeStandard(type, value, &e) || e.length <= 0) return;
  const bool wrap = kind == eBuffer_Wrap;
  // A negative length covers the whole size. In a wrap buffer a longer range runs over bytes
  // already filled.
  int64_t len = length < 0 ? size : length;
  if (wrap) {
    offset = Mod(offset, size);
  } else {
    if (offset < 0 || offset >= size) return;
    if (len > size - offset) len = size - offset;
  }
  int64_t vlen = e.length;
  // A stride shorter than the value cuts it: a 32-bit number with stride 2 stores only its two low
  // bytes.
  if (stride > 0 && vlen > stride) vlen = stride;

  // Writes n bytes (a value, or zeros when bytes is null) at the range's cursor.
  int32_t at = offset;
  auto put = [&](const uint8_t* bytes, int64_t n) {
    while (n > 0) {
      int64_t run = n;
      if (run > size - at) run = size - at;
      if (bytes) {
        std::memcpy(data + at, bytes, size_t(run));
        bytes += run;
      } else {
        std::memset(data + at, 0, size_t(run));
      }
      RaiseUsedSize(int64_t(at) + run);
      n -= run;
      at = int32_t(at + run);
      // Without wrapping the cursor rests at size, where the range has ended too.
      if (at >= size) at = wrap ? 0 : size;
    }
  };
  // Passes over n bytes between values, clearing them or leaving them as they were.
  auto gap = [&](int64_t n) {
    if (zeroGaps) {
      put(nullptr, n);
    } else {
      at = int32_t(wrap ? (int64_t(at) + n) % size : at + n);
    }
  };

  int64_t done = 0;
  while (done < len) {
    int64_t rest = len - done;
    if (stride <= 0) {
      // Without a stride each value starts on a multiple of the alignment: after one byte at
      // offset 0 with alignment 4, pad is 3 and the next value goes to 4.
      int64_t pad = (alignment - at % alignment) % alignment;
      if (pad > 0) {
        if (pad > rest) pad = rest;
        gap(pad);
        done += pad;
        // Padding may have used up the range, so the loop condition is tested again before a value
        // is written.
        continue;
      }
    }
    // A value that no longer fits is not written in part; the remaining bytes are treated as a
    // gap.
    if (rest < vlen) {
      gap(rest);
      break;
    }
    put(e.bytes, vlen);
    done += vlen;
    if (stride > 0) {
      // Stride 4 with a 16-bit value leaves a gap of 2 after each one, cut short at the end of the
      // range.
      int64_t between = stride - vlen;
      if (between > len - done) between = len - done;
      gap(between);
      done += between;
    }
  }
}

// --- files

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t length) {
  uint8_t* bytes = nullptr;
  int32_t n = 0;
  // Works on a copy of the range, clipped by GetBlock's rules; the copy is freed whether or not
  // the file was written.
  if (!fileName || !GetBlock(&bytes, &n, offset, length)) return false;
  bool ok = LoadSave_WriteSaveFile(fileName, bytes, n);
  MEM_FREE(bytes);
  return ok;
}

bool IBuffer::Load(const char* fileName, int32_t srcOffset, int32_t length, int32_t destOffset) {
  // Web addresses are refused here, before anything is read.
  if (!fileName || std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0)
    return false;
  int32_t n = 0;
  uint8_t* bytes = LoadSave_ReadFile(fileName, &n);
  // An empty file yields no data: a load of it fails as a missing one does.
  if (!bytes || n <= 0) {
    MEM_FREE(bytes);
    return false;
  }
  // The file has been read whole; srcOffset and length choose the part of it that goes into the
  // buffer.
  PutBlock(bytes, n, srcOffset, length, destOffset);
  MEM_FREE(bytes);
  return true;
}

// --- encodings and digests

void IBuffer::Base64Encode(ScriptValue* out, int32_t offset, int32_t length) {
  if (!out) return;
  uint8_t* bytes = nullptr;
  int32_t n = 0;
  GetBlock(&bytes, &n, offset, length);
  // Base64 makes 4 characters from every 3 bytes or part of them. For 4 bytes this gives 16 / 3 +
  // 4 = 9, room for 8 characters and the NUL.
  int64_t textSize = int64_t(n) * 4 / 3 + 4;
  if (textSize > BUFFER_MAX_SIZE) {  // no string of that length can be made
    MEM_FREE(bytes);
    return;
  }
  char* text = static_cast<char*>(MEM_ALLOC(textSize));
  Base64_Encode(bytes, n, text);
  MEM_FREE(bytes);
  // The old value is released only now, so a range that is too long leaves out as it was.
  Value_Free(out);
  out->str = text;
  out->flags = 0;
  out->kind = VALUE_STRING;
}

bool IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t length) {
  if (!text) return false;
  int64_t scratchSize = int64_t(std::strlen(text)) * 3 / 4 + 4;
  if (scratchSize > BUFFER_MAX_SIZE) return false;
  uint8_t* scratchBytes = static_cast<uint8_t*>(MEM_ALLOC(scratchSize));  // zero-filled
  Base64_Decode(text, int32_t(scratchSize), scratchBytes, false);
  // The scratch block is offered at its full size, with zeros after the decoded bytes; length
  // decides how much of it goes in.
  PutBlock(scratchBytes, int32_t(scratchSize), 0, length, destOffset);
  MEM_FREE(scratchBytes);
  return true;
}

namespace {

// Feeds a digest the range's bytes: round the end of a wrap buffer as often as the
// size asks, else clipped to the buffer.
template <typename Feed>
void ForEachRangePiece(const IBuffer* b, int32_t offset, int32_t length, Feed feed) {
  int64_t n = length < 0 ? b->size : length;
  if (b->size <= 0) return;
  if (b->kind == eBuffer_Wrap) {
    int32_t at = Mod(offset, b->size);
    while (n > 0) {
      // Size 10, offset 8 and length 5 feed bytes 8 and 9, then 0 to 2. The digest takes the
      // pieces as one stream, so the split does not change the result.
      int64_t run = n < b->size - at ? n : b->size - at;
      feed(b->data + at, uint32_t(run));
      n -= run;
      at = 0;
    }
    return;
  }
  if (offset < 0) offset = 0;
  // The clipping matches GetBlock: an offset past the end means the last byte.
  if (offset >= b->size) offset = b->size - 1;
  if (n > b->size - offset) n = b->size - offset;
  if (n > 0) feed(b->data + offset, uint32_t(n));
}

}  // namespace

void IBuffer::MD5(ScriptValue* out, int32_t offset, int32_t length) {
  // An empty buffer leaves out unchanged here, whereas SHA1 goes on and gives the digest of no
  // bytes.
  if (!out || size <= 0) return;
  MD5_CONTEXT ctx;
  MD5_Init(&ctx);
  ForEachRangePiece(this, offset, length, [&](const uint8_t* p, uint32_t n) { MD5_Update(&ctx, p, n); });
  MD5_Final(&ctx);
  // 16 digest bytes make 32 hex digits, plus the NUL.
  char hex[33];
  MD5_ToHex(&ctx, hex);
  Value_Free(out);
  Value_SetString(out, hex);
}

void IBuffer::SHA1(ScriptValue* out, int32_t offset, int32_t length) {
  if (!out) return;
  SHA1_CONTEXT ctx;
  SHA1_Reset(&ctx);
  ForEachRangePiece(this, offset, length, [&](const uint8_t* p, uint32_t n) { SHA1_Input(&ctx, p, n); });
  SHA1_Result(&ctx);
  // 20 digest bytes make 40 hex digits, plus the NUL.
  char hex[41];
  SHA1_ToHex(&ctx, hex);
  Value_Free(out);
  Value_SetString(out, hex);
}
