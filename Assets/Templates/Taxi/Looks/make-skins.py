#!/usr/bin/env python3
# Makes the taxi skins: the body models (Templates/Taxi/Looks/*.json, built from primitives on the
# effect objects of Default.json), their look settings, the paint textures (Textures/Taxi), the
# shop thumbnails (Textures/Skin), the skin look table and the skin master table.
# Run from the Assets folder: Templates/Taxi/Looks/make-skins.py
import copy
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../Tools/TemplateGen"))
from pngwrite import write_png  # noqa: E402

LOOKS = "Templates/Taxi/Looks/"
EFFECTS = ["TailLights", "Headlights", "Exhaust", "Sparks", "Wind", "Trails"]
PAINT = "Materials/Taxi/Paint"


def hexrgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# ---- paint textures: v runs down the texture; every face of a part shows the whole texture ----

def paint(name, fn, size=64):
    write_png("Textures/Taxi/%s.png" % name, size, size, lambda x, y: fn(x / size, y / size) + (255,))


def classic(u, v):
    yellow = hexrgb("#F5C518")
    if 0.46 < v < 0.62:
        return (20, 20, 20) if (int(u * 12) + int((v - 0.46) * 12.5)) % 2 == 0 else (240, 240, 235)
    return mix(yellow, (200, 150, 10), max(0, v - 0.8) * 2)


def checker(u, v):
    on = (int(u * 8) + int(v * 8)) % 2 == 0
    return (25, 25, 28) if on else (245, 245, 240)


def police(u, v):
    if 0.5 < v < 0.58:
        return (30, 90, 220)
    return (245, 247, 250) if v < 0.5 else (22, 24, 30)


def sports(u, v):
    red = hexrgb("#D8242B")
    if abs(u - 0.4) < 0.06 or abs(u - 0.6) < 0.06:
        return (250, 250, 250)
    return mix(red, (120, 10, 15), v * 0.5)


def van(u, v):
    teal = hexrgb("#2FA7A0")
    if 0.55 < v < 0.68:
        return (250, 245, 225)
    return mix(teal, (20, 110, 105), max(0, v - 0.68) * 2)


def retro(u, v):
    cream, teal = hexrgb("#F3E3C0"), hexrgb("#3C8C8A")
    if abs(v - 0.5) < 0.03:
        return (200, 160, 60)
    return cream if v < 0.5 else teal


def neon(u, v):
    base = mix(hexrgb("#1A0F2E"), hexrgb("#0A0612"), v)
    glow = 0
    for c, col in ((0.3, (0, 240, 255)), (0.7, (255, 40, 200))):
        d = abs(v - c)
        if d < 0.09:
            return mix(col, base, d / 0.09)
    gu = abs(math.sin(u * math.pi * 4)) * 0.0
    return tuple(b + glow + gu for b in base)


def gold(u, v):
    g0, g1 = hexrgb("#B8860B"), hexrgb("#FFE27A")
    t = 0.5 + 0.5 * math.sin((u * 1.3 + v) * math.pi * 2.2)
    c = mix(g0, g1, t)
    if abs((u + v) % 0.5 - 0.25) < 0.02:
        c = mix(c, (255, 255, 240), 0.7)
    return c


def sakura(u, v):
    pink = hexrgb("#F6A9C6")
    c = pink if v < 0.6 else hexrgb("#E07AA3")
    for cx, cy in ((0.2, 0.25), (0.7, 0.3), (0.45, 0.8), (0.85, 0.75)):
        if math.hypot(u - cx, v - cy) < 0.07:
            return (255, 245, 250)
    return c


SKINS = [
    # id, name, texture fn, model, price, status, condition, needVal
    (1, "Classic", classic, "Sedan", 0, "Coin", "None", 0),
    (2, "Checker", checker, "Sedan", 150, "Coin", "None", 0),
    (3, "Patrol", police, "Patrol", 400, "Coin", "None", 0),
    (4, "Sports", sports, "Sports", 800, "Coin", "None", 0),
    (5, "Van", van, "Van", 0, "Add", "None", 0),
    (6, "Retro", retro, "Retro", 0, "Lock", "TotalScore", 60),
    (7, "NeonNight", neon, "Sports", 0, "Lock", "TotalScore", 250),
    (8, "Gold", gold, "Sedan", 3000, "Coin", "None", 0),
    (9, "Sakura", sakura, "Retro", 0, "Add", "None", 0),
]


# ---- body models ----

