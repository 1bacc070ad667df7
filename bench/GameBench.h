// The harness of the game benchmarks: a game built for N instances runs
// through the real start-up (SDL's dummy driver: no drawing) and is timed over
// the same steady frames as a Lua 5.4 program given N (the game's main-thread
// CPU time; Lua's os.clock), each side in a process of its own, the best of
// several runs. Each side gives a checksum of its starting and of its final
// state (instance i's x + y, weighted by i + 1, summed): the ratio is printed
// only when both sides did the same work, that is when the final checksums
// agree, and when that work changed something (a side whose final state is
// its starting state has shown nothing of what it computed).
//   <bench> [-engine | -lua] [-runs R] [N ...]
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "support/EndToEnd.h"

namespace GameBench {

constexpr int32_t kWarmFrames = 60, kTimedFrames = 300;

inline double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The Lua program reads N, the warm and the timed frame counts from arg[1..3]
// and writes "<ms per frame> <final checksum> <starting checksum>".
// The game places instance i with id kFirstId + i (EndToEnd::SGame::Place).
constexpr int32_t kFirstId = 100001;
struct SBench {
  const char* name;
  std::vector<int32_t> counts;                   // the N to run when none are given
  std::function<EndToEnd::SGame(int32_t n)> game;
  const char* lua;  // defines list (N tables with x and y) and step(o); kLuaFrames runs them
};

// The Lua side's timed loop, after the bench's own part: step over the list
// for the warm-up and timed frames, then the ms per frame and the checksums.
constexpr const char* kLuaFrames = R"(
local function checksum()
  local sum = 0
  for i = 1, n do sum = sum + i * (list[i].x + list[i].y) end
  return sum
end
local first = checksum()
local start
for frame = 0, warm + timed - 1 do
  if frame == warm then start = os.clock() end
  for i = 1, n do step(list[i]) end
end
io.write(string.format("%.6f %.3f %.3f\n", (os.clock() - start) * 1000 / timed, checksum(), first))
)";

// A room (1000 x 700 unless given) run without waits, holding n invisible
// instances of one object with the given Create and Step code, spread over
// the room: instance i at (i * 37 mod width, i * 53 mod height), or, in rows,
// at (i * 37 mod width, i * height / n), which fills every band of the room
// alike whatever its size.
inline EndToEnd::SGame Movers(int32_t n, const char* create, const char* step, int32_t sprite = -1,
                              int32_t width = 1000, int32_t height = 700, bool inRows = false) {
  EndToEnd::SGame game;
  game.rooms[0].width = width;
  game.rooms[0].height = height;
  game.rooms[0].speed = 9999;  // no wait between frames
  int32_t mover = game.AddObject("mover", {EndToEnd::Event(EndToEnd::kCreate, 0, create),
                                           EndToEnd::Event(EndToEnd::kStep, 0, step)}, sprite);
  game.objects[size_t(mover)].visible = false;
  for (int32_t i = 0; i < n; ++i)
    game.Place(mover, (i * 37) % width, inRows ? int32_t(int64_t(i) * height / n) : (i * 53) % height);
  return game;
}

// The final state's checksum on the engine's side, taken in the game's process
// after the timed frames (the instances' positions are 32-bit floats).
inline double EngineChecksum() {
  double sum = 0;
  if (!Run_CurrentRoom) return sum;
  for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next)
    if (!inst->deleted) sum += double(inst->id - kFirstId + 1) * (double(inst->x) + double(inst->y));
  return sum;
}

inline bool Engine(const EndToEnd::SGame& game, double* msPerFrame, double* checksum, double* first) {
  EndToEnd::SRunOptions options;
  options.pixels = false;
  options.maxFrames = kWarmFrames + kTimedFrames + 2;
  options.timeoutSeconds = 600;
  options.onFrame = [](EndToEnd::CFrame& f) {
    if (f.number == 0) {  // the room entered, no step run yet
      char line[48];
      snprintf(line, sizeof line, "%.3f", EngineChecksum());
      f.Note(line);
    }
    if (f.number == kWarmFrames || f.number == kWarmFrames + kTimedFrames) {
      char line[48];
      snprintf(line, sizeof line, "%.6f", ThreadCpuMs());
      f.Note(line);
    }
    if (f.number == kWarmFrames + kTimedFrames) {
      char line[48];
      snprintf(line, sizeof line, "%.3f", EngineChecksum());
      f.Note(line);
    }
    return true;
  };
  // The game's start-up log goes nowhere: the table is the output.
  fflush(stdout);
  int saved = dup(1), none = open("/dev/null", O_WRONLY);
  dup2(none, 1);
  EndToEnd::SRunResult r = EndToEnd::RunGame(game, options);
  dup2(saved, 1);
  close(saved);
  close(none);
  if (r.notes.size() != 4) {
    fprintf(stderr, "engine run: %s\n", r.Describe().c_str());
    return false;
  }
  *first = atof(r.notes[0].c_str());
  *msPerFrame = (atof(r.notes[2].c_str()) - atof(r.notes[1].c_str())) / kTimedFrames;
  *checksum = atof(r.notes[3].c_str());
  return true;
}

