#!/usr/bin/env python3
"""Draws the editor's images as RGBA PNG files: the information button's question mark
(28 x 28) and the voicing slider's bass and treble clefs (20 x 30).

Only the alpha channel of these images is used (the look-and-feels tint them), so every shape is
drawn opaque black on a transparent ground. Plain Python (zlib and struct only); each pixel is
supersampled 8 x 8 against simple shapes, so the edges are anti-aliased. Run from this folder;
the PNG files are committed beside it.
"""
import math
import struct
import sys
import zlib

SS = 8  # supersampling per axis


def write_png(path, width, height, alphas):
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            row += bytes((0, 0, 0, alphas[y * width + x]))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shapes):
    """The coverage (0 to 255) of each pixel by the union of the shapes (inside(x, y) -> bool)."""
    alphas = []
    for py in range(height):
        for px in range(width):
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    if any(inside(x, y) for inside in shapes):
                        hits += 1
            alphas.append(round(255 * hits / (SS * SS)))
    return alphas


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry, tilt_degrees=0.0):
    c, s = math.cos(math.radians(tilt_degrees)), math.sin(math.radians(tilt_degrees))

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0

    return inside


def stroke(x0, y0, x1, y1, width):
    """A straight stroke with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    r = width / 2

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r

    return inside


def arc(cx, cy, radius, width, start_degrees, end_degrees, width_end=None):
    """A circular stroke from start to end (degrees, counter-clockwise on screen, 0 pointing
    right), with round ends; its width may change linearly from width to width_end."""
    width_end = width if width_end is None else width_end
    span = end_degrees - start_degrees

    def width_at(fraction):
        return width + (width_end - width) * fraction

    def point_at(degrees):
        a = math.radians(degrees)
        return cx + radius * math.cos(a), cy - radius * math.sin(a)

    sx, sy = point_at(start_degrees)
    ex, ey = point_at(end_degrees)

    def inside(x, y):
        a = math.degrees(math.atan2(cy - y, x - cx))
        # The angle's offset from start in the direction of the span.
        offset = (a - start_degrees) % 360.0 if span >= 0 else (start_degrees - a) % 360.0
        if offset <= abs(span):
            fraction = offset / abs(span) if span != 0 else 0.0
            d = math.hypot(x - cx, y - cy)
            if abs(d - radius) <= width_at(fraction) / 2:
                return True
        return ((x - sx) ** 2 + (y - sy) ** 2 <= (width / 2) ** 2 or
                (x - ex) ** 2 + (y - ey) ** 2 <= (width_end / 2) ** 2)

    return inside


def question_mark():
    # A hook over the top and down the right, a short stem, and the dot.
    return [
        arc(14.0, 10.0, 5.5, 3.4, 160.0, -55.0),
        stroke(17.2, 14.5, 14.0, 17.5, 3.4),
        stroke(14.0, 17.5, 14.0, 19.0, 3.4),
        disc(14.0, 23.8, 2.2),
    ]


def bass_clef():
    # The F clef: a head at the left, a curve over the top that thins as it sweeps down to the
    # lower left, and the two dots right of it.
    return [
        disc(4.6, 11.5, 3.0),
        arc(9.0, 12.5, 5.8, 2.8, 175.0, -20.0, 2.6),
        arc(-3.0, 8.0, 18.3, 2.6, -20.4, -70.0, 0.9),
        disc(17.6, 9.5, 1.6),
        disc(17.6, 15.5, 1.6),
    ]


def treble_clef():
    # The G clef: a stem crossing a loop at the top, a spiral round the G line at the bottom of
    # the body, and a hook with a head below.
    return [
        stroke(11.4, 2.0, 9.6, 25.5, 1.5),
        arc(10.0, 6.8, 2.6, 1.5, 10.0, 250.0),
        stroke(9.1, 9.3, 5.5, 14.0, 1.7),
        arc(10.3, 19.0, 5.2, 1.9, 135.0, 450.0, 1.4),
        arc(11.0, 19.3, 2.2, 1.5, 90.0, -150.0, 1.2),
        arc(8.0, 25.5, 1.7, 1.3, 0.0, -180.0),
        disc(6.8, 25.2, 1.6),
    ]


def preview(alphas, width, height):
    shades = " .:-=+*#%@"
    for y in range(height):
        print("".join(shades[min(9, a * 10 // 256)] for a in alphas[y * width:(y + 1) * width]))


def main():
    images = [
        ("questionmark.png", 28, 28, question_mark()),
        ("bassclef.png", 20, 30, bass_clef()),
        ("trebleclef.png", 20, 30, treble_clef()),
    ]
    for name, width, height, shapes in images:
        alphas = render(width, height, shapes)
        write_png(name, width, height, alphas)
        if "--preview" in sys.argv:
            print(name)
            preview(alphas, width, height)


if __name__ == "__main__":
    main()
