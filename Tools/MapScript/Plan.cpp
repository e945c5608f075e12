/*
 * Draws an instantiated map from above into an image and saves it as a PNG. RenderPlan first walks
 * the object tree to gather panels, buildings and areas, then finds the world extent, which fixes
 * both the image size and the projection used by the map marks. Painting runs from the floor
 * upward, so later layers cover earlier ones: scenery, areas, camera edges, lanes, routes, the
 * loop, then markers and the legend. Plan wraps this with the runtime, the component registration
 * and the template load.
 */
#include "Tools/MapScript/Plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Runtime.h"
#include "Engine/Physics/Physics.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapComponents.h"
#include "Game/Traffic/ObstacleManager.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/MapScript.h"
#include "Game/Run/GameSceneEnums.h"

namespace Mirth::Tools {
namespace {

using Plot::Color;
using Plot::Point;

constexpr Color kRoad{78, 80, 88, 255};
constexpr Color kZebra{150, 152, 160, 255};
constexpr Color kPavement{214, 212, 206, 255};
constexpr Color kGrass{150, 196, 120, 255};
constexpr Color kBuilding{150, 140, 130, 255};
constexpr Color kInk{30, 30, 34, 255};
constexpr Color kWhite{255, 255, 255, 255};
// Side of a square floor panel in world units. A panel's position is taken as its centre, so it
// reaches half of this to each side.
constexpr float kPanelSize = 3.0f;

// Visits the object itself first and then its descendants, depth first.
void Walk(Engine::GameObject* o, const std::function<void(Engine::GameObject*)>& fn) {
    fn(o);
    for (auto* c : o->transform()->children()) Walk(c->gameObject(), fn);
}

Engine::BoxCollider* BoxOf(Engine::GameObject* o) {
    return o ? o->GetComponent<Engine::BoxCollider>() : nullptr;
}

// The four corners of a collider's world box seen from above.
std::vector<Point> Footprint(const Engine::Collider::WorldBox& box, const PlanProjection& p) {
    std::vector<Point> out;
    // The corners go round the rectangle in order, so the outline doesn't cross itself. Each
    // offset is turned by the box's rotation: with half extents 4 in x and 1 in z and a quarter
    // turn about y, the footprint reaches 1 in x and 4 in z.
    for (auto [sx, sz] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        const Engine::Vector3 corner =
            box.center + box.rotation * Engine::Vector3(sx * box.halfExtents.x, 0.0f, sz * box.halfExtents.z);
        out.push_back(p.ToPixel(corner.x, corner.z));
    }
    return out;
}

// Stripe is tested first so that it gets the crossing colour even when its index also lies in the
// range up to Line. The grass index matters only outside that range, and whatever is left counts
// as pavement.
Color PanelColor(int materialIndex) {
    if (materialIndex == static_cast<int>(Game::RoadType::Stripe)) return kZebra;
    if (materialIndex >= 0 && materialIndex <= static_cast<int>(Game::RoadType::Line)) return kRoad;
    if (materialIndex == 5) return kGrass;
    return kPavement;
}

// A polyline with arrow heads in the middle of each leg.
void Route(Plot::Image& img, const std::vector<Point>& pts, bool closed, float width, Color c, bool dashed) {
    // A closed line has one leg per point, the last leading back to the first; an open one has one
    // fewer. Four points give 4 legs closed and 3 open. The empty test keeps the unsigned size
    // from wrapping round at 0 - 1.
    const std::size_t legs = closed ? pts.size() : (pts.empty() ? 0 : pts.size() - 1);
    for (std::size_t i = 0; i < legs; ++i) {
        const Point a = pts[i], b = pts[(i + 1) % pts.size()];
        if (dashed)
            img.DashedLine(a, b, width, 10.0f, 6.0f, c);
        else
            img.Line(a, b, width, c);
        const Point mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        // Legs of 30 pixels or less get no head, which would crowd them. At 6 pixels per unit that
        // is 5 world units.
        if (std::hypot(b.x - a.x, b.y - a.y) > 30.0f) img.ArrowHead(a, mid, width * 4.0f, width * 3.5f, c);
    }
}

// Text on a translucent white plate, so it stays readable over the map. The point is the left end
// of the baseline: at size 12 the plate reaches 10.6 pixels above it and 4 below.
void Label(Plot::Image& img, const Plot::Font* font, const std::string& text, Point at, float size, Color fg) {
    const float w = img.TextWidth(font, text, size);
    img.FillRect(at.x - 2, at.y - size * 0.8f - 1, at.x + w + 2, at.y + size * 0.25f + 1, {255, 255, 255, 200});
    img.Text(font, text, at.x, at.y, size, fg);
}

}  // namespace

// Needs a map data provider with at least two check points, since a single one makes no loop. A
// null map fails the same way, and the error pointer may be null.
std::optional<PlanPicture> RenderPlan(Engine::GameObject* map, const PlanOptions& options, std::string* error) {
    auto* provider = map ? Game::MapDataProvidor::Find(map) : nullptr;
    if (!provider || provider->MapData().checkPoints.size() < 2) {
        if (error) *error = "the map has no MapDataProvidor with a check-point loop";
        return std::nullopt;
    }
    const Game::MapData& md = provider->MapData();

    // The extent of the floor panels (or, without panels, of the loop).
    std::vector<std::pair<Engine::Vector3, int>> panels;
    std::vector<Engine::Transform*> buildings;
    std::vector<Engine::GameObject*> boarding, dropOff, winds;
    // One pass over the tree collects everything that is drawn from the objects themselves; the
    // lanes, routes and camera points come from the map data instead.
    Walk(map, [&](Engine::GameObject* o) {
        if (auto* panel = o->GetComponent<Game::MapPanelScript>()) panels.emplace_back(o->transform()->position(), panel->materialIndex);
        const std::string& tag = o->tag();
        if (tag == Game::GameSceneTagList::GetOnArea) boarding.push_back(o);
        if (tag == Game::GameSceneTagList::GetOffArea) dropOff.push_back(o);
        if (tag == Game::GameSceneTagList::Wind) winds.push_back(o);
        auto* parent = o->transform()->parent();
        // A building is recognised by its place in the tree: an object named "Body" whose
        // grandparent is named "Buildings". Renaming either, or adding a level between them, drops
        // the building from the plan.
        if (o->name() == "Body" && parent && parent->parent() && parent->parent()->gameObject()->name() == "Buildings")
            buildings.push_back(o->transform());
    });
    // The range starts inside out, with the minima at the largest float and the maxima at its
    // negative, so the first point grown sets all four limits.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
    auto grow = [&](float x, float z, float r) {
        minX = std::min(minX, x - r);
        maxX = std::max(maxX, x + r);
        minZ = std::min(minZ, z - r);
        maxZ = std::max(maxZ, z + r);
    };
    for (const auto& [pos, material] : panels) grow(pos.x, pos.z, kPanelSize * 0.5f);
    // Check points may lie off the panels, so they widen the extent too. They are padded by 2
    // units and the edge and lane points below by 1, which leaves some room around marks at the
    // border.
    for (auto* cp : md.checkPoints) grow(cp->transform()->position().x, cp->transform()->position().z, 2.0f);
    for (auto* t : {md.upperEdgePoint, md.lowerEdgePoint})
        if (t) grow(t->position().x, t->position().z, 1.0f);
    for (const auto& lane : md.laneDatas)
        for (auto* t : lane.edgePoints)
            if (t) grow(t->position().x, t->position().z, 1.0f);

    const float scale = options.pixelsPerUnit;
    const float margin = 40.0f, legendWidth = 250.0f, titleHeight = 56.0f, footer = 60.0f;
    // Ties minX to the left margin and maxZ to the bottom of the title strip. With minX -30, maxZ
    // 90 and scale 6, the world point (0, 80) lands at x 40 + 180 = 220 and y 56 + 60 = 116.
    PlanProjection proj{minX, maxZ, scale, margin, titleHeight};
    // Room for a margin on both sides and the legend on the right: a map 60 units wide at scale 6
    // gives 80 + 360 + 250 = 690 pixels.
    const int width = int(std::ceil(margin * 2 + (maxX - minX) * scale + legendWidth));
    const int height = int(std::ceil(titleHeight + (maxZ - minZ) * scale + footer));
    PlanPicture picture{Plot::Image(width, height, {246, 246, 242, 255}), proj};
    Plot::Image& img = picture.image;

    std::string fontError;
    auto font = Plot::Font::Load(Engine::Assets::Root() / "Fonts" / "VL-PGothic-Regular.ttf", &fontError);
    // A missing font is not fatal. The plan is still drawn, and the null font is handed on to the
    // text calls.
    if (!font) std::fprintf(stderr, "taxi-mapscript: %s; the plan has no text\n", fontError.c_str());
    const Plot::Font* f = font.get();

    // Floor and scenery.
    for (const auto& [pos, material] : panels) {
        // Pixel y runs downward while z runs up, so the upper left corner takes the larger z. At
        // scale 6 a panel covers 18 x 18 pixels.
        const Point a = proj.ToPixel(pos.x - kPanelSize * 0.5f, pos.z + kPanelSize * 0.5f);
        const Point b = proj.ToPixel(pos.x + kPanelSize * 0.5f, pos.z - kPanelSize * 0.5f);
        img.FillRect(a.x, a.y, b.x, b.y, PanelColor(material));
    }
    for (auto* body : buildings) {
        // The world scale serves as the full width and depth of the body, centred on its position.
        const Engine::Vector3 c = body->position(), s = body->lossyScale();
        const Point a = proj.ToPixel(c.x - s.x * 0.5f, c.z + s.z * 0.5f);
        const Point b = proj.ToPixel(c.x + s.x * 0.5f, c.z - s.z * 0.5f);
        img.FillRect(a.x, a.y, b.x, b.y, kBuilding);
        img.StrokeRect(a.x, a.y, b.x, b.y, 1.0f, {110, 100, 92, 255});
    }

    // Areas.
    auto area = [&](Engine::GameObject* o, Color fill, const char* name) {
        // An object that has the tag but no box collider has no footprint to draw and is passed
        // over.
        auto* box = BoxOf(o);
        if (!box) return;
        const auto pts = Footprint(box->GetWorldBox(), proj);
        img.FillPolygon(pts, fill);
        Color edge = fill;
        // The fill colours of the areas are translucent so the floor shows through; the outline
        // takes the same colour made opaque.
        edge.a = 255;
        for (std::size_t i = 0; i < pts.size(); ++i) img.Line(pts[i], pts[(i + 1) % pts.size()], 2.0f, edge);
        // The label goes to the upper left of the bounds of all four corners, because in a turned
        // box the first corner need not be the topmost or leftmost.
        float top = pts[0].y, left = pts[0].x;
        for (const Point& p : pts) {
            top = std::min(top, p.y);
            left = std::min(left, p.x);
        }
        Label(img, f, name, {left + 3, top + 13}, 12.0f, kInk);
    };
    for (auto* o : winds) area(o, PlanColors::Wind, "wind");
    for (auto* o : boarding) area(o, PlanColors::Boarding, "boarding");
    for (auto* o : dropOff) area(o, PlanColors::DropOff, "drop-off");

    // Camera edges and turning point: the camera follows the taxi's z between the edges.
    auto edge = [&](Engine::Transform* t, const char* name) {
        if (!t) return;
        // Only the z of the point counts, so the line is drawn across the full width of the map.
        // The label rounds it: 41.6 reads as 42.
        const Point a = proj.ToPixel(minX, t->position().z), b = proj.ToPixel(maxX, t->position().z);
        img.DashedLine(a, b, 2.0f, 12.0f, 6.0f, PlanColors::CameraEdge);
        Label(img, f, std::string(name) + " z " + std::to_string(int(std::lround(t->position().z))),
              {a.x + 4, a.y - 5}, 12.0f, PlanColors::CameraEdge);
    };
    edge(md.upperEdgePoint, "camera far edge");
    edge(md.lowerEdgePoint, "camera near edge");

    // Lanes with their direction (start point to end point) and lights.
    for (std::size_t i = 0; i < md.laneDatas.size(); ++i) {
        const auto& lane = md.laneDatas[i];
        Engine::Transform* from = lane.StartPoint();
        Engine::Transform* to = lane.EndPoint();
        // A lane lacking either end is left out, but the labels use the index in laneDatas, so the
        // other lanes keep their numbers.
        if (!from || !to) continue;
        const Point a = proj.ToPixel(from->position().x, from->position().z);
        const Point b = proj.ToPixel(to->position().x, to->position().z);
        img.Line(a, b, 2.5f, PlanColors::Lane);
        img.ArrowHead(a, b, 12.0f, 10.0f, PlanColors::Lane);
        // A second head halfway shows the direction even where the end of the lane is crowded.
        img.ArrowHead(a, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, 10.0f, 9.0f, PlanColors::Lane);
        img.FillCircle(a, 4.0f, PlanColors::Lane);
        Label(img, f, "lane " + std::to_string(i), {a.x + 6, a.y - 6}, 12.0f, PlanColors::Lane);
        if (lane.trafficLight) {
            const Engine::Vector3 l = lane.trafficLight->transform()->position();
            const Point lp = proj.ToPixel(l.x, l.z);
            img.FillCircle(lp, 6.0f, PlanColors::Light);
            img.StrokeCircle(lp, 6.0f, 1.5f, kInk);
        }
    }

    // Rest routes, then the loop on top.
    auto points = [&](const std::vector<Engine::Transform*>& ts) {
        // Missing transforms are dropped, so the line joins the neighbours on either side
        // directly.
        std::vector<Point> out;
        for (auto* t : ts)
            if (t) out.push_back(proj.ToPixel(t->position().x, t->position().z));
        return out;
    };
    Route(img, points(md.gotoGSRoute), false, 3.0f, PlanColors::GotoRest, true);
    Route(img, points(md.returnFromGSRoute), false, 3.0f, PlanColors::ReturnRest, true);
    std::vector<Engine::Transform*> loop;
    for (auto* cp : md.checkPoints) loop.push_back(cp ? cp->transform() : nullptr);
    const std::vector<Point> loopPx = points(loop);
    // The loop is the one route drawn closed, with a leg from the last check point back to check
    // point 0.
    Route(img, loopPx, true, 3.5f, PlanColors::Loop, false);
    // The numbered discs come after the lines so that no leg crosses a number. Numbering starts at
    // 0, as in the map data.
    for (std::size_t i = 0; i < loopPx.size(); ++i) {
        img.FillCircle(loopPx[i], 10.0f, PlanColors::CheckPoint);
        img.StrokeCircle(loopPx[i], 10.0f, 1.5f, kWhite);
        img.Text(f, std::to_string(i), loopPx[i].x, loopPx[i].y + 5.0f, 14.0f, kWhite, Plot::Align::Center);
    }
    if (md.cameraTurnPoint) {
        const Point t = proj.ToPixel(md.cameraTurnPoint->position().x, md.cameraTurnPoint->position().z);
        img.StrokeCircle(t, 15.0f, 3.0f, PlanColors::CameraEdge);
        Label(img, f, "camera turn", {t.x + 18, t.y + 4}, 12.0f, PlanColors::CameraEdge);
    }
    auto marker = [&](Engine::Transform* t, const char* name, Color c) {
        if (!t) return;
        const Point p = proj.ToPixel(t->position().x, t->position().z);
        // A diamond reaching 7 pixels from its centre, a shape that tells these single points from
        // the round check points.
        img.FillPolygon({{p.x, p.y - 7}, {p.x + 7, p.y}, {p.x, p.y + 7}, {p.x - 7, p.y}}, c);
        Label(img, f, name, {p.x + 9, p.y + 4}, 12.0f, kInk);
    };
    marker(md.passengerSpwnPoint, "waiting line", {200, 150, 0, 255});
    marker(md.getOffPoint, "get-off point", {150, 50, 180, 255});

    // Title, scale bar, legend.
    img.Text(f, "Plan of " + options.map, margin, 34.0f, 22.0f, kInk);
    const float barUnits = 20.0f;
    const float barY = titleHeight + (maxZ - minZ) * scale + 30.0f;
    img.FillRect(margin, barY, margin + barUnits * scale, barY + 6, kInk);
    // Five ticks split the 20 units into steps of 5. At scale 6 the bar is 120 pixels long with a
    // tick every 30, each 2 pixels wide and centred on its place.
    for (int k = 0; k <= 4; ++k) img.FillRect(margin + k * barUnits * scale / 4 - 1, barY - 4, margin + k * barUnits * scale / 4 + 1, barY + 10, kInk);
    img.Text(f, "0", margin, barY + 24, 13.0f, kInk, Plot::Align::Center);
    img.Text(f, "20 m (world units)", margin + barUnits * scale, barY + 24, 13.0f, kInk, Plot::Align::Center);
    img.Text(f, "+z up, +x right", margin + barUnits * scale + 90.0f, barY + 8, 13.0f, kInk);

    float lx = width - legendWidth + 10.0f, ly = titleHeight + 10.0f;
    // The plate is given 16 rows of 22 pixels, 352 below the starting ly. The heading takes 36 and
    // the 14 entries put the last baseline at 36 + 13 x 22 = 322. One more entry still fits at
    // 344; a second one would need a taller plate.
    img.FillRect(lx - 10, ly - 6, width - 10.0f, ly + 16 * 22.0f, {255, 255, 255, 230});
    img.Text(f, "Legend", lx, ly + 16, 16.0f, kInk);
    ly += 36.0f;
    // Draws one row and moves ly on, so the order of the calls is the order in the legend. The
    // swatch is handed its centre, 5 pixels above the text baseline to sit level with the letters.
    auto entry = [&](const char* text, const std::function<void(Point)>& swatch) {
        swatch({lx + 12, ly - 5});
        img.Text(f, text, lx + 32, ly, 13.0f, kInk);
        ly += 22.0f;
    };
    entry("check point (loop order)", [&](Point p) { img.FillCircle(p, 8.0f, PlanColors::CheckPoint); });
    entry("loop direction", [&](Point p) {
        // The shaft stops 2 pixels short of the tip so that its blunt end doesn't show beyond the
        // arrow head.
        img.Line({p.x - 10, p.y}, {p.x + 8, p.y}, 3.0f, PlanColors::Loop);
        img.ArrowHead({p.x - 10, p.y}, {p.x + 10, p.y}, 10, 10, PlanColors::Loop);
    });
    entry("route to the rest stop", [&](Point p) { img.DashedLine({p.x - 10, p.y}, {p.x + 10, p.y}, 3, 6, 3, PlanColors::GotoRest); });
    entry("route back from it", [&](Point p) { img.DashedLine({p.x - 10, p.y}, {p.x + 10, p.y}, 3, 6, 3, PlanColors::ReturnRest); });
    entry("traffic lane, start to end", [&](Point p) {
        img.Line({p.x - 10, p.y}, {p.x + 8, p.y}, 2.5f, PlanColors::Lane);
        img.ArrowHead({p.x - 10, p.y}, {p.x + 10, p.y}, 10, 9, PlanColors::Lane);
    });
    entry("traffic light", [&](Point p) { img.FillCircle(p, 6.0f, PlanColors::Light); });
    entry("boarding area", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, PlanColors::Boarding); });
    entry("drop-off area", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, PlanColors::DropOff); });
    entry("wind zone", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, PlanColors::Wind); });
    entry("camera edge / turn", [&](Point p) { img.DashedLine({p.x - 10, p.y}, {p.x + 10, p.y}, 2, 6, 3, PlanColors::CameraEdge); });
    entry("road", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, kRoad); });
    entry("pavement", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, kPavement); });
    entry("park", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, kGrass); });
    entry("building", [&](Point p) { img.FillRect(p.x - 9, p.y - 7, p.x + 9, p.y + 7, kBuilding); });
    return picture;
}

// Returns 0 once the picture is written and 1 on any reported failure. The runtime and the
// component registration come before Instantiate, which has to build the map's components from the
// template.
int Plan(const PlanOptions& options) {
    Engine::Runtime rt;
    Game::RegisterMapComponents();
    Game::RegisterTrafficComponents();
    std::string error;
    Engine::GameObject* map = Engine::Templates::Instantiate(options.map, nullptr, &error);
    if (!map) {
        std::fprintf(stderr, "taxi-mapscript: %s\n", error.c_str());
        return 1;
    }
    auto picture = RenderPlan(map, options, &error);
    if (!picture) {
        std::fprintf(stderr, "taxi-mapscript: %s: %s\n", options.map.c_str(), error.c_str());
        return 1;
    }
    if (!picture->image.SavePng(options.out, &error)) {
        std::fprintf(stderr, "taxi-mapscript: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", options.out.c_str(), picture->image.Width(), picture->image.Height());
    return 0;
}

}  // namespace Mirth::Tools
