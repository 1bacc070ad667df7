/*
 * Fills the caller's buffer with 32 lowercase hex digits and a NUL, made from 16 bytes of
 * /dev/urandom, or returns false when buffer or read is too short.
 */
#include <cstdio>

#include "Files/Debug/Debug_Link.h"

bool Debug_NewToken(char* out, size_t size) {
  if (!out || size < 33) return false;
  unsigned char bytes[16];
  FILE* f = std::fopen("/dev/urandom", "rb");
  if (!f) return false;
  size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  if (got != sizeof bytes) return false;
  static const char kHex[] = "0123456789abcdef";
  for (size_t k = 0; k < sizeof bytes; ++k) {
    out[2 * k] = kHex[bytes[k] >> 4];
    out[2 * k + 1] = kHex[bytes[k] & 15];
  }
  out[32] = 0;
  return true;
}