def cube(name, pos, scale, material, rot=None):
    t = {"position": pos, "scale": scale}
    if rot:
        t["rotation"] = rot
    return {"name": name, "transform": t,
            "components": [{"type": "MeshFilter", "mesh": "Cube"}, {"type": "MeshRenderer", "material": material}]}


def prim(name, mesh, pos, scale, material, rot=None):
    n = cube(name, pos, scale, material, rot)
    n["components"][0]["mesh"] = mesh
    return n


GLASS = {"name": "Glass", "color": "#24323F"}
BUMPER = {"name": "Bumper", "color": "#8A8A8A"}
SIGN = {"name": "RoofSign", "color": "#FFF4D0", "emission": "#3A3000"}


def effects(default, length, height=0.0):
    # The lamps, exhaust, sparks, wind and trails of the sedan, moved to the model's ends.
    out = []
    k = length / 3.6
    for c in default["children"]:
        if c["name"] not in EFFECTS:
            continue
        c = copy.deepcopy(c)
        t = c.get("transform")
        if t and "position" in t:
            p = t["position"]
            t["position"] = [p[0], p[1] + (height if c["name"] in ("TailLights", "Headlights") else 0), round(p[2] * k, 3)]
        out.append(c)
    return out


def look(name, view_id, parts, default, length, lamp_height=0.0):
    comp = copy.deepcopy(default["components"][0])
    comp["viewId"] = view_id
    return {"name": name + "Look", "components": [comp], "children": parts + effects(default, length, lamp_height)}


def sedan_parts(extra=()):
    return [
        cube("Chassis", [0, -0.15, 0], [1.8, 0.7, 3.6], PAINT),
        cube("Cabin", [0, 0.45, -0.25], [1.6, 0.5, 1.9], PAINT),
        cube("Windscreen", [0, 0.45, 0.71], [1.45, 0.38, 0.04], GLASS),
        cube("RearWindow", [0, 0.45, -1.21], [1.45, 0.38, 0.04], GLASS),
        cube("SideWindows", [0, 0.47, -0.25], [1.62, 0.3, 1.6], GLASS),
        cube("RoofSign", [0, 0.82, 0.35], [0.7, 0.22, 0.3], SIGN),
        cube("Bumpers", [0, -0.4, 0], [1.85, 0.2, 3.75], BUMPER),
    ] + list(extra)


