local t = ""
local i = 0
while i < 400000 do
  t = tostring(i)
  t = tostring(i / 8)
  i = i + 1
end
print(t)
