local floor, sqrt, abs, sin, max, min = math.floor, math.sqrt, math.abs, math.sin, math.max, math.min
local t0 = os.clock()
local s = 0
local t = "the quick brown fox"
local n = #t
for i = 0, 999999 do
  s = s + floor(sqrt(i)) + abs(sin(i)) * 0 + max(i % 5, 2) + min(i % 3, 1)
  s = s + t:byte(i % n + 1) + #t:sub(1, i % 8):upper()
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(floor(s))
