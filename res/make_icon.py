#!/usr/bin/env python3
"""Draws the program icon: a 32 x 32 magnifying glass in a 16-colour
palette (white lens with black rim in the upper right, black handle to the
lower left, transparent background) and writes it as XPM (Qt, the desktop
entry) and as a 4-bit ICO with transparency mask (Windows resources)."""
import math
import pathlib
import struct

SIZE = 32
CX, CY, R = 19.5, 12.5, 9.0     # lens centre and outer radius
RIM = 2.2                        # rim width

def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    d = math.hypot(px - CX, py - CY)
    if d <= R - RIM:
        # A small grey glint keeps the lens readable on white backgrounds.
        if math.hypot(px - (CX - 3), py - (CY - 3)) < 1.6:
            return "g"
        return "w"
    if d <= R:
        return "k"
    # Handle: a thick line from the rim towards the lower left corner.
    ax, ay = CX - R * 0.72, CY + R * 0.72
    bx, by = 3.0, 29.0
    t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    if math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay))) <= 2.0:
        return "k"
    return " "

rows = ["".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE)]
lines = [f'"{SIZE} {SIZE} 4 1",', '"  c None",', '"k c #000000",', '"w c #FFFFFF",', '"g c #C0C0C0",']
lines += [f'"{row}",' for row in rows]
lines[-1] = lines[-1].rstrip(",")
here = pathlib.Path(__file__).parent
(here / "Suchprogramm.xpm").write_text("/* XPM */\nstatic const char *Suchprogramm[] = {\n" + "\n".join(lines) + "\n};\n")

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
(here / "Suchprogramm.ico").write_bytes(ico)
