// The processes of the machine as /proc lists them, for tests that check
// what a game started is gone once the game is: its descendants, and the
// members of its process group.
#pragma once
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct SProcess {
  long pid = 0, ppid = 0, group = 0;
  char state = 0;
  unsigned long long start = 0;  // clock ticks after boot: tells a reused pid apart
  std::string name;
};

// False when there is no such process; one may end while it is read, so only
// C calls, which report that rather than throw.
inline bool ReadProcess(long pid, SProcess* out) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char text[1024];
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  std::string stat(text, n);
  size_t open = stat.find('('), close = stat.rfind(')');  // the name may hold blanks
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  SProcess p;
  p.pid = pid;
  p.name = stat.substr(open + 1, close - open - 1);
  // Fields 3.. after the name: state, ppid, pgrp, then 18 more up to the start time (22).
  const char* rest = stat.c_str() + close + 1;
  if (std::sscanf(rest, " %c %ld %ld %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &p.state,
                  &p.ppid, &p.group, &p.start) != 4)
    return false;
  *out = p;
  return true;
}

inline std::vector<SProcess> AllProcesses() {
  std::vector<SProcess> all;
  DIR* dir = opendir("/proc");
  if (!dir) return all;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    SProcess p;
    if (ReadProcess(std::atol(name.c_str()), &p)) all.push_back(p);
  }
  closedir(dir);
  return all;
}

// Children, grandchildren ... of `pid`, as they are now.
inline std::vector<SProcess> DescendantsOf(long pid) {
  std::vector<SProcess> all = AllProcesses(), found;
  std::vector<long> parents = {pid};
  for (size_t i = 0; i < parents.size(); ++i)
    for (const SProcess& p : all)
      if (p.ppid == parents[i]) {
        found.push_back(p);
        parents.push_back(p.pid);
      }
  return found;
}

inline std::vector<SProcess> InGroup(long group) {
  std::vector<SProcess> found;
  for (const SProcess& p : AllProcesses())
    if (p.group == group) found.push_back(p);
  return found;
}

// The same process (pid and start time) is still there, zombie or not.
inline bool StillThere(const SProcess& p) {
  SProcess now;
  return ReadProcess(p.pid, &now) && now.start == p.start;
}

// Children of `pid` that have ended and were never reaped.
inline int UnreapedChildren(long pid) {
  int n = 0;
  for (const SProcess& p : AllProcesses())
    if (p.ppid == pid && p.state == 'Z') ++n;
  return n;
}

inline std::string Describe(const std::vector<SProcess>& list) {
  std::string s;
  for (const SProcess& p : list)
    s += std::to_string(p.pid) + " " + p.name + " state " + p.state + " parent " + std::to_string(p.ppid) +
         " group " + std::to_string(p.group) + "\n";
  return s;
}
