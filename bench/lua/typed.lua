local t0 = os.clock()
local s = 0
for i = 0, 2999999 do
  local c = (i * 7919) % 16777216
  s = s + ((c >> 8) & 255) / 255 + (c & 255) * 2 + (i > 5 and 1 or 0) * 3 - (c | 1) % 5
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(math.floor(s))
