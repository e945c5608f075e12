#!/usr/bin/env python3
# Writes the passenger figure templates (Normal.json, Big.json, Decor.json here) and their animator
# controllers (Assets/Animations/Passenger/Normal.json, Big.json) from one set of dimensions.
# Figures are boxes: feet at the origin, facing +z. The seated view of a normal passenger fills
# its 1 x 1 seat and 1.3 of height (the tower's layer step), a big one its whole layer and 1.6.
# Run from this folder: ./make-passengers.py
import copy
import json

ANIMATIONS = "../../Animations/Passenger/"


def cube(name, pos, scale, mat):
    return {"name": name, "transform": {"position": pos, "scale": scale},
            "components": [{"type": "MeshFilter", "mesh": "Cube"}, {"type": "MeshRenderer", "material": mat}]}


def node(name, pos, children, components=None, active=True):
    n = {"name": name, "transform": {"position": pos}, "children": children}
    if components:
        n["components"] = components
    if not active:
        n["active"] = False
    return n


SKIN = {"name": "Skin", "color": "#F1C27D"}
HAIR = {"name": "Hair", "color": "#2B1D14"}
EYE = {"name": "Eye", "color": "#101014", "unlit": True}
TROUSERS = {"name": "Trousers", "color": "#27304A"}


def clothes(tex):
    return {"name": "Clothes", "color": "#FFFFFF", "texture": tex}


def head(y, s):
    return node("HeadPivot", [0, y, 0], [
        cube("Head", [0, 0, 0], [s, s, s], SKIN),
        cube("Hair", [0, s * 0.55, -0.04 * s], [s * 1.08, s * 0.22, s * 1.08], HAIR),
        cube("EyeL", [-0.22 * s, 0.05 * s, 0.5 * s + 0.01], [0.16 * s, 0.16 * s, 0.04], EYE),
        cube("EyeR", [0.22 * s, 0.05 * s, 0.5 * s + 0.01], [0.16 * s, 0.16 * s, 0.04], EYE),
    ])


def figure(kind, k):
    tex = "Textures/Passenger/%s_0" % kind
    arm_y = -k["arm"][1] / 2 + 0.04
    stand = node("Stand", [0, 0, 0], [
        node("Body", [0, 0, 0], [
            node("HipL", [-k["hipX"], k["hipY"], 0], [cube("Leg", [0, -k["hipY"] / 2, 0], k["leg"], TROUSERS)]),
            node("HipR", [k["hipX"], k["hipY"], 0], [cube("Leg", [0, -k["hipY"] / 2, 0], k["leg"], TROUSERS)]),
            cube("Torso", [0, k["hipY"] + k["torso"][1] / 2, 0], k["torso"], clothes(tex)),
            node("ShoulderL", [-k["shX"], k["hipY"] + k["torso"][1] - 0.05, 0], [cube("Arm", [0, arm_y, 0], k["arm"], clothes(tex))]),
            node("ShoulderR", [k["shX"], k["hipY"] + k["torso"][1] - 0.05, 0], [cube("Arm", [0, arm_y, 0], k["arm"], clothes(tex))]),
            head(k["hipY"] + k["torso"][1] + k["head"] / 2, k["head"]),
        ]),
    ], [{"type": "Animator", "controller": "Animations/Passenger/" + kind},
        {"type": "Mirth.Game.PassengerAnimationEvent"}])
    legs = k["sitLeg"]
    torso_y = legs[1] + k["sitTorso"][1] / 2
    sit = node("Sit", [0, 0, 0], [
        cube("Legs", [0, legs[1] / 2, 0.06], legs, TROUSERS),
        cube("Torso", [0, torso_y, -0.04], k["sitTorso"], clothes(tex)),
        cube("ArmL", [-k["sitShX"], torso_y, 0.0], k["sitArm"], clothes(tex)),
        cube("ArmR", [k["sitShX"], torso_y, 0.0], k["sitArm"], clothes(tex)),
        head(legs[1] + k["sitTorso"][1] + k["head"] / 2, k["head"]),
    ], active=False)
    return {
        "name": "Passenger" + kind,
        "layer": 15,
        "components": [
            {"type": "Rigidbody", "mass": 1, "isKinematic": True},
            {"type": "BoxCollider", "size": k["box"], "center": [0, k["box"][1] / 2, 0], "friction": 0.6},
            {"type": "Mirth.Game.PassengerCharacter", "views": ["/Stand", "/Sit"],
             "renderers": ["/Stand/Body/Torso", "/Stand/Body/ShoulderL/Arm", "/Stand/Body/ShoulderR/Arm",
                           "/Sit/Torso", "/Sit/ArmL", "/Sit/ArmR"],
             "animators": ["/Stand"], "rb": "/"},
        ],
        "children": [stand, sit],
    }


NORMAL = dict(hipX=0.16, hipY=0.7, leg=[0.26, 0.7, 0.3], torso=[0.7, 0.66, 0.42], shX=0.45,
              arm=[0.18, 0.6, 0.24], head=0.5,
              sitLeg=[0.78, 0.24, 0.78], sitTorso=[0.76, 0.56, 0.56], sitShX=0.47, sitArm=[0.16, 0.5, 0.26],
              box=[0.9, 1.3, 0.8])
