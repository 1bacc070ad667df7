// Runs a command line through the shell for tests that start a separate
// program (the engine-only executable, say) and read what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Its standard output (send standard error there with 2>&1); *exitCode is
// the exit code, or -1 when it did not exit normally or could not start.
inline std::string RunCommand(const std::string& command, int* exitCode) {
  *exitCode = -1;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  if (WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
  return out;
}

// The engine-only executable the tests start: the one TOLVA_TEST_RUNNER names
// when set (scripts/test points it at the optimised build's, which carries its
// own C++ runtime), else the one built with the tests.
inline std::string RunnerExecutable() {
  const char* path = std::getenv("TOLVA_TEST_RUNNER");
  return path != nullptr && *path != '\0' ? path : TOLVA_RUNNER;
}
