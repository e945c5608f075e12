#!/usr/bin/env python3
# Draws the game canvas's sprites (white shapes that the UI tints, the coin and passenger icons,
# the taxi checker strip, the count sign's digits, the number sheet and the endless-run mark) as
# small antialiased PNGs. Run from this folder: ./make-textures.py
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../Tools/TemplateGen"))
from pngwrite import write_png  # noqa: E402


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


# ---- digits of the stop's count sign: rounded strokes, warm yellow on a dark board ----

def arc(cx, cy, r, a0, a1, steps=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


# Each digit is a list of polylines in a 1 x 1.5 box, y growing downwards.
DIGIT_STROKES = {
    0: [arc(0.5, 0.52, 0.33, 180, 360) + arc(0.5, 0.98, 0.33, 0, 180) + [(0.17, 0.52)]],
    1: [[(0.3, 0.36), (0.56, 0.12), (0.56, 1.38)]],
    2: [arc(0.5, 0.46, 0.31, 190, 385) + [(0.17, 1.38), (0.86, 1.38)]],
    3: [arc(0.5, 0.43, 0.28, 200, 450), arc(0.5, 1.03, 0.33, 270, 520)],
    4: [[(0.7, 1.38), (0.7, 0.12), (0.13, 0.96), (0.9, 0.96)]],
    5: [[(0.82, 0.12), (0.27, 0.12), (0.22, 0.7)] + arc(0.5, 1.0, 0.36, 235, 515)],
    6: [arc(0.5, 1.0, 0.35, 0, 360), [(0.74, 0.12)] + arc(0.95, 1.0, 0.8, 245, 180)],
    7: [[(0.14, 0.12), (0.86, 0.12), (0.42, 1.38)]],
    8: [arc(0.5, 0.41, 0.27, 0, 360), arc(0.5, 1.02, 0.34, 0, 360)],
    9: [arc(0.5, 0.5, 0.35, 0, 360), [(0.26, 1.38)] + arc(0.05, 0.5, 0.8, 65, 0)],
}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def digit_texture(n, w=96, h=144):
    pad = 12
    scale = (w - 2 * pad) / 1.0
    strokes = [[(pad + x * scale, pad * 0.5 + y * scale * (h - pad) / (1.5 * scale)) for x, y in line]
               for line in DIGIT_STROKES[n]]
    half = 0.12 * scale

    def pixel(x, y):
        d = min(segment_distance(x, y, *line[i], *line[i + 1]) for line in strokes for i in range(len(line) - 1))
        ink = cover(d - half)
        board = (29, 36, 64)
        return (board[0] + (255 - board[0]) * ink, board[1] + (210 - board[1]) * ink,
                board[2] + (63 - board[2]) * ink, 255)

    write_png("Digit%d.png" % n, w, h, pixel)


for digit in range(10):
    digit_texture(digit)


# ---- the canvas's number sheet: "0123456789+-/" in rounded strokes, one cell a glyph ----
# The top row is the glyph (white, tinted by the label's colour), the bottom row the same glyph
# grown by an outline (white, drawn first in the outline colour), so neighbouring glyphs share
# one outline. Cells are SHEET_CELL_W x SHEET_CELL_H; the code reads the cell size from the sheet.

SHEET_GLYPHS = "0123456789+-/"
SHEET_CELL_W, SHEET_CELL_H = 72, 96
SHEET_STROKES = dict(DIGIT_STROKES)
SHEET_STROKES["+"] = [[(0.5, 0.5), (0.5, 1.1)], [(0.2, 0.8), (0.8, 0.8)]]
SHEET_STROKES["-"] = [[(0.22, 0.8), (0.78, 0.8)]]
SHEET_STROKES["/"] = [[(0.78, 0.14), (0.22, 1.36)]]


def sheet_pixel_coverage(strokes, x, y, half, outline):
    d = min(segment_distance(x, y, *line[i], *line[i + 1]) for line in strokes for i in range(len(line) - 1))
    return cover(d - half), cover(d - half - outline)


def number_sheet():
    cells = len(SHEET_GLYPHS)
    w, h = SHEET_CELL_W * cells, SHEET_CELL_H * 2
    # the 1 x 1.5 stroke box, a little widened, fills 66 px of the cell's height, centred
    scale, widen = 44.0, 1.15
    half, outline = 0.14 * scale, 5.0
    box_w, box_h = 1.0 * scale * widen, 1.5 * scale
    strokes = {}
    for i, g in enumerate(SHEET_GLYPHS):
        ox = i * SHEET_CELL_W + (SHEET_CELL_W - box_w) / 2
        oy = (SHEET_CELL_H - box_h) / 2
        strokes[g] = [[(ox + px * scale * widen, oy + py * scale) for px, py in line] for line in SHEET_STROKES[
            int(g) if g.isdigit() else g]]

    def pixel(x, y):
        row = 0 if y < SHEET_CELL_H else 1
        g = SHEET_GLYPHS[min(cells - 1, int(x // SHEET_CELL_W))]
        fill, grown = sheet_pixel_coverage(strokes[g], x, y - row * SHEET_CELL_H, half, outline)
        return (255, 255, 255, 255 * (fill if row == 0 else grown))

    write_png("NumberSheet.png", w, h, pixel)


number_sheet()


def infinity_texture(w=96, h=56):
    # the endless-run mark: a lemniscate of Bernoulli drawn as one rounded stroke
    cx, cy, a = w / 2, h / 2, w * 0.36
    line = []
    for i in range(97):
        t = 2 * math.pi * i / 96
        d = 1 + math.sin(t) ** 2
        line.append((cx + a * math.cos(t) / d, cy + a * math.sin(t) * math.cos(t) / d * 1.25))
    half = 5.5

    def pixel(x, y):
        d = min(segment_distance(x, y, *line[i], *line[i + 1]) for i in range(len(line) - 1))
        return (255, 255, 255, 255 * cover(d - half))

    write_png("Infinity.png", w, h, pixel)


infinity_texture()
