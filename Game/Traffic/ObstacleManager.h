// The cross-traffic spawner: per lane and physics step it decides whether a vehicle comes (spawn
// interval, run length, the stage level's chance, jams, red lights), which kind it is (the stage
// level's type lottery), how fast it drives, when it must stop (a red or yellow light at the
// stop line, a vehicle close ahead) and when it is removed (the lane's end, 60 seconds, a
// continue). Fast kinds are announced by a warning arrow for a second before they appear.
// PlayerObstacleMediator is the game scene's door to it; ObstacleGenerator makes the vehicles.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Object.h"
#include "Engine/Rx/Rx.h"
#include "Engine/Templates/Templates.h"
#include "Game/Map/MapData.h"
#include "Game/Passengers/LotteryWithWeight.h"
#include "Game/Run/GameSceneEnums.h"
#include "Game/Settings/ObstacleSettings.h"

namespace Mirth::Game {

class LaneEdgePoint;
class ObstacleChracterBase;
class ObstacleSoundManger;
class ObstacleUiManager;
class TrafficLightManager;
class IReadOnlyRuleSettings;

// The vehicle templates, type t at index t - 1. JSON: { "models": [ template address, ... ] }.
class ObstacleModelMaster : public Engine::DataAsset {
public:
    const std::vector<Engine::TemplateRef>& Models() const { return models; }
    std::vector<Engine::TemplateRef> models;
};
void ReadJson(Engine::JsonReader& r, ObstacleModelMaster& out);

// Makes vehicles: the type's model under the root, its body texture drawn by the type's colour
// weights (a motor bike's rider draws again), head lights on at night only.
class ObstacleGenerator {
public:
    void Initialize(std::shared_ptr<const ObstacleModelMaster> obstacleModelMaster, Engine::Transform* obstacleRoot);
    // Null (logged) when the type has no model or its template gives no vehicle component.
    ObstacleChracterBase* Generate(GameSceneEnums::ObstacleType type);

    std::shared_ptr<const ObstacleModelMaster> obstacleModelMaster;
    std::vector<LotteryWithWeight> texLotteries;
    Engine::Transform* obstacleRoot = nullptr;
};

class ObstacleManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.ObstacleManager";
    const char* TypeName() const override { return TypeFullName; }
    using ObstacleType = GameSceneEnums::ObstacleType;

    static constexpr float DistanceBetweenCars = 5.0f;
    static constexpr float ArrowUiPositionX = 9.0f;
    static constexpr float ArrowUiPositionY = 1.0f;
    static constexpr float StartSpawnInterval = 3.0f;
    // Seconds a vehicle may drive before it is removed wherever it is.
    static constexpr double VehicleLifetime = 60.0;
    // Seconds a fast vehicle's arrow blinks before the vehicle comes.
    static constexpr double HighSpeedWarningTime = 1.0;

    struct LaneItem {
        LaneData data;
        Engine::Rx::ReactiveList<Engine::Handle<ObstacleChracterBase>> characters;
        Engine::Transform* spawnPoint = nullptr;
        Engine::Transform* endPoint = nullptr;
        int ContinuousGenerateCount = 0;
        bool IsFromRight() const { return isFromRight; }

        explicit LaneItem(const LaneData& lane);
        // The vehicles still alive, index 0 furthest ahead.
        std::vector<ObstacleChracterBase*> Vehicles() const;
        // The same into `out` (cleared first), for per-step code that keeps one vector.
        void CollectVehicles(std::vector<ObstacleChracterBase*>& out) const;

    private:
        bool isFromRight = false;
    };

    class StageLevelInfo {
    public:
        static constexpr float AddSpeed = 2.0f;
        void Initialize(const QK::Excel::ObstacleMaster* master);
        void SetInfo(int stageId);
        int StageId() const { return stageId; }
        float StandardSpeed() const { return standardSpeed; }
        float SpawnRate() const { return spawnRate; }
        LotteryWithWeight& Lottery() { return lottery; }
        const LotteryWithWeight& Lottery() const { return lottery; }

    private:
        void Apply();
        const QK::Excel::ObstacleMaster* master = nullptr;
        LotteryWithWeight lottery;
        int stageId = 1;
        float standardSpeed = 0.0f;
        float spawnRate = 0.0f;
    };

