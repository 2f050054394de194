x = 12345
acc = 0
i = 0
while i < 6000000:
    x = ((x << 3) ^ (x >> 5) ^ i) & 65535
    acc = acc + (x & 255)
    i = i + 1
print(acc)
