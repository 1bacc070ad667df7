// Structural checks of an asset file before anything in it is read or
// patched: every length, count, offset, string and fix-up chain must lie
// inside the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Base/Bytes.h"

// The word that holds the room order's count in a header of this version.
uint32_t FormCheck_RoomOrderWord(uint32_t version);

// Highest header version this reader understands.
constexpr uint32_t kFormMaxVersion = 14;
// The header's last instance and tile ids stay below this, leaving room for the ids made at run time.
constexpr uint32_t kFormMaxLastId = 1u << 30;

// True when the file is sound; otherwise false with a one-line reason.
bool FormCheck_File(const uint8_t* data, uint32_t length, char* reason, size_t reasonSize);

// True when offset names a string inside the file: a length word in front,
// the text, and a NUL right after it.
bool FormCheck_String(const uint8_t* data, uint32_t length, uint32_t offset);

// The NUL-terminated text at offset inside the file; null when the offset
// is 0 or the text runs past the end (names need no length word).
const char* FormCheck_TextAt(const uint8_t* data, uint32_t length, uint32_t offset);

// True when [offset, offset + size) lies inside the file.
inline bool FormCheck_Range(uint32_t length, uint64_t offset, uint64_t size) {
  return offset <= length && size <= length - offset;
}

// The debug-information file: the container and its chunk frames.
bool FormCheck_DebugInfo(const uint8_t* data, uint32_t length, char* reason, size_t reasonSize);

inline uint32_t Form_ReadU32(const uint8_t* p) { return Bytes_ReadU32(p); }
inline void Form_WriteU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline int16_t Form_ReadI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
inline void Form_WriteI16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v));
  p[1] = uint8_t(uint16_t(v) >> 8);
}

// Tags compare as little-endian words.
constexpr uint32_t Form_Tag(const char* t) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}
