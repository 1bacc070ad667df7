// UTF-8 cursor helpers. The engine reads and writes sequences of one to three
// bytes only, so a code point is a 16-bit value. No helper ever steps past the
// terminating NUL, even when a lead byte's continuation bytes are missing.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads the sequence at the cursor and advances it. Bit 5 of a lead byte at or
// above 0x80 picks two bytes (clear) or three (set); continuation bytes are
// not checked, and four-byte lead bytes read as three-byte ones.
uint16_t UTF8_Decode(const char** cursor);
// Writes the low 16 bits of the code point as 1, 2 or 3 bytes and advances the cursor.
void UTF8_Encode(char** cursor, uint32_t codePoint);
// Bytes UTF8_Encode writes for the code point.
int32_t UTF8_EncodedSize(uint32_t codePoint);
// Number of code points; 0 for null.
int32_t UTF8_Length(const char* text);
// The longest length of at most `max` bytes of text's first `length` that
// does not end inside a sequence.
size_t UTF8_CutLength(const char* text, size_t length, size_t max);
// The cursor after n code points, stopping at the NUL.
const char* UTF8_Advance(const char* text, int64_t n);
// strncmp on the first n code points: 0 when equal, else the first unequal
// code point of a minus that of b (a text's end reads as 0).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
