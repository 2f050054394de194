total = 0
for i in range(30000000):
    total = total + i
print("%g" % total)
