local t0 = os.clock()
local function sum(lo, hi)
  if lo == hi then return lo end
  local m = (lo + hi) // 2
  return sum(lo, m) + sum(m + 1, hi)
end
local function tak(x, y, z)
  if y >= x then return z end
  return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
end
local r = sum(1, 3000000) + tak(24, 16, 8)
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(r)
