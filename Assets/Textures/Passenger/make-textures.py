#!/usr/bin/env python3
# Draws the passengers' clothes: one small PNG per look, worn on every face of the torso and the
# legs of a figure (top two thirds shirt or jacket, bottom third trousers). Normal_0..3 are the
# ordinary riders, Big_0..1 the big ones. Run from this folder: ./make-textures.py
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../Tools/TemplateGen"))
import pngwrite  # noqa: E402

SIZE = 32


def write_png(path, w, h, pixel):
    # pixel(x, y) takes whole pixel coordinates and gives an opaque colour
    pngwrite.write_png(path, w, h, lambda x, y: (*pixel(int(x), int(y)), 255))


def hexrgb(s):
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)


def look(shirt, trousers, pattern, accent):
    shirt, trousers, accent = hexrgb(shirt), hexrgb(trousers), hexrgb(accent)

    def pixel(x, y):
        if y >= SIZE * 2 // 3:  # trousers, with a darker seam in the middle
            return shade(trousers, 0.8) if x in (SIZE // 2 - 1, SIZE // 2) else trousers
        if y < 3:  # collar
            return shade(shirt, 0.7)
        if y == SIZE * 2 // 3 - 1:  # belt
            return (40, 30, 25)
        if pattern == "stripes" and (x // 3) % 2 == 0:
            return accent
        if pattern == "check" and ((x // 4) + (y // 4)) % 2 == 0:
            return accent
        if pattern == "dots" and (x % 6 in (2, 3)) and (y % 6 in (2, 3)):
            return accent
        if pattern == "tie" and abs(x - SIZE // 2 + 0.5) < 2 + y / 12:
            return accent
        if pattern == "buttons" and x in (SIZE // 2 - 1, SIZE // 2) and y % 5 == 2:
            return accent
        return shirt

    return pixel


LOOKS = {
    "Normal_0": look("D8403A", "2E3A59", "buttons", "F4F1E8"),
    "Normal_1": look("3C7DD9", "3B3B3B", "stripes", "E8F0FF"),
    "Normal_2": look("3FA34D", "5A4632", "check", "E9F5D0"),
    "Normal_3": look("8E4EC6", "23262E", "dots", "FFD34E"),
    "Big_0": look("F08A24", "4A3B2A", "buttons", "FFF1D6"),
    "Big_1": look("5E6670", "2A2D33", "tie", "C42B2B"),
}

for name, pixel in LOOKS.items():
    write_png(name + ".png", SIZE, SIZE, pixel)
