#!/usr/bin/env python3
# Draws the game canvas's sprites (white shapes that the UI tints, the coin and passenger icons,
# the taxi checker strip) as small antialiased PNGs. Run from this folder: ./make-textures.py
import math
import struct
import zlib


def write_png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            rows += bytes((clamp(r), clamp(g), clamp(b), clamp(a)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


def cover(d):
    # signed distance (negative inside) to an antialiased coverage 0..1
    return max(0.0, min(1.0, 0.5 - d))


def round_rect_sd(x, y, w, h, r):
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r


def circle_sd(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def button(x, y, w=160, h=72, r=30, lip=9, pressed=False):
    # a white key with a darker lip at its bottom edge (the pressed one has none)
    a = cover(round_rect_sd(x, y, w, h, r))
    if pressed:
        return (235, 235, 235, 255 * a)
    face = cover(round_rect_sd(x, y, w, h - lip, r))
    shade = 255 * face + 170 * (1 - face)
    return (shade, shade, shade, 255 * a)


write_png("RoundButton.png", 160, 72, lambda x, y: button(x, y))
write_png("RoundButtonDown.png", 160, 72, lambda x, y: button(x, y, pressed=True))
write_png("Panel.png", 300, 340, lambda x, y: (255, 255, 255, 255 * cover(round_rect_sd(x, y, 300, 340, 28))))
write_png("Circle.png", 128, 128, lambda x, y: (255, 255, 255, 255 * cover(circle_sd(x, y, 64, 64, 63))))


def coin(x, y):
    outer = cover(circle_sd(x, y, 48, 48, 46))
    ring = cover(circle_sd(x, y, 48, 48, 38))
    # a bright face, a darker rim, and a short vertical bar as the coin's mark
    mark = cover(round_rect_sd(x - 40, y - 26, 16, 44, 7))
    r, g, b = 201, 138, 0
    if ring > 0:
        r = r * (1 - ring) + 255 * ring
        g = g * (1 - ring) + 206 * ring
        b = b * (1 - ring) + 40 * ring
    if mark > 0:
        r = r * (1 - mark) + 214 * mark
        g = g * (1 - mark) + 150 * mark
        b = b * (1 - mark) + 0 * mark
    return (r, g, b, 255 * outer)


write_png("Coin.png", 96, 96, coin)


def passenger(x, y):
    head = cover(circle_sd(x, y, 48, 28, 18))
    # shoulders: the top half of a rounded block
    body = cover(round_rect_sd(x - 16, y - 52, 64, 60, 26)) if y < 90 else 0.0
    a = max(head, body)
    return (255, 255, 255, 255 * a)


write_png("Passenger.png", 96, 96, passenger)


def checker(x, y):
    cell = 8
    dark = (int(x // cell) + int(y // cell)) % 2 == 0
    return (20, 20, 20, 255) if dark else (250, 250, 250, 255)


write_png("Checker.png", 400, 16, checker)
