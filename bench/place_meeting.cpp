// Collision queries: N invisible 16x16 instances, each asking place_meeting
// one step ahead of itself in its Step event and turning back on a hit, run
// by the engine through the real start-up (SDL's dummy driver), against the
// same logic in Lua 5.4 over tables (a scan over every instance) in the same
// invocation. Each side runs in a process of its own and is timed over the
// same steady frames (the game's main-thread CPU time; Lua's os.clock); the
// best of several runs.
//
//   place_meeting [-engine | -lua] [-runs R] [N ...]   (default: 2000, R = 3)
#include "GameBench.h"

namespace {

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

EndToEnd::SGame Game(int32_t n) {
  EndToEnd::SGame game;
  game.rooms[0].width = 1000;
  game.rooms[0].height = 700;
  game.rooms[0].speed = 9999;  // no wait between frames
  game.sprites.push_back({"block", 16, 16, 0xFF00FF00u, 0, 0});
  int32_t mover = game.AddObject("mover", {EndToEnd::Event(EndToEnd::kCreate, 0, kCreate),
                                           EndToEnd::Event(EndToEnd::kStep, 0, kStep)}, 0);
  game.objects[size_t(mover)].visible = false;
  for (int32_t i = 0; i < n; ++i) game.Place(mover, (i * 37) % 1000, (i * 53) % 700);
  return game;
}

}  // namespace

int main(int argc, char** argv) {
  return GameBench::Main(argc, argv, {"place_meeting", {2000}, Game, kLua});
}
