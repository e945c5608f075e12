/*
 * Turns a Layout, a character grid with points, lanes and areas, into the JSON tree of a map
 * template and prints such a tree as text. BuildCity first lets BuildPanels lay the road grid with
 * the game's own MapScript, then adds the triggers, route points, traffic and scenery around it.
 * Nodes refer to each other by paths such as "/Route/CheckPoint0", so a node's name, its parent
 * and the path strings must change together. One Rng runs through all the scenery in a fixed
 * order, so adding or dropping a draw changes everything placed after it.
 */
#include "Tools/MapScript/CityBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Engine/Core/Runtime.h"
#include "Engine/Templates/Templates.h"
#include "Game/Camera/CameraController.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Map/MapScript.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Run/GameSceneEnums.h"
#include "Tools/MapScript/Textures.h"

namespace Mirth::Tools {

using json = nlohmann::ordered_json;
using Game::PhysicsLayers;
using Game::GameSceneTagList;

namespace {

// Must equal the map tool's yokoLength, which BuildPanels checks. Being odd, it puts the middle
// column, 10, at x = 0.
constexpr int kCols = 21;
constexpr float kCell = 3.0f;
// How far before an avenue's centre a lane's stop line lies, and where the lane begins.
constexpr float kFirstStopLineBack = 17.0f, kStopLineBack = 9.0f;
// 17 + 10 = 27 units: with the outermost avenue at x = 9, the lane ends at x = 36.
constexpr float kLaneEndBeyondAvenue = kFirstStopLineBack + 10.0f;

int Rows(const Layout& l) { return static_cast<int>(l.grid.size()); }
// Centre of column j: 0 gives -30, 10 gives 0 and 20 gives 30.
float CellX(int j) { return -static_cast<float>(kCols / 2) * kCell + kCell * static_cast<float>(j); }
// Row 0 is the far row, at the grid's top, and z falls as i grows, so row 2 lies 6 units nearer
// than row 0.
float CellZ(const Layout& l, int i) { return GridTop(l) - kCell * static_cast<float>(i); }

// Deterministic scenery draws (the layout's seed; independent of the engine's streams).
struct Rng {
    // The xorshift state must not be zero, since it could then never change. The + 1 gives seed 0
    // a usable start.
    std::uint64_t s;
    explicit Rng(unsigned seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // One xorshift step; the lowest 11 bits of the state are left out of the result.
    std::uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    // Uses one draw and divides the range into 100000 steps: for 4 to 8, a remainder of 50000
    // gives 6. The lower end can come up; the upper end is not aimed at.
    float Range(float a, float b) { return a + (b - a) * static_cast<float>(Next() % 100000) / 100000.0f; }
    // A whole number from 0 to n - 1; n must be above 0, as it is the divisor.
    int Int(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// Rounds to thousandths. A value such as -0.0001 rounds to minus zero, which compares equal to 0
// and is replaced by plain 0.
float Round3(float v) {
    float r = std::round(v * 1000.0f) / 1000.0f;
    return r == 0.0f ? 0.0f : r;  // no "-0"
}
json Vec(float x, float y, float z) { return json::array({Round3(x), Round3(y), Round3(z)}); }

// ordered_json keeps keys in the order they were added, so the name comes first in the printed
// node.
json Node(const std::string& name) {
    json n;
    n["name"] = name;
    return n;
}
// Indexing creates "transform" on first use, so position, rotation and scale can be set in any
// order, and those not set are not written at all.
json& Transform(json& n, float x, float y, float z) {
    n["transform"]["position"] = Vec(x, y, z);
    return n;
}
void Rotation(json& n, float x, float y, float z) { n["transform"]["rotation"] = Vec(x, y, z); }
void Scale(json& n, float x, float y, float z) { n["transform"]["scale"] = Vec(x, y, z); }
// push_back on a key that does not exist yet turns the new null into an array, so a node gets
// "components" or "children" only when it has one.
void AddComponent(json& n, json c) { n["components"].push_back(std::move(c)); }
void AddChild(json& n, json c) { n["children"].push_back(std::move(c)); }

// Six digits with leading zeros, so 0x00FF00 becomes "#00FF00". The mask drops anything above 24
// bits.
std::string Hex(unsigned rgb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFF);
    return buf;
}

json Material(const std::string& name, unsigned rgb) {
    json m;
    m["name"] = name;
    m["color"] = Hex(rgb);
    return m;
}

// A primitive mesh object.
json Mesh(const std::string& name, const char* mesh, json material) {
    // The material may be an object made by Material or the path of a material asset as a string;
    // both are stored as given.
    json n = Node(name);
    AddComponent(n, {{"type", "MeshFilter"}, {"mesh", mesh}});
    AddComponent(n, {{"type", "MeshRenderer"}, {"material", std::move(material)}});
    return n;
}

json Trigger(const std::string& name, const std::string& tag, int layer, float x, float y, float z, float sx, float sy,
             float sz) {
    // The sizes are full extents around the node's position, not half extents. "Untagged" stands
    // for no tag and writes no key.
    json n = Node(name);
    if (tag != "Untagged") n["tag"] = tag;
    n["layer"] = layer;
    Transform(n, x, y, z);
    AddComponent(n, {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec(sx, sy, sz)}});
    return n;
}

json Point(const std::string& name, float x, float z) {
    json n = Node(name);
    Transform(n, x, 0.0f, z);
    return n;
}

// ---- the panel grid, laid out by MapScript ----

struct CellKind {
    int material;       // index into MapPanels.materials
    char along;         // the texture's v axis along 'z' or 'x'
    char lineSide;      // for RoadLine: which edge the line sits on: 'W' -x, 'E' +x, 'N' +z, 'S' -z; 0 none
};

// Maps a layout character to a panel material and the direction of its texture. '#' and 'p' share
// material 4, so the ground under a building looks like the 'p' cells beside it, and an unknown
// character gets the same.
CellKind KindOf(char c) {
    using Game::RoadType;
    switch (c) {
        case '#': case 'p': return {4, 'z', 0};
        case 'g': return {5, 'z', 0};
        case '.': return {static_cast<int>(RoadType::Plain), 'z', 0};
        case '|': return {static_cast<int>(RoadType::Dotted), 'z', 0};
        case '-': return {static_cast<int>(RoadType::Dotted), 'x', 0};
        case '[': return {static_cast<int>(RoadType::Line), 'z', 'W'};
        case ']': return {static_cast<int>(RoadType::Line), 'z', 'E'};
        case '^': return {static_cast<int>(RoadType::Line), 'x', 'N'};
        case 'v': return {static_cast<int>(RoadType::Line), 'x', 'S'};
        case 'z': return {static_cast<int>(RoadType::Stripe), 'z', 0};
        case 'x': return {static_cast<int>(RoadType::Stripe), 'x', 0};
        default: return {4, 'z', 0};
    }
}

// North is +z, where row 0 lies. The default branch serves 'S'; callers ask only when a line side
// is set.
Engine::Vector3 Dir(char side) {
    switch (side) {
        case 'W': return {-1, 0, 0};
        case 'E': return {1, 0, 0};
        case 'N': return {0, 0, 1};
        default: return {0, 0, -1};
    }
}

// How many quarter turns (MapScript.Rotate) put the texture's axes where the cell wants them:
// measured on the model itself, so it holds whatever way the panel template is oriented.
int TurnsFor(const CellKind& k, Engine::Transform* model) {
    int best = 0;
    float bestScore = -1e9f;
    const Engine::Quaternion start = model->localRotation();
    for (int turns = 0; turns < 4; ++turns) {
        // Multiplying on the right turns the model about its own forward axis, one quarter at a
        // time, from the rotation it has now.
        Engine::Quaternion q = start;
        for (int t = 0; t < turns; ++t) q = q * Engine::AngleAxis(90.0f, Engine::Vec3::forward);
        Engine::Vector3 v = q * Engine::Vector3(0, 1, 0);
        Engine::Vector3 u = q * Engine::Vector3(1, 0, 0);
        // The right axis scores 1 and the wrong one 0; the line side then adds 1, 0 or -1. For '['
        // the wanted turn reaches 1 + 1 = 2, while the half turn away from it gets 1 - 1 = 0.
        float score = k.along == 'z' ? std::fabs(v.z) : std::fabs(v.x);
        // The line is drawn at the texture's low-u edge.
        if (k.lineSide) score += glm::dot(-u, Dir(k.lineSide));
        else score += 0.01f * (u.x + u.z);  // a stable pick among equals
        // The margin keeps rounding noise from deciding, so among equal scores the smallest number
        // of turns wins.
        if (score > bestScore + 1e-4f) bestScore = score, best = turns;
    }
    return best;
}

// Lays the grid in a temporary engine runtime and copies the result into panelsNode. Only plain
// JSON values leave the function. On false, a reason has been added to `errors`.
bool BuildPanels(const Layout& layout, json& panelsNode, std::vector<std::string>& errors) {
    Engine::Runtime rt;
    Game::RegisterMapComponents();
    Mirth::Game::RegisterTrafficComponents();
    std::string error;
    Engine::GameObject* tool = Engine::Templates::Instantiate("Templates/Map/MapTool", nullptr, &error);
    if (!tool) {
        errors.push_back("cannot make the map tool: " + error);
        return false;
    }
    auto* script = tool->GetComponent<Game::MapScript>();
    // The loops below index the tool's panels with kCols, so another column count would leave
    // cells out or reach past the end of a row.
    if (!script || script->yokoLength != kCols) {
        errors.push_back("Templates/Map/MapTool needs a MapScript of 21 columns");
        return false;
    }
    // As a designer would: set the tool's row count to the layout's, then lay the grid out.
    const int rows = Rows(layout);
    script->tateLength = rows;
    script->GenerateMap();
    // The walk compares with the cursor's present place instead of assuming where the reset puts
    // it. At the start of each new row it steps back from column 20 to column 0.
    script->CursorReset();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < kCols; ++j) {
            // Walk the cursor there the way a designer would.
            while (script->cursorYoko < j) script->Move(Game::MapScript::Direction::Right);
            while (script->cursorYoko > j) script->Move(Game::MapScript::Direction::Left);
            while (script->cursorTate < i) script->Move(Game::MapScript::Direction::Up);
            while (script->cursorTate > i) script->Move(Game::MapScript::Direction::Down);
            auto* panel = script->CursorPanel();
            auto* ps = panel ? panel->GetComponent<Game::MapPanelScript>() : nullptr;
            if (!ps || !ps->model) {
                errors.push_back("panel " + std::to_string(i) + "," + std::to_string(j) + " has no MapPanelScript model");
                return false;
            }
            CellKind k = KindOf(layout.grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
            // Materials up to RoadType::Line go through the tool's own command at the cursor;
            // higher indexes are set straight on the panel.
            if (k.material <= static_cast<int>(Game::RoadType::Line))
                script->ChangeMaterial(static_cast<Game::RoadType>(k.material));
            else
                ps->ChangeMaterialIndex(k.material);
            // TurnsFor runs once, as the loop's start value. It measures the unturned model, so it
            // must not be asked again between the turns.
            for (int t = TurnsFor(k, ps->model); t > 0; --t) script->Rotate();
        }
    }
    // Save the grid: one node per panel, as the tool left it, moved along z so that the far row
    // lies at the layout's gridtop (the tool centres the grid on z = 0).
    const float shiftZ = GridTop(layout) - static_cast<float>(rows / 2) * kCell;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < kCols; ++j) {
            Engine::GameObject* panel = script->panels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            auto* ps = panel->GetComponent<Game::MapPanelScript>();
            Engine::Vector3 p = panel->transform()->localPosition();
            // The turns made by Rotate are read from the model child, which is why rotation and
            // scale are saved on "Model" and the position on the panel.
            Engine::Vector3 e = ps->model->localEulerAngles();
            Engine::Vector3 s = ps->model->localScale();
            json n = Node(panel->name());
            // With 41 rows the tool's far row lies at 20 * 3 = 60. For a grid top of 90, shiftZ is
            // 30, which moves that row to 90 and all the others with it.
            Transform(n, p.x, p.y, p.z + shiftZ);
            AddComponent(n, {{"type", "Mirth.Game.MapPanelScript"},
                             {"panels", "DataAsset/Map/MapPanels"},
                             {"model", "Model"},
                             {"material", ps->materialIndex}});
            json model = Node("Model");
            Rotation(model, e.x, e.y, e.z);
            Scale(model, s.x, s.y, s.z);
            AddComponent(model, {{"type", "MeshFilter"}, {"mesh", "Quad"}});
            // The renderer names no material; what is saved is the panel's index into
            // DataAsset/Map/MapPanels.
            AddComponent(model, {{"type", "MeshRenderer"}, {"material", nullptr}});
            AddChild(n, std::move(model));
            AddChild(panelsNode, std::move(n));
        }
    }
    return true;
}

