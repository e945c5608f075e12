/*
 * Checks a built map against what the run needs and gathers all findings as errors or warnings
 * instead of stopping at the first. CheckMap finds the map's data provider and hands it to a
 * MapChecker, whose stages run in a fixed order and share state. The check point stage records the
 * loop's positions, the tag stage groups the objects by tag, and the volume stage picks the
 * trigger areas from those groups. The route stage then needs both the loop and the areas, so it
 * has to come after them.
 */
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

// Two decimals for the messages only; the comparisons use the full values.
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
        // Each box axis adds the length of its projection on the direction, and the absolute value
        // makes opposite axes count alike. With half extents (4, 1, 0.5) and a quarter turn about
        // y, the extent along z is 2 * 4 = 8. The direction must have length one or the result is
        // scaled.
        e += std::fabs(glm::dot(box.rotation * axis, dir)) * box.halfExtents[k];
    }
    return 2.0f * e;
}

bool Contains(const Engine::Collider::WorldBox& box, const Engine::Vector3& p) {
    // The point is turned into the box's own frame, where the test is a plain comparison per axis.
    // The small tolerance lets a point on a face count as inside despite rounding.
    Engine::Vector3 local = glm::inverse(box.rotation) * (p - box.center);
    for (int k = 0; k < 3; ++k)
        if (std::fabs(local[k]) > box.halfExtents[k] + 1e-4f) return false;
    return true;
}

// Returns the first box collider marked as a trigger, or null for a null object or one without
// such a box. It does not look at the enabled state, so callers that need a live trigger test that
// themselves.
Engine::BoxCollider* TriggerOf(const Engine::GameObject* o) {
    if (!o) return nullptr;
    for (auto* c : o->GetComponents<Engine::BoxCollider>())
        if (c->isTrigger()) return c;
    return nullptr;
}

// The match is exact, including case. A tag newly used in maps must be added to this set, or
// CollectTags reports every object that carries it.
bool IsKnownTag(const std::string& tag) {
    static const std::set<std::string_view> known = {
        "Untagged", "MainCamera", GameSceneTagList::Player, GameSceneTagList::Obstacle,
        GameSceneTagList::InterSection, GameSceneTagList::StopLine, GameSceneTagList::GetOnArea,
        GameSceneTagList::GetOffArea, GameSceneTagList::PlayerCheckPointCollider, GameSceneTagList::Button,
        GameSceneTagList::StopTutorialPoint, GameSceneTagList::Debug, GameSceneTagList::Ground,
        GameSceneTagList::Wind};
    return known.count(tag) > 0;
}

// Visits the object itself and then its children, depth first, so a parent always comes before
// what lies below it.
void Walk(Engine::GameObject* o, const std::function<void(Engine::GameObject*)>& fn) {
    fn(o);
    for (auto* c : o->transform()->children()) Walk(c->gameObject(), fn);
}

// Position of p along the closed polyline pts (arc length from pts[0]), and its distance to it.
std::pair<float, float> RoutePosition(const std::vector<Engine::Vector3>& pts, const Engine::Vector3& p) {
    // Heights are dropped, so all distances are on the ground plane. For the square (0,0), (10,0),
    // (10,10), (0,10) in x and z, the point (12,4) is nearest to the second side: the result is
    // position 10 + 4 = 14 and distance 2.
    float best = 1e30f, bestS = 0.0f, s = 0.0f;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        Engine::Vector3 a = pts[i], b = pts[(i + 1) % pts.size()];
        a.y = b.y = 0.0f;
        Engine::Vector3 q(p.x, 0.0f, p.z);
        Engine::Vector3 ab = b - a;
        float len = glm::length(ab);
        // Clamping keeps the nearest point on the segment rather than on its endless line. Two
        // equal points give a length of zero, and t = 0 then avoids dividing by it.
        float t = len > 0 ? Engine::Clamp01(glm::dot(q - a, ab) / (len * len)) : 0.0f;
        float d = glm::length(a + ab * t - q);
        // The strict comparison keeps the earlier segment on a tie, so a point right at pts[0]
        // gets position 0 and not a full lap.
        if (d < best) {
            best = d;
            bestS = s + t * len;
        }
        s += len;
    }
    return {bestS, best};
}

// One check of one map, stage by stage; each stage adds to the same result in the order below.
class MapChecker {
public:
    // Only references and pointers are kept, so the map, provider, options and result must outlive
    // the checker.
    MapChecker(Engine::GameObject* map, const MapDataProvidor& provider, const MapCheckOptions& options,
               MapCheckResult& res)
        : map_(map), provider_(provider), md_(provider.MapData()), options_(options), res_(res) {}

