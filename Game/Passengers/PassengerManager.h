// The waiting line at the map's passenger spawn point: how many wait (the current stage level's
// range, drawn anew before each passenger), which kind each is and which look it wears (weighted
// draws from the kinds table), and the top-up after each drop-off. Boarding takes passengers
// from the head (index 0).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Game/Passengers/LotteryWithWeight.h"
#include "Game/Run/GameSceneEnums.h"

namespace Engine {
class TemplateFieldReader;
class Transform;
}  // namespace Engine

namespace Mirth::Game {

class IReadOnlyPassengerSettings;
class IReadOnlyRuleSettings;
class PassengerCharacter;

// The figure template of each passenger kind, indexed by kind (0 normal, 1 big). The loader
// refuses a list without one loadable template per kind.
class PassengerModelMaster : public Engine::DataAsset {
public:
    const std::vector<std::string>& Models() const { return models; }
    std::vector<std::string> models;
};
void ReadJson(Engine::JsonReader& r, PassengerModelMaster& out);

class PassengerManager : public Engine::Component {
public:
    static constexpr const char* TypeFullName = "Mirth.Game.PassengerManager";
    const char* TypeName() const override { return TypeFullName; }
    static constexpr const char* DefaultModelMaster = "DataAsset/Game/PassengerModelMaster";

    // The queue itself; boarding removes from its head.
    std::vector<PassengerCharacter*>& Passengers() { return passengers; }
    const std::vector<PassengerCharacter*>& Passengers() const { return passengers; }
    bool IsRespawn() const { return isRespawn_; }
    void SetIsRespawn(bool v) { isRespawn_ = v; }
    float PassengerDistance() const { return passengerDistance_; }

    // Builds the lotteries and fills the line; sets the run's WaitintgPassengerCount.
    void Initialize(Engine::Transform* spawnPoint, float passengerDistance);
    // Tops the line up once after the taxi last entered the stop area (see IsRespawn).
    void RespawnPassenger();

    // Tuning read instead of the current game settings (tests).
    const IReadOnlyPassengerSettings* passengerSettings = nullptr;
    const IReadOnlyRuleSettings* ruleSettings = nullptr;

    // "passengerModelMaster" (asset address, default DataAsset/Game/PassengerModelMaster),
    // "passengerRoot" (Transform, default this object).
    void ReadFields(Engine::TemplateFieldReader& r);
    std::shared_ptr<PassengerModelMaster> passengerModelMaster;
    Engine::Transform* passengerRoot = nullptr;

private:
    void InitializeLottery();
    int LotterySpawnCount() const;
    void Generate();
    void Fill(int alreadyWaiting);
    const IReadOnlyPassengerSettings& Settings() const;
    const IReadOnlyRuleSettings& Rules() const;

    std::vector<PassengerCharacter*> passengers;
    Engine::Transform* spawnPoint_ = nullptr;
    LotteryWithWeight lottery;
    std::vector<LotteryWithWeight> texLotteries;
    float passengerDistance_ = 0.0f;
    Engine::Vector3 addSpawnVec{0.0f};
    bool isRespawn_ = false;
};

}  // namespace Mirth::Game
