local t0 = os.clock()
local s = 0
local i = 0
while i < 30000 do
  local j = 0
  while j < 1000 do
    s = s + (i * j) % 7
    j = j + 1
  end
  i = i + 1
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
