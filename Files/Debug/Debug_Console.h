// The log consoles: every developer-facing line goes through tagIConsole.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "Files/Base/Console.h"

class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool usesDebugFile) : UsesDebugFile(usesDebugFile ? 1 : 0) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  uint8_t UsesDebugFile;
};

extern tagIConsole* DebugConsole;   // engine progress and traces ("-debugoutput")
extern tagIConsole* OutputConsole;  // text for the game's developer ("-output")
// The console of a runtime channel (CODE_CONSOLE_OUTPUT or CODE_CONSOLE_DEBUG).
tagIConsole* Console_OfChannel(int32_t channel);

// Log file names from the command line; null when the option was not given.
void Console_SetOutputFile(const char* path);
void Console_SetDebugOutputFile(const char* path);

// The debugger's output capture; set by the debugger link while capturing.
typedef void (*ConsoleCaptureFn)(const char* text);
void Console_SetCapture(ConsoleCaptureFn fn);
