local t0 = os.clock()
local function sum(lo, hi)
  if lo == hi then return lo end
  local m = (lo + hi) // 2
  return sum(lo, m) + sum(m + 1, hi)
end
local r = sum(1, 3000000)
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(r)
