#include "Game/Map/MapCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "Engine/Physics/Physics.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"
#include "Game/Map/MapDataProvidor.h"
#include "Game/Map/MapObjectViewManager.h"
#include "Game/Map/PhysicsLayers.h"
#include "Game/Run/GameSceneEnums.h"

namespace Mirth::Game {

namespace {

std::string Path(const Engine::Transform* t) { return t ? "\"" + t->Path() + "\"" : "(none)"; }
std::string Path(const Engine::GameObject* o) { return o ? Path(o->transform()) : "(none)"; }

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// The extent of a world box along a unit direction.
float ExtentAlong(const Engine::Collider::WorldBox& box, const Engine::Vector3& dir) {
    float e = 0.0f;
    for (int k = 0; k < 3; ++k) {
        Engine::Vector3 axis(0.0f);
        axis[k] = 1.0f;
        e += std::fabs(glm::dot(box.rotation * axis, dir)) * box.halfExtents[k];
    }
    return 2.0f * e;
}

bool Contains(const Engine::Collider::WorldBox& box, const Engine::Vector3& p) {
    Engine::Vector3 local = glm::inverse(box.rotation) * (p - box.center);
    for (int k = 0; k < 3; ++k)
        if (std::fabs(local[k]) > box.halfExtents[k] + 1e-4f) return false;
    return true;
}

Engine::BoxCollider* TriggerOf(const Engine::GameObject* o) {
    if (!o) return nullptr;
    for (auto* c : o->GetComponents<Engine::BoxCollider>())
        if (c->isTrigger()) return c;
    return nullptr;
}

bool IsKnownTag(const std::string& tag) {
    static const std::set<std::string_view> known = {
        "Untagged", "MainCamera", GameSceneTagList::Player, GameSceneTagList::Obstacle,
        GameSceneTagList::InterSection, GameSceneTagList::StopLine, GameSceneTagList::GetOnArea,
        GameSceneTagList::GetOffArea, GameSceneTagList::PlayerCheckPointCollider, GameSceneTagList::Button,
        GameSceneTagList::StopTutorialPoint, GameSceneTagList::Debug, GameSceneTagList::Ground,
        GameSceneTagList::Wind};
    return known.count(tag) > 0;
}

void Walk(Engine::GameObject* o, const std::function<void(Engine::GameObject*)>& fn) {
    fn(o);
    for (auto* c : o->transform()->children()) Walk(c->gameObject(), fn);
}

// Position of p along the closed polyline pts (arc length from pts[0]), and its distance to it.
std::pair<float, float> RoutePosition(const std::vector<Engine::Vector3>& pts, const Engine::Vector3& p) {
    float best = 1e30f, bestS = 0.0f, s = 0.0f;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        Engine::Vector3 a = pts[i], b = pts[(i + 1) % pts.size()];
        a.y = b.y = 0.0f;
        Engine::Vector3 q(p.x, 0.0f, p.z);
        Engine::Vector3 ab = b - a;
        float len = glm::length(ab);
        float t = len > 0 ? Engine::Clamp01(glm::dot(q - a, ab) / (len * len)) : 0.0f;
        float d = glm::length(a + ab * t - q);
        if (d < best) {
            best = d;
            bestS = s + t * len;
        }
        s += len;
    }
    return {bestS, best};
}

}  // namespace