    void Run() {
        CheckCheckPointLoop();
        CheckCamera();
        CheckRestRoutesAndPassengerPoints();
        CheckLanesAndLights();
        CollectTags();
        CheckTaggedVolumes();
        CheckGround();
        CheckAreasLieOnTheRoute();
        CheckTimeOfDayDressing();
    }

private:
    void Error(std::string m) { res_.errors.push_back(std::move(m)); }
    void Warn(std::string m) { res_.warnings.push_back(std::move(m)); }
    // Every check point is set and carries a CheckPoint: the loop can be measured.
    bool LoopComplete() const { return loop_.size() == md_.checkPoints.size() && loop_.size() >= 2; }

    void CheckCheckPointLoop() {
        // The distance the taxi covers in one physics step at top speed. A trigger no thicker than
        // this could lie wholly between two steps.
        const float minThickness = options_.maxSpeed * options_.fixedStep;
        if (md_.checkPoints.size() < 2) Error("checkPoints: the loop needs at least 2 check points, has " +
                                              std::to_string(md_.checkPoints.size()));
        for (std::size_t i = 0; i < md_.checkPoints.size(); ++i) {
            auto* o = md_.checkPoints[i];
            std::string at = "checkPoints[" + std::to_string(i) + "] ";
            if (!o || !o->GetComponent<CheckPoint>()) {
                Error(at + "is not set or carries no CheckPoint");
                continue;
            }
            // Bad check points are skipped, so indices of loop_ match those of md_.checkPoints
            // only when none was left out. The LoopComplete test below guarantees that before both
            // are indexed together.
            loop_.push_back(o->transform()->position());
        }
        if (!LoopComplete()) return;
        for (std::size_t i = 0; i < loop_.size(); ++i) {
            auto* o = md_.checkPoints[i];
            std::string at = "checkPoints[" + std::to_string(i) + "] " + Path(o) + ": ";
            // Adding the size before taking one away avoids unsigned wrap-around at i = 0, where
            // the previous check point is the last one.
            const Engine::Vector3 prev = loop_[(i + loop_.size() - 1) % loop_.size()];
            Engine::Vector3 dir = loop_[i] - prev;
            dir.y = 0.0f;
            // Must come before normalizing, which would divide by zero for two check points at the
            // same x and z.
            if (glm::length(dir) < 1e-3f) {
                Error(at + "stands on the previous check point (the loop does not move)");
                continue;
            }
            dir = glm::normalize(dir);
            auto* box = TriggerOf(o);
            if (!box || !box->enabled()) {
                Error(at + "has no enabled trigger box collider");
                continue;
            }
            if (o->layer() != PhysicsLayers::CheckPoint)
                Error(at + "is on layer " + std::to_string(o->layer()) + ", expected PhysicsLayers::CheckPoint (" +
                      std::to_string(PhysicsLayers::CheckPoint) + ")");
            // Thickness is measured along the leg that arrives at this check point. At a speed of
            // 30 and a step of 0.02 the taxi moves 0.6, so a trigger of 0.6 or less is an error
            // and one below 1.2 a warning.
            float thick = ExtentAlong(box->GetWorldBox(), dir);
            if (thick <= minThickness)
                Error(at + "trigger is " + Num(thick) + " thick along the route; the taxi moves " + Num(minThickness) +
                      " per step at top speed and could skip it");
            else if (thick < 2.0f * minThickness)
                Warn(at + "trigger is only " + Num(thick) + " thick along the route");
        }
        // The run starts at (x of check point 1, 0.8, -80) rolling +z towards it.
        const Engine::Vector3 cp1 = loop_[1];
        // Ten units of run-up are required, so check point 1 must have z above -70: -75 fails and
        // -60 passes.
        if (cp1.z <= -80.0f + 10.0f)
            Error("checkPoints[1] at z " + Num(cp1.z) + " must lie ahead (+z) of the start at z -80");
        float lap = 0.0f;
        for (std::size_t i = 0; i < loop_.size(); ++i) {
            // The modulo adds the closing leg from the last check point back to the first.
            Engine::Vector3 d = loop_[(i + 1) % loop_.size()] - loop_[i];
            d.y = 0.0f;
            lap += glm::length(d);
        }
        // Both limits together accept laps from 300 to 520 units: 300 takes 10 seconds at speed
        // 30, and 520 takes 40 seconds at speed 13.
        if (lap / 13.0f > 40.0f || lap / 30.0f < 10.0f)
            Warn("a lap is " + Num(lap) + " units: " + Num(lap / 30.0f) + " to " + Num(lap / 13.0f) +
                 " seconds at speeds 30 to 13");
    }

