-- A table indexed from 1: element i holds what the script's element i - 1 holds.
local t0 = os.clock()
local s = 0
for _ = 1, 60 do
  local a = {}
  for i = 1, 32000 do a[i] = i - 1 end
  for _ = 1, 4 do
    for i = 1, 32000 do
      a[i] = a[i] + 1
      s = s + a[i]
    end
  end
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
