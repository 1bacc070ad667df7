local t0 = os.clock()
local self = {hp = 0, step = 3, x = 0}
total = 0
for _ = 1, 6000000 do
  self.hp = self.hp + self.step
  self.x = self.hp % 1000
  total = total + self.x % 7
  if self.hp > 100000 then self.hp = self.hp - 100000 end
end
local r = total + self.hp + self.x
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(r)
