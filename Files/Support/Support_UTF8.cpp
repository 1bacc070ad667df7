/*
 * Turns a code point into bytes by its range and leaves the cursor behind them, adding no
 * terminator; 0x20AC gives E2 82 AC.
 */
#include "Files/Support/Support_UTF8.h"

void UTF8_Encode(char** cursor, uint32_t codePoint) {
  uint32_t c = codePoint & 0xFFFF;
  char* p = *cursor;
  if (c < 0x80) {
    *p++ = char(c);
  } else if (c < 0x800) {
    *p++ = char(0xC0 | (c >> 6));
    *p++ = char(0x80 | (c & 0x3F));
  } else {
    *p++ = char(0xE0 | (c >> 12));
    *p++ = char(0x80 | ((c >> 6) & 0x3F));
    *p++ = char(0x80 | (c & 0x3F));
  }
  *cursor = p;
}
