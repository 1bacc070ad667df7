// Many small games run at once, each in its own worker process (which runs
// the game through RunGame, itself a child): a sweep of cells finishes in a
// fraction of the time one game after another takes. Each result keeps what
// the game printed and how its process ended.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

namespace ParallelGames {

struct SJob {
  EndToEnd::SGame game;
  EndToEnd::SRunOptions options;
};

struct SResult {
  int32_t exitCode = -1;
  int32_t signal = 0;
  bool timedOut = false;
  bool ran = false;  // the worker wrote its result
  std::string output;
  bool Printed(const std::string& line) const { return ("\n" + output).find("\n" + line + "\n") != std::string::npos; }
};

// At most `workers` games at a time (the machine is shared).
inline std::vector<SResult> Run(const std::vector<SJob>& jobs, int32_t workers = 3) {
  TempFolder folder;
  std::vector<SResult> results(jobs.size());
  std::map<pid_t, size_t> running;
  size_t next = 0;
  auto reap = [&]() {
    int status = 0;
    pid_t pid = wait(&status);
    if (pid <= 0) return;
    size_t i = running[pid];
    running.erase(pid);
    std::ifstream in(folder / std::to_string(i));
    SResult& r = results[i];
    if (!(in >> r.exitCode >> r.signal >> r.timedOut)) return;
    r.ran = true;
    in.get();
    std::stringstream rest;
    rest << in.rdbuf();
    r.output = rest.str();
  };
  while (next < jobs.size() || !running.empty()) {
    if (next < jobs.size() && int32_t(running.size()) < workers) {
      std::fflush(stdout);
      std::fflush(stderr);
      pid_t pid = fork();
      if (pid == 0) {
        {
          EndToEnd::SRunResult r = EndToEnd::RunGame(jobs[next].game, jobs[next].options);
          std::ofstream out(folder / std::to_string(next));
          out << r.exitCode << " " << r.signal << " " << r.timedOut << "\n" << r.output;
        }
        _exit(0);
      }
      if (pid > 0) running[pid] = next;
      ++next;
      continue;
    }
    reap();
  }
  return results;
}

// The options of RunOnExecutor.
inline EndToEnd::SRunOptions OnExecutor(bool interpreter, int32_t maxFrames) {
  EndToEnd::SRunOptions o;
  o.pixels = false;
  o.maxFrames = maxFrames;
  o.timeoutSeconds = 120;
  if (interpreter) o.args.push_back("-oldexec");
  return o;
}

}  // namespace ParallelGames
