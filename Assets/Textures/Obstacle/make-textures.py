#!/usr/bin/env python3
# Draws the cross traffic's textures: vehicle paint (body colours that the white models wear),
# bike riders' jackets, the traffic lights' lamp faces and night glows by state, and the warning
# arrow. Run from this folder: ./make-textures.py
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../Tools/TemplateGen"))
from pngwrite import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.join(HERE, "..", "UI", "Game")


def clamp(v):
    return max(0, min(255, int(round(v))))


def rgb(hexcode):
    return ((hexcode >> 16) & 255, (hexcode >> 8) & 255, hexcode & 255)


def shade(c, f):
    return tuple(v * f for v in c)


def cover(d):
    return max(0.0, min(1.0, 0.5 - d))


# Paint: the colour with a darker seam round each face and a soft top-lit gradient.
def paint(base, ribs=False, band=None):
    c = rgb(base)

    def px(x, y):
        n = 32.0
        edge = min(x, y, n - x, n - y)
        f = 1.08 - 0.16 * (y / n)
        if edge < 1.5:
            f *= 0.7
        if ribs and int(x) % 6 in (0, 1):
            f *= 0.82
        col = shade(c, f)
        if band is not None and 13 <= y < 21:
            col = rgb(band)
        return col + (255,)
    return px


VEHICLES = {
    "Normal_0": paint(0xC8302C), "Normal_1": paint(0x2D5DA8), "Normal_2": paint(0xE3A72F), "Normal_3": paint(0x8E9AA6),
    "Truck_0": paint(0x3E8E41), "Truck_1": paint(0xE07B24),
    "CargoTruck_0": paint(0x2F6F8F, ribs=True), "CargoTruck_1": paint(0x9C3A2E, ribs=True),
    "SuperCar_0": paint(0xE0218A), "SuperCar_1": paint(0xA6E22E),
    "MotorBike_0": paint(0x222226), "MotorBike_1": paint(0x6A2FA0),
    "MotorBikeRider_0": paint(0xB32020), "MotorBikeRider_1": paint(0x1F8A8A),
    "PoliceCar_0": paint(0xF4F4F4, band=0x15161A),
}

LAMPS = [("Blue", 0x19C39A), ("Yellow", 0xFFC21A), ("Red", 0xFF3B30)]


def lamp_face(lit):
    def px(x, y):
        col = rgb(0x24272B)
        for i, (_, lamp) in enumerate(LAMPS):
            cx = 16 + 32 * i
            d = math.hypot(x - cx, y - 16) - 11
            a = cover(d)
            on = rgb(lamp) if i == lit else shade(rgb(lamp), 0.22)
            col = tuple(col[k] * (1 - a) + on[k] * a for k in range(3))
        return col + (255,)
    return px


def lamp_glow(lit):
    def px(x, y):
        cx = 16 + 32 * lit
        d = math.hypot(x - cx, y - 16) / 16.0
        a = max(0.0, 1.0 - d) ** 1.6
        return rgb(LAMPS[lit][1]) + (255 * a,)
    return px


def arrow(x, y):
    # An arrow pointing up (towards the top of the image) in white, 96 x 96.
    head = max(abs(x - 48) - (y - 8) * 0.78, 8 - y, y - 50)
    shaft = max(abs(x - 48) - 13, 48 - y, y - 88)
    d = min(head, shaft)
    return (255, 255, 255, 255 * cover(d))


def caution(x, y):
    # A black exclamation mark on the arrow's head.
    bar = max(abs(x - 48) - 4, 20 - y, y - 38)
    dot = math.hypot(x - 48, y - 45) - 4
    return (20, 20, 20, 255 * cover(min(bar, dot)))


def main():
    for name, px in VEHICLES.items():
        write_png(os.path.join(HERE, name + ".png"), 32, 32, px)
    for i, (state, _) in enumerate(LAMPS):
        write_png(os.path.join(HERE, "LightFace_" + state + ".png"), 96, 32, lamp_face(i))
        write_png(os.path.join(HERE, "LightGlow_" + state + ".png"), 96, 32, lamp_glow(i))
    write_png(os.path.join(UI, "ObstacleArrow.png"), 96, 96, arrow)
    write_png(os.path.join(UI, "ObstacleCaution.png"), 96, 96, caution)


if __name__ == "__main__":
    main()
