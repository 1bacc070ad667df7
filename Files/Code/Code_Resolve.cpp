#include "Files/Code/Code_Resolve.h"

#include <cmath>

#include "Platform/MemoryManager.h"

double Compile_NumberValue(const char* text) {
  // Digit by digit in double precision, in this order, so that a long
  // fraction rounds the same way on every machine.
  double value = 0.0;
  enum { DECIMAL, HEX, FRACTION } mode = DECIMAL;
  int k = 0;
  for (const char* p = text; p && *p; p++) {
    const char c = *p;
    if (c == '$') {
      mode = HEX;
      continue;
    }
    if (c == '.' && mode != HEX) {
      mode = FRACTION;
      continue;
    }
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (mode == HEX && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (mode == HEX && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else continue;
    if (mode == HEX) {
      value = value * 16.0 + digit;
    } else if (mode == FRACTION) {
      k++;
      value += digit * std::pow(10.0, -k);
    } else {
      value = value * 10.0 + digit;
    }
  }
  return value;
}

void ResolvedList_Free(SResolvedList* list) {
  for (int32_t i = 0; i < list->count; i++) Value_Free(&list->items[i].value);
  if (list->items) MEM_FREE(list->items);
  list->items = nullptr;
  list->count = 0;
}
