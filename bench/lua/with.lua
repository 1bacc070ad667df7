local insts = {}
for i = 0, 1999 do insts[i + 1] = {x = i} end
local n = #insts
local t0 = os.clock()
for j = 1, n do local o = insts[j]; o.hp = o.x end
for _ = 1, 4500 do
  for j = 1, n do
    local o = insts[j]
    o.hp = o.hp + o.x % 7
  end
end
local s = 0
for j = 1, n do s = s + insts[j].hp end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
