#!/usr/bin/env python3
"""Draws the three dialog icons (information, warning, error) as RGBA PNG files.

Plain Python (zlib and struct only): each pixel is supersampled 4 x 4 against simple shapes,
so the edges are anti-aliased. Run from this folder; the PNG files are committed beside it.
"""
import math
import struct
import zlib

SS = 4  # supersampling per axis


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shapes):
    """shapes: list of (inside(x, y) -> bool, (r, g, b)); later shapes paint over earlier ones."""
    pixels = []
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    colour = None
                    for inside, rgb in shapes:
                        if inside(x, y):
                            colour = rgb
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1.0
            n = SS * SS
            alpha = acc[3] / n
            if acc[3] > 0:
                pixels += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha * 255)]
            else:
                pixels += [0, 0, 0, 0]
    return pixels


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def capsule(x0, y0, x1, y1, r):
    # A thick line segment with round ends.
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= r * r
    return inside


def rounded_triangle(cx, top, bottom, half_width, r):
    # Inset triangle grown by r: a triangle with rounded corners.
    a = (cx, top + r * 2)
    b = (cx - half_width + r * 1.8, bottom - r)
    c = (cx + half_width - r * 1.8, bottom - r)

    def dist_seg(p, q, x, y):
        dx, dy = q[0] - p[0], q[1] - p[1]
        t = max(0.0, min(1.0, ((x - p[0]) * dx + (y - p[1]) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - p[0] - t * dx, y - p[1] - t * dy)

    def inside_tri(x, y):
        def side(p, q):
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
        s1, s2, s3 = side(a, b), side(b, c), side(c, a)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)

    return lambda x, y: inside_tri(x, y) or min(dist_seg(a, b, x, y), dist_seg(b, c, x, y), dist_seg(c, a, x, y)) <= r


WHITE = (250, 250, 250)
DARK = (40, 40, 40)

info = render(48, 48, [
    (circle(24, 24, 22), (58, 134, 214)),
    (circle(24, 13.5, 3.2), WHITE),
    (rect(21, 19.5, 27, 37), WHITE),
    (rect(18, 34, 30, 37), WHITE),
])
write_png("info.png", 48, 48, info)

warning = render(56, 48, [
    (rounded_triangle(28, 1, 46, 27, 3), (240, 166, 36)),
    (capsule(28, 16, 28, 30, 2.8), DARK),
    (circle(28, 37.5, 3), DARK),
])
write_png("warning.png", 56, 48, warning)

error = render(48, 48, [
    (circle(24, 24, 22), (214, 62, 56)),
    (capsule(16, 16, 32, 32, 3.2), WHITE),
    (capsule(32, 16, 16, 32, 3.2), WHITE),
])
write_png("error.png", 48, 48, error)
