// Whether this process has a file mapped whose path holds the given name (a
// library's soname, say), read from /proc/self/maps.
#pragma once
#include <fstream>
#include <string>

#include "support/Command.h"

inline bool Mapped(const char* name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// "<name> mapped" or "<name> not mapped": a note a game's frame hook can pass back.
inline std::string MappedNote(const char* name) { return std::string(name) + (Mapped(name) ? " mapped" : " not mapped"); }

// Runs a game file in a fresh runner process (the test process may have the
// library mapped already, and a forked game inherits its mappings) with the
// dynamic loader's record of every library it looks for or opens
// (LD_DEBUG=libs); `environment` goes before it. The record and what the game
// printed, or "" when the loader printed no record.
inline std::string RunnerLoaderRecord(const std::string& gameFile, const std::string& environment, int* exitCode) {
  std::string out = RunCommand(environment + " LD_DEBUG=libs TOLVA_MAX_FRAMES=300 '" + RunnerExecutable() +
                                   "' -game '" + gameFile + "' -noaudio 2>&1",
                               exitCode);
  return out.find("calling init:") != std::string::npos ? out : "";
}
