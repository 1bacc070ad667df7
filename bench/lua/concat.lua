local t0 = os.clock()
local s, t
local r = 0
while r < 20 do
  s = ""
  local i = 0
  while i < 20000 do
    s = s .. "ab"
    t = "x" .. "y" .. "z"
    i = i + 1
  end
  r = r + 1
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s == s and t == "xyz")
