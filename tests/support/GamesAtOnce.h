// Several games run at once through RunGame, for sweeps of many small games:
// each run happens in a forked helper process (a single thread, so forking
// the game from it is safe), which hands the result back through a file.
// No test process thread runs a game.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

namespace EndToEnd {

struct SGameRun {
  SGame game;
  SRunOptions options;
};

namespace GamesAtOnceDetail {
inline void Save(const std::string& path, const SRunResult& r) {
  std::ostringstream out;
  out << r.exitCode << ' ' << r.exited << ' ' << r.timedOut << ' ' << r.signal << ' ' << r.frames << ' '
      << r.notes.size() << '\n';
  for (const std::string& n : r.notes) out << n.size() << '\n' << n;
  out << r.output;
  TempFolder::WriteFile(path, out.str());
}

inline SRunResult Load(const std::string& path) {
  SRunResult r;
  std::string text = TempFolder::ReadFile(path);
  std::istringstream in(text);
  size_t notes = 0;
  if (!(in >> r.exitCode >> r.exited >> r.timedOut >> r.signal >> r.frames >> notes)) {
    r.notes.push_back("the helper process gave no result");
    return r;
  }
  in.get();
  for (size_t i = 0; i < notes; ++i) {
    size_t n = 0;
    in >> n;
    in.get();
    std::string note(n, '\0');
    in.read(&note[0], std::streamsize(n));
    r.notes.push_back(note);
  }
  std::ostringstream rest;
  rest << in.rdbuf();
  r.output = rest.str();
  return r;
}
}  // namespace GamesAtOnceDetail

// Runs every run (RunGame, or a helper around it such as RunWithDebugClient),
// at most `atOnce` at a time; the results in the same order.
inline std::vector<SRunResult> RunGamesAtOnce(const std::vector<std::function<SRunResult()>>& runs, int atOnce = 3) {
  TempFolder results;
  std::vector<pid_t> pids(runs.size(), -1);
  size_t next = 0, running = 0, done = 0;
  while (done < runs.size()) {
    while (running < size_t(atOnce) && next < runs.size()) {
      fflush(stdout);
      fflush(stderr);
      pid_t pid = fork();
      if (pid == 0) {
        SRunResult r = runs[next]();
        GamesAtOnceDetail::Save(results / std::to_string(next), r);
        _exit(0);  // the results are out; the test process's state is not this process's to tear down
      }
      pids[next++] = pid;
      if (pid > 0) ++running;
      else ++done;
    }
    int status = 0;
    pid_t ended = wait(&status);
    if (ended <= 0) break;
    for (pid_t p : pids)
      if (p == ended) {
        --running;
        ++done;
      }
  }
  std::vector<SRunResult> out;
  for (size_t i = 0; i < runs.size(); ++i) out.push_back(GamesAtOnceDetail::Load(results / std::to_string(i)));
  return out;
}

inline std::vector<SRunResult> RunGamesAtOnce(const std::vector<SGameRun>& runs, int atOnce = 3) {
  std::vector<std::function<SRunResult()>> calls;
  for (const SGameRun& run : runs) calls.push_back([&run] { return RunGame(run.game, run.options); });
  return RunGamesAtOnce(calls, atOnce);
}

}  // namespace EndToEnd
