/*
 * Implements a byte stream over one block that it either owns or borrows from another stream, with
 * typed reads and writes, hex text, file loading and zlib inflation. Reads ask Remaining how much
 * is left, and writes go through EnsureRoom, which grows the block. The block's size is also its
 * capacity, so after growth it counts bytes nobody has written yet. Compressed data passes from
 * ReadCompressedStream through a borrowed view into Inflate, which writes to a second stream.
 */
#include "Files/Support/Support_Stream.h"

#include <zlib.h>
#include <cstring>

#include "Files/Base/Bytes.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {
const int32_t kChunk = 16384;
// Blocks are counted in signed 32 bits by the allocator's callers.
const int64_t kMaxSize = 0x7FFFFFF0;

// The product is formed in 64 bits so that it cannot wrap. Returning Z_NULL makes zlib report
// Z_MEM_ERROR.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (bytes == 0 || bytes > static_cast<uint64_t>(kMaxSize)) return Z_NULL;
  return MEM_ALLOC(bytes);
}
void ZFree(voidpf, voidpf p) { MEM_FREE(p); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void* CStream::operator new(size_t size) { return MEM_ALLOC(size); }
void CStream::operator delete(void* p) { MEM_FREE(p); }

CStream::CStream(int32_t capacity) : m_borrowed(false), m_size(0), m_position(0), m_data(nullptr) {
  if (capacity > 0) {
    m_data = static_cast<uint8_t*>(MEM_ALLOC(capacity));
    m_size = capacity;
  }
}

CStream::~CStream() { Free(); }

// A borrowed block is only forgotten, since its lender still owns it. The position is left as it
// was.
void CStream::Free() {
  if (!m_borrowed) {
    MEM_FREE(m_data);
    m_size = 0;
  }
  m_data = nullptr;
  if (m_borrowed) m_size = 0;
  m_borrowed = false;
}

void CStream_Delete(CStream* stream) { delete stream; }

// Seek and SetPosition may leave the position before or past the block; both cases count as
// nothing left.
int64_t CStream::Remaining() const {
  if (m_position < 0 || m_position >= m_size) return 0;
  return m_size - m_position;
}

// A borrowed block is someone else's: before growing it, take a copy.
void CStream::Own() {
  if (!m_borrowed) return;
  uint8_t* copy = m_size > 0 ? static_cast<uint8_t*>(MEM_ALLOC(m_size)) : nullptr;
  if (copy) memcpy(copy, m_data, m_size);
  m_data = copy;
  m_borrowed = false;
}

// Doubles the size, or goes straight to what is needed if that is more: size 10, position 8 and 5
// more bytes give 20, while 100 more bytes give 108. A refused request changes nothing, so Write
// is all or nothing.
bool CStream::EnsureRoom(int64_t n) {
  if (m_position < 0 || n < 0) return false;
  if (m_size - m_position >= n) return true;
  int64_t want = m_size * 2;
  if (want < m_position + n) want = m_position + n;
  if (want > kMaxSize) return false;
  Own();
  m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, want));
  m_size = want;
  return true;
}

int64_t CStream::Seek(int64_t offset, int origin) {
  if (origin == 0) m_position = offset;
  else if (origin == 1) m_position += offset;
  else if (origin == 2) m_position = m_size + offset;
  return m_position;
}

int32_t CStream::ReadBlock(void* destination, int32_t n) {
  if (!destination || n <= 0) return 0;
  int64_t take = Remaining();
  if (take > n) take = n;
  if (take <= 0) return 0;
  memcpy(destination, m_data + m_position, take);
  m_position += take;
  return static_cast<int32_t>(take);
}

int32_t CStream::ReadInt() {
  // A value cut by the end of the stream reads as 0 and is not consumed.
  if (Remaining() < 4) return 0;
  const uint8_t* p = m_data + m_position;
  m_position += 4;
  return static_cast<int32_t>(Bytes_ReadU32(p));
}

double CStream::ReadDouble() {
  if (Remaining() < 8) return 0.0;
  uint64_t bits = 0;
  // Starting at the highest byte puts the first stored byte lowest, whatever the byte order of the
  // host.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | m_data[m_position + i];
  m_position += 8;
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

void CStream::ReadString(char** out) {
  if (!out) return;
  *out = nullptr;
  if (Remaining() < 4) {
    // A tail of one to three bytes is skipped here, whereas ReadInt leaves it unread.
    if (Remaining() > 0) m_position = m_size;
    return;
  }
  int32_t length = ReadInt();
  if (length <= 0) return;
  // The stored length is only a claim: never take more than the stream holds.
  int64_t take = Remaining();
  if (take > length) take = length;
  char* s = static_cast<char*>(MEM_ALLOC(take + 1));
  ReadBlock(s, static_cast<int32_t>(take));
  *out = s;
}

int32_t CStream::Write(const void* data, int32_t n) {
  if (n <= 0 || !data) return 0;
  if (!EnsureRoom(n)) return 0;
  memmove(m_data + m_position, data, n);
  m_position += n;
  return n;
}

void CStream::WriteInt(int32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
  Write(b, 4);
}

// Takes the two halves of the bit pattern: 1.0 is low 0 and high 0x3FF00000, stored as 00 00 00 00
// 00 00 F0 3F.
void CStream::WriteDouble(uint32_t low, uint32_t high) {
  uint8_t b[8];
  for (int i = 0; i < 4; ++i) {
    b[i] = uint8_t(low >> (8 * i));
    b[4 + i] = uint8_t(high >> (8 * i));
  }
  Write(b, 8);
}

void CStream::WriteString(const char* text) {
  // Null is stored like an empty text, and ReadString returns null for both.
  int32_t length = text ? static_cast<int32_t>(strlen(text)) : 0;
  WriteInt(length);
  if (length) Write(text, length);
}

int32_t CStream::ToHexString(char** out) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (!out) return 0;
  *out = nullptr;
  if (m_position <= 0) return 0;
  int64_t count = m_position < m_size ? m_position : m_size;
  char* text = static_cast<char*>(MEM_ALLOC(count * 2 + 1));
  for (int64_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[m_data[i] >> 4];
    text[2 * i + 1] = kDigits[m_data[i] & 15];
  }
  *out = text;
  return static_cast<int32_t>(count);
}

