// Binary buffers: a block of bytes with a read/write position, typed access in
// twelve value types, and a kind that decides what happens at the end of the block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"

// Value type codes, as scripts pass them.
enum BufferType : int32_t {
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,  // has a code and a size, but every typed operation refuses it
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,
  eBuffer_U64 = 12,
};

// Kinds. Any number other than grow and wrap acts as fixed in the shared operations.
enum BufferKind : int32_t {
  eBuffer_Fixed = 0,
  eBuffer_Grow = 1,
  eBuffer_Wrap = 2,
  eBuffer_Fast = 3,
  eBuffer_Network = 5,
};

// Result codes of Write and Read. -3 is not a code: it is the real value Read
// gives back when nothing (more) can be read.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_BAD_TYPE = -1;
constexpr int32_t BUFFER_NO_ROOM = -2;
constexpr double BUFFER_READ_PAST_END = -3.0;
constexpr int32_t BUFFER_FAST_BAD_TYPE = -4;

// The largest size a buffer can take: size plus alignment must stay a 32-bit count.
constexpr int32_t BUFFER_MAX_SIZE = INT32_MAX - 1024;

// Byte size of a type; 0 for the string type and any unknown code.
int32_t Buffer_TypeSize(int32_t type);
// Alignment as buffers store it: modulo 512, rounded up to a power of two, 0 giving 1.
int32_t Buffer_NormaliseAlignment(int32_t alignment);

class IBuffer {
 public:
  static void* operator new(size_t bytes);
  static void operator delete(void* p);

  // Grow kind, no block, size 0: for loads that fill the buffer.
  IBuffer();
  // A zero-filled block of size bytes.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // Wraps memory handed in by the caller; released with the buffer when owns is set
  // (it must then come from the tracked allocator).
  IBuffer(uint8_t* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
  virtual ~IBuffer();

  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Typed access at the position. The value is a ScriptValue payload: a real for the
  // number types and bool, a char* for the string type, the raw 8 bytes for type 12.
  // The out value is overwritten without being freed: pass one that owns nothing.
  virtual int32_t Write(int32_t type, const void* value);
  virtual int32_t Read(int32_t type, ScriptValue* out);
  // base 0 from the start, 1 relative, 2 from the end; returns the new position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  // Typed access at an offset; the position does not move, failures do nothing.
  virtual void Peek(int32_t offset, int32_t type, ScriptValue* out);
  virtual void Poke(int32_t offset, int32_t type, const void* value);
  // The raw bytes of a range into a file in the save area; no header.
  virtual bool Save(const char* fileName, int32_t offset, int32_t size);
  // A file's bytes (save area first, then the game folder) put into the buffer.
  virtual bool Load(const char* fileName, int32_t srcOffset, int32_t size, int32_t destOffset);
  // Range encodings and digests into out (freed first), as string values.
  virtual void Base64Encode(ScriptValue* out, int32_t offset, int32_t size);
  virtual bool Base64Decode(const char* text, int32_t destOffset, int32_t size);
  virtual void MD5(ScriptValue* out, int32_t offset, int32_t size);
  virtual void SHA1(ScriptValue* out, int32_t offset, int32_t size);
  // Keeps min(old, new) bytes and zeroes the rest; a size above BUFFER_MAX_SIZE
  // takes that size. False, and nothing changed, for a size below 0. The block
  // keeps room to spare (Capacity), so growing a little at a time is linear.
  virtual bool Resize(int32_t newSize);
  // Takes a block of the tracked allocator as the whole content (newSize bytes), freeing
  // the old one: no copy. False, and nothing taken, when it misses the buffer's alignment.
  bool Adopt(uint8_t* memory, int32_t newSize);
  // Copies a range of this buffer into another, with the kinds' end rules on both sides.
  virtual void CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
  // Repeats one typed value over a range: at aligned offsets (stride <= 0) or every
  // stride bytes, the bytes between values zeroed when zeroGaps is set.
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const void* value, int32_t stride, bool zeroGaps);
  // Reserved slot; no buffer class gives it behaviour.
  virtual void Reserved(int32_t a, int32_t b, int32_t c) = 0;

  // Strings through Write and Read; null travels as the one-character string "\x04".
  int32_t WriteString(const char* text);
  // A new tracked string owned by the caller, or null.
  char* ReadString();

