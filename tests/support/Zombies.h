// Counts a process's children that have ended and were never reaped.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

inline int ZombieChildren(pid_t parent) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // processes only
    // Read with stdio: a process that ends meanwhile makes the read fail,
    // which a stream iterator would throw for.
    char buf[512];
    size_t got = 0;
    if (FILE* f = fopen((e.path() / "stat").c_str(), "r")) {
      got = fread(buf, 1, sizeof buf - 1, f);
      fclose(f);
    }
    std::string stat(buf, got);
    size_t close = stat.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z' && ppid == int(parent)) ++n;
  }
  return n;
}
