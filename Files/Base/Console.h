// The log consoles: every developer-facing line goes through one of them.
// Printing is the lowest service there is: every area may include this, and
// it knows none of them.
#pragma once
#include <cstdarg>
#include <cstdint>

class tagIConsole {
 public:
  virtual ~tagIConsole() {}
  virtual bool Query(int32_t, int32_t) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool usesDebugFile) : UsesDebugFile(usesDebugFile ? 1 : 0) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  uint8_t UsesDebugFile;
};

extern tagIConsole* DebugConsole;   // engine progress and traces ("-debugoutput")
extern tagIConsole* OutputConsole;  // text for the game's developer ("-output")

// Log file names from the command line; null when the option was not given.
void Console_SetOutputFile(const char* path);
void Console_SetDebugOutputFile(const char* path);

// The debugger's output capture; set by the debugger link while capturing.
typedef void (*ConsoleCaptureFn)(const char* text);
void Console_SetCapture(ConsoleCaptureFn fn);
