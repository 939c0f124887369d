#!/usr/bin/env python3
"""Writes UpperCaseRuns.h beside this script: the simple upper-case mapping of
every code point of the Basic Multilingual Plane, from the Unicode Character
Database's UnicodeData.txt (Debian's unicode-data package), as runs.

    make_upper_case.py [UnicodeData.txt]

A run maps `count` code points from `first` on, every `step`-th one, each to
itself plus `delta` (modulo 2^16). Code points without a mapping of their own
(among them ß, whose upper case is two letters, and the surrogates) are in no
run and stay as they are. Run it again for a newer Unicode and commit what it
writes.
"""
import os
import sys

source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/UnicodeData.txt"
version = "unknown"
readme = os.path.join(os.path.dirname(source), "ReadMe.txt")
if os.path.exists(readme):
    for line in open(readme, encoding="utf-8"):
        if "Version" in line and "of the Unicode Standard" in line:
            version = line.split("Version")[1].split("of")[0].strip()
            break

upper = {}
for line in open(source, encoding="utf-8"):
    fields = line.split(";")
    code = int(fields[0], 16)
    if code > 0xFFFF or not fields[12]:
        continue
    target = int(fields[12], 16)
    if target <= 0xFFFF and target != code:
        upper[code] = target

runs = []
codes = sorted(upper)
i = 0
while i < len(codes):
    first = codes[i]
    delta = (upper[first] - first) % 0x10000
    best = (1, 1)
    for step in (1, 2):
        count = 1
        while (first + count * step) in upper and (upper[first + count * step] - (first + count * step)) % 0x10000 == delta:
            count += 1
        if count > best[0]:
            best = (count, step)
    count, step = best
    runs.append((first, count, delta, step))
    covered = {first + k * step for k in range(count)}
    codes = codes[:i] + [c for c in codes[i:] if c not in covered]

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "UpperCaseRuns.h")
with open(out, "w", encoding="utf-8") as f:
    f.write("// Written by make_upper_case.py from UnicodeData.txt of Unicode %s: the simple\n" % version)
    f.write("// upper-case mapping of the Basic Multilingual Plane, %d code points in %d runs\n" % (len(upper), len(runs)))
    f.write("// of {first, count, delta, step}. Do not edit.\n")
    f.write("// clang-format off\n")
    for k in range(0, len(runs), 4):
        f.write("".join("{0x%04X, %d, 0x%04X, %d}, " % r for r in runs[k:k + 4]).rstrip() + "\n")
    f.write("// clang-format on\n")
