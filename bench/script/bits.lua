local x = 12345
local acc = 0
local i = 0
while i < 6000000 do
  x = ((x << 3) ~ (x >> 5) ~ i) & 65535
  acc = acc + (x & 255)
  i = i + 1
end
print(acc)
