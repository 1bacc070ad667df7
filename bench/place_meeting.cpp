// Collision queries: N invisible 16x16 instances, each asking place_meeting
// one step ahead of itself in its Step event and turning back on a hit, run
// by the engine through the real start-up (SDL's dummy driver), against the
// same logic in Lua 5.4 over tables (a scan over every instance) in the same
// invocation. Each side runs in a process of its own and is timed over the
// same steady frames (the game's main-thread CPU time; Lua's os.clock); the
// best of several runs.
//
//   place_meeting [-engine | -lua] [-runs R] [N ...]   (default: 2000, R = 3)
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

namespace {

constexpr int32_t kWarmFrames = 60, kTimedFrames = 300;

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The same start on both sides: instance i at (i * 37 mod 1000, i * 53 mod 700).
const char* const kCreate = "vx = ((x mod 7) - 3) * 0.5; if (vx == 0) vx = 1;";
const char* const kStep =
    "if (place_meeting(x + vx, y, mover)) vx = -vx; else x += vx;"
    "if (x < 0 || x > 1000) vx = -vx;";

const char* const kLua = R"(
local n, warm, timed = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3])
local list = {}
for i = 0, n - 1 do
  local x, y = (i * 37) % 1000, (i * 53) % 700
  local vx = ((x % 7) - 3) * 0.5
  if vx == 0 then vx = 1 end
  list[i + 1] = {x = x, y = y, vx = vx}
end
-- Boxes of 16 by 16 at the instance's position, as the sprite gives them.
local function meeting(self, nx, ny)
  for i = 1, n do
    local o = list[i]
    if o ~= self and o.x < nx + 16 and nx < o.x + 16 and o.y < ny + 16 and ny < o.y + 16 then return true end
  end
  return false
end
local function step(o)
  if meeting(o, o.x + o.vx, o.y) then o.vx = -o.vx else o.x = o.x + o.vx end
  if o.x < 0 or o.x > 1000 then o.vx = -o.vx end
end
local start
for frame = 0, warm + timed - 1 do
  if frame == warm then start = os.clock() end
  for i = 1, n do step(list[i]) end
end
local sum = 0
for i = 1, n do sum = sum + list[i].x + list[i].y end
io.write(string.format("%.6f %.3f\n", (os.clock() - start) * 1000 / timed, sum))
)";

bool Engine(int32_t n, double* msPerFrame) {
  EndToEnd::SGame game;
  game.rooms[0].width = 1000;
  game.rooms[0].height = 700;
  game.rooms[0].speed = 9999;  // no wait between frames
  game.sprites.push_back({"block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t mover = game.AddObject("mover", {EndToEnd::Event(EndToEnd::kCreate, 0, kCreate),
                                           EndToEnd::Event(EndToEnd::kStep, 0, kStep)}, 0);
  game.objects[size_t(mover)].visible = false;
  for (int32_t i = 0; i < n; ++i) game.Place(mover, (i * 37) % 1000, (i * 53) % 700);
  EndToEnd::SRunOptions options;
  options.pixels = false;
  options.maxFrames = kWarmFrames + kTimedFrames + 2;
  options.timeoutSeconds = 600;
  options.onFrame = [](EndToEnd::CFrame& f) {
    if (f.number == kWarmFrames || f.number == kWarmFrames + kTimedFrames) {
      char line[48];
      snprintf(line, sizeof line, "%.6f", ThreadCpuMs());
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
  if (r.notes.size() != 2) {
    fprintf(stderr, "engine run: %s\n", r.Describe().c_str());
    return false;
  }
  *msPerFrame = (atof(r.notes[1].c_str()) - atof(r.notes[0].c_str())) / kTimedFrames;
  return true;
}

bool Lua(int32_t n, double* msPerFrame) {
  char path[] = "/tmp/place_meeting_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  bool ok = write(fd, kLua, strlen(kLua)) == ssize_t(strlen(kLua));
  close(fd);
  std::string command = "lua5.4 " + std::string(path) + " " + std::to_string(n) + " " + std::to_string(kWarmFrames) +
                        " " + std::to_string(kTimedFrames);
  FILE* p = ok ? popen(command.c_str(), "r") : nullptr;
  double ms = 0, sum = 0;
  ok = p && fscanf(p, "%lf %lf", &ms, &sum) == 2;
  if (p) ok = pclose(p) == 0 && ok;
  unlink(path);
  *msPerFrame = ms;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> counts;
  bool engine = true, lua = true;
  int32_t runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "-engine")) lua = false;
    else if (!strcmp(argv[i], "-lua")) engine = false;
    else if (!strcmp(argv[i], "-runs") && i + 1 < argc) runs = atoi(argv[++i]);
    else counts.push_back(atoi(argv[i]));
  }
  if (counts.empty()) counts = {2000};
  if (runs < 1) runs = 1;
  printf("%-6s %14s %14s %8s %16s %16s\n", "N", "engine cpu", "lua cpu", "ratio", "engine/instance",
         "lua/instance");
  int failures = 0;
  for (int32_t n : counts) {
    double e = 1e300, l = 1e300;
    bool ok = true;
    for (int32_t k = 0; k < runs && ok; ++k) {
      double t = 0;
      if (engine) {
        ok = Engine(n, &t);
        if (ok && t < e) e = t;
      }
      if (lua && ok) {
        ok = Lua(n, &t);
        if (ok && t < l) l = t;
      }
    }
    if (!ok) {
      fprintf(stderr, "N=%d: a run failed\n", n);
      ++failures;
      continue;
    }
    if (!engine) e = 0;
    if (!lua) l = 0;
    printf("%-6d %11.3f ms %11.3f ms %8.2f %13.3f us %13.3f us\n", n, e, l, l > 0 ? e / l : 0.0, e * 1000 / n,
           l * 1000 / n);
    fflush(stdout);
  }
  return failures ? 1 : 0;
}