    void CheckCamera() {
        // The null test comes first because the next branch dereferences the point.
        if (!md_.cameraTurnPoint)
            Error("cameraTurnPoint is not set");
        else if (!md_.CameraTurnCheckPoint() || !TriggerOf(md_.cameraTurnPoint->gameObject()))
            Error("cameraTurnPoint " + Path(md_.cameraTurnPoint) + " needs a CheckPoint and a trigger box collider");
        if (!md_.upperEdgePoint || !md_.lowerEdgePoint)
            Error("upperEdgePoint and lowerEdgePoint must both be set");
        else if (md_.upperEdgePoint->position().z <= md_.lowerEdgePoint->position().z)
            Error("upperEdgePoint (far end) must lie at a larger z than lowerEdgePoint (near end)");
    }

    void CheckRestRoutesAndPassengerPoints() {
        auto route = [&](const char* name, const std::vector<Engine::Transform*>& r) {
            if (r.empty()) Error(std::string(name) + ": needs at least one point for a continue to work");
            // An empty route gives one error, while unset entries are each reported with their
            // index.
            for (std::size_t i = 0; i < r.size(); ++i)
                if (!r[i]) Error(std::string(name) + "[" + std::to_string(i) + "] is not set");
        };
        route("gotoGSRoute", md_.gotoGSRoute);
        route("returnFromGSRoute", md_.returnFromGSRoute);
        if (!md_.passengerSpwnPoint) Error("passengerSpwnPoint is not set");
        if (!md_.getOffPoint)
            Error("getOffPoint is not set");
        else if (std::fabs(md_.getOffPoint->position().x) > 5.0f)
            Warn("getOffPoint is at x " + Num(md_.getOffPoint->position().x) +
                 "; the score labels stand at world x = 0, keep it near there");
    }

    void CheckLanesAndLights() {
        // The traffic light component is looked up by its registered name. If no such type is
        // registered, the component test further down is left out, so it cannot fail every lane.
        const bool trafficLightRegistered = Engine::TemplateRegistry::Find("Mirth.Game.TrafficLight") != nullptr;
        if (md_.laneDatas.empty()) Warn("laneDatas: no cross-traffic lanes");
        for (std::size_t i = 0; i < md_.laneDatas.size(); ++i) {
            const LaneData& lane = md_.laneDatas[i];
            std::string at = "laneDatas[" + std::to_string(i) + "]: ";
            // Anything but two entries ends the lane's check here, because the direction test
            // below indexes [0] and [1].
            if (lane.edgePoints.size() != 2) {
                Error(at + "needs exactly 2 edge points, has " + std::to_string(lane.edgePoints.size()));
                continue;
            }
            int starts = 0;
            // Stays true only if both edge points exist and carry a LaneEdgePoint. The start count
            // and the direction test would otherwise work on missing data or a null pointer.
            bool good = true;
            for (auto* t : lane.edgePoints) {
                auto* e = t ? t->gameObject()->GetComponent<LaneEdgePoint>() : nullptr;
                if (!e) {
                    Error(at + "an edge point is not set or carries no LaneEdgePoint");
                    good = false;
                    continue;
                }
                starts += e->IsStart() ? 1 : 0;
                auto* box = t->gameObject()->GetComponent<Engine::BoxCollider>();
                if (!box || !box->isTrigger()) Error(at + "edge point " + Path(t) + " has no trigger box collider");
                // Only end points must have their collider on. A start point switches its own
                // colliders off in LaneEdgePoint::Awake, so a disabled one is expected there.
                if (!e->IsStart() && box && !box->enabled()) Error(at + "end point " + Path(t) + " has its collider off");
                if (t->gameObject()->layer() != PhysicsLayers::LaneTrigger)
                    Error(at + "edge point " + Path(t) + " must be on PhysicsLayers::LaneTrigger (" +
                          std::to_string(PhysicsLayers::LaneTrigger) + ") to see vehicles");
            }
            if (!good) continue;
            if (starts != 1) Error(at + "needs exactly one start edge point (isStart), has " + std::to_string(starts));
            // Equal x values fail too, as they give no direction. A lane listed as x 40, then -40
            // passes.
            if (lane.edgePoints[0]->position().x <= lane.edgePoints[1]->position().x)
                Error(at + "list the +x end first (the spawner reads the direction from the first edge point)");
            // Everything after this dereferences the light, so a lane without one is finished
            // here.
            if (!lane.trafficLight) {
                Error(at + "trafficLight is not set (the spawner stops vehicles by it)");
                continue;
            }
            if (std::find(md_.trafficLights.begin(), md_.trafficLights.end(), lane.trafficLight) == md_.trafficLights.end())
                Error(at + "trafficLight " + Path(lane.trafficLight) + " is missing from trafficLights, so it never changes");
            if (trafficLightRegistered) {
                bool has = false;
                // Comparing registry names means the component's class need not be known here.
                for (auto& c : lane.trafficLight->components())
                    has = has || Engine::TemplateRegistry::NameOf(*c) == "Mirth.Game.TrafficLight";
                if (!has) Error(at + "trafficLight " + Path(lane.trafficLight) + " carries no Mirth.Game.TrafficLight");
            }
        }
        if (!md_.laneDatas.empty() && md_.laneDatas.size() < 4) Warn("fewer than 4 cross-traffic lanes");
    }

