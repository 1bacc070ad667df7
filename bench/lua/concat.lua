local t0 = os.clock()
local s, t
for _ = 1, 20 do
  s = ""
  for _ = 1, 20000 do
    s = s .. "ab"
    t = "x" .. "y" .. "z"
  end
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s == s and t == "xyz")
