// Events only: N invisible instances whose Step event moves them
// (x += vx; y += vy; vy += 0.5; bounce), run by the engine through the real
// start-up (SDL's dummy driver: no drawing) and by the same logic in Lua 5.4
// over tables, one table per instance, in the same invocation. Each side runs
// in a process of its own and is timed over the same steady frames (the
// game's main-thread CPU time; Lua's os.clock); the best of several runs.
//
//   event_step [-engine | -lua] [-runs R] [N ...]   (default: 1000 5000 20000, R = 3)
#include "GameBench.h"

namespace {

// The same start on both sides: instance i at (i * 37 mod 1000, i * 53 mod 700).
const char* const kCreate = "vx = ((x mod 7) - 3) * 0.5; vy = 0;";
const char* const kStep =
    "x += vx; y += vy; vy += 0.5;"
    "if (y > 700) { y = 700; vy = -vy * 0.9; }"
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
  if o.y > 700 then o.y = 700; o.vy = -o.vy * 0.9 end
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

EndToEnd::SGame Game(int32_t n) {
  EndToEnd::SGame game;
  game.rooms[0].width = 1000;
  game.rooms[0].height = 700;
  game.rooms[0].speed = 9999;  // no wait between frames
  int32_t mover = game.AddObject("mover", {EndToEnd::Event(EndToEnd::kCreate, 0, kCreate),
                                           EndToEnd::Event(EndToEnd::kStep, 0, kStep)});
  game.objects[size_t(mover)].visible = false;
  for (int32_t i = 0; i < n; ++i) game.Place(mover, (i * 37) % 1000, (i * 53) % 700);
  return game;
}

}  // namespace

int main(int argc, char** argv) {
  return GameBench::Main(argc, argv, {"event_step", {1000, 5000, 20000}, Game, kLua});
}
