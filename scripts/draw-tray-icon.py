#!/usr/bin/env python3
"""Draws the brand mark, a ring of short radial strokes around an empty centre, as a 32 x 32
RGBA PNG in one colour on transparent (the menu bar uses only its alpha)."""
import math, struct, sys, zlib

SIZE, STROKES, INNER, OUTER, WIDTH, SAMPLES = 32, 12, 8.5, 14.5, 1.3, 4


def coverage(x, y):
    """Fraction of the pixel (x, y) covered by any stroke, by supersampling."""
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = x + (sx + 0.5) / SAMPLES - SIZE / 2
            py = y + (sy + 0.5) / SAMPLES - SIZE / 2
            for k in range(STROKES):
                a = 2 * math.pi * k / STROKES
                dx, dy = math.cos(a), math.sin(a)
                along = px * dx + py * dy
                across = abs(-px * dy + py * dx)
                if INNER <= along <= OUTER and across <= WIDTH:
                    hits += 1
                    break
    return hits / (SAMPLES * SAMPLES)


def png(pixels):
    raw = b"".join(b"\0" + bytes(row) for row in pixels)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


rows = []
for y in range(SIZE):
    row = []
    for x in range(SIZE):
        row += [0, 0, 0, round(255 * coverage(x, y))]
    rows.append(row)
sys.stdout.buffer.write(png(rows))
