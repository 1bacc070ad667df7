// Collision queries: N invisible 16x16 instances, each asking place_meeting
// one step ahead of itself in its Step event and turning back on a hit, run
// by the engine through the real start-up (SDL's dummy driver), against the
// same logic in Lua 5.4 over tables (a uniform grid of the same whole-pixel
// boxes the engine tests) in the same invocation; both end in the same state. Each side runs in a process of its own and is timed over the
// same steady frames (the game's main-thread CPU time; Lua's os.clock); the
// best of several runs. The room grows with N and the instances fill it in
// rows, so every N has the same crowd: about 700 square pixels an instance
// (1000 x 700 at N = 1000), where about one query in 25 meets a box and
// nearly every instance moves.
//
//   place_meeting [-engine | -lua] [-runs R] [N ...]   (default: 2000, R = 3)
#include <cmath>

#include "GameBench.h"

namespace {

// The same start on both sides: instance i at (i * 37 mod W, floor(i * H / N))
// in a room of W = floor(sqrt(1000 N)) by H = floor(W * 7 / 10).
int32_t RoomWidth(int32_t n) { return int32_t(std::floor(std::sqrt(1000.0 * n))); }
int32_t RoomHeight(int32_t n) { return RoomWidth(n) * 7 / 10; }

const char* const kCreate = "vx = ((x mod 7) - 3) * 0.5; if (vx == 0) vx = 1;";
const char* const kStep =
    "if (place_meeting(x + vx, y, mover)) vx = -vx; else x += vx;"
    "if (x < 0 || x > room_width) vx = -vx;";

const char* const kLua = R"(
local n, warm, timed = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3])
local W = math.floor(math.sqrt(1000 * n))
local H = W * 7 // 10
-- An instance's box is whole pixels, as the engine keeps it: its left and top
-- are its position rounded to the nearest integer (ties to even), its right
-- and bottom 15 further. A uniform grid of 32-pixel cells, each instance filed
-- in the cells its box covers and filed again when those change, as a Lua game
-- would keep one.
local CELL, COLS = 32, 4096
local floor = math.floor
local cells = {}
local list = {}
local function nearest(v)
  local f = floor(v)
  local d = v - f
  if d > 0.5 or (d == 0.5 and f % 2 == 1) then return f + 1 end
  return f
end
local function file(o, add)
  for cy = o.ct, o.cb do
    for cx = o.cl, o.cr do
      local k = cy * COLS + cx
      local c = cells[k]
      if add then
        if not c then c = {} cells[k] = c end
        c[#c + 1] = o
      else
        for i = 1, #c do if c[i] == o then c[i] = c[#c] c[#c] = nil break end end
      end
    end
  end
end
local function place(o)
  local bl, bt = nearest(o.x), nearest(o.y)
  o.bl, o.bt = bl, bt
  local l, r, t, b = bl // CELL, (bl + 15) // CELL, bt // CELL, (bt + 15) // CELL
  if o.cl == l and o.cr == r and o.ct == t and o.cb == b then return end
  if o.cl then file(o, false) end
  o.cl, o.cr, o.ct, o.cb = l, r, t, b
  file(o, true)
end
for i = 0, n - 1 do
  local x, y = (i * 37) % W, (i * H) // n
  local vx = ((x % 7) - 3) * 0.5
  if vx == 0 then vx = 1 end
  local o = {x = x, y = y, vx = vx}
  list[i + 1] = o
  place(o)
end
-- Boxes of 16 by 16 from the position asked, against the others' boxes.
local function meeting(self, nx, ny)
  local bl, bt = nearest(nx), nearest(ny)
  for cy = bt // CELL, (bt + 15) // CELL do
    for cx = bl // CELL, (bl + 15) // CELL do
      local c = cells[cy * COLS + cx]
      if c then
        for i = 1, #c do
          local o = c[i]
          if o ~= self and o.bl < bl + 16 and bl < o.bl + 16 and o.bt < bt + 16 and bt < o.bt + 16 then return true end
        end
      end
    end
  end
  return false
end
local function step(o)
  if meeting(o, o.x + o.vx, o.y) then o.vx = -o.vx else o.x = o.x + o.vx place(o) end
  if o.x < 0 or o.x > W then o.vx = -o.vx end
end
)";

EndToEnd::SGame Game(int32_t n) {
  EndToEnd::SGame game = GameBench::Movers(n, kCreate, kStep, 0, RoomWidth(n), RoomHeight(n), true);
  game.sprites.push_back({"block", 16, 16, 0xFF00FF00u, 0, 0});  // sprite 0: the movers' box
  return game;
}

}  // namespace

int main(int argc, char** argv) {
  return GameBench::Main(argc, argv, {"place_meeting", {2000}, Game, kLua});
}
