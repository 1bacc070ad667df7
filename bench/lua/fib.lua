local t0 = os.clock()
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local r = fib(35)
io.stderr:write(string.format("%.6f\n", os.clock() - t0))
print(r)