def models(default):
    sedan = look("Sedan", 1, sedan_parts(), default, 3.6)
    patrol_parts = [p for p in sedan_parts() if p["name"] != "RoofSign"] + [
        cube("LightBarBase", [0, 0.74, -0.1], [1.1, 0.08, 0.3], {"name": "LightBarBase", "color": "#303030"}),
        cube("LightRed", [-0.3, 0.82, -0.1], [0.45, 0.12, 0.26], {"name": "LightRed", "color": "#E02020", "emission": "#600000"}),
        cube("LightBlue", [0.3, 0.82, -0.1], [0.45, 0.12, 0.26], {"name": "LightBlue", "color": "#2050F0", "emission": "#000A60"}),
        cube("PushBar", [0, -0.25, 1.92], [1.3, 0.35, 0.08], {"name": "PushBar", "color": "#202020"}),
    ]
    patrol = look("Patrol", 2, patrol_parts, default, 3.6)
    sports = look("Sports", 3, [
        cube("Chassis", [0, -0.25, 0.05], [1.9, 0.5, 3.9], PAINT),
        cube("Hood", [0, 0.02, 1.05], [1.7, 0.12, 1.4], PAINT, rot=[-6, 0, 0]),
        cube("Cabin", [0, 0.2, -0.45], [1.5, 0.42, 1.5], PAINT),
        cube("Windscreen", [0, 0.22, 0.33], [1.35, 0.34, 0.04], GLASS, rot=[-35, 0, 0]),
        cube("RearWindow", [0, 0.22, -1.21], [1.35, 0.3, 0.04], GLASS),
        cube("SideWindows", [0, 0.22, -0.45], [1.52, 0.28, 1.2], GLASS),
        cube("SpoilerL", [-0.65, 0.2, -1.75], [0.08, 0.35, 0.15], {"name": "Spoiler", "color": "#1A1A1A"}),
        cube("SpoilerR", [0.65, 0.2, -1.75], [0.08, 0.35, 0.15], {"name": "Spoiler", "color": "#1A1A1A"}),
        cube("Spoiler", [0, 0.4, -1.78], [1.8, 0.06, 0.4], {"name": "Spoiler", "color": "#1A1A1A"}),
        cube("RoofSign", [0, 0.5, -0.35], [0.6, 0.16, 0.26], SIGN),
        cube("Bumpers", [0, -0.45, 0.05], [1.95, 0.16, 4.05], BUMPER),
    ], default, 3.9, -0.1)
    van = look("Van", 4, [
        cube("Chassis", [0, -0.05, -0.1], [1.9, 0.9, 3.7], PAINT),
        cube("Cabin", [0, 0.75, -0.35], [1.9, 0.8, 3.2], PAINT),
        cube("Windscreen", [0, 0.72, 1.26], [1.7, 0.6, 0.04], GLASS, rot=[-15, 0, 0]),
        cube("SideWindows", [0, 0.85, -0.2], [1.92, 0.4, 2.3], GLASS),
        cube("RearWindow", [0, 0.85, -1.96], [1.5, 0.4, 0.04], GLASS),
        cube("RoofRack", [0, 1.2, -0.35], [1.6, 0.06, 2.6], {"name": "Rack", "color": "#505050"}),
        cube("RoofSign", [0, 1.33, 0.6], [0.7, 0.22, 0.3], SIGN),
        cube("Bumpers", [0, -0.42, -0.1], [1.95, 0.2, 3.95], BUMPER),
    ], default, 3.9, 0.1)
    retro = look("Retro", 5, [
        cube("Chassis", [0, -0.12, 0], [1.7, 0.62, 3.5], PAINT),
        prim("FenderFL", "Cylinder", [-0.86, -0.15, 1.15], [0.9, 0.22, 0.9], PAINT, rot=[0, 0, 90]),
        prim("FenderFR", "Cylinder", [0.86, -0.15, 1.15], [0.9, 0.22, 0.9], PAINT, rot=[0, 0, 90]),
        prim("FenderRL", "Cylinder", [-0.86, -0.15, -1.15], [0.9, 0.22, 0.9], PAINT, rot=[0, 0, 90]),
        prim("FenderRR", "Cylinder", [0.86, -0.15, -1.15], [0.9, 0.22, 0.9], PAINT, rot=[0, 0, 90]),
        cube("Cabin", [0, 0.48, -0.3], [1.45, 0.6, 1.7], PAINT),
        prim("Roof", "Cylinder", [0, 0.78, -0.3], [1.45, 0.1, 1.7], PAINT),
        cube("Windscreen", [0, 0.5, 0.56], [1.3, 0.45, 0.04], GLASS),
        cube("RearWindow", [0, 0.5, -1.16], [1.3, 0.45, 0.04], GLASS),
        cube("SideWindows", [0, 0.52, -0.3], [1.47, 0.38, 1.4], GLASS),
        prim("LampL", "Sphere", [-0.55, 0.0, 1.72], [0.32, 0.32, 0.2], {"name": "Chrome", "color": "#E8E8E0", "emission": "#303020"}),
        prim("LampR", "Sphere", [0.55, 0.0, 1.72], [0.32, 0.32, 0.2], {"name": "Chrome", "color": "#E8E8E0", "emission": "#303020"}),
        cube("Grille", [0, -0.15, 1.76], [0.6, 0.3, 0.04], {"name": "Chrome", "color": "#C8C8C0"}),
        cube("RoofSign", [0, 0.96, 0.2], [0.6, 0.22, 0.28], SIGN),
        cube("Bumpers", [0, -0.4, 0], [1.8, 0.14, 3.75], {"name": "Chrome", "color": "#D0D0C8"}),
    ], default, 3.5)
    return {"Sedan": sedan, "Patrol": patrol, "Sports": sports, "Van": van, "Retro": retro}


SETTINGS = {  # roof container height and crash box of each model
    "Sedan": None,  # the default look's settings
    "Patrol": (0.95, [2.2, 1.4, 4.2]),
    "Sports": (0.7, [2.3, 1.2, 4.5]),
    "Van": (1.45, [2.3, 1.9, 4.4]),
    "Retro": (1.05, [2.2, 1.4, 4.1]),
}


# ---- thumbnails: the model's side view in its paint on a light card ----

