// What the run finds in a map: the check-point loop, the rest routes, the passengers' points, the
// camera's turning point and edges, the cross-traffic lanes and the traffic lights.
// Filled from the map template (MapDataProvidor's "mapdata" field); holds no ownership.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Assets/JsonReader.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"

namespace Engine {
class BoxCollider;
class Collider;
class TemplateFieldReader;
}  // namespace Engine

namespace Mirth::Game {

class CheckPoint;
class LaneEdgePoint;
class StopArea;
class TrafficLight;  // Game/Traffic; the map keeps the objects that carry one

enum class LaneDirection : std::int32_t { Up = 0, Down = 1, Right = 2, Left = 3 };

// One cross-traffic lane.
struct LaneData {
    // The two ends, each carrying a LaneEdgePoint: the one with isStart is the spawn point. The
    // +x end is listed first (the spawner takes "comes from the right" from the first one).
    std::vector<Engine::Transform*> edgePoints;
    LaneDirection dir = LaneDirection::Right;
    // The object carrying the lane's traffic light.
    Engine::GameObject* trafficLight = nullptr;

    const std::vector<Engine::Transform*>& EdgePoints() const { return edgePoints; }
    LaneDirection Direction() const { return dir; }
    // The lane's light (T defaults to Game/Traffic's TrafficLight; include its header to call it).
    template <class T = ::Mirth::Game::TrafficLight>
    T* TrafficLight() const {
        return trafficLight ? trafficLight->GetComponent<T>() : nullptr;
    }

    // The spawn point (isStart) and the end point; null when the lane has no such end.
    Engine::Transform* StartPoint() const;
    Engine::Transform* EndPoint() const;

    void ReadFields(Engine::TemplateFieldReader& r);
};

class MapData {
public:
    // Objects each carrying a CheckPoint: a closed loop visited in list order; the run starts
    // heading for element 1; element 0 is reached last in each lap.
    std::vector<Engine::GameObject*> checkPoints;
    std::vector<Engine::Transform*> gotoGSRoute;
    std::vector<Engine::Transform*> returnFromGSRoute;
    ::Mirth::Game::StopArea* stopArea = nullptr;
    Engine::Transform* passengerSpwnPoint = nullptr;
    Engine::Transform* getOffPoint = nullptr;
    Engine::Transform* upperEdgePoint = nullptr;
    Engine::Transform* lowerEdgePoint = nullptr;
    Engine::Transform* cameraTurnPoint = nullptr;  // carries a CheckPoint
    Engine::BoxCollider* windArea = nullptr;
    std::vector<LaneData> laneDatas;
    std::vector<Engine::GameObject*> trafficLights;  // each carries a TrafficLight

    const std::vector<Engine::GameObject*>& CheckPoints() const { return checkPoints; }
    const std::vector<Engine::Transform*>& GotoGSRoute() const { return gotoGSRoute; }
    const std::vector<Engine::Transform*>& ReturnFromGSRoute() const { return returnFromGSRoute; }
    ::Mirth::Game::StopArea* StopArea() const { return stopArea; }
    Engine::Transform* PassengerSpawnPoint() const { return passengerSpwnPoint; }
    Engine::Transform* GetOffPoint() const { return getOffPoint; }
    Engine::Transform* UppperEdgePoint() const { return upperEdgePoint; }
    Engine::Transform* LowerEdgePoint() const { return lowerEdgePoint; }
    Engine::Transform* CameraTurnPoint() const { return cameraTurnPoint; }
    Engine::Collider* WindArea() const;
    const std::vector<LaneData>& LaneDatas() const { return laneDatas; }
    template <class T = ::Mirth::Game::TrafficLight>
    std::vector<T*> TrafficLights() const {
        std::vector<T*> out;
        for (auto* o : trafficLights) out.push_back(o ? o->GetComponent<T>() : nullptr);
        return out;
    }

    // The CheckPoint component of check point i (null when out of range or missing).
    ::Mirth::Game::CheckPoint* GetCheckPoint(std::size_t i) const;
    ::Mirth::Game::CheckPoint* CameraTurnCheckPoint() const;

    // Reads the "mapdata" object of a MapDataProvidor.
    void ReadFields(Engine::TemplateFieldReader& r);
};

}  // namespace Mirth::Game

namespace Engine {
template <>
struct JsonEnumNames<Mirth::Game::LaneDirection> {
    static constexpr std::pair<std::string_view, Mirth::Game::LaneDirection> names[] = {
        {"Up", Mirth::Game::LaneDirection::Up},
        {"Down", Mirth::Game::LaneDirection::Down},
        {"Right", Mirth::Game::LaneDirection::Right},
        {"Left", Mirth::Game::LaneDirection::Left},
    };
};
}  // namespace Engine