// ---- scenery ----

const unsigned kBuildingColours[] = {0xD9CBB0, 0xB8C4CC, 0xE3B88F, 0xA7B8A0, 0xC9A6A0,
                                     0x9FA9BF, 0xE6DCC8, 0xBFAF9B, 0x8FA3B0, 0xD8C2D4};

// i0 is the far row and so has the higher z. A footprint's low edge z0 therefore comes from i1.
struct Rect {
    int i0, j0, i1, j1;  // inclusive cells
};

// Splits the building cells into rectangles (row-major greedy).
std::vector<Rect> BlockRects(const std::vector<std::string>& grid) {
    const int rows = static_cast<int>(grid.size());
    std::vector<std::vector<bool>> used(static_cast<std::size_t>(rows), std::vector<bool>(kCols, false));
    std::vector<Rect> out;
    auto free = [&](int i, int j) { return grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == '#' && !used[i][j]; };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < kCols; ++j) {
            if (!free(i, j)) continue;
            // The rectangle first grows to the right as far as it can and only then downwards.
            // With "###" above "#..", the first rectangle is the whole top row and the single cell
            // below becomes a second one.
            int j1 = j;
            while (j1 + 1 < kCols && free(i, j1 + 1)) ++j1;
            int i1 = i;
            for (;;) {
                if (i1 + 1 >= rows) break;
                // A row joins only if it is free over the full width j..j1, so the result stays a
                // rectangle.
                bool row = true;
                for (int c = j; c <= j1; ++c) row = row && free(i1 + 1, c);
                if (!row) break;
                ++i1;
            }
            // Marking the cells keeps them out of later rectangles, so no cell gets two buildings.
            for (int a = i; a <= i1; ++a)
                for (int c = j; c <= j1; ++c) used[a][c] = true;
            out.push_back({i, j, i1, j1});
        }
    return out;
}

