#!/usr/bin/env python3
"""Draws every picture of the resource bundle: the PNG icons, the window icon (ICO) and the
loader animation (GIF). Standard library only, so anyone can redraw them; the output is
checked in and the build does not run this.

    python3 resources/draw_pictures.py        # rewrites resources/icons, gifs and win/icons

Shapes are signed-distance functions rendered with one pixel of anti-aliasing, which is
enough at icon sizes and keeps the script short.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BLUE = (0x0A, 0x7C, 0xFF)
NAVY = (0x07, 0x2D, 0x57)
GREEN = (0x2E, 0xB8, 0x5C)
RED = (0xF0, 0x46, 0x3C)
GREY = (0x9F, 0xA3, 0xA7)
LIGHT_GREY = (0xC4, 0xC4, 0xC4)
WHITE = (0xFF, 0xFF, 0xFF)


# --- shapes: each maps a point to a signed distance in pixels (negative inside) ---------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def segment(ax, ay, bx, by, width):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - width / 2
    return d


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def arc(cx, cy, r, width, start, sweep):
    """A stroked arc from angle start (radians, clockwise from 12 o'clock) over sweep."""
    band = ring(cx, cy, r, width)
    ends = [(cx + r * math.sin(a), cy - r * math.cos(a)) for a in (start, start + sweep)]

    def d(x, y):
        a = (math.atan2(x - cx, -(y - cy)) - start) % (2 * math.pi)
        if a <= sweep:
            return band(x, y)
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return d


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


# --- canvas ---------------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied RGBA, 0..1

    def fill(self, shape, rgb, alpha=1.0):
        r, g, b = (c / 255 for c in rgb)
        for y in range(self.h):
            for x in range(self.w):
                cover = min(1.0, max(0.0, 0.5 - shape(x + 0.5, y + 0.5))) * alpha
                if cover <= 0:
                    continue
                p = self.px[y * self.w + x]
                keep = 1 - cover
                p[0], p[1], p[2], p[3] = r * cover + p[0] * keep, g * cover + p[1] * keep, \
                    b * cover + p[2] * keep, cover + p[3] * keep
        return self

    def rgba(self):
        """Rows of straight (not premultiplied) 8-bit RGBA."""
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                row += bytes(round(max(0.0, min(1.0, c)) * 255) for c in (r, g, b, a))
            rows.append(bytes(row))
        return rows


def png_bytes(canvas):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + row for row in canvas.rgba())
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(canvases):
    """Classic ICO of 32-bit BMP images (every Windows version and Qt's reader take these)."""
    images = []
    for c in canvases:
        rows = c.rgba()
        xor = b"".join(bytes(v for i in range(0, len(row), 4) for v in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                       for row in reversed(rows))
        mask_stride = ((c.w + 31) // 32) * 4
        mask = bytes(mask_stride * c.h)  # alpha decides; the AND mask stays clear
        header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((c, header + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in images:
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def lzw(indices, min_size):
    """GIF's variable-width LZW, with a table reset when the 12-bit codes run out."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, width = fresh()
    emit(clear, width)
    word = b""
    for i in indices:
        grown = word + bytes([i])
        if grown in table:
            word = grown
            continue
        emit(table[word], width)
        if next_code == 4096:
            emit(clear, width)
            table, next_code, width = fresh()
        else:
            table[grown] = next_code
            if next_code == (1 << width):
                width += 1
            next_code += 1
        word = bytes([i])
    emit(table[word], width)
    emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_bytes(frames, rgb, delay_cs):
    """An endless animation of one colour over white; index 0 is transparent."""
    levels = 63
    palette = [(255, 255, 255)] + [tuple(round(255 + (c - 255) * k / levels) for c in rgb) for k in range(1, levels + 1)]
    palette += [(0, 0, 0)] * (64 - len(palette))
    w, h = frames[0].w, frames[0].h
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF0 | 5, 0, 0)
    out += b"".join(bytes(p) for p in palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in frames:
        indices = bytes(round(p[3] * levels) for p in f.px)
        out += b"\x21\xF9\x04" + struct.pack("<BHBB", (2 << 2) | 1, delay_cs, 0, 0)
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data = lzw(indices, 6)
        out += b"\x06" + b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
        out += b"\x00"
    return out + b"\x3B"


# --- the pictures ---------------------------------------------------------------------------

def check_mark(s, width):
    return polyline([(0.28 * s, 0.52 * s), (0.44 * s, 0.68 * s), (0.72 * s, 0.36 * s)], width)


def status_icon(kind):
    s = 48
    c = Canvas(s, s)
    if kind == "success":
        c.fill(circle(24, 24, 22), GREEN).fill(check_mark(s, 5), WHITE)
    elif kind == "failed":
        c.fill(circle(24, 24, 22), RED)
        c.fill(segment(16, 16, 32, 32, 5), WHITE).fill(segment(32, 16, 16, 32, 5), WHITE)
    else:  # waiting: a clock face
        c.fill(ring(24, 24, 20, 4), GREY).fill(segment(24, 24, 24, 13, 4), GREY).fill(segment(24, 24, 32, 28, 4), GREY)
    return c


def step_icon(kind):
    s = 40
    c = Canvas(s, s)
    if kind == "default":
        c.fill(circle(20, 20, 18), WHITE).fill(ring(20, 20, 17, 3), LIGHT_GREY)
    elif kind == "focus":
        c.fill(circle(20, 20, 18), WHITE).fill(ring(20, 20, 17, 3), BLUE).fill(circle(20, 20, 8), BLUE)
    else:
        c.fill(circle(20, 20, 19), BLUE).fill(check_mark(s, 4.5), WHITE)
    return c


def step_line(rgb):
    # Drawn at the size it is shown (131 x 60); the line runs below the centre of a 20-pixel step icon.
    return Canvas(131, 60).fill(rounded_rect(9, 4, 11, 56, 1), rgb)


def about_icon():
    return Canvas(36, 36).fill(circle(18, 18, 16), BLUE).fill(circle(18, 10.5, 2.6), WHITE) \
        .fill(rounded_rect(15.8, 15, 20.2, 27, 1.5), WHITE)


def button_arrow():
    return Canvas(32, 32).fill(polyline([(6, 16), (25, 16)], 3.5), WHITE) \
        .fill(polyline([(17, 8), (25, 16), (17, 24)], 3.5), WHITE)


def expand_icon(up):
    pts = [(5, 16), (13, 8), (21, 16)] if up else [(5, 10), (13, 18), (21, 10)]
    return Canvas(26, 26).fill(polyline(pts, 3), NAVY)


def browser_icon(outer, inner):
    """A neutral globe: a coloured disc with meridians and a parallel; colours tell browsers apart."""
    c = Canvas(48, 48).fill(circle(24, 24, 22), outer)
    globe = circle(24, 24, 15)
    c.fill(globe, inner)
    lines = [ring(24, 24, 15, 2), segment(24, 9, 24, 39, 2), segment(9, 24, 39, 24, 2)]
    lines.append(intersect(ring(24, 34, 13, 2), globe))
    lines.append(intersect(ring(24, 14, 13, 2), globe))
    for shape in lines:
        c.fill(shape, WHITE, 0.85)
    return c


def token_picture(body, cap):
    """A generic USB security token: body, key ring hole and connector."""
    c = Canvas(72, 40)
    c.fill(rounded_rect(2, 8, 52, 32, 8), body)
    c.fill(circle(12, 20, 4), WHITE)
    c.fill(rounded_rect(50, 12, 70, 28, 2), cap)
    c.fill(rounded_rect(56, 16, 60, 19, 0.5), WHITE).fill(rounded_rect(63, 16, 67, 19, 0.5), WHITE)
    c.fill(circle(40, 20, 3), WHITE, 0.9)
    return c


def app_icon(size):
    k = size / 48
    c = Canvas(size, size).fill(rounded_rect(2 * k, 2 * k, 46 * k, 46 * k, 9 * k), BLUE)
    shield = [(24, 9), (36, 13), (35, 28), (24, 39), (13, 28), (12, 13), (24, 9)]
    c.fill(polyline([(x * k, y * k) for x, y in shield], 3 * k), WHITE)
    c.fill(polyline([(18 * k, 24 * k), (23 * k, 29 * k), (31 * k, 19 * k)], 3.2 * k), WHITE)
    return c


def loader_frames(count=12):
    frames = []
    for i in range(count):
        start = 2 * math.pi * i / count
        c = Canvas(48, 48).fill(ring(24, 24, 18, 5), BLUE, 0.18).fill(arc(24, 24, 18, 5, start, math.pi * 0.6), BLUE)
        frames.append(c)
    return frames


def write(relative, data):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    icons = {
        "success": status_icon("success"),
        "failed": status_icon("failed"),
        "waiting": status_icon("waiting"),
        "default-step": step_icon("default"),
        "focus-step": step_icon("focus"),
        "success-step": step_icon("success"),
        "default-line": step_line(LIGHT_GREY),
        "focus-line": step_line(BLUE),
        "about": about_icon(),
        "button-arrow": button_arrow(),
        "expand-down": expand_icon(False),
        "expand-up": expand_icon(True),
        "yandex": browser_icon((0xE8, 0x4B, 0x3A), (0xF5, 0xA6, 0x23)),
        "chrome": browser_icon((0x3B, 0x9C, 0x5A), (0xF2, 0xC2, 0x2E)),
        "firefox": browser_icon((0xE8, 0x7A, 0x1E), (0x7B, 0x3F, 0xB8)),
        "opera": browser_icon((0xC8, 0x1E, 0x3A), (0x8A, 0x14, 0x28)),
        "microsoft-edge": browser_icon((0x1E, 0x8C, 0xC8), (0x2E, 0xC4, 0x9A)),
        "smartcard-rutoken": token_picture((0xC8, 0x32, 0x32), (0x8A, 0x8F, 0x96)),
        "smartcard-jacarta": token_picture((0x2A, 0x6E, 0xA8), (0x8A, 0x8F, 0x96)),
    }
    for name, canvas in icons.items():
        write(f"icons/{name}.png", png_bytes(canvas))
    write("win/icons/app.ico", ico_bytes([app_icon(s) for s in (16, 32, 48, 64)]))
    write("gifs/loader.gif", gif_bytes(loader_frames(), BLUE, 8))


if __name__ == "__main__":
    main()