SHAPES = {  # boxes (x0, y0, x1, y1) in a 0..1 card, y down; the paint boxes and the glass boxes
    "Sedan": ([(0.08, 0.5, 0.92, 0.72), (0.28, 0.32, 0.72, 0.5)], [(0.33, 0.35, 0.67, 0.47)], [(0.44, 0.26, 0.56, 0.32)]),
    "Patrol": ([(0.08, 0.5, 0.92, 0.72), (0.28, 0.32, 0.72, 0.5)], [(0.33, 0.35, 0.67, 0.47)], [(0.38, 0.26, 0.5, 0.32), (0.5, 0.26, 0.62, 0.32)]),
    "Sports": ([(0.05, 0.56, 0.95, 0.74), (0.3, 0.44, 0.7, 0.56)], [(0.34, 0.46, 0.66, 0.55)], [(0.05, 0.46, 0.14, 0.5)]),
    "Van": ([(0.08, 0.3, 0.9, 0.74)], [(0.14, 0.36, 0.84, 0.5)], [(0.44, 0.22, 0.56, 0.3)]),
    "Retro": ([(0.1, 0.5, 0.9, 0.72), (0.3, 0.3, 0.7, 0.5)], [(0.34, 0.34, 0.66, 0.47)], [(0.44, 0.23, 0.56, 0.3)]),
}
EXTRA_COLOURS = {"Patrol": [(224, 32, 32), (32, 80, 240)], "Sports": [(26, 26, 26)]}


def thumbnail(skin_id, fn, model, size=128):
    paint_boxes, glass, extra = SHAPES[model]
    extra_cols = EXTRA_COLOURS.get(model, [(255, 244, 208)] * 2)

    def inside(b, u, v):
        return b[0] <= u <= b[2] and b[1] <= v <= b[3]

    def px(x, y):
        u, v = x / size, y / size
        for cx in (0.27, 0.73):
            d = math.hypot(u - cx, v - 0.74)
            if d < 0.11:
                return (30, 30, 30, 255) if d > 0.05 else (150, 150, 150, 255)
        for i, b in enumerate(extra):
            if inside(b, u, v):
                return extra_cols[i % len(extra_cols)] + (255,)
        for b in glass:
            if inside(b, u, v):
                return (54, 74, 95, 255)
        for b in paint_boxes:
            if inside(b, u, v):
                # the texture across the whole silhouette, as on the car's side
                tv = (v - paint_boxes[0][1]) / max(1e-6, paint_boxes[0][3] - paint_boxes[0][1]) if len(paint_boxes) == 1 \
                    else (v - 0.3) / 0.44
                return tuple(fn(u, min(max(tv, 0), 0.999))) + (255,)
        return (0, 0, 0, 0)
    write_png("Textures/Skin/Thumb%02d.png" % skin_id, size, size, px)


def main():
    with open(LOOKS + "Default.json") as f:
        default = json.load(f)
    with open(PAINT + ".json", "w") as f:
        json.dump({"name": "TaxiPaint", "color": "#FFFFFF"}, f)
        f.write("\n")
    for name, node in models(default).items():
        with open(LOOKS + name + ".json", "w") as f:
            json.dump(node, f, indent=1)
            f.write("\n")
    for name, s in SETTINGS.items():
        if s is None:
            continue
        with open("DataAsset/Game/Taxi/%sTaxiViewSetting.json" % name, "w") as f:
            json.dump({"passengerContainerPosY": s[0], "colliderSettings": {
                "scaleX": s[1][0], "scaleY": s[1][1], "scaleZ": s[1][2], "posX": 0, "posY": 0, "posZ": 0}}, f, indent=1)
            f.write("\n")
    rows, master, thumbs = [], [], []
    for sid, name, fn, model, price, status, cond, need in SKINS:
        paint(name, fn)
        thumbnail(sid, fn, model)
        setting = "DataAsset/Game/Taxi/DefaultTaxiViewSetting" if SETTINGS[model] is None else \
            "DataAsset/Game/Taxi/%sTaxiViewSetting" % model
        rows.append({"Id": sid, "view": LOOKS + model, "texture": "Textures/Taxi/" + name, "setting": setting})
        master.append({"id": sid, "skinName": name, "skinPrice": price, "isAdd": status == "Add",
                       "unlockCondition": cond, "needVal": need, "defaultStatus": status})
        thumbs.append({"skinId": sid, "thumbnail": "Textures/Skin/Thumb%02d" % sid})
    with open("DataAsset/Game/Taxi/TaxiViewMaster.json", "w") as f:
        f.write('{\n  "param": [\n' + ",\n".join("    " + json.dumps(r) for r in rows) + "\n  ]\n}\n")
    with open("DataAsset/Common/SkinMaster.json", "w") as f:
        f.write('{\n  "param": [\n' + ",\n".join("    " + json.dumps(r, ensure_ascii=False) for r in master) + "\n  ]\n}\n")
    with open("DataAsset/Common/SkinThumbnailMaster.json", "w") as f:
        f.write('{\n  "thumbnailParam": [\n' + ",\n".join("    " + json.dumps(r) for r in thumbs) + "\n  ]\n}\n")


if __name__ == "__main__":
    main()
