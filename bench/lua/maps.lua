-- A table made and dropped, five million times (the twin of a map made and destroyed).
local t0 = os.clock()
local s = 0
for _ = 1, 5000000 do
  local t = {}
  s = s + #t
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
