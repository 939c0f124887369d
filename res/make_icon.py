#!/usr/bin/env python3
"""Draws the program icon: a magnifying glass on a 32 x 32 grid (white lens
with black rim in the upper right, black handle to the lower left,
transparent background). One list of shapes is written as SVG (the desktop
icon; the build renders its PNG sizes from it), as a 16-colour XPM (Qt, the
window icon) and as a 4-bit ICO with transparency mask (Windows resources);
the two 32 x 32 images take a pixel's colour at its centre.

Usage: make_icon.py [FOLDER]   (default: the folder of this script)"""
import math
import pathlib
import struct
import sys

SIZE = 32
CX, CY, R = 19.5, 12.5, 9.0     # lens centre and outer radius
RIM = 2.2                        # rim width

# Bottom to top; a pixel takes the colour of the last shape holding it.
# ("disc", cx, cy, r) or ("bar", x1, y1, x2, y2, half width): a line with round ends.
SHAPES = [
    # Handle: a thick line from the rim towards the lower left corner.
    (("bar", CX - R * 0.72, CY + R * 0.72, 3.0, 29.0, 2.0), "k"),
    (("disc", CX, CY, R), "k"),
    (("disc", CX, CY, R - RIM), "w"),
    # A small grey glint keeps the lens readable on white backgrounds.
    (("disc", CX - 3, CY - 3, 1.6), "g"),
]
COLOURS = {"k": "#000000", "w": "#FFFFFF", "g": "#C0C0C0"}


def holds(shape, px, py):
    if shape[0] == "disc":
        _, cx, cy, r = shape
        return math.hypot(px - cx, py - cy) <= r
    _, ax, ay, bx, by, half = shape
    t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    return math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay))) <= half


def pixel(x, y):
    key = " "
    for shape, colour in SHAPES:
        if holds(shape, x + 0.5, y + 0.5):
            key = colour
    return key


def number(value):
    return f"{round(value, 4):g}"


def svg_element(shape, colour):
    fill = COLOURS[colour]
    if shape[0] == "disc":
        _, cx, cy, r = shape
        return f'  <circle cx="{number(cx)}" cy="{number(cy)}" r="{number(r)}" fill="{fill}"/>'
    _, ax, ay, bx, by, half = shape
    return (f'  <line x1="{number(ax)}" y1="{number(ay)}" x2="{number(bx)}" y2="{number(by)}" '
            f'stroke="{fill}" stroke-width="{number(2 * half)}" stroke-linecap="round"/>')


out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent

(out / "suchprogramm.svg").write_text(
    f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
    + "\n".join(svg_element(shape, colour) for shape, colour in SHAPES) + "\n</svg>\n")

rows = ["".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE)]
lines = [f'"{SIZE} {SIZE} {len(COLOURS) + 1} 1",', '"  c None",'] + [f'"{key} c {rgb}",' for key, rgb in COLOURS.items()]
lines += [f'"{row}",' for row in rows]
lines[-1] = lines[-1].rstrip(",")
(out / "Suchprogramm.xpm").write_text("/* XPM */\nstatic const char *Suchprogramm[] = {\n" + "\n".join(lines) + "\n};\n")

# ICO: 16-entry palette (black, white, silver, rest black), 4 bits per
# pixel, rows bottom-up, then the 1-bit AND mask (1 = transparent).
index = {" ": 0, "k": 0, "w": 1, "g": 2}
palette = [(0, 0, 0), (255, 255, 255), (192, 192, 192)] + [(0, 0, 0)] * 13
xor = b""
mask = b""
for row in reversed(rows):
    nibbles = [index[c] for c in row]
    xor += bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2))
    bits = "".join("1" if c == " " else "0" for c in row)
    mask += int(bits, 2).to_bytes(SIZE // 8, "big")
header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
image = header + b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette) + xor + mask
ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22) + image
(out / "Suchprogramm.ico").write_bytes(ico)