// World coordinates, with x0 < x1 and z0 < z1; h is measured up from the ground. southOnStreet
// only decides whether a shop sign may hang there and has no effect in AddBuilding.
struct Building {
    float x0, z0, x1, z1, h;
    unsigned colour;
    bool southOnStreet;
};

// The points the taxi drives through: the check-point loop, the roll-in to check point 1 and the
// rest routes, every 1.5 units.
std::vector<XZ> RoutePoints(const Layout& l) {
    std::vector<XZ> out;
    auto segment = [&](XZ a, XZ b) {
        const float len = std::hypot(b.x - a.x, b.z - a.z);
        // At least one step, so two equal points do not divide by zero. A length of 10 gives 6
        // steps of about 1.67, so the spacing can be somewhat more than 1.5.
        const int n = std::max(1, static_cast<int>(len / 1.5f));
        for (int k = 0; k <= n; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(n);
            out.push_back({a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t});
        }
    };
    const auto& cps = l.checkPoints;
    // The modulo joins the last check point back to the first. Shared corners come out twice,
    // which does not alter the minimum taken from these points.
    for (std::size_t i = 0; i < cps.size(); ++i) segment(cps[i], cps[(i + 1) % cps.size()]);
    // The roll-in is a straight line along z, at the x of check point 1.
    if (cps.size() > 1) segment({cps[1].x, -80.0f}, cps[1]);
    for (const auto* route : {&l.gotoGS, &l.returnGS})
        for (std::size_t i = 1; i < route->size(); ++i) segment((*route)[i - 1], (*route)[i]);
    return out;
}

// The tallest a building may be without hiding the taxi (down to the road, with half a taxi's
// length to spare) from the diagonal camera, which follows the taxi from its settings' x and
// height, 200 units back in z.
float HeightKeepingRouteInView(const std::vector<XZ>& route, const Building& b) {
    const Game::CameraController::DiagonalCameraSettings camera;
    constexpr float followDepth = 200.0f, spare = 2.0f;
    float cap = 1e9f;
    for (const XZ& p : route) {
        // The camera keeps a fixed x but moves with the taxi in z, so only the x distance differs
        // from one route point to the next.
        const float hx = camera.InitPosition.x - p.x, hz = -followDepth;
        const float run = std::hypot(hx, hz);
        // dx and dz are a unit direction on the ground, and slope is how far the sight line rises
        // for each unit walked along it.
        const float dx = hx / run, dz = hz / run, slope = camera.InitPosition.y / run;
        // Where the sight line, walked back from the taxi towards the camera, enters the footprint.
        float s0 = 0.0f, s1 = 1e9f;
        // Narrows s0..s1 to the distances at which the line is inside this side's range. After
        // both calls, s0 <= s1 means that it crosses the footprint and s0 is where it enters.
        auto slab = [&](float from, float dir, float lo, float hi) {
            // A line parallel to this side has no entry point. If it runs outside the range, s0 is
            // pushed far away so that the building does not count as hit.
            if (std::fabs(dir) < 1e-6f) {
                if (from < lo || from > hi) s0 = 1e9f;
                return;
            }
            float a = (lo - from) / dir, c = (hi - from) / dir;
            if (a > c) std::swap(a, c);
            s0 = std::max(s0, a), s1 = std::min(s1, c);
        };
        slab(p.x, dx, b.x0, b.x1);
        slab(p.z, dz, b.z0, b.z1);
        // The sight line is lowest where it enters, so that point sets the limit. With a slope of
        // 0.5 and an entry at 22 units, the building may be 0.5 * (22 - 2) = 10 high. A building
        // no sight line meets keeps the limit of 1e9.
        if (s0 <= s1) cap = std::min(cap, slope * std::max(0.0f, s0 - spare));
    }
    return cap;
}

