// A console that keeps what is written to it, for tests that read reports.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Base/Console.h"

class CaptureConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    text += buf;
  }
  std::string text;
};
