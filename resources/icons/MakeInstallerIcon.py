#!/usr/bin/env python3
"""Draws the default icon of the installers the packager makes: an open cardboard box
with a green arrow going into it. Writes sp.ico (16, 32 and 48 pixels, 32-bit images
with their alpha, the form every icon reader takes) and sp.png (48 pixels, to look at).
Shapes are computed with 4x4 supersampling on a transparent background."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 32, 48)
SAMPLES = 4

BOX = (0xC8, 0x8A, 0x4A)
BOX_DARK = (0x8A, 0x5A, 0x2A)
FLAP = (0xDE, 0xA8, 0x6A)
ARROW = (0x2E, 0x9E, 0x3E)
ARROW_DARK = (0x1A, 0x60, 0x24)


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# The drawing on a 48-unit square: later shapes cover earlier ones.
SHAPES = [
    # the box's front, its outline first
    (BOX_DARK, [(7, 22), (41, 22), (41, 45), (7, 45)]),
    (BOX, [(9, 24), (39, 24), (39, 43), (9, 43)]),
    # the open flaps
    (BOX_DARK, [(7, 22), (1, 15), (17, 15), (21, 22)]),
    (FLAP, [(8.5, 20.5), (4.5, 16.5), (16, 16.5), (19, 20.5)]),
    (BOX_DARK, [(41, 22), (47, 15), (31, 15), (27, 22)]),
    (FLAP, [(39.5, 20.5), (43.5, 16.5), (32, 16.5), (29, 20.5)]),
    # the arrow going down into the box
    (ARROW_DARK, [(18, 2), (30, 2), (30, 17), (37, 17), (24, 31), (11, 17), (18, 17)]),
    (ARROW, [(20, 4), (28, 4), (28, 19), (32.5, 19), (24, 28), (15.5, 19), (20, 19)]),
]


def pixel(size, px, py):
    """RGBA of one pixel: the average of its samples."""
    total = [0, 0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) * 48.0 / size
            y = (py + (sy + 0.5) / SAMPLES) * 48.0 / size
            colour = None
            for fill, points in SHAPES:
                if in_polygon(x, y, points):
                    colour = fill
            if colour:
                total[0] += colour[0]
                total[1] += colour[1]
                total[2] += colour[2]
                total[3] += 255
    n = SAMPLES * SAMPLES
    alpha = total[3] // n
    if alpha == 0:
        return (0, 0, 0, 0)
    covered = total[3] // 255
    return (total[0] // covered, total[1] // covered, total[2] // covered, alpha)


def image(size):
    return [[pixel(size, x, y) for x in range(size)] for y in range(size)]


def dib(size, rows):
    """An icon image: a BITMAPINFOHEADER of twice the height, the colour rows bottom up
    (BGRA), then the 1-bit AND mask (set where the pixel is transparent)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def write_ico(path, images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, rows in images:
        body = dib(size, rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
        data += body
    with open(path, "wb") as f:
        f.write(out + data)


def write_png(path, rows):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    images = [(size, image(size)) for size in SIZES]
    write_ico(os.path.join(HERE, "sp.ico"), images)
    write_png(os.path.join(HERE, "sp.png"), images[-1][1])


if __name__ == "__main__":
    main()