// The building goes under `parent` with its parts placed relative to its own centre. The lit
// windows go under `night`, a separate node that can be switched as a whole, and so need world
// coordinates.
void AddBuilding(json& parent, json& night, const std::string& name, const Building& b, Rng& rng) {
    const float w = b.x1 - b.x0, d = b.z1 - b.z0, cx = (b.x0 + b.x1) / 2, cz = (b.z0 + b.z1) / 2;
    json n = Node(name);
    Transform(n, cx, 0.0f, cz);
    json body = Mesh("Body", "Cube", Material(name, b.colour));
    // The cube is placed by its centre, so it is raised by half its height to stand on the ground.
    Transform(body, 0.0f, b.h / 2, 0.0f);
    Scale(body, w, b.h, d);
    AddChild(n, std::move(body));
    // Roof edge and a roof box on some buildings: roofs are what the high camera sees most.
    json roof = Mesh("Roof", "Cube", Material(name + "Roof", 0x6E6A66));
    // A slab 0.2 thick, raised 0.1 above h, rests exactly on the body and is set in 0.3 on each
    // side.
    Transform(roof, 0.0f, b.h + 0.1f, 0.0f);
    Scale(roof, w - 0.6f, 0.2f, d - 0.6f);
    AddChild(n, std::move(roof));
    // The draw stands first in the condition so that it is used up whatever the building's size.
    // Above 4 units, w / 2 and d / 2 stay over the 1.5 where the ranges below begin.
    if (rng.Int(3) == 0 && w > 4 && d > 4) {
        json box = Mesh("RoofBox", "Cube", Material(name + "RoofBox", 0x9A958F));
        float bw = rng.Range(1.5f, w / 2), bd = rng.Range(1.5f, d / 2);
        // The centre moves at most a quarter of the width and the box is at most half the width,
        // so its edge reaches w / 4 + w / 4 = w / 2 and does not hang over the wall.
        Transform(box, rng.Range(-w / 4, w / 4), b.h + 0.8f, rng.Range(-d / 4, d / 4));
        Scale(box, bw, 1.4f, bd);
        AddChild(n, std::move(box));
    }
    // Windows on the two faces the game camera looks at (south, -z; east, +x), by day and lit.
    auto facade = [&](const char* face, float px, float pz, float rotY, float width) {
        json m;
        m["name"] = "Facade";
        m["color"] = Hex(b.colour);
        m["texture"] = "Textures/Map/Facade";
        // One texture repeat for about 3 units, and at least one. A face 7 wide on a building 12
        // high gets round(2.33) = 2 across and round(3) = 3 up.
        m["textureScale"] = json::array({Round3(std::max(1.0f, std::round(width / 3.0f))), Round3(std::max(1.0f, std::round((b.h - 3.0f) / 3.0f)))});
        json q = Mesh(std::string("Windows") + face, "Quad", m);
        // The windows begin above the ground floor. For h = 12 the centre is at 7.5 and the quad
        // is 8.6 high, so it covers 3.2 to 11.8.
        Transform(q, px, 3.0f + (b.h - 3.0f) / 2, pz);
        Rotation(q, 0, rotY, 0);
        Scale(q, width - 0.4f, b.h - 3.4f, 1.0f);
        AddChild(n, std::move(q));

        json lit;
        lit["name"] = "LitWindows";
        lit["color"] = "#FFFFFF";
        lit["texture"] = "Textures/Map/FacadeLit";
        lit["unlit"] = true;
        lit["blend"] = "Alpha";
        lit["textureScale"] = m["textureScale"];
        // The lit quad stands slightly in front of the day windows, so the two do not flicker in
        // the same plane. It moves towards -z on the south face and +x on the east one.
        const float off = 0.03f;
        Engine::Vector3 out = rotY == 0 ? Engine::Vector3(0, 0, -off) : Engine::Vector3(off, 0, 0);
        json l = Mesh(name + "Lit" + face, "Quad", lit);
        Transform(l, cx + px + out.x, 3.0f + (b.h - 3.0f) / 2, cz + pz + out.z);
        Rotation(l, 0, rotY, 0);
        Scale(l, width - 0.4f, b.h - 3.4f, 1.0f);
        AddChild(night, std::move(l));
    };
    // Low buildings get no windows: the quad's height is h - 3.4, which would be negative at the
    // lowest height of 2.5.
    if (b.h > 5.0f) {
        facade("S", 0.0f, -d / 2 - 0.02f, 0.0f, w);
        facade("E", w / 2 + 0.02f, 0.0f, -90.0f, d);
    }
    AddChild(parent, std::move(n));
}

// The lamp itself goes under `lamps`, while its glow and pool of light go under `night` at world
// positions. k makes the names in both groups unique.
void AddLamp(json& lamps, json& night, int k, float x, float z) {
    json n = Node("Lamp" + std::to_string(k));
    Transform(n, x, 0.0f, z);
    json pole = Mesh("Pole", "Cylinder", "Materials/Map/LampPole");
    Transform(pole, 0.0f, 2.5f, 0.0f);
    Scale(pole, 0.18f, 2.5f, 0.18f);
    AddChild(n, std::move(pole));
    json head = Mesh("Head", "Cube", "Materials/Map/LampPole");
    Transform(head, 0.0f, 5.05f, 0.0f);
    Scale(head, 0.7f, 0.2f, 0.7f);
    AddChild(n, std::move(head));
    AddChild(lamps, std::move(n));
    json glow = Mesh("LampGlow" + std::to_string(k), "Sphere", "Materials/Map/LampGlow");
    Transform(glow, x, 4.8f, z);
    Scale(glow, 1.2f, 0.8f, 1.2f);
    AddChild(night, std::move(glow));
    // The pool of light the lamp throws on the pavement at night.
    json pool = Mesh("LampPool" + std::to_string(k), "Cylinder", "Materials/Map/LampPool");
    Transform(pool, x, 0.04f, z);
    Scale(pool, 5.0f, 0.01f, 5.0f);
    AddChild(night, std::move(pool));
}

void AddTree(json& trees, int k, float x, float z, Rng& rng) {
    json n = Node("Tree" + std::to_string(k));
    Transform(n, x, 0.0f, z);
    json trunk = Mesh("Trunk", "Cylinder", "Materials/Map/TreeTrunk");
    Transform(trunk, 0.0f, 1.0f, 0.0f);
    Scale(trunk, 0.35f, 1.0f, 0.35f);
    AddChild(n, std::move(trunk));
    float s = rng.Range(2.2f, 3.2f);
    json crown = Mesh("Crown", "Sphere", "Materials/Map/TreeCrown");
    // Adding half the size keeps the bottom of the crown at 2.2 whatever size was drawn, so larger
    // trees grow upwards only.
    Transform(crown, 0.0f, 2.2f + s / 2, 0.0f);
    Scale(crown, s, s, s);
    AddChild(n, std::move(crown));
    AddChild(trees, std::move(n));
}

// The reverse of CellX and CellZ: the cell whose centre is nearest, so each cell reaches 1.5 units
// around it. With column 0 at -30, x = -28 gives round(0.67) = 1. Outside the grid it returns ' ',
// which is neither road nor building.
char CellAt(const Layout& l, float x, float z) {
    int j = static_cast<int>(std::lround((x - CellX(0)) / kCell));
    int i = static_cast<int>(std::lround((CellZ(l, 0) - z) / kCell));
    if (i < 0 || i >= Rows(l) || j < 0 || j >= kCols) return ' ';
    return l.grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

// The characters KindOf gives a RoadType to; '#', 'p', 'g' and the ' ' from outside the grid are
// not road.
bool IsRoad(char c) { return std::string(".|-[]^vzx").find(c) != std::string::npos; }

}  // namespace

