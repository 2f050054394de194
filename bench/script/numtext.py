t = ""
i = 0
while i < 400000:
    t = str(i)
    t = str(i / 8)
    i = i + 1
print(t)
