#!/usr/bin/env python3
"""Draws the menu-bar icon for one state as a 32 x 32 RGBA PNG in one colour on transparent (the
menu bar uses only its alpha). The three states must read apart at 16 pixels:

  idle     a clock face: a ring with two hands
  running  the same face filled, the hands cut out of it
  held     the ring with two pause bars

Usage: draw-tray-icon.py idle|running|held > assets/tray-icon-STATE.png"""
import math, struct, sys, zlib

SIZE, SAMPLES = 32, 6
CENTRE = SIZE / 2
RING_OUTER, RING_WIDTH = 14.5, 2.6
HAND_WIDTH = 2.4


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from the point to the segment a-b."""
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def hands(px, py):
    """The minute hand to twelve and the hour hand to four, round-capped."""
    minute = segment_distance(px, py, 0, 0, 0, -8.5) <= HAND_WIDTH / 2
    hour = segment_distance(px, py, 0, 0, 5.2, 3.0) <= HAND_WIDTH / 2
    return minute or hour


def inside(state, px, py):
    r = math.hypot(px, py)
    ring = RING_OUTER - RING_WIDTH <= r <= RING_OUTER
    if state == "idle":
        return ring or hands(px, py)
    if state == "running":
        return r <= RING_OUTER and not hands(px, py)
    if state == "held":
        bars = 1.2 <= abs(px) <= 4.4 and abs(py) <= 5.8
        return ring or bars
    raise SystemExit(f"unknown state {state!r}: idle, running or held")


def coverage(state, x, y):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = x + (sx + 0.5) / SAMPLES - CENTRE
            py = y + (sy + 0.5) / SAMPLES - CENTRE
            hits += inside(state, px, py)
    return hits / (SAMPLES * SAMPLES)


def png(pixels):
    raw = b"".join(b"\0" + bytes(row) for row in pixels)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


state = sys.argv[1] if len(sys.argv) > 1 else ""
rows = []
for y in range(SIZE):
    row = []
    for x in range(SIZE):
        row += [0, 0, 0, round(255 * coverage(state, x, y))]
    rows.append(row)
sys.stdout.buffer.write(png(rows))
