local sum = 0
for i = 0, 29999999 do sum = sum + i end
print(string.format("%g", sum))
