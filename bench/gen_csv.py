#!/usr/bin/env python3
"""Writes a realistic benchmark CSV of about SIZE bytes: 12 mixed columns (integers, decimals,
dates, categories, free text with commas, quotes and some embedded line breaks)."""
import random
import sys

WORDS = ("alpha beta gamma delta report invoice shipment order market north south east west "
         "quarterly budget review pending approved rejected urgent customer supplier widget "
         "gadget premium standard basic service support delivery").split()
CITIES = ["Berlin", "Paris", "Lisbon", "Oslo", "Madrid", "Rome", "Vienna", "Prague", "Dublin",
          "Zürich", "København", "Kraków", "São Paulo", "Montréal"]
CATEGORIES = ["Hardware", "Software", "Services", "Consulting", "Training", "Licenses"]
HEADER = "id,date,category,amount,quantity,customer,email,city,description,price,active,score\n"


def text(rng):
    words = rng.choices(WORDS, k=rng.randint(3, 12))
    s = " ".join(words)
    roll = rng.random()
    if roll < 0.10:
        s = s.replace(" ", ", ", 1)
    elif roll < 0.13:
        s = f'he said "{s}"'
    elif roll < 0.14:
        s = s.replace(" ", "\n", 1)
    return s


def quote(s):
    if any(c in s for c in ',"\r\n'):
        return '"' + s.replace('"', '""') + '"'
    return s


def row(rng, i):
    name = f"{rng.choice(WORDS).title()} {rng.choice(WORDS).title()}"
    return ",".join((
        str(i),
        f"20{rng.randint(10, 25)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
        rng.choice(CATEGORIES),
        f"{rng.uniform(-5000, 50000):.2f}",
        str(rng.randint(0, 500)),
        name,
        f"{name.split()[0].lower()}{i % 997}@example.com",
        rng.choice(CITIES),
        quote(text(rng)),
        f"{rng.uniform(0, 999):.3f}",
        rng.choice(("true", "false")),
        "" if rng.random() < 0.05 else f"{rng.gauss(50, 15):.4f}",
    )) + "\n"


def main():
    path, size = sys.argv[1], int(float(sys.argv[2]))
    rng = random.Random(42)
    written = 0
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(HEADER)
        i = 0
        while written < size:
            chunk = "".join(row(rng, i + k) for k in range(10000))
            i += 10000
            out.write(chunk)
            written += len(chunk.encode("utf-8"))


if __name__ == "__main__":
    main()
