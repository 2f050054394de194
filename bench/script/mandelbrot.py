count = 0
y = 0
while y < 360:
    ci = y / 150 - 1.2
    x = 0
    while x < 480:
        cr = x / 150 - 2.2
        zr = zi = 0.0
        k = 0
        while k < 100 and zr * zr + zi * zi < 4:
            t = zr * zr - zi * zi + cr
            zi = 2 * zr * zi + ci
            zr = t
            k = k + 1
        if k == 100:
            count = count + 1
        x = x + 1
    y = y + 1
print(count)
