#include "Files/Base/Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/UTF8.h"
#include "Platform/StartupCode.h"

namespace {
std::string g_outputFile, g_debugOutputFile;
bool g_hasOutputFile = false, g_hasDebugOutputFile = false;
// A log file that cannot be written is said once, not at every line.
bool g_outputRefused = false, g_debugOutputRefused = false;
// Read by every thread that writes a line.
std::atomic<ConsoleCaptureFn> g_capture{nullptr};

TConsole g_debugConsole(true);
TConsole g_outputConsole(false);
}  // namespace

tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* OutputConsole = &g_outputConsole;

void Console_SetOutputFile(const char* path) {
  g_hasOutputFile = path != nullptr;
  g_outputFile = path ? path : "";
  g_outputRefused = false;
}

void Console_SetDebugOutputFile(const char* path) {
  g_hasDebugOutputFile = path != nullptr;
  g_debugOutputFile = path ? path : "";
  g_debugOutputRefused = false;
}

STARTUP_CODE void Console_SetCapture(ConsoleCaptureFn fn) { g_capture = fn; }

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
  if (!format) return;
  va_list again;
  va_copy(again, args);
  std::vfprintf(stdout, format, args);
  // The capture and the log file keep at most 4095 bytes. The few bytes past
  // that show whether the cut would fall inside a character.
  constexpr size_t kKept = 4095;
  char cut[kKept + 1 + 3];
  int n = std::vsnprintf(cut, sizeof(cut), format, again);
  va_end(again);
  if (n > int(kKept)) {
    // A cut line keeps its line break, so the next line stays a line of its own.
    size_t fl = std::strlen(format);
    bool lineBreak = fl > 0 && format[fl - 1] == '\n';
    size_t room = lineBreak ? kKept - 1 : kKept;
    size_t have = size_t(n) < sizeof(cut) - 1 ? size_t(n) : sizeof(cut) - 1;
    size_t keep = UTF8_CutLength(cut, have, room);
    // Only a character's own bytes are given back; text that is not UTF-8 is cut where it stands.
    if (room - keep > 3) keep = room;
    if (lineBreak) cut[keep++] = '\n';
    cut[keep] = 0;
  }
  if (ConsoleCaptureFn capture = g_capture.load()) capture(cut);
  bool has = UsesDebugFile ? g_hasDebugOutputFile : g_hasOutputFile;
  if (has) {
    const std::string& name = UsesDebugFile ? g_debugOutputFile : g_outputFile;
    // Opened per line so that a crash loses nothing already logged.
    bool& refused = UsesDebugFile ? g_debugOutputRefused : g_outputRefused;
    if (FILE* f = std::fopen(name.c_str(), "a+")) {
      std::fputs(cut, f);
      std::fclose(f);
      refused = false;
    } else if (!refused) {
      // On the error stream: the lines themselves still reach standard output.
      refused = true;
      std::fprintf(stderr, "Cannot write the log file %s (%s): %s\n", name.c_str(),
                   UsesDebugFile ? "-debugoutput" : "-output", std::strerror(errno));
    }
  }
  std::fflush(stdout);
}