void CStream::FromHexString(const char* text) {
  if (!text || !text[0]) return;
  size_t len = strlen(text);
  int64_t count = 0;
  for (size_t i = 0; i + 1 < len; i += 2)
    if (HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) ++count;
  if (count > kMaxSize) return;
  // The pairs overwrite the block from its start, so a borrowed one is copied first and the
  // lender's bytes stay as they are. A block larger than count keeps its size and its tail.
  Own();
  if (count > m_size) {
    m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, count));
    m_size = count;
  }
  m_position = 0;
  // The first count pairs, valid or not; letters carry bit 0x40 and add 9.
  for (int64_t i = 0; i < count; ++i) {
    // 'F' is 0x46, so 6 + 9 = 15, and "1F" becomes 1 * 16 + 15 = 31.
    auto nibble = [](char c) { return (c & 15) + ((c & 0x40) ? 9 : 0); };
    m_data[i] = static_cast<uint8_t>(nibble(text[2 * i]) * 16 + nibble(text[2 * i + 1]));
  }
}

int32_t CStream::ReadFromStream(CStream* other, int32_t length, bool byReference) {
  if (!other || length < 0) return 0;
  // Length 0 stands for the whole other stream from its start, whatever its position, and leaves
  // that stream at its end.
  if (length == 0) {
    other->m_position = 0;
    int32_t n = Write(other->m_data, static_cast<int32_t>(other->m_size));
    other->m_position = other->m_size;
    return n;
  }
  int64_t available = other->Remaining();
  int64_t take = available < length ? available : length;
  int32_t result;
  if (byReference) {
    // Lent without a copy, cut to what the other stream really holds.
    if (!m_borrowed) MEM_FREE(m_data);
    // The lender must keep its block in place for as long as this stream points into it. The
    // position ends up behind the lent bytes, so a reader has to rewind first.
    m_borrowed = true;
    m_data = take > 0 ? other->m_data + other->m_position : nullptr;
    m_size = m_position = take;
    result = static_cast<int32_t>(take);
  } else {
    result = take > 0 ? Write(other->m_data + other->m_position, static_cast<int32_t>(take)) : 0;
  }
  // Advances by the length asked for, even when fewer bytes were there; Remaining then gives 0.
  other->m_position += length;
  return result;
}

bool CStream::LoadFromFile(const char* name, int32_t skip) {
  Free();
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(name, &size);
  if (!bytes) return false;
  // A skip outside the file drops all of it: the stream is empty, yet the load counts as
  // successful.
  if (skip < 0 || skip > size) skip = size;
  if (skip == 0) {
    // With nothing to skip, the loaded block itself becomes the stream's, without a copy.
    m_data = bytes;
  } else {
    m_data = size - skip > 0 ? static_cast<uint8_t*>(MEM_ALLOC(size - skip)) : nullptr;
    if (m_data) memcpy(m_data, bytes + skip, size - skip);
    MEM_FREE(bytes);
  }
  m_size = size - skip;
  return true;
}

// The outer loop feeds up to 16384 bytes of input at a time, and the inner one empties the output
// buffer until inflate no longer fills it. Input is consumed in whole chunks, so the position may
// end up past the end of the zlib data.
int CStream::Inflate(CStream* destination) {
  if (!destination) return Z_STREAM_ERROR;
  z_stream zs;
  memset(&zs, 0, sizeof(zs));
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  int ret = inflateInit(&zs);
  if (ret != Z_OK) return ret;
  uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC(kChunk));
  do {
    int64_t avail = Remaining();
    if (avail <= 0) {
      // The input ran out before zlib saw its end mark, so a truncated block is an error.
      ret = Z_DATA_ERROR;
      break;
    }
    if (avail > kChunk) avail = kChunk;
    zs.next_in = m_data + m_position;
    zs.avail_in = static_cast<uInt>(avail);
    m_position += avail;
    do {
      zs.next_out = out;
      zs.avail_out = kChunk;
      ret = inflate(&zs, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      // Z_BUF_ERROR is not in this list: it only means no progress was possible, as when the last
      // pass exactly filled the buffer, and more input can follow.
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) break;
      int32_t have = kChunk - static_cast<int32_t>(zs.avail_out);
      if (have > 0 && destination->Write(out, have) != have) {
        ret = Z_ERRNO;
        break;
      }
    } while (zs.avail_out == 0);
    if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR || ret == Z_ERRNO) break;
  } while (ret != Z_STREAM_END);
  MEM_FREE(out);
  inflateEnd(&zs);
  return ret == Z_STREAM_END ? Z_OK : ret;
}

CStream* CStream::ReadCompressedStream() {
  int32_t length = ReadInt();
  if (length < 0) return nullptr;
  CStream temp(0);
  // Borrowing limits Inflate to the block's own bytes and moves this stream past them, whether or
  // not they inflate.
  temp.ReadFromStream(this, length, true);
  temp.m_position = 0;
  DebugConsole->Output("ZDecompressStream %d\n", length);
  CStream* result = new CStream(0);
  if (temp.Inflate(result) != Z_OK) {
    delete result;
    return nullptr;
  }
  DebugConsole->Output("Done ZDecompressStream\n");
  result->m_position = 0;
  return result;
}
