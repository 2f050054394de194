local a = "the quick brown fox"
local b = "the quick brown fix"
local c = "the quick brown " .. "fox"
local n = 0
local i = 0
while i < 6000000 do
  if a == b then n = n + 1 end
  if a == c then n = n + 2 end
  i = i + 1
end
print(n)
