a = "the quick brown fox"
b = "the quick brown fix"
c = "".join(["the quick brown ", "fox"])
n = 0
i = 0
while i < 6000000:
    if a == b:
        n = n + 1
    if a == c:
        n = n + 2
    i = i + 1
print(n)
