local concat = table.concat
local t0 = os.clock()
local s, t
for _ = 1, 20 do
  local parts = {}
  for i = 1, 20000 do
    parts[i] = "ab"
    t = "x" .. "y" .. "z"
  end
  s = concat(parts)
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(#s == 40000 and t == "xyz")