    void CollectTags() {
        // The walk starts at the map root, so its tag counts too. Objects with unknown tags are
        // reported but still filed under that tag.
        Walk(map_, [&](Engine::GameObject* o) {
            if (!IsKnownTag(o->tag())) Error("object " + Path(o) + " has the unknown tag \"" + o->tag() + "\"");
            byTag_[o->tag()].push_back(o);
        });
    }

    // The objects of a tag, each with an enabled trigger on the given layer, at least atLeast of them.
    std::vector<Engine::GameObject*> Volumes(std::string_view tag, int layer, std::size_t atLeast) {
        // The lookup creates an empty list for a tag that no object carries, so with atLeast 0 a
        // missing tag passes quietly.
        auto& list = byTag_[std::string(tag)];
        if (list.size() < atLeast)
            Error("needs at least " + std::to_string(atLeast) + " trigger(s) tagged \"" + std::string(tag) + "\", has " +
                  std::to_string(list.size()));
        for (auto* o : list) {
            auto* box = TriggerOf(o);
            if (!box || !box->enabled()) Error("\"" + std::string(tag) + "\" object " + Path(o) + " has no enabled trigger box");
            if (o->layer() != layer)
                Error("\"" + std::string(tag) + "\" object " + Path(o) + " is on layer " + std::to_string(o->layer()) +
                      ", expected " + std::to_string(layer));
        }
        // Objects that failed a test stay in the returned copy, so later stages must still cope
        // with one that has no trigger.
        return list;
    }

    void CheckTaggedVolumes() {
        onAreas_ = Volumes(GameSceneTagList::GetOnArea, PhysicsLayers::Area, 1);
        offAreas_ = Volumes(GameSceneTagList::GetOffArea, PhysicsLayers::Area, 1);
        winds_ = Volumes(GameSceneTagList::Wind, PhysicsLayers::Area, 1);
        tutorials_ = Volumes(GameSceneTagList::StopTutorialPoint, PhysicsLayers::Area, 1);
        // Stop lines and intersections are demanded only when the map has lanes. Without lanes the
        // minimum is 0, yet any that exist are still checked for trigger and layer.
        Volumes(GameSceneTagList::StopLine, PhysicsLayers::LaneTrigger, md_.laneDatas.empty() ? 0 : 1);
        Volumes(GameSceneTagList::InterSection, PhysicsLayers::LaneTrigger, md_.laneDatas.empty() ? 0 : 1);
        // One wind zone gives only this warning; with none, the error from Volumes comes on top of
        // it.
        if (winds_.size() < 2) Warn("only " + std::to_string(winds_.size()) + " wind zone(s)");
        // An unset windArea is accepted; one that is set must be among the objects collected under
        // the wind tag.
        if (md_.windArea && std::find(winds_.begin(), winds_.end(), md_.windArea->gameObject()) == winds_.end())
            Error("windArea " + Path(md_.windArea->gameObject()) + " is not tagged \"Wind\"");
    }

    void CheckGround() {
        bool solidGround = false;
        for (auto* o : byTag_[std::string(GameSceneTagList::Ground)])
            for (auto* c : o->GetComponents<Engine::BoxCollider>()) solidGround = solidGround || !c->isTrigger();
        if (!solidGround) Error("no solid box collider tagged \"Ground\" (the taxi and the traffic rest on it)");
    }

