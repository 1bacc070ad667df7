/*
 * Turns bytes into Base64 text and back. Encoding packs three bytes into a 24-bit word and cuts it
 * into four 6-bit alphabet indexes; decoding collects four such indexes and cuts the word back
 * into three bytes.
 */
#include "Files/Support/Base64.h"

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static int Base64_Index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void Base64_Encode(const uint8_t* bytes, int32_t length, char* output) {
  if (!bytes || !output || length <= 0) return;
  char* out = output;
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  // One or two bytes remain and '=' fills the group: the single byte 77 gives indexes 19 and 16,
  // so "TQ==".
  if (i < length) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (i + 1 < length) v |= uint32_t(bytes[i + 1]) << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* output, bool terminate) {
  if (!text || !output || capacity <= 0) return 0;
  // One byte stays reserved even when terminate is false, so a capacity of 1 decodes nothing.
  int32_t limit = capacity - 1;
  int32_t written = 0;
  uint32_t acc = 0;
  int have = 0;
  for (const char* p = text; *p && written < limit; ++p) {
    int v = Base64_Index(*p);
    if (v < 0) break;  // '=' or a stray character ends the data
    acc = (acc << 6) | uint32_t(v);
    if (++have == 4) {
      for (int k = 2; k >= 0 && written < limit; --k) output[written++] = uint8_t(acc >> (8 * k));
      acc = 0;
      have = 0;
    }
  }
  // A final group of two or three characters carries one or two bytes.
  if (have >= 2) {
    // Moves a short group to the top of the 24 bits: "TQ" gives 1232, shifted by 12 its top byte
    // is 77. A lone leftover character yields no byte.
    acc <<= 6 * (4 - have);
    for (int k = 2; k > 3 - have && written < limit; --k) output[written++] = uint8_t(acc >> (8 * k));
  }
  if (terminate && written < capacity) output[written] = 0;
  return written;
}
