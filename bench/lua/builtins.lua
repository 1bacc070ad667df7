local t0 = os.clock()
local s = 0
local t = "the quick brown fox"
local n = string.len(t)
for i = 0, 999999 do
  s = s + math.floor(math.sqrt(i)) + math.abs(math.sin(i)) * 0 + math.max(i % 5, 2) + math.min(i % 3, 1)
  local k = i % n + 1
  s = s + string.byte(string.sub(t, k, k)) + string.len(string.upper(string.sub(t, 1, i % 8)))
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(math.floor(s))
