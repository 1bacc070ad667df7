// Events only: N invisible instances whose Step event moves them
// (x += vx; y += vy; vy += 0.5; bounce), in halves, so that the engine's
// 32-bit positions and Lua's doubles hold the same values and both sides end
// in the same state; run by the engine through the real
// start-up (SDL's dummy driver: no drawing) and by the same logic in Lua 5.4
// over tables, one table per instance, in the same invocation. Each side runs
// in a process of its own and is timed over the same steady frames (the
// game's main-thread CPU time; Lua's os.clock); the best of several runs.
//
//   event_step [-engine | -lua] [-runs R] [N ...]   (default: 1000 5000 20000, R = 3)
//   event_step -memory [N]   (default 20000): bytes per instance against a Lua table
#include <malloc.h>

#include "Files/Instance/Instance_Class.h"
#include "Files/Variable/Variable_List.h"
#include "GameBench.h"
#include "Platform/MemoryManager.h"

namespace {

// The same start on both sides: instance i at (i * 37 mod 1000, i * 53 mod 700).
const char* const kCreate = "vx = ((x mod 7) - 3) * 0.5; vy = 0;";
const char* const kStep =
    "x += vx; y += vy; vy += 0.5;"
    "if (y > 700) { y = 700; vy = -vy; }"
    "if (x < 0 || x > 1000) vx = -vx;";

const char* const kLua = R"(
local n, warm, timed = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3])
local list = {}
for i = 0, n - 1 do
  local x, y = (i * 37) % 1000, (i * 53) % 700
  list[i + 1] = {x = x, y = y, vx = ((x % 7) - 3) * 0.5, vy = 0}
end
local function step(o)
  o.x = o.x + o.vx; o.y = o.y + o.vy; o.vy = o.vy + 0.5
  if o.y > 700 then o.y = 700; o.vy = -o.vy end
  if o.x < 0 or o.x > 1000 then o.vx = -o.vx end
end
)";

EndToEnd::SGame Game(int32_t n) { return GameBench::Movers(n, kCreate, kStep); }

// The same N records in Lua: the list and its tables, by the collector's count.
const char* const kLuaMemory = R"(
local n = tonumber(arg[1])
collectgarbage("collect")
local before = collectgarbage("count")
local list = {}
for i = 0, n - 1 do
  local x, y = (i * 37) % 1000, (i * 53) % 700
  list[i + 1] = {x = x, y = y, vx = ((x % 7) - 3) * 0.5, vy = 0}
end
collectgarbage("collect")
io.write(string.format("%.1f\n", (collectgarbage("count") - before) * 1024 / n))
)";

// What the engine holds for a game of n instances after its first steps: the
// tracked allocator's bytes and blocks, and the C heap's bytes in use.
bool EngineMemory(int32_t n, double* tracked, double* blocks, double* heap) {
  EndToEnd::SRunOptions options;
  options.pixels = false;
  options.maxFrames = 4;
  options.onFrame = [](EndToEnd::CFrame& f) {
    if (f.number == 2) {
      char line[96];
      struct mallinfo2 m = mallinfo2();
      snprintf(line, sizeof line, "%d %d %zu", MemoryManager::BytesInUse(), MemoryManager::BlockCount(), m.uordblks);
      f.Note(line);
    }
    return true;
  };
  fflush(stdout);
  int saved = dup(1), none = open("/dev/null", O_WRONLY);
  dup2(none, 1);
  EndToEnd::SRunResult r = EndToEnd::RunGame(Game(n), options);
  dup2(saved, 1);
  close(saved);
  close(none);
  return r.notes.size() == 1 && sscanf(r.notes[0].c_str(), "%lf %lf %lf", tracked, blocks, heap) == 3;
}

int Memory(int32_t n) {
  double t0, b0, h0, t1, b1, h1;
  if (!EngineMemory(0, &t0, &b0, &h0) || !EngineMemory(n, &t1, &b1, &h1)) {
    fprintf(stderr, "engine run failed\n");
    return 1;
  }
  std::string path = "/tmp/event_step_memory.lua";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return 1;
  fputs(kLuaMemory, f);
  fclose(f);
  FILE* p = popen(("lua5.4 " + path + " " + std::to_string(n)).c_str(), "r");
  double lua = 0;
  bool ok = p && fscanf(p, "%lf", &lua) == 1;
  if (p) ok = pclose(p) == 0 && ok;
  unlink(path.c_str());
  if (!ok) return 1;
  printf("N = %d: sizeof(CInstance) %zu, sizeof(CVariableList) %zu\n", n, sizeof(CInstance), sizeof(CVariableList));
  printf("engine: %.1f tracked bytes in %.2f blocks per instance; C heap %.1f bytes per instance\n",
         (t1 - t0) / n, (b1 - b0) / n, (h1 - h0) / n);
  printf("lua:    %.1f bytes per table (collectgarbage count)\n", lua);
  printf("ratio (tracked / lua): %.2f; (heap / lua): %.2f\n", (t1 - t0) / n / lua, (h1 - h0) / n / lua);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !strcmp(argv[1], "-memory")) return Memory(argc > 2 ? atoi(argv[2]) : 20000);
  return GameBench::Main(argc, argv, {"event_step", {1000, 5000, 20000}, Game, kLua});
}
