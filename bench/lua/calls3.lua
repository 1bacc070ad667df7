local t0 = os.clock()
local function tak(x, y, z)
  if y >= x then return z end
  return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
end
local r = tak(26, 18, 9)
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(r)