    // Areas lie on the route, in driving order: the stop tutorial before the boarding area.
    void CheckAreasLieOnTheRoute() {
        if (!LoopComplete()) return;
        // Arc positions measured from check point 1, where a lap begins.
        std::vector<Engine::Vector3> fromCp1(loop_.begin() + 1, loop_.end());
        fromCp1.push_back(loop_[0]);
        auto onRoute = [&](Engine::GameObject* o, const char* what) -> float {
            auto* box = TriggerOf(o);
            // Volumes has already reported a missing trigger, so -1 just marks that there is no
            // position to compare.
            if (!box) return -1.0f;
            auto [s, d] = RoutePosition(fromCp1, box->GetWorldBox().center);
            auto wb = box->GetWorldBox();
            // The larger horizontal half extent is used without regard to rotation, plus half a
            // unit of slack. Half extents (3, 1, 2) give a reach of 3.5, so a centre 3 off the
            // route passes and one 4 off is an error.
            float reach = std::max(wb.halfExtents.x, wb.halfExtents.z) + 0.5f;
            if (d > reach) Error(std::string(what) + " " + Path(o) + " lies " + Num(d) + " off the route; the taxi never enters it");
            return s;
        };
        float on = -1.0f;
        for (auto* o : onAreas_) on = onRoute(o, "boarding area");
        for (auto* o : offAreas_) onRoute(o, "drop-off area");
        for (auto* o : winds_) onRoute(o, "wind zone");
        for (auto* o : tutorials_) {
            float t = onRoute(o, "stop-tutorial point");
            // Both positions must be real, not the -1 marker. With the boarding area at 55, a
            // tutorial point at 40 is fine and one at 60 is an error.
            if (on >= 0.0f && t >= 0.0f && t > on)
                Error("stop-tutorial point " + Path(o) + " comes after the boarding area on the route");
        }
        if (md_.passengerSpwnPoint) {
            for (auto* o : onAreas_) {
                auto* box = TriggerOf(o);
                // Only a warning, and only for a spawn point that is set; an unset one was already
                // reported by the passenger point stage.
                if (box && Contains(box->GetWorldBox(), md_.passengerSpwnPoint->position()))
                    Warn("passengerSpwnPoint stands inside the boarding area");
            }
        }
    }

    void CheckTimeOfDayDressing() {
        auto* vm = provider_.ViewManager();
        // The view manager is optional, so its absence is a warning, but the rest of this stage
        // reads from it and has to be left out.
        if (!vm) {
            Warn("viewManager is not set: the map does not change with the time of day");
            return;
        }
        if (!vm->eveningAndNightObjects) Warn("viewManager.eveningAndNightObjects is not set");
        for (std::size_t i = 0; i < vm->shopObjectInfos.size(); ++i) {
            const auto& info = vm->shopObjectInfos[i];
            // Both textures are needed because a shop switches between them with the time of day;
            // a shop without renderers only has nothing to show them on.
            if (!info.noonTexture || !info.eveningNightTexture)
                Error("viewManager.shopObjectInfos[" + std::to_string(i) + "] needs both textures");
            if (info.renderers.empty()) Warn("viewManager.shopObjectInfos[" + std::to_string(i) + "] has no renderers");
        }
    }

    Engine::GameObject* map_;
    const MapDataProvidor& provider_;
    const MapData& md_;
    const MapCheckOptions& options_;
    MapCheckResult& res_;
    // Positions of the valid check points in route order, filled by the first stage and read again
    // by the route stage.
    std::vector<Engine::Vector3> loop_;
    std::map<std::string, std::vector<Engine::GameObject*>> byTag_;
    // Copies of the tag lists made by CheckTaggedVolumes; the objects still belong to the map.
    std::vector<Engine::GameObject*> onAreas_, offAreas_, winds_, tutorials_;
};

}  // namespace

MapCheckResult CheckMap(Engine::GameObject* map, const MapCheckOptions& options) {
    MapCheckResult res;
    MapDataProvidor* provider = MapDataProvidor::Find(map);
    // All stages read the provider's data, so without one this single error is the whole result.
    if (!provider) {
        res.errors.push_back("no Mirth.Game.MapDataProvidor on the map or below it");
        return res;
    }
    // The checker lives only for this statement and writes its findings straight into res.
    MapChecker(map, *provider, options, res).Run();
    return res;
}

}  // namespace Mirth::Game
