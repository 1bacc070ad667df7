local t0 = os.clock()
local s = 0
local r = 0
while r < 60 do
  local a = {}
  local i = 0
  while i < 32000 do a[i] = i; i = i + 1 end
  local k = 0
  while k < 4 do
    i = 0
    while i < 32000 do
      a[i] = a[i] + 1
      s = s + a[i]
      i = i + 1
    end
    k = k + 1
  end
  r = r + 1
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
