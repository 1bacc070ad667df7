local t0 = os.clock()
local s = 0
for i = 0, 29999 do
  for j = 0, 999 do
    s = s + (i * j) % 7
  end
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
