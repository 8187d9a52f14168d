#!/usr/bin/env python3
"""Writes the desk's small marks font: the characters its texts use that the UI font lacks.

  make_marks_font.py OUTPUT.ttf

The UI font (Vazirmatn) has no U+2E31 WORD SEPARATOR MIDDLE DOT, which the one-line summaries put
between their parts, nor the arrows of the key hints (U+2191, U+2193, U+21B5); without a fallback
they are drawn as blanks. This font draws them, with the UI font's units and vertical metrics so a
line that falls back to it keeps its height: the dot round at the middle of the x-height, the
arrows as plain outlines. The outlines are computed here, so the build needs nothing but Python to
make the font, and the font holds nothing drawn by anyone else.
"""

import math
import struct
import sys

FAMILY = "Navira Marks"
UNITS_PER_EM = 2048  # as the UI font
ASCENT, DESCENT = 2100, -1100
WIN_ASCENT, WIN_DESCENT = 2200, 1300
X_HEIGHT, CAP_HEIGHT = 1082, 1638

# (code point, advance width, outline contours: lists of (x, y, on-curve))
DOT_CENTRE_Y = X_HEIGHT // 2
DOT_RADIUS = 118
DOT_ADVANCE = 520


def circle(cx, cy, r, points=8):
    """A circle as quadratic curves: off-curve points on a slightly larger circle, with the
    on-curve points implied half-way between them. Clockwise, as TrueType fills outer contours."""
    outer = r / math.cos(math.pi / points)
    contour = []
    for i in range(points):
        angle = -2 * math.pi * i / points + math.pi / 2
        contour.append((round(cx + outer * math.cos(angle)), round(cy + outer * math.sin(angle)),
                        False))
    return contour


ARROW_ADVANCE = 1100


def polygon(points):
    """Straight edges through on-curve points, given clockwise."""
    return [(x, y, True) for x, y in points]


