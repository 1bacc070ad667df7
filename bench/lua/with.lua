local insts = {}
for i = 0, 1999 do insts[#insts + 1] = {x = i} end
local t0 = os.clock()
for _, o in ipairs(insts) do o.hp = o.x end
for r = 0, 4499 do
  for _, o in ipairs(insts) do o.hp = o.hp + o.x % 7 end
end
local s = 0
for _, o in ipairs(insts) do s = s + o.hp end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