inline bool Lua(const SBench& bench, int32_t n, double* msPerFrame, double* checksum, double* first) {
  std::string pattern = "/tmp/" + std::string(bench.name) + "_XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back(0);
  int fd = mkstemp(path.data());
  if (fd < 0) return false;
  const std::string program = std::string(bench.lua) + kLuaFrames;
  bool ok = write(fd, program.data(), program.size()) == ssize_t(program.size());
  close(fd);
  std::string command = "lua5.4 " + std::string(path.data()) + " " + std::to_string(n) + " " + std::to_string(kWarmFrames) +
                        " " + std::to_string(kTimedFrames);
  FILE* p = ok ? popen(command.c_str(), "r") : nullptr;
  double ms = 0, sum = 0, start = 0;
  ok = p && fscanf(p, "%lf %lf %lf", &ms, &sum, &start) == 3;
  if (p) ok = pclose(p) == 0 && ok;
  unlink(path.data());
  *msPerFrame = ms;
  *checksum = sum;
  *first = start;
  return ok;
}

inline int Main(int argc, char** argv, const SBench& bench) {
  std::vector<int32_t> counts;
  bool engine = true, lua = true;
  int32_t runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "-engine")) lua = false;
    else if (!strcmp(argv[i], "-lua")) engine = false;
    else if (!strcmp(argv[i], "-runs") && i + 1 < argc) runs = atoi(argv[++i]);
    else counts.push_back(atoi(argv[i]));
  }
  if (counts.empty()) counts = bench.counts;
  if (runs < 1) runs = 1;
  printf("%-6s %14s %14s %8s %16s %16s  %s\n", "N", "engine cpu", "lua cpu", "ratio", "engine/instance",
         "lua/instance", "checksum");
  int failures = 0;
  for (int32_t n : counts) {
    double e = 1e300, l = 1e300, engineSum = 0, luaSum = 0, engineFirst = 0, luaFirst = 0;
    bool ok = true, same = true;
    for (int32_t k = 0; k < runs && ok; ++k) {
      double t = 0, sum = 0;
      if (engine) {
        ok = Engine(bench.game(n), &t, &sum, &engineFirst);
        if (ok && t < e) e = t;
        if (ok && k > 0 && sum != engineSum) same = false;
        engineSum = sum;
      }
      if (lua && ok) {
        ok = Lua(bench, n, &t, &sum, &luaFirst);
        if (ok && t < l) l = t;
        if (ok && k > 0 && sum != luaSum) same = false;
        luaSum = sum;
      }
    }
    if (!ok) {
      fprintf(stderr, "N=%d: a run failed\n", n);
      ++failures;
      continue;
    }
    if (engine && lua && engineSum != luaSum) same = false;
    const char* still = engine && engineSum == engineFirst ? "engine" : lua && luaSum == luaFirst ? "lua" : nullptr;
    if (still) {
      // Nothing moved: the final state shows nothing of the work timed.
      fprintf(stderr, "N=%d: the %s side's final state equals its starting state (checksum %.3f): no ratio\n", n,
              still, still[0] == 'e' ? engineSum : luaSum);
      printf("%-6d %11.3f ms %11.3f ms %8s %13.3f us %13.3f us  unchanged (%s)\n", n, engine ? e : 0.0,
             lua ? l : 0.0, "-", engine ? e * 1000 / n : 0.0, lua ? l * 1000 / n : 0.0, still);
      fflush(stdout);
      ++failures;
      continue;
    }
    if (!same) {
      // Different final states: the two sides did not do the same work.
      fprintf(stderr, "N=%d: the checksums differ (engine %.3f, lua %.3f): no ratio\n", n, engineSum, luaSum);
      printf("%-6d %11.3f ms %11.3f ms %8s %13.3f us %13.3f us  engine %.3f, lua %.3f\n", n, engine ? e : 0.0,
             lua ? l : 0.0, "-", engine ? e * 1000 / n : 0.0, lua ? l * 1000 / n : 0.0, engineSum, luaSum);
      fflush(stdout);
      ++failures;
      continue;
    }
    if (!engine) e = 0;
    if (!lua) l = 0;
    printf("%-6d %11.3f ms %11.3f ms %8.2f %13.3f us %13.3f us  %.3f\n", n, e, l, l > 0 ? e / l : 0.0, e * 1000 / n,
           l * 1000 / n, engine ? engineSum : luaSum);
    fflush(stdout);
  }
  return failures ? 1 : 0;
}

}  // namespace GameBench
