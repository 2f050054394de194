def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z
r = 0
for i in range(4):
    r = r + tak(24, 16, 8)
print(r)
