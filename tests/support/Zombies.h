// A process's children that have ended and were never reaped, and those that still run.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Counts a process's children that have ended (zombies) or that still run.
inline int CountChildren(pid_t parent, bool ended) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // processes only
    std::ifstream f(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == int(parent) && (state == 'Z') == ended)
      ++n;
  }
  return n;
}

inline int ZombieChildren(pid_t parent) { return CountChildren(parent, true); }
inline int LiveChildren(pid_t parent) { return CountChildren(parent, false); }
