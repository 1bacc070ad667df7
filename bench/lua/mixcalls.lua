local t0 = os.clock()
local function mix(a, b, c)
  return (a * b + c) % 1000
end
local s = 0
for i = 0, 9999999 do s = s + mix(i, 3, 7) end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
