local count = 0
local y = 0
while y < 360 do
  local ci = y / 150 - 1.2
  local x = 0
  while x < 480 do
    local cr = x / 150 - 2.2
    local zr, zi, k = 0, 0, 0
    while k < 100 and zr * zr + zi * zi < 4 do
      local t = zr * zr - zi * zi + cr
      zi = 2 * zr * zi + ci
      zr = t
      k = k + 1
    end
    if k == 100 then count = count + 1 end
    x = x + 1
  end
  y = y + 1
end
print(count)
