#!/usr/bin/env python3
"""Draws the demo offers' pictures (a banner and an icon per offer) and the style's control
pictures (Next in four states, the choice marks, the product boxes, the panel) as PNG files.

Plain shapes on gradients, written with zlib only, so that the pictures are our own and can be
made again: python3 make_pictures.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def gradient(top, bottom, height):
    return lambda x, y: mix(top, bottom, y / max(1, height - 1))


def quillfinch(w, h, icon):
    bg = gradient((32, 160, 150), (14, 90, 110), h)
    def pixel(x, y):
        c = bg(x, y)
        # A sheet of paper with ruled lines and a quill stroke.
        px, py, pw, ph = (w * 0.3, h * 0.15, w * 0.4, h * 0.7)
        if px <= x <= px + pw and py <= y <= py + ph:
            c = (250, 248, 240)
            if not icon and int(y - py) % 14 == 0 and y > py + 10:
                c = (150, 190, 210)
            if abs((x - px) - (y - py) * 0.9 - pw * 0.2) < (3 if icon else 4):
                c = (40, 60, 80)
        return c + (255,)
    return pixel


def tidepool(w, h, icon):
    def pixel(x, y):
        horizon = h * 0.6
        if y < horizon:
            c = mix((255, 190, 120), (250, 120, 90), y / horizon)
            if math.hypot(x - w * 0.5, y - horizon) < h * 0.25:
                c = (255, 230, 140)
        else:
            wave = math.sin(x / (w / 6.0) * math.pi + y / 4.0)
            c = mix((30, 110, 170), (20, 60, 120), (y - horizon) / (h - horizon))
            if wave > 0.8:
                c = mix(c, (220, 240, 255), 0.5)
        return c + (255,)
    return pixel


def stonewall(w, h, icon):
    bg = gradient((90, 100, 110), (50, 56, 64), h)
    def pixel(x, y):
        c = bg(x, y)
        # A shield: a rounded top half and a point below.
        cx, top, sw, sh = w / 2, h * 0.15, w * (0.5 if icon else 0.22), h * 0.7
        rel = (y - top) / sh
        half = sw / 2 * (1.0 if rel < 0.55 else max(0.0, (1 - rel) / 0.45))
        if 0 <= rel <= 1 and abs(x - cx) <= half:
            c = (70, 170, 90) if x < cx else (50, 140, 70)
            if abs(x - cx) < sw * 0.06 or abs(rel - 0.4) < 0.04:
                c = (230, 240, 230)
        return c + (255,)
    return pixel


OFFERS = {"quillfinch": quillfinch, "tidepool": tidepool, "stonewall": stonewall}


def rounded(w, h, radius, fill, border=None, width=1.0):
    """A rounded rectangle, edges smoothed over a pixel; transparent outside."""
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        dx = max(radius - px, 0, px - (w - radius))
        dy = max(radius - py, 0, py - (h - radius))
        d = radius - math.hypot(dx, dy)  # distance inside the edge
        if d <= 0:
            return (0, 0, 0, 0)
        c = fill if border is None or d > width else border
        return c + (int(255 * min(1.0, d)),)
    return pixel


def mark(size, ring, dot, square):
    """A choice or check mark: a ring (circle or rounded square), a dot or tick inside when on."""
    def pixel(x, y):
        cx = cy = size / 2
        px, py = x + 0.5, y + 0.5
        if square:
            r = max(abs(px - cx), abs(py - cy))
        else:
            r = math.hypot(px - cx, py - cy)
        outer = size / 2 - 0.5
        alpha = max(0.0, min(1.0, outer - r + 0.5))
        if alpha == 0:
            return (0, 0, 0, 0)
        c = (255, 255, 255)
        if r > outer - 2:
            c = ring
        elif dot is not None and r < size * (0.22 if not square else 0.3):
            c = dot
        return c + (int(255 * alpha),)
    return pixel


BLUE = (61, 126, 255)
CONTROLS = {
    "next": (40, 40, rounded(40, 40, 10, BLUE)),
    "next-hover": (40, 40, rounded(40, 40, 10, (92, 148, 255))),
    "next-down": (40, 40, rounded(40, 40, 10, (40, 98, 214))),
    "next-disabled": (40, 40, rounded(40, 40, 10, (200, 204, 212))),
    "radio-on": (18, 18, mark(18, BLUE, BLUE, False)),
    "radio-off": (18, 18, mark(18, (140, 146, 158), None, False)),
    "check-on": (20, 20, mark(20, BLUE, BLUE, True)),
    "check-off": (20, 20, mark(20, (140, 146, 158), None, True)),
    "panel": (40, 40, rounded(40, 40, 12, (255, 255, 255), (214, 218, 226), 1.2)),
    "tag": (40, 26, rounded(40, 26, 8, BLUE)),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "pictures")
    os.makedirs(out, exist_ok=True)
    for name, draw in OFFERS.items():
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(300, 170, draw(300, 170, False)))
        with open(os.path.join(out, name + "-icon.png"), "wb") as f:
            f.write(png(64, 64, draw(64, 64, True)))
    for name, (w, h, draw) in CONTROLS.items():
        with open(os.path.join(out, "style-" + name + ".png"), "wb") as f:
            f.write(png(w, h, draw))


if __name__ == "__main__":
    main()
