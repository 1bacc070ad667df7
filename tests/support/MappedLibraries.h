// Whether this process has a file mapped whose path holds the given name (a
// library's soname, say), read from /proc/self/maps.
#pragma once
#include <fstream>
#include <string>

inline bool Mapped(const char* name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// "<name> mapped" or "<name> not mapped": a note a game's frame hook can pass back.
inline std::string MappedNote(const char* name) { return std::string(name) + (Mapped(name) ? " mapped" : " not mapped"); }
