// The harness of the growth benchmarks (growth, growth_sweep): a game that
// fills a table and times the fill itself is run through the real start-up
// in a child process; it prints "fill <microseconds> <answer>". Main runs
// each chosen table at each count, the best of several runs a row.
//   <bench> [-runs R] [-timeout S] [TABLE ...] [N ...]
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

namespace GrowthRun {

// The fill's Create code: `setup` untimed, then `fill` once for each i < n,
// timed with get_timer; the answer printed is `check` after the fill.
inline std::string FillCode(const std::string& setup, const std::string& fill, const std::string& check, int64_t n) {
  return "var n, i, t, last, first, o, s, r, b; n = " + std::to_string(n) + "; last = -1; s = 0; global.k = 0;" +
         setup + "t = get_timer(); for (i = 0; i < n; i += 1) { " + fill +
         " } t = get_timer() - t;"
         "show_debug_message(\"fill \" + string(t) + \" \" + string(" + check + "));"
         "game_end();";
}

// The run with the game's own log (start-up lines) sent nowhere: it is not
// the benchmark's output.
inline EndToEnd::SRunResult RunQuiet(const EndToEnd::SGame& game, const EndToEnd::SRunOptions& o) {
  std::fflush(stdout);
  std::fflush(stderr);
  int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  EndToEnd::SRunResult r = EndToEnd::RunGame(game, o);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd : {out, err, null}) close(fd);
  return r;
}

// Microseconds of the fill and the answer; -2 when the run timed out, -1 when
// it printed no result. GROWTH_SHOW=1 prints each run's result.
inline double RunOnce(const EndToEnd::SGame& game, const char* name, int64_t n, const EndToEnd::SRunOptions& o,
                      std::string* answer) {
  EndToEnd::SRunResult r = RunQuiet(game, o);
  if (std::getenv("GROWTH_SHOW")) std::fprintf(stderr, "%s\n", r.Describe().c_str());
  if (r.timedOut) return -2;
  size_t at = r.output.find("fill ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "%s %lld: no result\n%s\n", name, static_cast<long long>(n), r.Describe().c_str());
    return -1;
  }
  double us = std::atof(r.output.c_str() + at + 5);
  size_t space = r.output.find(' ', at + 5), end = r.output.find('\n', at);
  *answer = space != std::string::npos && space < end ? r.output.substr(space + 1, end - space - 1) : "";
  return us;
}

// One run of table `index` at count n with the given time limit: as RunOnce.
using FRun = std::function<double(size_t index, int64_t n, int32_t timeout, std::string* answer)>;

inline int Main(int argc, char** argv, const std::vector<const char*>& names, std::vector<int64_t> counts,
                const FRun& run) {
  int32_t runs = 3, timeout = 120;
  std::vector<size_t> tables;
  std::vector<int64_t> given;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "-timeout") && i + 1 < argc) {
      timeout = std::atoi(argv[++i]);
    } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
      given.push_back(std::atoll(argv[i]));
    } else {
      size_t found = names.size();
      for (size_t t = 0; t < names.size(); ++t)
        if (!std::strcmp(names[t], argv[i])) found = t;
      if (found == names.size()) {
        std::fprintf(stderr, "unknown table %s\n", argv[i]);
        return 2;
      }
      tables.push_back(found);
    }
  }
  if (tables.empty())
    for (size_t t = 0; t < names.size(); ++t) tables.push_back(t);
  if (!given.empty()) counts = given;
  std::printf("%-20s %9s %12s %10s  %s\n", "table", "N", "best ms", "us/entry", "last answer");
  for (size_t t : tables) {
    for (int64_t n : counts) {
      double best = -1;
      std::string answer;
      bool timedOut = false;
      for (int32_t k = 0; k < runs && !timedOut; ++k) {
        double us = run(t, n, timeout, &answer);
        if (us == -2) timedOut = true;
        else if (us >= 0 && (best < 0 || us < best)) best = us;
      }
      const char* name = names[t];
      if (timedOut)
        std::printf("%-20s %9lld %12s %10s  (over %d s)\n", name, static_cast<long long>(n), "timeout", "-", timeout);
      else if (best < 0)
        std::printf("%-20s %9lld %12s %10s  (the game did not finish)\n", name, static_cast<long long>(n), "failed",
                    "-");
      else
        std::printf("%-20s %9lld %12.1f %10.3f  %s\n", name, static_cast<long long>(n), best / 1000.0,
                    best / double(n), answer.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace GrowthRun
