// A console that collects its output in memory; the run-time error report
// builds its texts with it.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "Files/Base/Console.h"

class TErrStreamConsole : public tagIConsole {
 public:
  static constexpr int32_t INITIAL_CAPACITY = 102400;
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  // Appends the text as it stands (never used as a format).
  void Append(const char* text);

  const char* Text() const { return text_; }
  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }

 private:
  void Reserve(int32_t more);
  char* text_;
  int32_t length_;
  int32_t capacity_;
};
