#include "Game/Map/MapData.h"

#include "Engine/Physics/Physics.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/CheckPoint.h"

namespace Mirth::Game {

namespace {
LaneEdgePoint* EdgeOf(Engine::Transform* t) {
    return t ? t->gameObject()->GetComponent<LaneEdgePoint>() : nullptr;
}
}  // namespace

Engine::Transform* LaneData::StartPoint() const {
    for (auto* t : edgePoints) {
        if (auto* e = EdgeOf(t); e && e->IsStart()) return t;
    }
    return nullptr;
}

Engine::Transform* LaneData::EndPoint() const {
    for (auto* t : edgePoints) {
        if (auto* e = EdgeOf(t); e && !e->IsStart()) return t;
    }
    return nullptr;
}

void LaneData::ReadFields(Engine::TemplateFieldReader& r) {
    // Read once as components so a point without a LaneEdgePoint fails the load (components are
    // not on their objects yet while fields are read), then as the transforms kept.
    std::vector<LaneEdgePoint*> edges;
    if (r.RefList("edgePoints", edges)) r.RefList("edgePoints", edgePoints);
    r.Optional("dir", dir);
    r.Ref("trafficLight", trafficLight);
}

Engine::Collider* MapData::WindArea() const { return windArea; }

CheckPoint* MapData::GetCheckPoint(std::size_t i) const {
    if (i >= checkPoints.size() || !checkPoints[i]) return nullptr;
    return checkPoints[i]->GetComponent<CheckPoint>();
}

CheckPoint* MapData::CameraTurnCheckPoint() const {
    return cameraTurnPoint ? cameraTurnPoint->gameObject()->GetComponent<CheckPoint>() : nullptr;
}

void MapData::ReadFields(Engine::TemplateFieldReader& r) {
    // Each reference is read once as its component (a missing CheckPoint fails the load) and
    // then as the object or transform kept: components are not on their objects while fields
    // are read.
    std::vector<CheckPoint*> cps;
    if (r.RefList("checkPoints", cps)) r.RefList("checkPoints", checkPoints);
    r.RefList("gotoGSRoute", gotoGSRoute);
    r.RefList("returnFromGSRoute", returnFromGSRoute);
    r.OptionalRef("stopArea", stopArea);
    r.Ref("passengerSpwnPoint", passengerSpwnPoint);
    r.Ref("getOffPoint", getOffPoint);
    r.Ref("upperEdgePoint", upperEdgePoint);
    r.Ref("lowerEdgePoint", lowerEdgePoint);
    CheckPoint* turn = nullptr;
    if (r.Ref("cameraTurnPoint", turn)) r.Ref("cameraTurnPoint", cameraTurnPoint);
    r.OptionalRef("windArea", windArea);
    r.Array("laneDatas", laneDatas, [](Engine::TemplateFieldReader& e, LaneData& lane) { lane.ReadFields(e); });
    r.RefList("trafficLights", trafficLights);
}

}  // namespace Mirth::Game