// `out` is assigned only at the end, so a failure in the panels leaves it untouched. The result is
// whether `errors` is empty, which means the caller has to pass an empty list for true to be
// possible.
bool BuildCity(const Layout& layout, const std::string& name, json& out, std::vector<std::string>& errors) {
    Rng rng(layout.seed);
    json root = Node(name);
    // Creating both keys now fixes their order in the printed root, ahead of anything added later.
    root["components"] = json::array();
    root["children"] = json::array();

    // Panels.
    json panels = Node("Panels");
    panels["children"] = json::array();
    if (!BuildPanels(layout, panels, errors)) return false;

    // Ground: one frictionless slab, so the taxi keeps its roll-in speed and vehicles rest on it.
    json ground = Node("Ground");
    ground["tag"] = GameSceneTagList::Ground;
    ground["layer"] = PhysicsLayers::Ground;
    // It reaches 40 units past both ends of the grid: the taxi rolls in from z = -80.
    const float gridTop = GridTop(layout), gridBottom = CellZ(layout, Rows(layout) - 1);
    const float groundLength = gridTop - gridBottom + 80.0f;
    // The slab is 1 high and centred at -0.5, which puts its upper face at y = 0, the height at
    // which points and buildings are placed.
    Transform(ground, 0.0f, -0.5f, (gridTop + gridBottom) / 2);
    AddComponent(ground, {{"type", "BoxCollider"}, {"size", Vec(100, 1, groundLength)}, {"friction", 0.0f}});
    json outskirts = Mesh("Outskirts", "Plane", "Materials/Map/Outskirts");
    // This is a child of the ground, so its height in the world is -0.5 + 0.3 = -0.2, just under
    // the road panels.
    Transform(outskirts, 0.0f, 0.3f, 0.0f);
    Scale(outskirts, 30.0f, 1.0f, (groundLength + 200.0f) / 10.0f);
    AddChild(ground, std::move(outskirts));

    // Route.
    json route = Node("Route");
    const auto& cps = layout.checkPoints;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        // The point before this one on the loop. Adding size - 1 avoids going below zero: with 4
        // points, index 0 gives 3 % 4 = 3.
        XZ prev = cps[(i + cps.size() - 1) % cps.size()];
        // The trigger lies across the way the taxi arrives. Coming along z it is 7 wide in x and 3
        // deep in z, and coming along x the other way round; a tie counts as along z.
        bool alongZ = std::fabs(cps[i].z - prev.z) >= std::fabs(cps[i].x - prev.x);
        json cp = Trigger("CheckPoint" + std::to_string(i), "Untagged", PhysicsLayers::CheckPoint, cps[i].x, 1.0f,
                          cps[i].z, alongZ ? 7.0f : 3.0f, 4.0f, alongZ ? 3.0f : 7.0f);
        AddComponent(cp, {{"type", "Mirth.Game.CheckPoint"}});
        AddChild(route, std::move(cp));
    }
    // It has the CheckPoint component like the loop's points but stays out of their list; mapdata
    // names it separately as cameraTurnPoint.
    json turn = Trigger("CameraTurnPoint", "Untagged", PhysicsLayers::CheckPoint, layout.turnPoint.x, 1.0f,
                        layout.turnPoint.z, 7.0f, 4.0f, 3.0f);
    AddComponent(turn, {{"type", "Mirth.Game.CheckPoint"}});

    // Points.
    json points = Node("Points");
    AddChild(points, Point("UpperEdgePoint", layout.upperEdge.x, layout.upperEdge.z));
    AddChild(points, Point("LowerEdgePoint", layout.lowerEdge.x, layout.lowerEdge.z));
    json spawn = Point("PassengerSpawnPoint", layout.spawn.x, layout.spawn.z);
    AddChild(points, std::move(spawn));
    AddChild(points, Point("GetOffPoint", layout.getOff.x, layout.getOff.z));
    json go = Node("GotoGSRoute"), back = Node("ReturnFromGSRoute");
    for (std::size_t i = 0; i < layout.gotoGS.size(); ++i)
        AddChild(go, Point("Point" + std::to_string(i), layout.gotoGS[i].x, layout.gotoGS[i].z));
    for (std::size_t i = 0; i < layout.returnGS.size(); ++i)
        AddChild(back, Point("Point" + std::to_string(i), layout.returnGS[i].x, layout.returnGS[i].z));
    AddChild(points, std::move(go));
    AddChild(points, std::move(back));

    // Areas.
    json areas = Node("Areas");
    auto area = [&](const std::string& n, std::string_view tag, const Box& b) {
        return Trigger(n, std::string(tag), PhysicsLayers::Area, b.at.x, 1.0f, b.at.z, b.sx, 4.0f, b.sz);
    };
    AddChild(areas, area("GetOnArea", GameSceneTagList::GetOnArea, layout.boarding));
    // This area has no tag; it is marked by its component and named by path in mapdata.
    json stop = area("StopArea", "Untagged", layout.stopArea);
    AddComponent(stop, {{"type", "Mirth.Game.StopArea"}});
    AddChild(areas, std::move(stop));
    AddChild(areas, area("GetOffArea", GameSceneTagList::GetOffArea, layout.dropOff));
    AddChild(areas, area("StopTutorialPoint", GameSceneTagList::StopTutorialPoint, layout.tutorial));
    for (std::size_t i = 0; i < layout.winds.size(); ++i)
        AddChild(areas, area("Wind" + std::to_string(i), GameSceneTagList::Wind, layout.winds[i]));
    // A painted box marks the boarding stop on the kerb.
    json stopMark = Mesh("BusStopSign", "Cube", Material("BusStopSign", 0xF2C14E));
    Transform(stopMark, layout.spawn.x + 1.5f, 1.6f, layout.spawn.z + 0.6f);
    Scale(stopMark, 0.25f, 3.2f, 0.25f);
    // The sign with the waiting count stands behind the stop, turned towards the diagonal view.
    json countBoard;
    countBoard["template"] = "Templates/Map/CountBulletinBoard";
    countBoard["name"] = "CountBulletinBoard";
    countBoard["transform"]["position"] = Vec(layout.spawn.x + 3.5f, 0.0f, layout.spawn.z + 2.0f);
    countBoard["transform"]["rotation"] = Vec(0.0f, -20.0f, 0.0f);

    // Lanes, lights, stop lines, crossings.
    json lanes = Node("Lanes"), lights = Node("TrafficLights"), stopLines = Node("StopLines"),
         crossings = Node("InterSections");
    json laneDatas = json::array(), lightRefs = json::array();
    // Both lanes of a street give the same centre and fall together here: a west lane at z = 10.5
    // and an east lane at 7.5 both give 9. The crossings below are then made once per street.
    std::set<float> streets;
    // The empty case is handled first, because min_element would return the end of the list and
    // must not be read then.
    float minAve = layout.avenues.empty() ? 0 : *std::min_element(layout.avenues.begin(), layout.avenues.end());
    float maxAve = layout.avenues.empty() ? 0 : *std::max_element(layout.avenues.begin(), layout.avenues.end());
    for (std::size_t k = 0; k < layout.lanes.size(); ++k) {
        const LaneLine& lane = layout.lanes[k];
        const std::string id = std::to_string(k);
        const float zs = lane.west ? lane.z - 1.5f : lane.z + 1.5f;  // the street's centre
        streets.insert(zs);
        json laneNode = Node("Lane" + id);
        for (int e = 0; e < 2; ++e) {
            const bool plusX = e == 0;  // the +x end is listed first
            // The ends lie 10 units beyond the first stop line, so a vehicle waiting there for
            // green leaves room for the next one to come in behind it.
            json edge = Trigger(plusX ? "EdgeRight" : "EdgeLeft", "Untagged", PhysicsLayers::LaneTrigger,
                                plusX ? maxAve + kLaneEndBeyondAvenue : minAve - kLaneEndBeyondAvenue, 1.0f, lane.z, 2.0f,
                                3.0f, 2.0f);
            // A westbound vehicle comes in at the +x end, so EdgeRight is its start; for an
            // eastbound lane both sides are false at e = 1 and EdgeLeft is.
            AddComponent(edge, {{"type", "Mirth.Game.LaneEdgePoint"}, {"isStart", plusX == lane.west}});
            AddChild(laneNode, std::move(edge));
        }
        AddChild(lanes, std::move(laneNode));
        // The light stands at the near right corner of the first crossing the lane reaches.
        const float xa = lane.west ? maxAve : minAve;
        json light;
        light["template"] = "Templates/Map/TrafficLight";
        light["name"] = "Light" + id;
        light["transform"]["position"] = lane.west ? Vec(xa + 6.0f, 0, zs + 5.5f) : Vec(xa - 6.0f, 0, zs - 5.5f);
        light["transform"]["rotation"] = Vec(0, lane.west ? -90.0f : 90.0f, 0);
        AddChild(lights, std::move(light));
        lightRefs.push_back("/TrafficLights/Light" + id);
        // The edges are listed with +x first for both directions; `dir` says which way the lane
        // runs.
        laneDatas.push_back({{"edgePoints", json::array({"/Lanes/Lane" + id + "/EdgeRight", "/Lanes/Lane" + id + "/EdgeLeft"})},
                             {"dir", lane.west ? "Left" : "Right"},
                             {"trafficLight", "/TrafficLights/Light" + id}});
        // A lane's vehicles wait for red well back from the first avenue they reach, so a queue
        // let go at green comes to the far avenue a few seconds later; at the other avenues
        // the stop line lies just before the zebra crossing.
        for (std::size_t a = 0; a < layout.avenues.size(); ++a) {
            // xa is a copy of one of the avenues, so comparing the floats exactly works. Westbound
            // with avenues at -9 and 9, the stop lines lie at 9 + 17 = 26 and at -9 + 9 = 0.
            const float back = layout.avenues[a] == xa ? kFirstStopLineBack : kStopLineBack;
            const float x = layout.avenues[a] + (lane.west ? back : -back);
            AddChild(stopLines, Trigger("StopLine" + id + "_" + std::to_string(a), std::string(GameSceneTagList::StopLine),
                                        PhysicsLayers::LaneTrigger, x, 1.0f, lane.z, 3.0f, 3.0f, 3.0f));
        }
    }
    int crossingNo = 0;
    for (float zs : streets)
        for (float xa : layout.avenues)
            AddChild(crossings, Trigger("InterSection" + std::to_string(crossingNo++),
                                        std::string(GameSceneTagList::InterSection), PhysicsLayers::LaneTrigger, xa, 1.0f,
                                        zs, 9.0f, 3.0f, 9.0f));

    // Scenery: buildings on the blocks, shop signs on street fronts, lamps, park trees.
    json buildings = Node("Buildings"), signs = Node("ShopSigns"), lamps = Node("StreetLamps"),
         trees = Node("Trees"), night = Node("EveningAndNightObjects");
    // Everything that shows only in the evening or at night hangs below this one node, which
    // starts switched off and is handed to MapObjectViewManager by path.
    night["active"] = false;
    night["children"] = json::array();
    const auto& shopList = ShopSigns();
    // Runs parallel to shopList. The renderer lists fill up as signs are placed, and kinds that
    // end without a sign are left out further down.
    std::vector<json> shopInfos(shopList.size());
    for (std::size_t s = 0; s < shopList.size(); ++s) {
        shopInfos[s]["noonTexture"] = "Textures/Map/Sign" + shopList[s].name + "Noon";
        shopInfos[s]["eveningNightTexture"] = "Textures/Map/Sign" + shopList[s].name + "Evening";
        shopInfos[s]["renderers"] = json::array();
    }
    const std::vector<XZ> routePoints = RoutePoints(layout);
    int buildingNo = 0, signNo = 0;
    for (const Rect& r : BlockRects(layout.grid)) {
        // Lots of 2 or 3 cells along the longer side.
        const int rowsN = r.i1 - r.i0 + 1, colsN = r.j1 - r.j0 + 1;
        // A square block is split by rows.
        const bool splitRows = rowsN >= colsN;
        const int n = splitRows ? rowsN : colsN;
        int start = 0;
        while (start < n) {
            // Lots are normally 2 or 3 cells long. If 4 cells are left and the draw is 3, one
            // would remain, so the next line takes all 4. A block one cell long still gives a lot
            // of its own.
            int len = std::min(n - start, 2 + rng.Int(2));
            if (n - (start + len) == 1) ++len;  // no one-cell leftovers
            Rect lot = splitRows ? Rect{r.i0 + start, r.j0, r.i0 + start + len - 1, r.j1}
                                 : Rect{r.i0, r.j0 + start, r.i1, r.j0 + start + len - 1};
            start += len;
            Building b;
            // From the centre of the outer cell out to its edge, then 0.9 back in. Neighbouring
            // lots are thus 1.8 apart, and a lot of two cells is 6 - 1.8 = 4.2 wide.
            b.x0 = CellX(lot.j0) - 1.5f + 0.9f;
            b.x1 = CellX(lot.j1) + 1.5f - 0.9f;
            b.z0 = CellZ(layout, lot.i1) - 1.5f + 0.9f;
            b.z1 = CellZ(layout, lot.i0) + 1.5f - 0.9f;
            const float cx = (b.x0 + b.x1) / 2, cz = (b.z0 + b.z1) / 2;
            // Taller towards the middle of downtown; low east of the +x avenue, which stands between
            // the diagonal camera and the road the taxi drives up.
            const float middleZ = (gridTop + gridBottom) / 2 + 30.0f;
            // 1 in the middle, falling evenly to 0. At 14 units across and 33 along, it is 1 -
            // (0.4 + 0.3) = 0.3, which adds between 0.9 and 3.3 to the height.
            const float central = std::max(0.0f, 1.0f - (std::fabs(cx) / 35.0f + std::fabs(cz - middleZ) / 110.0f));
            const bool eastOfAvenues = !layout.avenues.empty() && b.x0 > maxAve + 4.0f;
            b.h = std::round(rng.Range(4.0f, 8.0f) + (eastOfAvenues ? 0.0f : central * rng.Range(3.0f, 11.0f)));
            // Never in front of the taxi: lower a building that would hide a stretch of its route.
            b.h = std::max(2.5f, std::min(b.h, std::floor(HeightKeepingRouteInView(routePoints, b))));
            b.colour = kBuildingColours[rng.Int(static_cast<int>(std::size(kBuildingColours)))];
            // Looks one cell beyond the lot's near row, below the middle of the front.
            b.southOnStreet = IsRoad(CellAt(layout, cx, CellZ(layout, lot.i1) - kCell));
            AddBuilding(buildings, night, "Building" + std::to_string(buildingNo), b, rng);
            // The wall must have room for a sign 4 units wide, which two cells give. There are at
            // most two signs for each kind of shop, handed out in turn: with 5 kinds, sign 6 is
            // kind 1. The draw comes last, so only walls that qualify use one up.
            if (b.southOnStreet && b.x1 - b.x0 >= 4.0f && signNo < static_cast<int>(shopList.size()) * 2 && rng.Int(2) == 0) {
                const std::size_t kind = static_cast<std::size_t>(signNo) % shopList.size();
                json m;
                m["name"] = "Sign" + shopList[kind].name;
                m["texture"] = shopInfos[kind]["noonTexture"];
                m["unlit"] = true;
                const std::string signName = "Sign" + std::to_string(signNo);
                json q = Mesh(signName, "Quad", m);
                // In front of the day windows, which stand out 0.02, and from 2.1 to 3.1 in
                // height, so it ends below their lower edge at 3.2.
                Transform(q, cx, 2.6f, b.z0 - 0.08f);
                Scale(q, 4.0f, 1.0f, 1.0f);
                AddChild(signs, std::move(q));
                shopInfos[kind]["renderers"].push_back("/ShopSigns/" + signName);
                ++signNo;
            }
            ++buildingNo;
        }
    }
    // Lamps along both kerbs of the avenues, away from crossings.
    int lampNo = 0;
    for (float xa : layout.avenues)
        for (float side : {-1.0f, 1.0f})
            for (float z = gridBottom; z <= gridTop - 1.0f; z += 12.0f) {
                const float x = xa + side * 5.3f;
                char c = CellAt(layout, x, z);
                if (c == '#' || c == 'p' || c == 'g') AddLamp(lamps, night, lampNo++, x, z);
            }
    int treeNo = 0;
    // Trees stand on every second park cell, like one colour of a chessboard, so no two cells that
    // share a side both have one.
    for (int i = 0; i < Rows(layout); ++i)
        for (int j = 0; j < kCols; ++j)
            if (layout.grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == 'g' && (i + j) % 2 == 0)
                AddTree(trees, treeNo++, CellX(j) + rng.Range(-0.6f, 0.6f), CellZ(layout, i) + rng.Range(-0.6f, 0.6f), rng);

    // The rest stop: a fuel canopy over the lot east of the avenue.
    json station = Node("GasStation");
    {
        // The station stands where the way to it ends, or at the origin if the layout gives no
        // such route. Its parts are placed relative to this point.
        const XZ park = layout.gotoGS.empty() ? XZ{} : layout.gotoGS.back();
        Transform(station, park.x, 0.0f, park.z);
        json canopy = Mesh("Canopy", "Cube", Material("Canopy", 0xE8ECEF));
        Transform(canopy, 0.0f, 4.6f, 0.0f);
        Scale(canopy, 7.0f, 0.5f, 9.0f);
        AddChild(station, std::move(canopy));
        json stripe = Mesh("CanopyStripe", "Cube", Material("CanopyStripe", 0xD7263D));
        // Slightly wider than the canopy but thinner, so it shows as a band around the edge.
        Transform(stripe, 0.0f, 4.6f, 0.0f);
        Scale(stripe, 7.1f, 0.25f, 9.1f);
        AddChild(station, std::move(stripe));
        for (int p = 0; p < 4; ++p) {
            json post = Mesh("Post" + std::to_string(p), "Cube", Material("Post", 0xBFC5CA));
            // p counts through the corners: 0 is (-3, -4), 1 is (3, -4), 2 is (-3, 4) and 3 is (3,
            // 4). The posts end at 4.4, just inside the canopy, whose underside is at 4.35.
            Transform(post, p % 2 ? 3.0f : -3.0f, 2.2f, p / 2 ? 4.0f : -4.0f);
            Scale(post, 0.3f, 4.4f, 0.3f);
            AddChild(station, std::move(post));
        }
        json pump = Mesh("Pump", "Cube", Material("Pump", 0xD7263D));
        Transform(pump, 2.2f, 0.8f, 0.0f);
        Scale(pump, 0.8f, 1.6f, 1.2f);
        AddChild(station, std::move(pump));
    }

    // Backdrop: more city beyond the far end, so the long lens does not look into emptiness.
    json backdrop = Node("Backdrop");
    {
        // Shared by both loops below, so the numbers run on from the far buildings to those at the
        // sides.
        int k = 0;
        for (float z = gridTop + 7.0f; z < gridTop + 110.0f; z += 12.0f)
            for (float x = -60.0f; x < 100.0f; x += 11.0f) {
                // Leaves out about one place in five. The others cannot touch: columns are 11
                // apart with widths up to 9.5, rows 12 apart with depths up to 10.
                if (rng.Int(5) == 0) continue;
                Building b;
                float w = rng.Range(6.0f, 9.5f), d = rng.Range(6.0f, 10.0f);
                b.x0 = x - w / 2, b.x1 = x + w / 2, b.z0 = z - d / 2, b.z1 = z + d / 2;
                b.h = std::round(rng.Range(8.0f, 34.0f));
                b.colour = kBuildingColours[rng.Int(static_cast<int>(std::size(kBuildingColours)))];
                b.southOnStreet = false;
                AddBuilding(backdrop, night, "Far" + std::to_string(k++), b, rng);
            }
        for (float z = gridBottom - 1.0f; z < gridTop + 3.0f; z += 11.0f)
            for (float side : {-1.0f, 1.0f}) {
                // Leaves a gap wherever a lane runs within 9 units, since the lanes go on past the
                // grid and would otherwise lead into a wall.
                bool lane = false;
                for (const auto& l : layout.lanes) lane = lane || std::fabs(l.z - z) < 9.0f;
                if (lane) continue;
                Building b;
                float w = rng.Range(6.0f, 9.0f), d = rng.Range(6.0f, 9.0f);
                // With a half width of at most 4.5, the inner wall stays at 35.5 or more, clear of
                // the grid's edge at 31.5.
                float x = side * rng.Range(40.0f, 44.0f);
                b.x0 = x - w / 2, b.x1 = x + w / 2, b.z0 = z - d / 2, b.z1 = z + d / 2;
                b.h = std::round(rng.Range(6.0f, 20.0f));
                b.colour = kBuildingColours[rng.Int(static_cast<int>(std::size(kBuildingColours)))];
                b.southOnStreet = false;
                AddBuilding(backdrop, night, "Side" + std::to_string(k++), b, rng);
            }
    }

    // The sun for previews; the game scene brings its own light.
    json data;
    // The paths start at the root of this template, and their order is the order of the route.
    // They have to match the names given to the nodes above.
    json cpRefs = json::array();
    for (std::size_t i = 0; i < cps.size(); ++i) cpRefs.push_back("/Route/CheckPoint" + std::to_string(i));
    json goRefs = json::array(), backRefs = json::array();
    for (std::size_t i = 0; i < layout.gotoGS.size(); ++i) goRefs.push_back("/Points/GotoGSRoute/Point" + std::to_string(i));
    for (std::size_t i = 0; i < layout.returnGS.size(); ++i) backRefs.push_back("/Points/ReturnFromGSRoute/Point" + std::to_string(i));
    data["checkPoints"] = cpRefs;
    data["gotoGSRoute"] = goRefs;
    data["returnFromGSRoute"] = backRefs;
    data["stopArea"] = "/Areas/StopArea";
    data["passengerSpwnPoint"] = "/Points/PassengerSpawnPoint";
    data["getOffPoint"] = "/Points/GetOffPoint";
    data["upperEdgePoint"] = "/Points/UpperEdgePoint";
    data["lowerEdgePoint"] = "/Points/LowerEdgePoint";
    data["cameraTurnPoint"] = "/CameraTurnPoint";
    // Only the first wind is named here, or null when there is none; the others are told by their
    // tag.
    data["windArea"] = layout.winds.empty() ? json(nullptr) : json("/Areas/Wind0");
    data["laneDatas"] = laneDatas;
    data["trafficLights"] = lightRefs;

    // "/" is the root itself, which gets the MapObjectViewManager just below.
    AddComponent(root, {{"type", "Mirth.Game.MapDataProvidor"}, {"mapdata", data}, {"viewManager", "/"}});
    json infos = json::array();
    for (auto& s : shopInfos)
        if (!s["renderers"].empty()) infos.push_back(s);
    AddComponent(root, {{"type", "Mirth.Game.MapObjectViewManager"},
                        {"eveningAndNightObjects", "/EveningAndNightObjects"},
                        {"shopObjectInfos", infos}});

    AddChild(root, std::move(panels));
    AddChild(root, std::move(ground));
    AddChild(root, std::move(route));
    AddChild(root, std::move(turn));
    AddChild(root, std::move(points));
    // These two have to join `areas` before it is moved into the root on the following lines.
    AddChild(areas, std::move(stopMark));
    AddChild(areas, std::move(countBoard));
    AddChild(root, std::move(areas));
    AddChild(root, std::move(lanes));
    AddChild(root, std::move(lights));
    AddChild(root, std::move(stopLines));
    AddChild(root, std::move(crossings));
    AddChild(root, std::move(buildings));
    AddChild(root, std::move(signs));
    AddChild(root, std::move(lamps));
    AddChild(root, std::move(trees));
    AddChild(root, std::move(station));
    AddChild(root, std::move(backdrop));
    AddChild(root, std::move(night));
    out = std::move(root);
    return errors.empty();
}