  // Raw bytes at the position, without alignment; both return the bytes moved.
  // A grow buffer's block grows by at least half again, so many small appends
  // copy each byte only a few times; the size stays the bytes written.
  int32_t WriteBlock(const void* memory, int32_t elementSize, int32_t count);
  int32_t ReadBlock(void* memory, int32_t elementSize, int32_t count);

  // A clipped copy of a range in a new tracked block owned by the caller (at least
  // one byte is allocated; *outSize may be 0). False only for a missing out pointer.
  bool GetBlock(uint8_t** outBlock, int32_t* outSize, int32_t offset, int32_t size);
  // Memory into the buffer through Buffer_CopyFromMemory; false only for null memory.
  bool PutBlock(const void* memory, int32_t memorySize, int32_t srcOffset, int32_t size, int32_t destOffset);
  // Bytes the block holds from data on: the size, or more after appends.
  int32_t Capacity() const { return blockSize - int32_t(data - block); }

  uint8_t* block;      // the allocation, or memory handed in
  int32_t blockSize;   // at least size plus alignment
  uint8_t* data;       // block rounded up to the alignment; offsets count from here
  int32_t size;        // usable bytes
  int32_t alignment;   // power of two, 1 to 512
  int32_t kind;
  int32_t position;    // may stand beyond the size after a seek
  int32_t usedSize;    // raised by writes, clamped by resizes
  int32_t alignBase;   // offset of the data start in the logical stream, modulo alignment
  int32_t useCount;    // outside holders that keep the buffer alive
  ScriptValue scratch; // in/out cell of WriteString and ReadString
  bool ownsBlock;

 protected:
  // Rounds the position up to the alignment; a wrap buffer then folds it back into the block.
  void AlignPosition();
  void RaiseUsedSize(int64_t end);
  // Makes the size end (above the size), in spare room of the block when there is some.
  void GrowForAppend(int64_t end);
  friend int32_t Buffer_CopyFromMemory(IBuffer*, const void*, int32_t, int32_t, int32_t, int32_t, bool, bool, bool);
};

// Copies size bytes (negative: the whole memory) from memory at srcOffset into the
// buffer at destOffset. grow resizes the buffer to fit; a wrap side runs round its
// end. Returns the destination offset after the last byte, or -1.
int32_t Buffer_CopyFromMemory(IBuffer* dest, const void* memory, int32_t memorySize, int32_t srcOffset,
                              int32_t size, int32_t destOffset, bool grow, bool destWrap, bool srcWrap);
// The same between two plain blocks (no growth).
int32_t Buffer_CopyRawWrapped(void* dest, int32_t destSize, const void* src, int32_t srcSize, int32_t srcOffset,
                              int32_t size, int32_t destOffset, bool destWrap, bool srcWrap);

// The buffer of every kind but fast and network.
class Buffer_Standard : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Standard() override;
  void Reserved(int32_t, int32_t, int32_t) override {}
};

// Conversions shared by the buffer classes.
namespace BufferConvert {
// Truncation toward zero as the processor does it: out of range or NaN gives the
// lowest integer of the width.
inline int32_t TruncInt32(double d) { return Value_TruncInt32(d); }
inline int64_t TruncInt64(double d) { return Value_TruncInt64(d); }
// What the integer types store, one rule for every buffer class: the 8 and 16
// and unsigned 32-bit types keep the low bits of the number truncated toward
// zero (past 32 bits as within them, never 0); signed 32-bit holds it at the
// 32-bit limits. NaN stores 0 bits, and the lowest integer as signed 32-bit.
inline uint64_t StoredLowBits(double d) { return uint64_t(TruncInt64(d)); }
inline uint32_t StoredSigned32(double d) { return uint32_t(Value_TruncClampInt32(d)); }
double PayloadReal(const void* value);
void SetReal(ScriptValue* out, double d);
// A new tracked string of length bytes plus a NUL.
void SetString(ScriptValue* out, const uint8_t* bytes, int32_t length);

// A typed value turned into bytes: short values live in tmp, strings stay where they are.
struct Encoded {
  uint8_t tmp[8];
  const uint8_t* bytes = tmp;
  int64_t length = 0;
};
// The types whose bytes do not depend on byte order (8-bit, bool, string);
// false for any other code.
bool EncodeOrderFree(int32_t type, const void* value, Encoded* e);
bool DecodeOrderFree(int32_t type, const uint8_t* p, ScriptValue* out);
}  // namespace BufferConvert
