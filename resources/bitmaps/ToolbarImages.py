"""Draws the images of the toolbar buttons: the main window's commands and the view
buttons of every folder view (one set, one look). Each image is 24x24 pixels with an
alpha channel, made of filled shapes with 4x4 supersampling; MakeStrips.py embeds them
beside the message box strips."""
import math
import struct
import zlib

SIZE = 24
OUTLINE = (0x40, 0x40, 0x48)
PAPER = (0xFF, 0xFF, 0xFF)
FOLDER = (0xF0, 0xC0, 0x50)
FOLDER_DARK = (0xC8, 0x94, 0x28)
BOX = (0xB0, 0x80, 0x50)
BOX_DARK = (0x80, 0x58, 0x30)
GREEN = (0x30, 0xA0, 0x40)
BLUE = (0x30, 0x70, 0xC8)
RED = (0xC8, 0x38, 0x30)
GREY = (0x90, 0x90, 0x98)
TEAL = (0x20, 0x90, 0x90)


# ---- shapes: predicates of a point -------------------------------------------------------

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, w=1.2):
    return lambda x, y: rect(x0, y0, x1, y1)(x, y) and not rect(x0 + w, y0 + w, x1 - w, y1 - w)(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w=1.6):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


def line(x0, y0, x1, y1, w=1.6):
    def near(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (w / 2) ** 2
    return near


def outlined(shape, fill, grow=1.0):
    """The shape filled, with a dark edge: the edge is the shape tested around the point."""
    def edge(x, y):
        return any(shape(x + dx, y + dy) for dx, dy in ((grow, 0), (-grow, 0), (0, grow), (0, -grow)))
    return [(edge, OUTLINE), (shape, fill)]


# ---- pieces ----------------------------------------------------------------------------

def page(x0=5, y0=2, x1=18, y1=21):
    body = polygon([(x0, y0), (x1 - 4, y0), (x1, y0 + 4), (x1, y1), (x0, y1)])
    return outlined(body, PAPER) + [(polygon([(x1 - 4, y0), (x1, y0 + 4), (x1 - 4, y0 + 4)]), GREY)]


def folder(x0=2, y0=6, x1=21, y1=19, open_=False):
    tab = polygon([(x0, y0 - 2), (x0 + 7, y0 - 2), (x0 + 8, y0), (x0, y0)])
    back = rect(x0, y0, x1, y1)
    parts = outlined(tab, FOLDER_DARK) + outlined(back, FOLDER_DARK)
    if open_:
        front = polygon([(x0 + 3, y0 + 4), (x1 + 2, y0 + 4), (x1 - 1, y1), (x0, y1)])
        parts += outlined(front, FOLDER)
    else:
        parts += [(rect(x0 + 1, y0 + 2, x1 - 1, y1 - 1), FOLDER)]
    return parts


def archive_box(x0=3, y0=7, x1=16, y1=21):
    body = rect(x0, y0, x1, y1)
    lid = rect(x0 - 1, y0 - 3, x1 + 1, y0)
    parts = outlined(body, BOX) + outlined(lid, BOX_DARK)
    # the zipper down the middle
    mid = (x0 + x1) / 2
    for k in range(int(y0) + 1, int(y1), 2):
        parts.append((rect(mid - 1, k, mid + 1, k + 0.9), OUTLINE))
    return parts


def plus(cx, cy, r, colour):
    a = rect(cx - r, cy - r / 3, cx + r, cy + r / 3)
    b = rect(cx - r / 3, cy - r, cx + r / 3, cy + r)
    shape = lambda x, y: a(x, y) or b(x, y)  # noqa: E731
    return outlined(shape, colour, 0.9)


def arrow(x0, y0, x1, y1, colour, head=4.5, w=3.0):
    ang = math.atan2(y1 - y0, x1 - x0)
    bx, by = x1 - head * math.cos(ang), y1 - head * math.sin(ang)
    px, py = -math.sin(ang), math.cos(ang)
    tip = polygon([(x1, y1), (bx + px * head, by + py * head), (bx - px * head, by - py * head)])
    shaft = line(x0, y0, bx, by, w)
    shape = lambda x, y: tip(x, y) or shaft(x, y)  # noqa: E731
    return outlined(shape, colour, 0.9)


def lens(cx, cy, r):
    return [(line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.9, cy + r * 1.9, 3.4), OUTLINE),
            (ring(cx, cy, r + 0.9, 2.6), OUTLINE), (circle(cx, cy, r - 1.0), (0xD8, 0xEC, 0xFF))]


def gear(cx, cy, r, colour):
    def shape(x, y):
        a = math.atan2(y - cy, x - cx)
        d = math.hypot(x - cx, y - cy)
        tooth = r + (1.6 if math.cos(8 * a) > 0.3 else 0)
        return r * 0.42 <= d <= tooth
    return outlined(shape, colour, 0.8)


def squares(cells, size, gap, x0, y0, colour):
    parts = []
    for (cx, cy) in cells:
        left, top = x0 + cx * (size + gap), y0 + cy * (size + gap)
        parts += outlined(rect(left, top, left + size, top + size), colour, 0.8)
    return parts


