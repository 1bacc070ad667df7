// CStream: a growable in-memory byte stream with one read/write position.
// Typed values are little-endian without padding: int32, double (8 bytes),
// string (int32 length, then the bytes), compressed block (int32 length,
// then a zlib stream). Reads never leave the block, whatever the position
// or the lengths stored in the data say.
#pragma once
#include <cstddef>
#include <cstdint>

class CStream {
 public:
  explicit CStream(int32_t capacity);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
  // Engine objects live in tracked memory too.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  uint8_t* GetData() const { return m_data; }
  int32_t GetSize() const { return static_cast<int32_t>(m_size); }
  int32_t GetPosition() const { return static_cast<int32_t>(m_position); }
  void SetPosition(int32_t position) { m_position = position; }
  bool IsBorrowed() const { return m_borrowed; }

  // origin 0 from the start, 1 from the position, 2 from the size; no clamping.
  int64_t Seek(int64_t offset, int origin);

  int32_t ReadBlock(void* destination, int32_t n);
  int32_t Read(void* destination, int32_t n) { return ReadBlock(destination, n); }
  int32_t ReadInt();
  double ReadDouble();
  // A new tracked, NUL-terminated text, or null for length 0.
  void ReadString(char** out);

  int32_t Write(const void* data, int32_t n);
  void WriteInt(int32_t value);
  void WriteDouble(uint32_t low, uint32_t high);
  void WriteString(const char* text);

  // Hex text of bytes 0 .. position - 1 (a new tracked text, upper case);
  // null for a position of 0 or less. Returns the byte count.
  int32_t ToHexString(char** out);
  void FromHexString(const char* text);

  int32_t ReadFromStream(CStream* other, int32_t length, bool byReference);
  bool LoadFromFile(const char* name, int32_t skip);
  // Reads a compressed block at the position into a new stream (position 0),
  // or null when it does not inflate.
  CStream* ReadCompressedStream();
  // Inflates from the position into the destination; a zlib result code.
  int Inflate(CStream* destination);

  void Free();

 private:
  bool EnsureRoom(int64_t n);
  void Own();
  int64_t Remaining() const;

  bool m_borrowed;
  int64_t m_size;
  int64_t m_position;
  uint8_t* m_data;
};

void CStream_Delete(CStream* stream);
