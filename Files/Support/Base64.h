// Base64 with the standard alphabet and '=' padding.
#pragma once
#include <cstdint>

// Encoded length of n bytes without the NUL.
inline int32_t Base64_EncodedLength(int32_t n) { return n <= 0 ? 0 : (n + 2) / 3 * 4; }

// Writes the encoding and a NUL; output holds at least 4 * length / 3 + 4 bytes.
// A length of 0 writes nothing.
void Base64_Encode(const uint8_t* bytes, int32_t length, char* output);

// Decodes until the end of the text, the first '=' or the first character
// outside the alphabet. At most capacity - 1 bytes are written; with terminate
// a zero byte follows them when room remains. Returns the bytes decoded.
int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* output, bool terminate);
