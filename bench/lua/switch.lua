local t0 = os.clock()
local s = 0
for i = 0, 15999999 do
  local m = i % 6
  if m == 0 then s = s + 1
  elseif m == 1 then s = s + 3
  elseif m == 2 then s = s - 2
  elseif m == 3 then s = s + 7
  elseif m == 4 then s = s * 1
  else s = s + 1 end
end
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(s)
