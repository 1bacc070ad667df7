/*
 * Collects formatted and plain text in one growing heap buffer. Each append makes room through
 * Reserve and then writes at the current length; a text that would pass the 32-bit limit is
 * dropped whole.
 */
#include "Files/Code/Code_ErrStreamConsole.h"

#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"

TErrStreamConsole::TErrStreamConsole() : text_(nullptr), length_(0), capacity_(INITIAL_CAPACITY) {
  text_ = static_cast<char*>(MEM_ALLOC(capacity_));
}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(text_); }

void TErrStreamConsole::Reserve(int32_t more) {
  if (int64_t(length_) + more + 2 < capacity_) return;
  // With a capacity of 102400 and 102000 used, 500 more do not fit, so the buffer grows to 500 +
  // 102400 + 1024 = 103924.
  int64_t grown = int64_t(more) + capacity_ + 1024;
  if (grown > 0x7FFFFFFF) grown = 0x7FFFFFFF;
  capacity_ = int32_t(grown);
  text_ = static_cast<char*>(MEM_REALLOC(text_, capacity_));
}

void TErrStreamConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TErrStreamConsole::OutputV(const char* format, va_list args) {
  if (!format) return;
  // Measured first and formatted in place, so long texts are never cut.
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  if (n > 0 && int64_t(length_) + n + 2 < 0x7FFFFFFF) {
    Reserve(n);
    std::vsnprintf(text_ + length_, size_t(n) + 1, format, again);
    length_ += n;
  }
  va_end(again);
}

void TErrStreamConsole::Append(const char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  if (int64_t(length_) + int64_t(n) + 2 >= 0x7FFFFFFF) return;
  Reserve(int32_t(n));
  std::memcpy(text_ + length_, text, n + 1);
  length_ += int32_t(n);
}
