local t0 = os.clock()
local a = {}
local i = 0
while i < 10000 do a[i] = i; i = i + 1 end
local s = 0
local k = 0
while k < 2500 do
  i = 0
  while i < 10000 do
    a[i] = a[i] + 1
    s = s + a[i]
    i = i + 1
  end
  k = k + 1
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
