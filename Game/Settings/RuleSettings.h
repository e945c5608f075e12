// Rules of a run: traffic-light lengths, time-of-day span, delivery timer and its penalty, and
// the three tables (stage levels, sudden-brake speeds, stages) with their look-up rules.
#pragma once
#include <concepts>
#include <memory>
#include <optional>
#include <vector>

#include "Engine/Assets/Assets.h"
#include "Game/Settings/BrakeSpeedMaster.h"
#include "Game/Settings/StageMasters.h"

namespace Mirth::Game {

class RuleSettings;

// What a run is played for: built by RuleSettings::GetStageParam.
class StageParam {
public:
    StageParam(int id, float time, int targetCount, bool isEndless, float restIntervalTime)
        : id_(id), limitTime_(time), targetCount_(targetCount), isEndless_(isEndless),
          restIntervalTime_(restIntervalTime) {}
    int Id() const { return id_; }
    float LimitTime() const { return limitTime_; }
    int TargetCount() const { return targetCount_; }
    bool IsEndless() const { return isEndless_; }
    float RestIntervalTime() const { return restIntervalTime_; }

private:
    int id_;
    float limitTime_;
    int targetCount_;
    bool isEndless_;
    float restIntervalTime_;
};

// Scene data that names a stage: anything with a 1-based StageID().
template <class D>
concept StageSceneData = requires(const D& d) {
    { d.StageID() } -> std::convertible_to<int>;
};

class IReadOnlyRuleSettings {
public:
    virtual ~IReadOnlyRuleSettings() = default;
    // Indexed by GameSceneEnums::LightType: green, yellow, red. Writable for the debug menu.
    virtual std::vector<float>& TrafficLightInterval() = 0;
    virtual const std::vector<float>& TrafficLightInterval() const = 0;
    virtual const QK::Excel::StageMaster& StageMaster() const = 0;
    virtual float RestIntervalTime() const = 0;
    virtual void SetRestIntervalTime(float v) = 0;
    virtual int StageLevelCount() const = 0;
    virtual float PenaltyLimitTime() const = 0;
    virtual void SetPenaltyLimitTime(float v) = 0;
    virtual float PenaltyInterval() const = 0;
    virtual void SetPenaltyInterval(float v) = 0;
    virtual int PenaltyCoin() const = 0;
    // Row stageLevel - 1 (1-based); a level past the table gives the last row. Below 1, or an
    // empty table: std::out_of_range.
    virtual const QK::Excel::StageLevelMaster::Param& GetStageLevelParam(int stageLevel) const = 0;
    // Without a stage: the endless run. With one: row stageId - 1 of the stage table
    // (std::out_of_range outside 1 .. row count).
    virtual StageParam GetStageParam(std::optional<int> stageId) const = 0;
    template <class D>
        requires StageSceneData<D>
    StageParam GetStageParam(const D* data) const {
        return data ? GetStageParam(std::optional<int>(data->StageID())) : GetStageParam(std::optional<int>());
    }
    // currentId + 1, wrapping to 1 past the id of the stage table's last row (std::out_of_range
    // on an empty table).
    virtual int GetNextStageId(int currentId) const = 0;
    virtual float GetBrakeSpeed(int layerCount) const = 0;
};

class RuleSettings : public Engine::DataAsset, public IReadOnlyRuleSettings {
public:
    using StageParam = Mirth::Game::StageParam;

    // The endless run's time limit and target.
    static constexpr float EndlessLimitTime = 2147483648.0f;
    static constexpr int EndlessTargetCount = 100;

    std::vector<float>& TrafficLightInterval() override { return trafficLightInterval; }
    const std::vector<float>& TrafficLightInterval() const override { return trafficLightInterval; }
    const QK::Excel::StageMaster& StageMaster() const override { return *stageMaster; }
    float RestIntervalTime() const override { return restIntervalTime; }
    void SetRestIntervalTime(float v) override { restIntervalTime = v; }
    int StageLevelCount() const override { return static_cast<int>(stageLevelMaster->param.size()); }
    float PenaltyLimitTime() const override { return penaltyLimitTime; }
    void SetPenaltyLimitTime(float v) override { penaltyLimitTime = v; }
    float PenaltyInterval() const override { return penaltyInterval; }
    void SetPenaltyInterval(float v) override { penaltyInterval = v; }
    int PenaltyCoin() const override { return penaltyCoin; }
    const QK::Excel::StageLevelMaster::Param& GetStageLevelParam(int stageLevel) const override;
    StageParam GetStageParam(std::optional<int> stageId) const override;
    using IReadOnlyRuleSettings::GetStageParam;
    int GetNextStageId(int currentId) const override;
    float GetBrakeSpeed(int layerCount) const override { return brakeMaster->GetBrakeSpeed(layerCount); }

    std::vector<float> trafficLightInterval;
    float restIntervalTime = 0.0f;
    float penaltyLimitTime = 0.0f;
    float penaltyInterval = 1.0f;
    int penaltyCoin = 50;
    // Never null: a new asset holds empty tables.
    std::shared_ptr<QK::Excel::StageLevelMaster> stageLevelMaster = std::make_shared<QK::Excel::StageLevelMaster>();
    std::shared_ptr<BrakeSpeedMaster> brakeMaster = std::make_shared<BrakeSpeedMaster>();
    std::shared_ptr<QK::Excel::StageMaster> stageMaster = std::make_shared<QK::Excel::StageMaster>();
};

void ReadJson(Engine::JsonReader& r, RuleSettings& out);

}  // namespace Mirth::Game