GLYPHS = [
    # .notdef: empty
    (None, DOT_ADVANCE, []),
    # UPWARDS ARROW
    (0x2191, ARROW_ADVANCE, [polygon([(550, 1450), (850, 1000), (630, 1000), (630, 0), (470, 0),
                                      (470, 1000), (250, 1000)])]),
    # DOWNWARDS ARROW
    (0x2193, ARROW_ADVANCE, [polygon([(550, 0), (250, 450), (470, 450), (470, 1450), (630, 1450),
                                      (630, 450), (850, 450)])]),
    # DOWNWARDS ARROW WITH CORNER LEFTWARDS (the Enter key)
    (0x21B5, ARROW_ADVANCE, [polygon([(800, 1450), (960, 1450), (960, 500), (450, 500), (450, 300),
                                      (120, 580), (450, 860), (450, 660), (800, 660)])]),
    (0x2E31, DOT_ADVANCE, [circle(DOT_ADVANCE // 2, DOT_CENTRE_Y, DOT_RADIUS)]),
]


def glyph_data(contours):
    if not contours:
        return b"", (0, 0, 0, 0)
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    box = (min(xs), min(ys), max(xs), max(ys))
    out = struct.pack(">hhhhh", len(contours), *box)
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    points = [p for c in contours for p in c]
    out += bytes(1 if on else 0 for _, _, on in points)  # flags: 16-bit deltas
    x = y = 0
    for px, _, _ in points:
        out += struct.pack(">h", px - x)
        x = px
    for _, py, _ in points:
        out += struct.pack(">h", py - y)
        y = py
    if len(out) % 4:
        out += b"\0" * (4 - len(out) % 4)
    return out, box


def name_table():
    records = [(1, FAMILY), (2, "Regular"), (3, FAMILY + " Regular"), (4, FAMILY),
               (5, "Version 1.000"), (6, FAMILY.replace(" ", "") + "-Regular")]
    strings = b""
    entries = b""
    for name_id, text in records:
        data = text.encode("utf-16-be")
        entries += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    return header + entries + strings


def cmap_table(mapping):
    """Format 4 for the Basic Multilingual Plane, one segment per character."""
    segments = [(c, mapping[c]) for c in sorted(mapping)] + [(0xFFFF, 0)]
    count = len(segments)
    search = 2 * 2 ** int(math.log2(count))
    sub = struct.pack(">HHHH", count * 2, search, int(math.log2(search // 2)), count * 2 - search)
    sub += b"".join(struct.pack(">H", code) for code, _ in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", code) for code, _ in segments)
    # glyph = (code + idDelta) mod 65536; the closing segment maps 0xFFFF to glyph 0.
    sub += b"".join(struct.pack(">H", (glyph - code) % 65536) for code, glyph in segments)
    sub += b"\0\0" * count  # idRangeOffset: none
    body = struct.pack(">HHH", 4, 6 + len(sub), 0) + sub
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + body


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build():
    glyf = b""
    loca = [0]
    boxes = []
    max_points = max_contours = 0
    for _, _, contours in GLYPHS:
        data, box = glyph_data(contours)
        glyf += data
        loca.append(len(glyf))
        if contours:
            boxes.append(box)
            max_points = max(max_points, sum(len(c) for c in contours))
            max_contours = max(max_contours, len(contours))
    box = (min(b[0] for b in boxes), min(b[1] for b in boxes),
           max(b[2] for b in boxes), max(b[3] for b in boxes))
    count = len(GLYPHS)
    advance_max = max(g[1] for g in GLYPHS)
    mapping = {code: index for index, (code, _, _) in enumerate(GLYPHS) if code is not None}

    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       UNITS_PER_EM, 0, 0, *box, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, DESCENT, 0, advance_max,
                       0, 0, box[2], 1, 0, 0, 0, 0, 0, 0, 0, count)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, max_points, max_contours, 0, 0,
                       2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", advance, 0) for _, advance, _ in GLYPHS)
    os2 = struct.pack(">HhHHH", 4, DOT_ADVANCE, 400, 5, 0)
    os2 += struct.pack(">hhhhhhhh", 1331, 1433, 0, 286, 1331, 1433, 0, 983)
    os2 += struct.pack(">hhh", 102, 530, 0)
    os2 += bytes(10)  # panose
    os2 += struct.pack(">IIII", 0, 0, 0, 0)  # Unicode ranges: none claimed
    os2 += b"NVRA"
    first, last = min(mapping), max(mapping)
    os2 += struct.pack(">HHH", 0x0040, first, last)
    os2 += struct.pack(">hhhHH", ASCENT, DESCENT, 0, WIN_ASCENT, WIN_DESCENT)
    os2 += struct.pack(">II", 1, 0)
    os2 += struct.pack(">hhHHH", X_HEIGHT, CAP_HEIGHT, 0, 0x20, 1)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -200, 100, 0, 0, 0, 0, 0)
    tables = {
        b"OS/2": os2, b"cmap": cmap_table(mapping), b"glyf": glyf, b"head": head,
        b"hhea": hhea, b"hmtx": hmtx, b"loca": struct.pack(">%dI" % len(loca), *loca),
        b"maxp": maxp, b"name": name_table(), b"post": post,
    }
    tags = sorted(tables)
    entry_selector = int(math.log2(len(tags)))
    search_range = 2 ** entry_selector * 16
    font = struct.pack(">IHHHH", 0x00010000, len(tags), search_range, entry_selector,
                       len(tags) * 16 - search_range)
    offset = 12 + 16 * len(tags)
    directory = b""
    data = b""
    head_offset = 0
    for tag in tags:
        table = tables[tag]
        if tag == b"head":
            head_offset = offset
        directory += struct.pack(">4sIII", tag, checksum(table), offset, len(table))
        padded = table + b"\0" * (-len(table) % 4)
        data += padded
        offset += len(padded)
    font += directory + data
    adjustment = (0xB1B0AFBA - checksum(font)) & 0xFFFFFFFF
    return font[:head_offset + 8] + struct.pack(">I", adjustment) + font[head_offset + 12:]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "wb") as handle:
        handle.write(build())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