MapCheckResult CheckMap(Engine::GameObject* map, const MapCheckOptions& options) {
    MapCheckResult res;
    auto error = [&](std::string m) { res.errors.push_back(std::move(m)); };
    auto warn = [&](std::string m) { res.warnings.push_back(std::move(m)); };

    MapDataProvidor* provider = MapDataProvidor::Find(map);
    if (!provider) {
        error("no Mirth.Game.MapDataProvidor on the map or below it");
        return res;
    }
    const MapData& md = provider->MapData();
    const float minThickness = options.maxSpeed * options.fixedStep;

    // ---- the check-point loop ----
    std::vector<Engine::Vector3> loop;
    if (md.checkPoints.size() < 2) error("checkPoints: the loop needs at least 2 check points, has " +
                                         std::to_string(md.checkPoints.size()));
    for (std::size_t i = 0; i < md.checkPoints.size(); ++i) {
        auto* o = md.checkPoints[i];
        std::string at = "checkPoints[" + std::to_string(i) + "] ";
        if (!o || !o->GetComponent<CheckPoint>()) {
            error(at + "is not set or carries no CheckPoint");
            continue;
        }
        loop.push_back(o->transform()->position());
    }
    if (loop.size() == md.checkPoints.size() && loop.size() >= 2) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            auto* o = md.checkPoints[i];
            std::string at = "checkPoints[" + std::to_string(i) + "] " + Path(o) + ": ";
            const Engine::Vector3 prev = loop[(i + loop.size() - 1) % loop.size()];
            Engine::Vector3 dir = loop[i] - prev;
            dir.y = 0.0f;
            if (glm::length(dir) < 1e-3f) {
                error(at + "stands on the previous check point (the loop does not move)");
                continue;
            }
            dir = glm::normalize(dir);
            auto* box = TriggerOf(o);
            if (!box || !box->enabled()) {
                error(at + "has no enabled trigger box collider");
                continue;
            }
            if (o->layer() != PhysicsLayers::CheckPoint)
                error(at + "is on layer " + std::to_string(o->layer()) + ", expected PhysicsLayers::CheckPoint (" +
                      std::to_string(PhysicsLayers::CheckPoint) + ")");
            float thick = ExtentAlong(box->GetWorldBox(), dir);
            if (thick <= minThickness)
                error(at + "trigger is " + Num(thick) + " thick along the route; the taxi moves " + Num(minThickness) +
                      " per step at top speed and could skip it");
            else if (thick < 2.0f * minThickness)
                warn(at + "trigger is only " + Num(thick) + " thick along the route");
        }
        // The run starts at (x of check point 1, 0.8, -80) rolling +z towards it.
        const Engine::Vector3 cp1 = loop[1];
        if (cp1.z <= -80.0f + 10.0f)
            error("checkPoints[1] at z " + Num(cp1.z) + " must lie ahead (+z) of the start at z -80");
        float lap = 0.0f;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            Engine::Vector3 d = loop[(i + 1) % loop.size()] - loop[i];
            d.y = 0.0f;
            lap += glm::length(d);
        }
        if (lap / 13.0f > 40.0f || lap / 30.0f < 10.0f)
            warn("a lap is " + Num(lap) + " units: " + Num(lap / 30.0f) + " to " + Num(lap / 13.0f) +
                 " seconds at speeds 30 to 13");
    }

    // ---- camera ----
    if (!md.cameraTurnPoint)
        error("cameraTurnPoint is not set");
    else if (!md.CameraTurnCheckPoint() || !TriggerOf(md.cameraTurnPoint->gameObject()))
        error("cameraTurnPoint " + Path(md.cameraTurnPoint) + " needs a CheckPoint and a trigger box collider");
    if (!md.upperEdgePoint || !md.lowerEdgePoint)
        error("upperEdgePoint and lowerEdgePoint must both be set");
    else if (md.upperEdgePoint->position().z <= md.lowerEdgePoint->position().z)
        error("upperEdgePoint (far end) must lie at a larger z than lowerEdgePoint (near end)");

    // ---- rest routes and passenger points ----
    auto route = [&](const char* name, const std::vector<Engine::Transform*>& r) {
        if (r.empty()) error(std::string(name) + ": needs at least one point for a continue to work");
        for (std::size_t i = 0; i < r.size(); ++i)
            if (!r[i]) error(std::string(name) + "[" + std::to_string(i) + "] is not set");
    };
    route("gotoGSRoute", md.gotoGSRoute);
    route("returnFromGSRoute", md.returnFromGSRoute);
    if (!md.passengerSpwnPoint) error("passengerSpwnPoint is not set");
    if (!md.getOffPoint)
        error("getOffPoint is not set");
    else if (std::fabs(md.getOffPoint->position().x) > 5.0f)
        warn("getOffPoint is at x " + Num(md.getOffPoint->position().x) +
             "; the score labels stand at world x = 0, keep it near there");

    // ---- lanes and lights ----
    const bool trafficLightRegistered = Engine::TemplateRegistry::Find("Mirth.Game.TrafficLight") != nullptr;
    if (md.laneDatas.empty()) warn("laneDatas: no cross-traffic lanes");
    for (std::size_t i = 0; i < md.laneDatas.size(); ++i) {
        const LaneData& lane = md.laneDatas[i];
        std::string at = "laneDatas[" + std::to_string(i) + "]: ";
        if (lane.edgePoints.size() != 2) {
            error(at + "needs exactly 2 edge points, has " + std::to_string(lane.edgePoints.size()));
            continue;
        }
        int starts = 0;
        bool good = true;
        for (auto* t : lane.edgePoints) {
            auto* e = t ? t->gameObject()->GetComponent<LaneEdgePoint>() : nullptr;
            if (!e) {
                error(at + "an edge point is not set or carries no LaneEdgePoint");
                good = false;
                continue;
            }
            starts += e->IsStart() ? 1 : 0;
            auto* box = t->gameObject()->GetComponent<Engine::BoxCollider>();
            if (!box || !box->isTrigger()) error(at + "edge point " + Path(t) + " has no trigger box collider");
            if (!e->IsStart() && box && !box->enabled()) error(at + "end point " + Path(t) + " has its collider off");
            if (t->gameObject()->layer() != PhysicsLayers::LaneTrigger)
                error(at + "edge point " + Path(t) + " must be on PhysicsLayers::LaneTrigger (" +
                      std::to_string(PhysicsLayers::LaneTrigger) + ") to see vehicles");
        }
        if (!good) continue;
        if (starts != 1) error(at + "needs exactly one start edge point (isStart), has " + std::to_string(starts));
        if (lane.edgePoints[0]->position().x <= lane.edgePoints[1]->position().x)
            error(at + "list the +x end first (the spawner reads the direction from the first edge point)");
        if (!lane.trafficLight) {
            error(at + "trafficLight is not set (the spawner stops vehicles by it)");
        } else {
            if (std::find(md.trafficLights.begin(), md.trafficLights.end(), lane.trafficLight) == md.trafficLights.end())
                error(at + "trafficLight " + Path(lane.trafficLight) + " is missing from trafficLights, so it never changes");
            if (trafficLightRegistered) {
                bool has = false;
                for (auto& c : lane.trafficLight->components())
                    has = has || Engine::TemplateRegistry::NameOf(*c) == "Mirth.Game.TrafficLight";
                if (!has) error(at + "trafficLight " + Path(lane.trafficLight) + " carries no Mirth.Game.TrafficLight");
            }
        }
    }
    if (!md.laneDatas.empty() && md.laneDatas.size() < 4) warn("fewer than 4 cross-traffic lanes");

    // ---- tagged volumes ----
    struct Tagged {
        std::vector<Engine::GameObject*> objects;
    };
    std::map<std::string, Tagged> byTag;
    Walk(map, [&](Engine::GameObject* o) {
        if (!IsKnownTag(o->tag())) error("object " + Path(o) + " has the unknown tag \"" + o->tag() + "\"");
        byTag[o->tag()].objects.push_back(o);
    });
    auto volumes = [&](std::string_view tag, int layer, std::size_t atLeast) {
        auto& list = byTag[std::string(tag)].objects;
        if (list.size() < atLeast)
            error("needs at least " + std::to_string(atLeast) + " trigger(s) tagged \"" + std::string(tag) + "\", has " +
                  std::to_string(list.size()));
        for (auto* o : list) {
            auto* box = TriggerOf(o);
            if (!box || !box->enabled()) error("\"" + std::string(tag) + "\" object " + Path(o) + " has no enabled trigger box");
            if (o->layer() != layer)
                error("\"" + std::string(tag) + "\" object " + Path(o) + " is on layer " + std::to_string(o->layer()) +
                      ", expected " + std::to_string(layer));
        }
        return list;
    };
    auto onAreas = volumes(GameSceneTagList::GetOnArea, PhysicsLayers::Area, 1);
    auto offAreas = volumes(GameSceneTagList::GetOffArea, PhysicsLayers::Area, 1);
    auto winds = volumes(GameSceneTagList::Wind, PhysicsLayers::Area, 1);
    auto tutorials = volumes(GameSceneTagList::StopTutorialPoint, PhysicsLayers::Area, 1);
    volumes(GameSceneTagList::StopLine, PhysicsLayers::LaneTrigger, md.laneDatas.empty() ? 0 : 1);
    volumes(GameSceneTagList::InterSection, PhysicsLayers::LaneTrigger, md.laneDatas.empty() ? 0 : 1);
    if (winds.size() < 2) warn("only " + std::to_string(winds.size()) + " wind zone(s)");
    if (md.windArea && std::find(winds.begin(), winds.end(), md.windArea->gameObject()) == winds.end())
        error("windArea " + Path(md.windArea->gameObject()) + " is not tagged \"Wind\"");

    auto& grounds = byTag[std::string(GameSceneTagList::Ground)].objects;
    bool solidGround = false;
    for (auto* o : grounds)
        for (auto* c : o->GetComponents<Engine::BoxCollider>()) solidGround = solidGround || !c->isTrigger();
    if (!solidGround) error("no solid box collider tagged \"Ground\" (the taxi and the traffic rest on it)");

    // Areas lie on the route, in driving order: the stop tutorial before the boarding area.
    if (loop.size() >= 2 && loop.size() == md.checkPoints.size()) {
        // Arc positions measured from check point 1, where a lap begins.
        std::vector<Engine::Vector3> fromCp1(loop.begin() + 1, loop.end());
        fromCp1.push_back(loop[0]);
        auto onRoute = [&](Engine::GameObject* o, const char* what) -> float {
            auto* box = TriggerOf(o);
            if (!box) return -1.0f;
            auto [s, d] = RoutePosition(fromCp1, box->GetWorldBox().center);
            auto wb = box->GetWorldBox();
            float reach = std::max(wb.halfExtents.x, wb.halfExtents.z) + 0.5f;
            if (d > reach) error(std::string(what) + " " + Path(o) + " lies " + Num(d) + " off the route; the taxi never enters it");
            return s;
        };
        float on = -1.0f;
        for (auto* o : onAreas) on = onRoute(o, "boarding area");
        for (auto* o : offAreas) onRoute(o, "drop-off area");
        for (auto* o : winds) onRoute(o, "wind zone");
        for (auto* o : tutorials) {
            float t = onRoute(o, "stop-tutorial point");
            if (on >= 0.0f && t >= 0.0f && t > on)
                error("stop-tutorial point " + Path(o) + " comes after the boarding area on the route");
        }
        if (md.passengerSpwnPoint) {
            for (auto* o : onAreas) {
                auto* box = TriggerOf(o);
                if (box && Contains(box->GetWorldBox(), md.passengerSpwnPoint->position()))
                    warn("passengerSpwnPoint stands inside the boarding area");
            }
        }
    }

    // ---- time-of-day dressing ----
    if (!provider->ViewManager()) {
        warn("viewManager is not set: the map does not change with the time of day");
    } else {
        auto* vm = provider->ViewManager();
        if (!vm->eveningAndNightObjects) warn("viewManager.eveningAndNightObjects is not set");
        for (std::size_t i = 0; i < vm->shopObjectInfos.size(); ++i) {
            const auto& info = vm->shopObjectInfos[i];
            if (!info.noonTexture || !info.eveningNightTexture)
                error("viewManager.shopObjectInfos[" + std::to_string(i) + "] needs both textures");
            if (info.renderers.empty()) warn("viewManager.shopObjectInfos[" + std::to_string(i) + "] has no renderers");
        }
    }
    return res;
}

}  // namespace Mirth::Game
