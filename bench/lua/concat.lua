local s = ""
local t
local i = 0
while i < 20000 do
  s = s .. "ab"
  t = "x" .. "y" .. "z"
  i = i + 1
end
print(s == s and t == "xyz")