BIG = dict(hipX=0.3, hipY=0.75, leg=[0.42, 0.75, 0.5], torso=[1.4, 0.85, 0.95], shX=0.82,
           arm=[0.26, 0.75, 0.34], head=0.62,
           sitLeg=[1.5, 0.3, 1.3], sitTorso=[1.55, 0.66, 1.1], sitShX=0.9, sitArm=[0.26, 0.62, 0.4],
           box=[1.8, 1.6, 1.4])


def key(t, v):
    return {"time": round(t, 7), "value": v}


def controller(kind, walk):
    h = walk / 2
    swing = 32 if kind == "Normal" else 24
    return {
        "name": "Passenger" + kind,
        "parameters": [{"name": "WaitAnimationRate", "type": "Float", "default": 1}],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "length": 1, "loop": True},
            # The waiting cycles run at WaitAnimationRate: some passengers stand still, some fidget.
            {"name": "Wait1", "length": 1.0, "loop": True, "speedParameter": "WaitAnimationRate", "tracks": [
                {"path": "Body", "property": "LocalPosition", "keys": [key(0, [0, 0, 0]), key(0.5, [0, 0.06, 0]), key(1.0, [0, 0, 0])]},
                {"path": "Body/ShoulderL", "property": "LocalEuler", "keys": [key(0, [0, 0, 0]), key(0.5, [0, 0, -10]), key(1.0, [0, 0, 0])]},
                {"path": "Body/ShoulderR", "property": "LocalEuler", "keys": [key(0, [0, 0, 0]), key(0.5, [0, 0, 10]), key(1.0, [0, 0, 0])]},
            ]},
            {"name": "Wait2", "length": 2.0, "loop": True, "speedParameter": "WaitAnimationRate", "tracks": [
                {"path": "Body/HeadPivot", "property": "LocalEuler", "keys": [key(0, [0, 0, 0]), key(0.5, [0, 30, 0]), key(1.0, [0, 0, 0]), key(1.5, [0, -30, 0]), key(2.0, [0, 0, 0])]},
                {"path": "Body/ShoulderR", "property": "LocalEuler", "keys": [key(0, [0, 0, 0]), key(0.7, [-150, 0, 0]), key(1.3, [-150, 0, 0]), key(2.0, [0, 0, 0])]},
            ]},
            # One step per cycle; the event at its start lets the body move (PassengerAnimationEvent).
            {"name": "Walk1", "length": walk, "loop": True,
             "events": [{"time": 0, "function": "ActivateMoveMotion"}],
             "tracks": [
                {"path": "Body/HipL", "property": "LocalEuler", "keys": [key(0, [swing, 0, 0]), key(h, [-swing, 0, 0]), key(walk, [swing, 0, 0])]},
                {"path": "Body/HipR", "property": "LocalEuler", "keys": [key(0, [-swing, 0, 0]), key(h, [swing, 0, 0]), key(walk, [-swing, 0, 0])]},
                {"path": "Body/ShoulderL", "property": "LocalEuler", "keys": [key(0, [-swing, 0, 0]), key(h, [swing, 0, 0]), key(walk, [-swing, 0, 0])]},
                {"path": "Body/ShoulderR", "property": "LocalEuler", "keys": [key(0, [swing, 0, 0]), key(h, [-swing, 0, 0]), key(walk, [swing, 0, 0])]},
                {"path": "Body", "property": "LocalPosition", "keys": [key(0, [0, 0, 0]), key(h / 2, [0, 0.06, 0]), key(h, [0, 0, 0]), key(h * 1.5, [0, 0.06, 0]), key(walk, [0, 0, 0])]},
            ]},
        ],
    }


def decor(normal):
    # A passer-by: the standing view only, short sleeves, dressed by RandomPassenger.
    stand = copy.deepcopy(normal["children"][0])
    stand["components"] = [c for c in stand["components"] if c["type"] == "Animator"]
    stand["components"].append({"type": "Mirth.Game.RandomPassenger", "textures": "DataAsset/Game/DecorPassengerTextures",
                                "renderer": "Body/Torso", "animator": ".", "animationType": "Random"})

    def walk(n):
        for c in n.get("components", []):
            if c["type"] == "MeshRenderer" and n["name"] == "Arm":
                c["material"] = dict(SKIN)
            if c["type"] == "MeshRenderer" and n["name"] == "Torso":
                c["material"] = {"name": "Clothes", "color": "#FFFFFF"}
        for ch in n.get("children", []):
            walk(ch)
    walk(stand)
    return {"name": "DecorPassenger", "children": [stand]}


def dump(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


normal = figure("Normal", NORMAL)
dump("Normal.json", normal)
dump("Big.json", figure("Big", BIG))
dump("Decor.json", decor(normal))
dump(ANIMATIONS + "Normal.json", controller("Normal", 0.4666667))
dump(ANIMATIONS + "Big.json", controller("Big", 0.3166667))