namespace {
// Writes a node without children on one line. A node with children gets an opening line, its
// children two spaces further in, and a closing line. Each node's own data therefore stays on a
// single line.
void DumpNode(const json& n, int depth, std::string& s) {
    std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    if (!n.contains("children") || n["children"].empty()) {
        json flat = n;
        // Also removes an empty "children" array, so a node that was given one in advance prints
        // like any other leaf.
        flat.erase("children");
        s += pad + flat.dump();
        return;
    }
    json head = n;
    head.erase("children");
    std::string h = head.dump();
    // The head is printed as a complete object and then reopened to take the children:
    // {"name":"Lanes"} becomes {"name":"Lanes","children": [ and is closed again by the "]}" at
    // the end. A head with no other keys needs no comma.
    h.pop_back();  // the closing brace
    s += pad + h + (head.empty() ? "" : ",") + "\"children\": [\n";
    const auto& ch = n["children"];
    for (std::size_t i = 0; i < ch.size(); ++i) {
        DumpNode(ch[i], depth + 1, s);
        // No comma follows the last child, as JSON does not allow one there.
        s += i + 1 < ch.size() ? ",\n" : "\n";
    }
    s += pad + "]}";
}
}  // namespace

// Prints the tree from depth 0 and ends the text with a newline, which DumpNode leaves to its
// caller.
std::string DumpTemplate(const json& tpl) {
    std::string s;
    DumpNode(tpl, 0, s);
    s += "\n";
    return s;
}

}  // namespace Mirth::Tools