    // ---- scene references ----
    TrafficLightManager* trafficLightManager = nullptr;
    // Null: fast vehicles still wait their second, unannounced.
    ObstacleUiManager* uiManager = nullptr;
    std::shared_ptr<ObstacleModelMaster> obstacleModelMaster;
    Engine::Transform* obstacleRoot = nullptr;
    ObstacleSoundManger* obstacleSoundManager = nullptr;

    void Initialize(const MapData& mapData);
    void StartGame();
    // Lights, then spawning, then the vehicles' speeds.
    void DoFixedUpdate(float deltaTime);
    void GenerateObstacles(float deltaTime);
    void UpdateObstacleSpeed();
    // Removes every vehicle (each lane from its last to its first) and restarts every lane's wait.
    void OnReturnFromGS();
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time);

    const std::vector<std::unique_ptr<LaneItem>>& Lanes() const { return lanes; }
    const StageLevelInfo& LevelInfo() const { return levelInfo; }
    const std::vector<float>& WaitTimes() const { return waitTimes; }
    bool IsWaitHighSpeedVehicle(int lane) const { return isWaitHighSpeedVehicle.at(static_cast<std::size_t>(lane)) != 0; }
    bool IsTrafficJam(int lane) const { return isTrafficJam.at(static_cast<std::size_t>(lane)) != 0; }
    bool IsAbleGenerate() const { return isAbleGenerate; }
    // Vehicles made since Initialize, by type (index type - 1).
    const std::vector<int>& SpawnedByType() const { return spawnedByType_; }
    int VehicleCount() const;

    void OnDestroy() override;
    // "trafficLightManager", "uiManager" (optional), "obstacleRoot" (references),
    // "obstacleModelMaster" (asset address).
    void ReadFields(Engine::TemplateFieldReader& r);

private:
    void Bind();
    void ResetTime();
    void RemoveObstacles();
    void OnTriggerEnterLaneEndPoint(Engine::Collider& collider);
    void DestroyObstacle(ObstacleChracterBase* c);
    void StandbyHighSpeedVehicle(ObstacleType type, int laneIdx);
    void GenerateObstacle(ObstacleType type, int laneIdx);
    Engine::Vector3 GetObstacleSpeed(const ObstacleChracterBase& character) const;
    bool IsRed(const LaneItem& lane) const;

    const MapData* mapData = nullptr;
    const QK::Excel::ObstacleMaster* obstacleMaster = nullptr;
    const IReadOnlyObstacleSettings* settings_ = nullptr;
    ObstacleGenerator generator;
    StageLevelInfo levelInfo;
    std::vector<std::unique_ptr<LaneItem>> lanes;
    std::vector<float> waitTimes;
    std::vector<char> isWaitHighSpeedVehicle;
    std::vector<char> isTrafficJam;
    bool isGenerateStop = false;
    bool isAbleGenerate = false;
    std::shared_ptr<Engine::Rx::CompositeDisposable> disPosable = std::make_shared<Engine::Rx::CompositeDisposable>();
    Engine::Rx::CompositeDisposable bindings_;
    struct EndPointHook {
        Engine::Handle<LaneEdgePoint> point;
        std::uint64_t id = 0;
    };
    std::vector<EndPointHook> endPointHooks_;
    std::vector<int> spawnedByType_;
    std::vector<ObstacleChracterBase*> laneVehicles_;  // UpdateObstacleSpeed's, kept between steps
};

// The game scene's door to the traffic: forwards each call to the manager unchanged.
class PlayerObstacleMediator : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PlayerObstacleMediator";
    const char* TypeName() const override { return TypeFullName; }

    void Initialize(const MapData& mapData);
    void StartGame();
    void DoFixedUpdate(float deltaTime);
    void OnReturnFromGS();
    void OnSpanOfTimeChanged(GameSceneEnums::SpanOfTime time);

    // "obstacleManager" (reference).
    void ReadFields(Engine::TemplateFieldReader& r);

    ObstacleManager* obstacleManager = nullptr;
};

// Registers the template component types of this folder.
void RegisterTrafficComponents();

}  // namespace Mirth::Game