def rows(x0, x1, ys, colour, bullet=False):
    parts = []
    for y in ys:
        if bullet:
            parts += [(rect(x0, y - 1.3, x0 + 2.6, y + 1.3), BLUE)]
            parts += [(rect(x0 + 4, y - 0.9, x1, y + 0.9), colour)]
        else:
            parts += [(rect(x0, y - 0.6, x1, y + 0.6), colour)]
    return parts


# ---- the images ------------------------------------------------------------------------

def images():
    sheet = [(rect(3, 3, 20, 20), PAPER)]
    return {
        # main window
        "TB_NEW": page() + [(circle(16.5, 16.5, 4.2), OUTLINE), (circle(16.5, 16.5, 3.2), (0xFF, 0xD0, 0x30))],
        "TB_OPEN": folder(open_=True),
        "TB_ADD": archive_box() + plus(17.5, 16.5, 4.5, GREEN),
        "TB_EXTRACT": archive_box() + arrow(11, 12, 21.5, 12, BLUE),
        "TB_EXPLORER": folder(2, 4, 17, 14) + folder(7, 12, 22, 22),
        "TB_SFX": archive_box() + gear(16.5, 16, 4.2, GREY),
        "TB_VIRUS": outlined(polygon([(12, 2), (20, 5), (19, 13), (12, 21.5), (5, 13), (4, 5)]), TEAL)
        + [(rect(10.8, 6, 13.2, 16), PAPER), (rect(7, 9.8, 17, 12.2), PAPER)],
        "TB_EMAIL": outlined(rect(2, 6, 21, 18), PAPER)
        + [(line(2.5, 6.5, 11.5, 13, 1.4), OUTLINE), (line(11.5, 13, 20.5, 6.5, 1.4), OUTLINE)],
        "TB_SCRIPTS": outlined(rect(4, 3, 19, 21), PAPER) + outlined(rect(8, 1.5, 15, 4.5), GREY)
        + rows(7, 16, (9, 12.5, 16), OUTLINE, True),
        "TB_SEARCH": lens(9.5, 9.5, 6),
        "TB_OPTIONS": gear(12, 12, 7.5, GREY),
        # folder views
        "VW_GO": arrow(3, 12, 21, 12, GREEN, 6.5, 4.0),
        "VW_UP": folder(2, 8, 21, 21) + arrow(12, 19, 12, 3, GREEN, 5.0, 3.0),
        "VW_NEWFOLDER": folder(2, 7, 19, 20) + plus(17.5, 7.5, 4.5, GREEN),
        "VW_TREE": [(line(6, 6, 6, 19, 1.2), OUTLINE), (line(6, 12, 12, 12, 1.2), OUTLINE),
                    (line(6, 19, 12, 19, 1.2), OUTLINE)]
        + outlined(rect(3, 3, 9, 8), FOLDER) + outlined(rect(12, 10, 19, 14), FOLDER)
        + outlined(rect(12, 17, 19, 21), FOLDER),
        "VW_DESKTOP": outlined(rect(2, 3, 21, 16), (0x50, 0x90, 0xD8)) + [(rect(9, 16, 14, 19), OUTLINE)]
        + outlined(rect(6, 19, 17, 20.5), GREY, 0.8),
        "VW_CHECK": outlined(rect(4, 4, 19, 19), PAPER)
        + [(line(7, 11.5, 10.5, 15.5, 2.6), GREEN), (line(10.5, 15.5, 17, 7.5, 2.6), GREEN)],
        "VW_DELETE": [(line(5, 5, 19, 19, 3.6), RED), (line(19, 5, 5, 19, 3.6), RED)],
        "VW_LARGE": squares([(0, 0), (1, 0), (0, 1), (1, 1)], 7, 3, 3, 3, BLUE),
        "VW_SMALL": [piece for r in range(3) for c in range(2)
                     for piece in outlined(rect(3 + c * 10, 4 + r * 6, 6.5 + c * 10, 7.5 + r * 6), BLUE, 0.8)
                     + [(rect(8 + c * 10, 5.2 + r * 6, 11.5 + c * 10, 6.4 + r * 6), OUTLINE)]],
        "VW_LIST": rows(3, 11, (5, 10, 15, 20), OUTLINE, True) + rows(13, 21, (5, 10, 15), OUTLINE, True),
        "VW_DETAILS": sheet + [(frame(3, 3, 20, 20, 1.0), OUTLINE), (rect(3, 3, 20, 6.5), GREY)]
        + rows(5, 10, (9.5, 13, 16.5), OUTLINE, False) + rows(12, 18, (9.5, 13, 16.5), OUTLINE, False),
    }


def render(parts):
    out = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    colour = None
                    for shape, c in parts:
                        if shape(px, py):
                            colour = c
                    if colour:
                        for i in range(3):
                            acc[i] += colour[i]
                        acc[3] += 1
            if acc[3]:
                row += bytes((acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], acc[3] * 255 // 16))
            else:
                row += b"\x00\x00\x00\x00"
        out.append(bytes(row))
    return out


def png_rgba(rows_):
    raw = b"".join(b"\x00" + r for r in rows_)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", SIZE, len(rows_), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def entries():
    return [(name, png_rgba(render(parts))) for name, parts in sorted(images().items())]
