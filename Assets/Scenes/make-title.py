#!/usr/bin/env python3
# Makes the title scene (Scenes/Title.json), the shop item template (Templates/UI/SkinItem.json),
# the painter's clips (Animations/Title/Painter.json) and their textures: the digit and label
# boards (Textures/Title) and the shop's sprites (Textures/UI/Skin).
# Run from the Assets folder: Scenes/make-title.py
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../Tools/TemplateGen"))
from pngwrite import write_png  # noqa: E402

FONT = {  # 5 x 7 pixel glyphs
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
}


def cover(d):
    return max(0.0, min(1.0, 0.5 - d))


def round_rect_sd(x, y, w, h, r):
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def glyph_board(path, text, lit, cell=8, pad=6):
    # lit dots on a dark board, like a station's display
    cols = len(text) * 6 - 1
    w, h = cols * cell + 2 * pad, 7 * cell + 2 * pad
    def px(x, y):
        gx, gy = int((x - pad) // cell), int((y - pad) // cell)
        if 0 <= gy < 7 and 0 <= gx < cols and gx % 6 != 5:
            ch = text[gx // 6]
            on = FONT[ch][gy][gx % 6] == "1"
            cx, cy = pad + (gx + 0.5) * cell, pad + (gy + 0.5) * cell
            d = math.hypot(x - cx, y - cy) - cell * 0.42
            a = cover(d * 1.5)
            base = (28, 26, 24)
            col = lit if on else (48, 44, 40)
            return tuple(b + (c - b) * a for b, c in zip(base, col)) + (255,)
        return (28, 26, 24, 255)
    write_png(path, w, h, px)


def textures():
    for d in "0123456789":
        glyph_board("Textures/Title/Digit%s.png" % d, d, (255, 214, 60))
    glyph_board("Textures/Title/LabelBest.png", "BEST", (255, 120, 60))
    glyph_board("Textures/Title/LabelCoin.png", "COIN", (255, 214, 60))
    W, H = 260, 320
    write_png("Textures/UI/Skin/ItemBg.png", W, H, lambda x, y: (255, 255, 255, 255 * cover(round_rect_sd(x, y, W, H, 24))))
    def set_bg(x, y):
        outer = cover(round_rect_sd(x, y, W, H, 24))
        inner = cover(round_rect_sd(x - 8, y - 8, W - 16, H - 16, 18))
        r, g, b = (255, 196, 30) if inner < 1 else (255, 248, 220)
        r, g, b = [c1 * (1 - inner) + c2 * inner for c1, c2 in zip((255, 190, 20), (255, 247, 215))]
        return (r, g, b, 255 * outer)
    write_png("Textures/UI/Skin/ItemBgSet.png", W, H, set_bg)
    def add(x, y):  # a film-like badge with a play triangle
        body = cover(round_rect_sd(x, y, 120, 84, 18))
        tx, ty = x - 46, y - 22
        tri = max(-tx, abs(ty - 20) * 1.2 + tx - 34)
        play = cover(tri)
        r, g, b = 40, 170, 90
        r, g, b = [c * (1 - play) + 255 * play for c in (r, g, b)]
        return (r, g, b, 255 * body)
    write_png("Textures/UI/Skin/Add.png", 120, 84, add)
    def lock(x, y):  # a padlock
        body = cover(round_rect_sd(x - 10, y - 40, 76, 56, 10))
        ring = abs(math.hypot(x - 48, y - 40) - 22) - 6
        shackle = cover(ring) if y < 44 else 0.0
        hole = cover(math.hypot(x - 48, y - 64) - 6)
        a = max(body, shackle)
        c = 90 * (1 - hole) + 30 * hole if body > 0 else 90
        return (c, c, c + 10, 255 * a)
    write_png("Textures/UI/Skin/Lock.png", 96, 100, lock)


# ---- the painter's clips ----

def key(t, v):
    return {"time": t, "value": v}


def painter_clips():
    stroke = []
    for i in range(4):
        t = 0.4 + i * 0.5
        stroke += [key(t, [-40, 0, 0]), key(t + 0.25, [-120, 0, 0])]
    clips = {
        "name": "Painter",
        "defaultState": "Wait1",
        "states": [
            {"name": "Wait1", "length": 2.0, "loop": True, "tracks": [
                {"path": "Body", "property": "LocalPosition", "keys": [key(0, [0, 0, 0]), key(1.0, [0, 0.05, 0]), key(2.0, [0, 0, 0])]},
                {"path": "Body/ArmR", "property": "LocalEuler", "keys": [key(0, [-10, 0, 0]), key(1.0, [-16, 0, 0]), key(2.0, [-10, 0, 0])]}]},
            {"name": "Wait2", "length": 2.4, "loop": True, "tracks": [
                {"path": "Body/Head", "property": "LocalEuler", "keys": [key(0, [0, 0, 0]), key(0.6, [0, -35, 0]), key(1.4, [0, 30, 0]), key(2.4, [0, 0, 0])]},
                {"path": "Body/ArmR", "property": "LocalEuler", "keys": [key(0, [-10, 0, 0]), key(1.2, [-30, 0, 8]), key(2.4, [-10, 0, 0])]}]},
            {"name": "Paint1", "length": 2.6, "loop": False, "tracks": [
                {"path": "Body", "property": "LocalPosition", "keys": [key(0, [0, 0, 0]), key(0.35, [0, 0, 0.45]), key(2.25, [0, 0, 0.45]), key(2.6, [0, 0, 0])]},
                {"path": "Body/ArmR", "property": "LocalEuler", "keys": [key(0, [-10, 0, 0])] + stroke + [key(2.6, [-10, 0, 0])]},
                {"path": "Body/ArmR/Roller/Splash", "property": "Active", "keys": [key(0, 0), key(1.3, 1), key(1.6, 0)]}],
             "events": [{"time": 1.3, "function": "AnimationEventFunc"}]},
        ],
    }
    with open("Animations/Title/Painter.json", "w") as f:
        json.dump(clips, f, indent=1)
        f.write("\n")


# ---- the scene ----

def mat(name, color, **extra):
    m = {"name": name, "color": color}
    m.update(extra)
    return m


def box(name, pos, scale, material, rot=None, mesh="Cube", children=None, active=True):
    t = {"position": pos, "scale": scale}
    if rot:
        t["rotation"] = rot
    n = {"name": name, "transform": t,
         "components": [{"type": "MeshFilter", "mesh": mesh}, {"type": "MeshRenderer", "material": material}]}
    if children:
        n["children"] = children
    if not active:
        n["active"] = False
    return n


def group(name, pos, children, rot=None, components=None):
    t = {"position": pos}
    if rot:
        t["rotation"] = rot
    n = {"name": name, "transform": t, "children": children}
    if components:
        n["components"] = components
    return n


def digit_board(name, label, digits, pos):
    w = 0.62
    quads = []
    # digit k shows the place 10^k: units on the right
    for k in range(digits):
        x = (digits - 1) / 2.0 * w - k * w
        quads.append(box("Digit%d" % k, [x, -0.25, -0.08], [w * 0.92, 0.8, 1],
                         mat("Digit", "#FFFFFF", texture="Textures/Title/Digit0", unlit=True), mesh="Quad"))
    width = digits * w + 0.5
    return group(name, pos, [
        box("Back", [0, 0, 0.05], [width, 1.75, 0.12], mat("BoardFrame", "#3B2F2A")),
        box("Label", [0, 0.55, -0.08], [1.9, 0.5, 1], mat("Label", "#FFFFFF", texture=label, unlit=True), mesh="Quad"),
        box("PostL", [-width / 2 + 0.2, -1.9, 0.1], [0.12, 2.2, 0.12], mat("Post", "#5A5F66")),
        box("PostR", [width / 2 - 0.2, -1.9, 0.1], [0.12, 2.2, 0.12], mat("Post", "#5A5F66")),
    ] + quads)


WHEELS = [box("Wheel" + n, [x, -0.4, z], [0.8, 0.15, 0.8], mat("Tyre", "#151515"), rot=[0, 0, 90], mesh="Cylinder")
          for n, x, z in (("FL", -0.85, 1.15), ("FR", 0.85, 1.15), ("RL", -0.85, -1.15), ("RR", 0.85, -1.15))]


def painter():
    overalls, skin, shirt = mat("Overalls", "#2F5FA8"), mat("Skin", "#F1C27D"), mat("Shirt", "#F4F1E8")
    splash = box("Splash", [0, 0, 0.3], [0.5, 0.5, 0.5], mat("Splash", "#FFD23F", emission="#3A2A00"), mesh="Sphere", active=False)
    roller = group("Roller", [0, -0.85, 0.15], [
        box("Handle", [0, 0.1, 0], [0.05, 0.4, 0.05], mat("Handle", "#7A5230")),
        box("Head", [0, -0.12, 0], [0.16, 0.45, 0.16], mat("RollerHead", "#FFFFFF"), rot=[0, 0, 90], mesh="Cylinder"),
        splash])
    arm = group("ArmR", [0.38, 1.45, 0], [box("Sleeve", [0, -0.35, 0], [0.18, 0.7, 0.18], shirt), roller], rot=[-10, 0, 0])
    body = group("Body", [0, 0, 0], [
        box("LegL", [-0.14, 0.45, 0], [0.2, 0.9, 0.22], overalls),
        box("LegR", [0.14, 0.45, 0], [0.2, 0.9, 0.22], overalls),
        box("Torso", [0, 1.2, 0], [0.58, 0.7, 0.32], overalls),
        box("Chest", [0, 1.42, -0.01], [0.6, 0.3, 0.3], shirt),
        box("ArmL", [-0.38, 1.15, 0], [0.18, 0.7, 0.18], shirt),
        group("Head", [0, 1.8, 0], [
            box("Face", [0, 0, 0], [0.42, 0.42, 0.42], skin, mesh="Sphere"),
            box("Cap", [0, 0.17, 0], [0.46, 0.08, 0.46], mat("Cap", "#E23D28"), mesh="Cylinder"),
            box("Brim", [0, 0.14, 0.22], [0.32, 0.04, 0.2], mat("Cap", "#E23D28"))]),
        arm])
    return group("Painter", [-2.3, 0, 0.6], [body], rot=[0, 105, 0], components=[
        {"type": "Mirth.Common.AnimationEventMediator"},
        {"type": "Mirth.Title.TitleHumanCharacter", "animatorController": "Animations/Title/Painter", "eventMediator": "/Painter"}])


def street():
    facade = mat("Facade", "#FFFFFF", texture="Textures/Map/Facade", textureScale=[2, 3])
    buildings = []
    for i, (x, h, col) in enumerate(((-9, 9, "#E9D8C4"), (-4.5, 12, "#CFE0E8"), (0.5, 8, "#F2C9B7"), (5.5, 11, "#D8E6C8"), (10, 7, "#E6D3EA"))):
        buildings.append(box("Building%d" % i, [x, h / 2, 11], [4.6, h, 5], mat("Building%d" % i, col, texture="Textures/Map/Facade", textureScale=[2, h / 3])))
    return group("Street", [0, 0, 0], [
        box("Ground", [0, -0.05, 0], [60, 0.1, 60], mat("Asphalt", "#4A4D52")),
        box("Sidewalk", [0, 0.06, 4.2], [60, 0.12, 5], mat("Pavement", "#FFFFFF", texture="Textures/Map/Pavement", textureScale=[20, 2])),
        box("Curb", [0, 0.08, 1.65], [60, 0.16, 0.2], mat("Curb", "#C9C9C2")),
        box("LaneLine", [0, 0.005, -3], [60, 0.01, 0.18], mat("Line", "#F2F2F2")),
    ] + buildings)


def canvas():
    def rect(**kw):
        r = {"type": "RectTransform"}
        r.update(kw)
        return r
    def text(t, size, color="#FFFFFF", align="MiddleCenter"):
        return {"type": "Text", "text": t, "fontSize": size, "alignment": align, "horizontalOverflow": "Overflow", "color": color}
    def named(textName):
        return {"type": "QK.Text.TextHelper", "textName": textName}
    def button(name, pos, size, label, color, label_size, textName):
        return {"name": name, "components": [
            rect(anchorMin=[0.5, 0], anchorMax=[0.5, 0], anchoredPosition=pos, sizeDelta=size),
            {"type": "Image", "sprite": "Textures/UI/Game/RoundButton", "color": color},
            {"type": "Button", "transition": "None"},
            {"type": "Mirth.Common.ButtonView", "buttonImg": ".", "normalSprite": "Textures/UI/Game/RoundButton",
             "pointDownSprite": "Textures/UI/Game/RoundButtonDown"}],
            "children": [{"name": "Label", "components": [rect(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0], anchoredPosition=[0, 4]),
                                                       text(label, label_size, "#3A2A10"), named(textName)]}]}
    title_contents = {"name": "TitleContents", "components": [rect(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])],
                      "children": [
                          {"name": "LogoShadow", "components": [rect(anchorMin=[0.5, 1], anchorMax=[0.5, 1], anchoredPosition=[6, -176], sizeDelta=[700, 160]),
                                                                text("TAXI", 170, "#3A2A10")]},
                          {"name": "Logo", "components": [rect(anchorMin=[0.5, 1], anchorMax=[0.5, 1], anchoredPosition=[0, -170], sizeDelta=[700, 160]),
                                                          text("TAXI", 170, "#FFD23F")]},
                          {"name": "LogoSub", "components": [rect(anchorMin=[0.5, 1], anchorMax=[0.5, 1], anchoredPosition=[0, -285], sizeDelta=[700, 60]),
                                                             text("タクシーでお客さんを運ぼう", 36, "#3A2A10"), named("Title.Lead")]},
                          button("EndlessButton", [0, 260], [480, 150], "スタート", "#FFD23F", 64, "Title.Start"),
                          button("SkinButton", [0, 100], [320, 110], "スキン", "#9FE0FF", 48, "Title.Skin"),
                      ]}
    version = {"name": "VersionText", "active": False, "components": [
        rect(anchorMin=[1, 0], anchorMax=[1, 0], pivot=[1, 0], anchoredPosition=[-16, 12], sizeDelta=[400, 40]),
        text("", 24, "#FFFFFF", "LowerRight")]}
    shop = {"name": "SkinUI", "active": False, "components": [
        rect(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
        {"type": "Image", "color": {"r": 0.1, "g": 0.12, "b": 0.2, "a": 0.92}},
        {"type": "Mirth.Skin.SkinUI", "itemTemplate": "Templates/UI/SkinItem", "scrollRect": "Scroll",
         "content": "Scroll/Viewport/Content", "backButton": "BackButton", "dialog": "/TitleCanvas/PaymentPopup",
         "thumbnailMaster": "DataAsset/Common/SkinThumbnailMaster", "rewardedVideo": "/Advertisement", "itemSpacing": [290, 350], "itemOrigin": [150, 170], "rows": 2}],
        "children": [
            {"name": "Header", "components": [rect(anchorMin=[0.5, 1], anchorMax=[0.5, 1], anchoredPosition=[0, -170], sizeDelta=[700, 100]),
                                              text("スキン", 72, "#FFD23F"), named("Skin.Header")]},
            {"name": "Hint", "components": [rect(anchorMin=[0.5, 1], anchorMax=[0.5, 1], anchoredPosition=[0, -250], sizeDelta=[700, 50]),
                                            text("タップしてタクシーの見た目を変えよう", 30, "#FFFFFF"), named("Skin.Hint")]},
            {"name": "Scroll", "components": [rect(anchorMin=[0, 0.5], anchorMax=[1, 0.5], anchoredPosition=[0, 20], sizeDelta=[0, 720]),
                                              {"type": "ScrollView", "content": "Viewport/Content", "viewport": "Viewport",
                                               "horizontal": True, "vertical": False}],
             "children": [{"name": "Viewport", "components": [rect(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-40, 0]),
                                                              {"type": "Image", "color": {"r": 1, "g": 1, "b": 1, "a": 0.06}},
                                                              {"type": "RectMask"}],
                           "children": [{"name": "Content", "components": [
                               rect(anchorMin=[0, 0], anchorMax=[0, 1], pivot=[0, 0.5], sizeDelta=[710, 0])]}]}]},
            button("BackButton", [0, 150], [320, 110], "もどる", "#FFFFFF", 48, "Skin.Back"),
        ]}
    return {"name": "TitleCanvas", "components": [
        {"type": "Canvas", "scaleMode": "ScaleWithScreenSize", "referenceResolution": [750, 1334], "matchWidthOrHeight": 0},
        rect(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
        {"type": "Mirth.Title.TitleUI", "titleContents": "TitleContents", "endlessButton": "TitleContents/EndlessButton",
         "skinButton": "TitleContents/SkinButton"}],
        "children": [title_contents, version, shop, {"template": "Templates/UI/PopupPayment", "name": "PaymentPopup"}]}


def item_template():
    def rect(**kw):
        r = {"type": "RectTransform"}
        r.update(kw)
        return r
    def text(t, size, color="#3A2A10"):
        return {"type": "Text", "text": t, "fontSize": size, "alignment": "MiddleCenter", "horizontalOverflow": "Overflow", "color": color}
    item = {"name": "SkinUIItem", "components": [
        rect(sizeDelta=[260, 320]),
        {"type": "Image", "sprite": "Textures/UI/Skin/ItemBg"},
        {"type": "Button", "transition": "ColorTint", "colors": {"normalColor": "#FFFFFF", "pressedColor": "#D8D8D8", "disabledColor": "#FFFFFF"}},
        {"type": "Mirth.Skin.SkinUIItem", "thumbnail": "Thumbnail", "button": ".", "itemBg": ".",
         "coinContents": "CoinContents", "coinText": "CoinContents/Value", "statusText": "StatusText",
         "needValContents": "NeedValContents", "needValText": "NeedValContents/Value",
         "translucentCover": "TranslucentCover", "otherImg": "OtherImg",
         "setBgSprite": "Textures/UI/Skin/ItemBgSet", "unSetBgSprite": "Textures/UI/Skin/ItemBg",
         "addSprite": "Textures/UI/Skin/Add", "lockSprite": "Textures/UI/Skin/Lock"}],
        "children": [
            {"name": "Thumbnail", "components": [rect(anchoredPosition=[0, 40], sizeDelta=[220, 220]), {"type": "Image", "preserveAspect": True}]},
            {"name": "StatusText", "components": [rect(anchoredPosition=[0, -118], sizeDelta=[220, 60]), text("Set", 44)]},
            {"name": "CoinContents", "active": False, "components": [rect(anchoredPosition=[0, -80], sizeDelta=[220, 50])],
             "children": [
                 {"name": "Icon", "components": [rect(anchoredPosition=[-60, 0], sizeDelta=[44, 44]), {"type": "Image", "sprite": "Textures/UI/Game/Coin"}]},
                 {"name": "Value", "components": [rect(anchoredPosition=[20, 0], sizeDelta=[120, 50]), text("0", 38, "#B86A00")]}]},
            {"name": "TranslucentCover", "active": False, "components": [rect(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                                                        {"type": "Image", "color": {"r": 0, "g": 0, "b": 0, "a": 0.45}, "raycastTarget": False}]},
            {"name": "OtherImg", "active": False, "components": [rect(anchoredPosition=[0, 40], sizeDelta=[96, 100]), {"type": "Image", "raycastTarget": False}]},
            {"name": "NeedValContents", "active": False, "components": [rect(anchoredPosition=[0, -110], sizeDelta=[240, 70])],
             "children": [
                 {"name": "Label", "components": [rect(anchoredPosition=[-50, 0], sizeDelta=[120, 60]), text("あと", 34, "#FFFFFF"), {"type": "QK.Text.TextHelper", "textName": "Skin.Remaining"}]},
                 {"name": "Value", "components": [rect(anchoredPosition=[40, 0], sizeDelta=[120, 60]), text("0", 44, "#FFD23F")]}]},
        ]}
    with open("Templates/UI/SkinItem.json", "w") as f:
        json.dump(item, f, indent=1, ensure_ascii=False)
        f.write("\n")


def scene():
    taxi = group("TitleTaxi", [0.6, 0.8, 0.4], WHEELS, rot=[0, 118, 0], components=[
        {"type": "Mirth.Skin.TaxiViewChangeManager"},
        {"type": "Mirth.Title.TitleTaxi", "viewChanger": "/TitleTaxi"}])
    view = {"name": "TitleViewManager", "components": [
        {"type": "Mirth.Title.TitleViewManager",
         "textures": ["Textures/Title/Digit%d" % d for d in range(10)],
         "highScores": ["/BestBoard/Digit%d" % k for k in range(3)],
         "coins": ["/CoinBoard/Digit%d" % k for k in range(6)],
         "taxi": "/TitleTaxi", "paintMan": "/Painter"}]}
    objects = [
        {"name": "TitleScene", "components": [
            {"type": "Mirth.Title.TitleScene", "versionText": "/TitleCanvas/VersionText", "titleUi": "/TitleCanvas",
             "skinUi": "/TitleCanvas/SkinUI", "viewManager": "/TitleViewManager"}]},
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 6.6, -15.5], "rotation": [17, 0, 0]},
         "components": [{"type": "Camera", "fieldOfView": 52, "nearClipPlane": 0.3, "farClipPlane": 200, "backgroundColor": "#9EC7EB"}]},
        {"name": "Directional Light", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light", "lightType": "Directional"}]},
        street(),
        digit_board("BestBoard", "Textures/Title/LabelBest", 3, [-2.9, 4.6, 5.2]),
        digit_board("CoinBoard", "Textures/Title/LabelCoin", 6, [2.4, 4.6, 5.2]),
        taxi,
        painter(),
        view,
        {"name": "Advertisement", "components": [{"type": "Mirth.Title.RewardedVideoAdvertisement"}]},
        canvas(),
    ]
    with open("Scenes/Title.json", "w") as f:
        json.dump({"objects": objects}, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    textures()
    painter_clips()
    item_template()
    scene()
