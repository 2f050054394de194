local function add(a, b)
  return a + b
end
local sum = 0
local i = 0
while i < 10000000 do
  sum = add(sum, i)
  i = i + 1
end
print(string.format("%g", sum))
