/*
 * Walks UTF-8 text through a moving cursor. UTF8_Length, UTF8_Advance and UTF8_CompareN all step
 * with UTF8_Decode and test for the NUL first, because the decoder steps over a zero byte.
 * UTF8_Encode and UTF8_EncodedSize split the range at the same limits, 0x80 and 0x800, and must
 * stay in step.
 */
#include "Files/Base/UTF8.h"

uint16_t UTF8_Decode(const char** cursor) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
  unsigned lead = p[0];
  if (lead < 0x80) {
    *cursor += 1;
    return uint16_t(lead);
  }
  // A missing continuation byte reads as 0 and the cursor stops on the NUL.
  if ((lead & 0x20) == 0) {
    unsigned second = p[1];
    *cursor += second ? 2 : 1;
    return uint16_t(((lead & 0x1F) << 6) | (second & 0x3F));
  }
  unsigned second = p[1];
  if (!second) {
    *cursor += 1;
    return uint16_t((lead & 0x0F) << 12);
  }
  unsigned third = p[2];
  *cursor += third ? 3 : 2;
  return uint16_t(((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
}

int32_t UTF8_EncodedSize(uint32_t codePoint) {
  codePoint &= 0xFFFF;
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : 3;
}

void UTF8_Encode(char** cursor, uint32_t codePoint) {
  codePoint &= 0xFFFF;
  unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
  if (codePoint < 0x80) {
    p[0] = uint8_t(codePoint);
    *cursor += 1;
  } else if (codePoint < 0x800) {
    p[0] = uint8_t(0xC0 | (codePoint >> 6));
    p[1] = uint8_t(0x80 | (codePoint & 0x3F));
    *cursor += 2;
  } else {
    // 0x20AC is stored as E2 82 AC: the top 4 bits, the middle 6, then the low 6.
    p[0] = uint8_t(0xE0 | (codePoint >> 12));
    p[1] = uint8_t(0x80 | ((codePoint >> 6) & 0x3F));
    p[2] = uint8_t(0x80 | (codePoint & 0x3F));
    *cursor += 3;
  }
}

int32_t UTF8_Length(const char* text) {
  if (!text) return 0;
  int32_t count = 0;
  while (*text) {
    UTF8_Decode(&text);
    ++count;
  }
  return count;
}

const char* UTF8_Advance(const char* text, int64_t n) {
  if (!text) return nullptr;
  while (n > 0 && *text) {
    UTF8_Decode(&text);
    --n;
  }
  return text;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // A text that has ended keeps giving 0, so the shorter one compares lower.
    int32_t ca = *a ? UTF8_Decode(&a) : 0;
    int32_t cb = *b ? UTF8_Decode(&b) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

size_t UTF8_CutLength(const char* text, size_t length, size_t max) {
  if (length <= max) return length;
  // text[max] is the first byte left out; if it is a continuation byte, the cut falls inside a
  // sequence. One ASCII byte then E2 82 AC, cut at 3, backs up to 1.
  size_t n = max;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}
