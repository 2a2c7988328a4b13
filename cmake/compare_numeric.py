#!/usr/bin/python3
"""Compares a numeric generator's output with the committed file, number by number.

    compare_numeric.py WRITTEN COMMITTED

The numeric generators evaluate exponentials, powers and small linear solves through
numpy, whose kernels are chosen by the processor at run time (SSE, AVX2, AVX-512): two
machines give results a few float roundings apart. What counts as the same output:
- a .bin file: the same size, read as little-endian 32-bit floats;
- a text file: the same text once every number is taken out, and the same count of
  numbers;
and each pair of numbers within kRelative of the larger one plus kFloor times the
largest magnitude in the committed file (numbers near zero of a table whose values are
large differ by the table's rounding, not their own). Prints the first difference beyond
that and exits 1.
"""

import math
import re
import struct
import sys

kRelative = 1e-5
kFloor = 1e-7

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?")


def numbers_of(path):
    if path.endswith(".bin"):
        data = open(path, "rb").read()
        if len(data) % 4:
            return None, None
        return "", list(struct.unpack(f"<{len(data) // 4}f", data))
    text = open(path, encoding="utf-8").read()
    return NUMBER.sub("#", text), [float(x) for x in NUMBER.findall(text)]


def main():
    written, committed = sys.argv[1], sys.argv[2]
    skeleton_w, w = numbers_of(written)
    skeleton_c, c = numbers_of(committed)
    if w is None or c is None or skeleton_w != skeleton_c or len(w) != len(c):
        print(f"{committed}: the generator writes other text or another count of numbers", file=sys.stderr)
        return 1
    finite = [abs(x) for x in c if math.isfinite(x)]
    floor = kFloor * (max(finite) if finite else 0.0)
    for i, (a, b) in enumerate(zip(w, c)):
        if a == b or (math.isnan(a) and math.isnan(b)):
            continue
        if not (abs(a - b) <= kRelative * max(abs(a), abs(b)) + floor):
            print(f"{committed}: number {i} is {a!r}, committed {b!r}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
