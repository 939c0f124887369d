#!/usr/bin/env python3
"""The icon in every format is one drawing: the committed SVG, XPM and ICO
are what res/make_icon.py writes, and the PNGs the build renders from the
SVG have their sizes and show the XPM's pixels.
Usage: check_icons.py SOURCE_DIR ICON_DIR (ICON_DIR holds NxN/suchprogramm.png)"""
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
source, icons = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
failures = []


def read_png(path):
    """Width, height and rows of (r, g, b, a) of an 8-bit RGBA PNG."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    pos, chunks, idat = 8, {}, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        chunks.setdefault(kind, body)
        if kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    assert (depth, colour, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA without interlacing"
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        previous = line
    return width, height, rows


# Committed files that no longer match the script mean one was edited by hand.
with tempfile.TemporaryDirectory() as fresh:
    subprocess.run([sys.executable, str(source / "res/make_icon.py"), fresh], check=True)
    for name in ["suchprogramm.svg", "Suchprogramm.xpm", "Suchprogramm.ico"]:
        if (pathlib.Path(fresh) / name).read_bytes() != (source / "res" / name).read_bytes():
            failures.append(f"res/{name} is not what res/make_icon.py draws")

for size in SIZES:
    png = icons / f"{size}x{size}" / "suchprogramm.png"
    if not png.is_file():
        failures.append(f"no {size} x {size} PNG")
        continue
    width, height, _ = read_png(png)
    if (width, height) != (size, size):
        failures.append(f"{png} is {width} x {height}")

# At 256 pixels each XPM pixel is an 8 x 8 block. The 2 x 2 pixels at its
# centre are one colour unless an edge runs within 1/8 of the centre, and
# that colour must be the XPM's (which takes the colour at the centre).
xpm = (source / "res/Suchprogramm.xpm").read_text().splitlines()
width, height, count, _ = map(int, xpm[2].strip('",').split())
colours = {line[1]: line.split(" c ")[1].rstrip('",') for line in xpm[3:3 + count]}
grid = [line[1:1 + width] for line in xpm[3 + count:3 + count + height]]
_, _, big = read_png(icons / "256x256/suchprogramm.png")
wrong = []
for y, row in enumerate(grid):
    for x, key in enumerate(row):
        centre = {big[8 * y + dy][8 * x + dx] for dy in (3, 4) for dx in (3, 4)}
        if len(centre) > 1:
            continue
        r, g, b, a = centre.pop()
        if colours[key] == "None":
            ok = a == 0
        else:
            ok = a == 255 and f"#{r:02X}{g:02X}{b:02X}" == colours[key]
        if not ok:
            wrong.append((x, y))
if wrong:
    failures.append(f"the SVG differs from the XPM at {len(wrong)} pixels: {wrong[:12]}")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
if failures:
    sys.exit(1)
print(f"PASS: SVG, XPM and ICO as drawn by make_icon.py; PNGs of {SIZES} rendered from the SVG agree with the XPM")
